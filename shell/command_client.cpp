// The client's side of the command interface (kav-send), and where a
// running copy's socket lies. Kept apart from the server so that the client
// program links nothing of the engine beyond it.
#include "shell/command_interface.h"

#include "shell/user_folders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kav {

std::string CommandSocketPath(const std::string& applicationTitle)
{
    return JoinPath(UserRuntimeFolder(), applicationTitle + ".socket");
}

CommandReply SendCommand(const std::string& socketPath, bool request, const std::string& command,
                         const std::string& second, int timeoutMs)
{
    CommandReply reply;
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
        reply.error = "no running copy of KAV answers at " + socketPath;
        close(fd);
        return reply;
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
