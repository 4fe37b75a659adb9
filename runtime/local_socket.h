// The address of a local (AF_UNIX) socket by its path.
#pragma once

#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace kav {

// An address holds a path of 107 bytes at most. A longer one (a deep runtime
// folder, a long TMPDIR) is reached through its folder, held open for the
// life of the object: the address is then "/proc/self/fd/N/NAME". Bind or
// connect while the object lives.
class LocalSocketAddress {
public:
    explicit LocalSocketAddress(const std::string& path);
    ~LocalSocketAddress();
    LocalSocketAddress(const LocalSocketAddress&) = delete;
    LocalSocketAddress& operator=(const LocalSocketAddress&) = delete;

    // False when the path can be reached by no address; Why says why.
    bool Valid() const { return valid_; }
    const std::string& Why() const { return why_; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t Length() const { return sizeof address_; }

private:
    sockaddr_un address_{};
    int folder_ = -1;
    bool valid_ = false;
    std::string why_;
};

} // namespace kav
