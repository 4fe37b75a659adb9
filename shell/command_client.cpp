// The client's side of the command interface (kav-send), and where a
// running copy's socket lies. Kept apart from the server so that the client
// program links nothing of the engine beyond it.
#include "shell/command_interface.h"

#include "runtime/file_access.h"
#include "runtime/local_socket.h"
#include "shell/user_folders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kav {

std::string CommandSocketPath(const std::string& applicationTitle)
{
    return JoinPath(UserRuntimeFolder(), applicationTitle + ".socket");
}

namespace {

std::string FolderOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the socket at path may not be the user's own copy of the program:
// someone else could have put a server there that takes the commands and
// answers them. Empty when the socket and every folder on the way to it can
// be trusted (or nothing stands there: then no copy answers). The folder is
// checked as the program checks its runtime folder.
std::string SocketRefusal(const std::string& socketPath)
{
    const uid_t me = ::geteuid();
    // A link on the way to the socket itself follows the rule of saves.
    std::string resolved;
    FileError error;
    if (!ResolveSaveTarget(socketPath, resolved, error)) {
        if (error.kind == FileError::Kind::ForeignLink)
            return "the symbolic link " + error.link + " belongs to another user and lies in a folder that others can write";
        return error.kind == FileError::Kind::System && error.systemError == ENOENT ? std::string()
                                                                                      : FileErrorText(socketPath, error, false);
    }
    if (const std::string why = RuntimeFolderPathRefusal(FolderOfPath(socketPath)); !why.empty())
        return why;
    struct stat st {};
    // The socket: no link, the user's own, written by nobody else.
    if (::lstat(socketPath.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return socketPath + " is a symbolic link";
    if (!S_ISSOCK(st.st_mode))
        return socketPath + " is not a socket";
    if (st.st_uid != me)
        return socketPath + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return socketPath + " can be written by others";
    return {};
}

} // namespace

CommandReply SendCommand(const std::string& socketPath, bool request, const std::string& command,
                         const std::string& second, int timeoutMs)
{
    CommandReply reply;
    // Every step, the connection too, ends by the deadline (none for 0).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [&]() -> long long {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    };
    constexpr const char* kTooLate = "no answer within the time allowed";
    if (const std::string why = SocketRefusal(socketPath); !why.empty()) {
        reply.error = "refused to talk to " + socketPath + ": " + why + "; nothing was sent";
        return reply;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reply.error = std::strerror(errno);
        return reply;
    }
    // Connecting and sending wait no longer than the time left: a copy that
    // is stopped takes no connection once its queue is full.
    const auto limitSending = [&]() {
        if (timeoutMs <= 0)
            return true;
        const long long ms = left();
        if (ms <= 0)
            return false;
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(ms / 1000);
        limit.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
        return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
    };
    // A path longer than an address holds is reached through its folder.
    const LocalSocketAddress address(socketPath);
    if (!address.Valid()) {
        close(fd);
        reply.error = "no running copy of KAV can be reached at " + socketPath + " (" + address.Why() + ")";
        return reply;
    }
    int connected = -1;
    for (;;) {
        if (!limitSending()) {
            errno = EAGAIN;
            break;
        }
        connected = connect(fd, address.Address(), address.Length());
        if (connected == 0 || errno != EINTR)
            break;
    }
    if (connected != 0) {
        if (timeoutMs > 0 && (errno == EAGAIN || errno == EINPROGRESS))
            reply.error = std::string(kTooLate) + " (the copy at " + socketPath + " took no connection)";
        else
            reply.error = "no running copy of KAV answers at " + socketPath + " (" + std::strerror(errno) + ")";
        close(fd);
        return reply;
    }
    // Whoever listens must be the user: nothing goes to another user's program.
    {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
            reply.error = "refused to talk to " + socketPath + ": its credentials cannot be read; nothing was sent";
            close(fd);
            return reply;
        }
        if (credentials.uid != ::geteuid()) {
            reply.error = "refused to talk to " + socketPath + ": the program there runs as another user (uid " +
                          std::to_string(credentials.uid) + "); nothing was sent";
            close(fd);
            return reply;
        }
    }

    // Why the last read or write stopped: the time ran out, the copy ended
    // the connection, or the system's reason.
    std::string stopped;
    std::string buffer;
    std::size_t scanned = 0;
    // The next line from the server; false at the end of the connection, at
    // the time limit or for an answer longer than the interface sends.
    const auto readLine = [&](std::string& line) {
        for (;;) {
            const std::size_t newline = buffer.find('\n', scanned);
            if (newline != std::string::npos) {
                line = buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                scanned = 0;
                return true;
            }
            scanned = buffer.size();
            if (buffer.size() > kCommandAnswerLimit) {
                stopped = "the answer was longer than " + std::to_string(kCommandAnswerLimit) + " bytes";
                return false;
            }
            int wait = -1;
            if (timeoutMs > 0) {
                const long long ms = left();
                if (ms <= 0) {
                    stopped = kTooLate;
                    return false;
                }
                wait = static_cast<int>(ms);
            }
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0) {
                stopped = std::strerror(errno);
                return false;
            }
            if (ready == 0) {
                stopped = kTooLate;
                return false;
            }
            char chunk[4096];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (n < 0 && errno == ECONNRESET)) {
                stopped = "the copy ended before it answered";
                return false;
            }
            if (n < 0) {
                stopped = std::strerror(errno);
                return false;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    };
    const auto send = [&](const std::string& message) {
        std::size_t done = 0;
        while (done < message.size()) {
            if (!limitSending()) {
                stopped = kTooLate;
                return false;
            }
            const ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                stopped = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? std::string(kTooLate)
                          : n < 0 && (errno == EPIPE || errno == ECONNRESET)  ? std::string("the copy ended before it answered")
                                                                              : std::string(std::strerror(errno));
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    };

    std::string line;
    const bool initiated = send("INITIATE KAV\tDDE\n");
    const std::string notSent = stopped;
    // A copy that holds the most connections it takes answers FAIL at once
    // and closes: its reason is read even when the initiate found the
    // connection closed already.
    const bool answered = readLine(line);
    if (answered && line.rfind("FAIL ", 0) == 0) {
        reply.failure = line.substr(5);
        close(fd);
        return reply;
    }
    if (!initiated || !answered || line != "ACK KAV\tDDE") {
        const std::string why = !initiated ? notSent : stopped;
        reply.error = "the program at " + socketPath + " did not accept the conversation" +
                      (why.empty() ? std::string() : " (" + why + ")");
        close(fd);
        return reply;
    }
    reply.connected = true;
    const auto oneLine = [](std::string text) {
        for (char& c : text)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        return text;
    };
    const std::string message = request ? "REQUEST " + oneLine(command) + "\t" + oneLine(second) + "\n"
                                        : "EXECUTE " + oneLine(command) + "\n";
    if (!send(message)) {
        reply.error = "the command could not be sent: " + stopped;
        close(fd);
        return reply;
    }
    while (readLine(line)) {
        if (line.rfind("ACK 8000 ", 0) == 0) {
            reply.acknowledged = true;
            reply.acknowledgement = line.substr(9);
        } else if (line.rfind("FAIL ", 0) == 0) {
            reply.failure = line.substr(5);
        } else if (line.rfind("NOTE ", 0) == 0) {
            reply.notes.push_back(line.substr(5));
        } else if (line == "DONE") {
            close(fd);
            return reply;
        } else if (line.rfind("ERROR ", 0) == 0) {
            reply.error = "the program refused the command: " + line.substr(6);
            close(fd);
            return reply;
        }
    }
    reply.error = stopped;
    close(fd);
    return reply;
}

} // namespace kav
