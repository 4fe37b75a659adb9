/*
 * Reads and writes whole files, as bytes or as text lines, for callers that want either a numeric
 * I/O code or a FileError. The overloads that give a code run the FileError ones and convert the
 * outcome with IoCode at the end. The text functions build on the same calls and split or join the
 * lines in memory, so a text file is bounded and replaced in the same way as any other.
 */
#include "documents/file_io.h"

#include <string_view>

namespace kav {

int IoCodeFromErrno(int error)
{
    return FileError::FromErrno(error).IoCode();
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode)
{
    FileError error;
    const bool read = ReadWholeFile(path, kDocumentFileLimit, bytes, error);
    ioCode = error.IoCode();
    return read;
}

bool ReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                   FileError& error)
{
    return ReadRegularFile(path, maxBytes, bytes, error);
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, int& ioCode)
{
    FileError error;
    const bool written = WriteFileAtomically(path, bytes, error);
    ioCode = error.IoCode();
    // A code cannot tell where the written content was kept: said here.
    if (error.kind == FileError::Kind::Replaced || error.kind == FileError::Kind::TemporaryGone)
        ReportFileError(path, error, true);
    return written;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, FileError& error)
{
    return SaveFileAtomically(path, bytes.data(), bytes.size(), error);
}

std::vector<std::string> ReadTextLines(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> lines;
    FileError error;
    // An unreadable file and an empty one both give no lines, so the caller cannot tell them apart
    // here.
    if (!ReadWholeFile(path, kTextFileLimit, bytes, error))
        return lines;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t start = 0;
    // A line end closes a line and opens none: "a\r\nb\n" gives "a" and "b", while the empty line
    // in "a\n\nb" is kept.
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
    // The overload with a code is used for its ReportFileError call; the code itself is dropped.
    return WriteFileAtomically(path, bytes, code);
}

} // namespace kav
