#include "runtime/local_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kav {

LocalSocketAddress::LocalSocketAddress(const std::string& path)
{
    address_.sun_family = AF_UNIX;
    std::string name = path;
    if (name.size() >= sizeof address_.sun_path) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
            why_ = "the path is longer than a local socket's name may be";
            return;
        }
        folder_ = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) {
            why_ = std::strerror(errno);
            return;
        }
        name = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
        if (name.size() >= sizeof address_.sun_path) {
            why_ = "the socket's name is longer than a local socket's name may be";
            return;
        }
    }
    std::memcpy(address_.sun_path, name.c_str(), name.size() + 1);
    valid_ = true;
}

LocalSocketAddress::~LocalSocketAddress()
{
    if (folder_ >= 0)
        ::close(folder_);
}

} // namespace kav
