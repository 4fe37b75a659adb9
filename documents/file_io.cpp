#include "documents/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

namespace kav {

int IoCodeFromErrno(int error)
{
    switch (error) {
    case EACCES: case EPERM: case EROFS: return 5;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EISDIR: return 5;
    default: return error > 0 ? error : 1;
    }
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ioCode = IoCodeFromErrno(errno);
        return false;
    }
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ioCode = IoCodeFromErrno(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    ioCode = 0;
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, int& ioCode)
{
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        ioCode = IoCodeFromErrno(errno);
        return false;
    }
    auto fail = [&](int error) {
        ioCode = IoCodeFromErrno(error);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private; settings files are ordinary user files.
    ::fchmod(fd, 0644);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        ioCode = IoCodeFromErrno(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ioCode = IoCodeFromErrno(errno);
        ::unlink(temp.c_str());
        return false;
    }
    ioCode = 0;
    return true;
}

std::vector<std::string> ReadTextLines(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    int code = 0;
    std::vector<std::string> lines;
    if (!ReadWholeFile(path, bytes, code))
        return lines;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::vector<std::uint8_t> bytes;
    for (const std::string& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back('\r');
        bytes.push_back('\n');
    }
    int code = 0;
    return WriteFileAtomically(path, bytes, code);
}

} // namespace kav
