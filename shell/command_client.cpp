// The client's side of the command interface (kav-send), and where a
// running copy's socket lies. Kept apart from the server so that the client
// program links nothing of the engine beyond it.
#include "shell/command_interface.h"

#include "runtime/file_access.h"
#include "shell/user_folders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
// be trusted (or nothing stands there: then no copy answers).
std::string SocketRefusal(const std::string& socketPath)
{
    const uid_t me = ::geteuid();
    // Links on the way follow the rule of saves: the user's (or root's), or
    // in a folder nobody else can write.
    std::string resolved;
    FileError error;
    if (!ResolveSaveTarget(socketPath, resolved, error)) {
        if (error.kind == FileError::Kind::ForeignLink)
            return "the symbolic link " + error.link + " belongs to another user and lies in a folder that others can write";
        return error.kind == FileError::Kind::System && error.systemError == ENOENT ? std::string()
                                                                                      : FileErrorText(socketPath, error, false);
    }
    // The runtime folder itself: the user's own, no link, written by nobody else.
    const std::string folder = FolderOfPath(socketPath);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return "the folder " + folder + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != me)
        return "the folder " + folder + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "the folder " + folder + " can be written by others";
    // Every folder above it: root's or the user's, and written by nobody else
    // unless it keeps others from renaming what is not theirs (sticky, as /tmp).
    for (std::string above = FolderOfPath(FolderOfPath(resolved));; above = FolderOfPath(above)) {
        if (::stat(above.c_str(), &st) != 0)
            return "the folder " + above + ": " + std::strerror(errno);
        if (st.st_uid != me && st.st_uid != 0)
            return "the folder " + above + " belongs to another user";
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
            return "the folder " + above + " can be written by others";
        if (above == "/" || above == ".")
            break;
    }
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
    if (const std::string why = SocketRefusal(socketPath); !why.empty()) {
        reply.error = "refused to talk to " + socketPath + ": " + why + "; nothing was sent";
        return reply;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reply.error = std::strerror(errno);
        return reply;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        close(fd);
        reply.error = "the socket path is too long";
        return reply;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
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

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string buffer;
    // The next line from the server; false at the end of the connection or the time limit.
    const auto readLine = [&](std::string& line) {
        for (;;) {
            const std::size_t newline = buffer.find('\n');
            if (newline != std::string::npos) {
                line = buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                return true;
            }
            int wait = -1;
            if (timeoutMs > 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return false;
                wait = static_cast<int>(left.count());
            }
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char chunk[512];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    };
    const auto send = [&](const std::string& message) {
        std::size_t done = 0;
        while (done < message.size()) {
            const ssize_t n = write(fd, message.data() + done, message.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };

    std::string line;
    if (!send("INITIATE KAV\tDDE\n") || !readLine(line) || line != "ACK KAV\tDDE") {
        reply.error = "the program at " + socketPath + " did not accept the conversation";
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
        reply.error = "the command could not be sent";
        close(fd);
        return reply;
    }
    while (readLine(line)) {
        if (line.rfind("ACK 8000 ", 0) == 0) {
            reply.acknowledged = true;
            reply.acknowledgement = line.substr(9);
        } else if (line.rfind("FAIL ", 0) == 0) {
            reply.failure = line.substr(5);
        } else if (line == "DONE") {
            close(fd);
            return reply;
        } else if (line.rfind("ERROR ", 0) == 0) {
            reply.error = "the program refused the command: " + line.substr(6);
            close(fd);
            return reply;
        }
    }
    reply.error = timeoutMs > 0 ? "no answer within the time allowed" : "the connection ended before the command did";
    close(fd);
    return reply;
}

} // namespace kav
