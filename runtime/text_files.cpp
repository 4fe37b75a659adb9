#include "runtime/text_files.h"

#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kav {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The regular file a save at path would replace or extend, reached as the
// save reaches it, with its size; -1 when there is none.
int OpenSavedFileForReading(const std::string& path, std::uint64_t& size, FileError& error)
{
    const int fd = OpenSaveTargetForReading(path, error);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

} // namespace

TextFileForm TextFileFormOf(std::string_view bytes)
{
    TextFileForm form;
    form.byteOrderMark = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    const std::size_t end = bytes.find_first_of("\r\n");
    if (end != std::string_view::npos) {
        // NUL bytes are the rest of a UTF-16 or UTF-32 line end's units.
        const std::size_t next = bytes.find_first_not_of('\0', end + 1);
        form.lineEnd = bytes[end] == '\n' ? "\n" : (next < bytes.size() && bytes[next] == '\n' ? "\r\n" : "\r");
    }
    return form;
}

TextFileForm TextFileFormAt(const std::string& path)
{
    TextFileForm form;
    // The file an addition will extend, reached as the addition reaches it.
    FileError error;
    std::uint64_t size = 0;
    const int fd = OpenSavedFileForReading(path, size, error);
    if (fd < 0)
        return form;
    // Slices of the file, no more than it holds; a UTF-8 sequence cut by a
    // slice's end is carried to the next one.
    std::string slice;
    bool first = true, malformed = false;
    ReadOpenFile(fd, size + kReadSizeMargin,
                 [&](const char* data, std::size_t n) {
                     slice.append(data, n);
                     if (first) {
                         form = TextFileFormOf(slice);
                         first = false;
                     }
                     const std::size_t whole = WellFormedUtf8Length(slice, malformed);
                     if (malformed)
                         return false;
                     slice.erase(0, whole);
                     return true;
                 },
                 error);
    form.windows1252 = malformed || !slice.empty();
    ::close(fd);
    form.byteOrderMark = false;
    return form;
}

std::string EncodeTextFile(std::string_view text, const TextFileForm& form)
{
    // One pass into the one result: a table's text runs to many megabytes,
    // and a copy of it per step (lines, then UTF-8, then the mark before
    // them) held the text four times over. Whole lines are copied at once;
    // Windows-1252 turns into UTF-8 a character at a time, so a line at a
    // time gives the same bytes.
    std::string bytes(form.byteOrderMark && !form.windows1252 ? kByteOrderMark : std::string_view());
    bytes.reserve(bytes.size() + text.size());
    const auto append = [&](std::string_view run) {
        if (form.windows1252 || std::all_of(run.begin(), run.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            bytes.append(run);
        else
            bytes += AnsiToUtf8(run);
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        append(text.substr(i, end - i));
        if (end == text.size())
            break;
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        bytes += form.lineEnd;
    }
    return bytes;
}

TextFileForm TextFileFormOfReplaced(const std::string& path)
{
    TextFileForm form;
    // Reached as the save that replaces it reaches it; only its first line
    // end and its first bytes matter, so no more of it is read.
    FileError error;
    std::uint64_t size = 0;
    const int fd = OpenSavedFileForReading(path, size, error);
    if (fd < 0)
        return form;
    std::string start;
    bool afterCarriageReturn = false;
    ReadOpenFile(fd, size + kReadSizeMargin,
                 [&](const char* data, std::size_t n) {
                     if (start.size() < kByteOrderMark.size())
                         start.append(data, std::min(n, kByteOrderMark.size() - start.size()));
                     for (std::size_t i = 0; i < n; ++i) {
                         if (data[i] == '\0')
                             continue;  // the rest of a UTF-16 or UTF-32 unit
                         if (afterCarriageReturn) {
                             form.lineEnd = data[i] == '\n' ? "\r\n" : "\r";
                             afterCarriageReturn = false;
                             return false;
                         }
                         if (data[i] == '\n') {
                             form.lineEnd = "\n";
                             return false;
                         }
                         afterCarriageReturn = data[i] == '\r';
                     }
                     return true;
                 },
                 error);
    ::close(fd);
    if (afterCarriageReturn)
        form.lineEnd = "\r";
    form.byteOrderMark = start == kByteOrderMark;
    return form;
}

bool ReadExistingTextFile(const std::string& path, ExistingTextFile& file, FileError& error)
{
    file = ExistingTextFile{};
    // Read as the save that replaces or extends it will reach it: by the
    // same walk and link rule, never through a link the save would refuse
    // (another user could otherwise have a private file copied in).
    bool exists = false;
    if (!ReadSaveTarget(path, kTextFileLimit, file.bytes, exists, error))
        return false;
    if (!exists)
        return true;
    file.exists = true;
    file.form = TextFileFormOf(file.bytes);
    OutsideTextProblem problem;
    file.held = DecodeOutsideText(file.bytes, file.text, problem);
    return true;
}

std::string TextFileBytes(const ExistingTextFile& file, std::string_view text, bool append)
{
    if (!append || !file.exists)
        return EncodeTextFile(text, file.form);
    if (!file.held) {
        TextFileForm plain = file.form;
        plain.byteOrderMark = false;
        return file.bytes + EncodeTextFile(text, plain);
    }
    std::string whole = file.text;
    whole += text;
    return EncodeTextFile(whole, file.form);
}

std::string TextFileBytesFor(const std::string& path, std::string_view text)
{
    return EncodeTextFile(text, TextFileFormOfReplaced(path));
}

void UnifyLineEnds(std::string& text)
{
    // A plain loop: a lookup file may be 64 MB.
    char* p = text.data();
    char* const end = p + text.size();
    for (; p < end; ++p) {
        if (*p == '\r') {
            if (p + 1 < end && p[1] == '\n')
                ++p;
            else
                *p = '\n';
        } else if (*p == '\n' && p + 1 < end && p[1] == '\r' && (p + 2 == end || p[2] != '\n')) {
            p[0] = '\r';
            p[1] = '\n';
            ++p;
        }
    }
}

bool EngineTextOfFile(std::string_view bytes, const std::string& fileName, std::string& text)
{
    OutsideTextProblem problem;
    if (DecodeOutsideText(bytes, text, problem))
        return true;
    ErrorNumber = 100;
    SetErrorText(OutsideTextProblemText(fileName, problem));
    return false;
}

bool EngineTextOfFileInPlace(std::string& bytes)
{
    // A plain loop: a lookup file may be 64 MB.
    bool ascii = true;
    for (const char *p = bytes.data(), *end = p + bytes.size(); p < end && ascii; ++p)
        ascii = static_cast<unsigned char>(*p) < 0x80;
    if (ascii)
        return true;
    std::string text;
    OutsideTextProblem problem;
    if (!DecodeOutsideText(bytes, text, problem)) {
        ErrorNumber = 100;
        SetErrorText(OutsideTextProblemReason(problem));
        return false;
    }
    bytes.swap(text);
    return true;
}

} // namespace kav
