#include "documents/distributable.h"

#include "compiler/problem_model.h"
#include "documents/defaults_file.h"
#include "documents/file_io.h"
#include "evaluator/external_routines.h"
#include "evaluator/lookup_files.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"
#include "settings/shell_state.h"
#include "variables/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace kav {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeaderSize = TDistributableHeaderRec::kSize;
constexpr std::size_t kTailSize = kHeaderSize + 4;

std::string Trimmed(std::string text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    text.erase(0, first);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Reads size bytes at offset of a file; false on any failure.
bool ReadAt(const std::string& path, std::int64_t offset, std::size_t size, std::vector<std::uint8_t>& bytes,
            int& ioCode)
{
    // The program's file is opened as any file from outside: a regular
    // file, whose size the read keeps to.
    FileError error;
    std::uint64_t fileSize = 0;
    const int fd = OpenRegularFile(path, error, &fileSize);
    if (fd < 0) {
        ioCode = error.IoCode();
        return false;
    }
    if (offset < 0 || static_cast<std::uint64_t>(offset) > fileSize || size > fileSize - static_cast<std::uint64_t>(offset)) {
        ioCode = 100;
        ::close(fd);
        return false;
    }
    bytes.assign(size, 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ioCode = n < 0 ? IoCodeFromErrno(errno) : 100;
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

std::int64_t FileSize(const std::string& path, int& ioCode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        ioCode = IoCodeFromErrno(errno);
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

// The end of the part of the payload that starts at offset: the nearest
// later start among the documents and the defaults block.
std::int64_t EndOfPart(const TDistributableHeaderRec& h, std::int64_t offset)
{
    std::int64_t end = h.I32(TDistributableHeaderRec::kDefaultsOffset);
    for (int n = 1; n <= kMaxPreparedDocuments; ++n) {
        const std::int64_t other = h.DocumentOffset(n);
        if (other > offset && other < end)
            end = other;
    }
    return end;
}

// The content of a program file being written into fd: every write
// checked, the first failure kept (its errno).
class CheckedOutput {
public:
    explicit CheckedOutput(int fd) : fd_(fd) {}

    bool ok() const { return error_ == 0; }
    int error() const { return error_; }
    std::int64_t position() const { return position_; }

    void Write(const std::uint8_t* data, std::size_t size)
    {
        std::size_t done = 0;
        while (ok() && done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                Fail(n < 0 ? errno : ENOSPC);
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        position_ += static_cast<std::int64_t>(done);
    }
    void Write(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
    // The whole of a regular file, in blocks.
    void CopyFile(const std::string& path)
    {
        FileError error;
        std::uint64_t size = 0;
        const int in = OpenRegularFile(path, error, &size);
        if (in < 0) {
            Fail(error.kind == FileError::Kind::System ? error.systemError : EACCES);
            return;
        }
        // No more than the file's size says it holds.
        if (!ReadOpenFile(in, size + kReadSizeMargin,
                          [this](const char* data, std::size_t n) {
                              Write(reinterpret_cast<const std::uint8_t*>(data), n);
                              return ok();
                          },
                          error))
            Fail(error.kind == FileError::Kind::System ? error.systemError : EIO);
        ::close(in);
    }

private:
    void Fail(int error)
    {
        if (error_ == 0)
            error_ = error;
    }

    int fd_ = -1;
    int error_ = 0;
    std::int64_t position_ = 0;
};

// The whole program file into fd: the running program, the unit table, each
// page's document, the defaults block, the header and the trailer. 0, or
// the errno of the first failure.
int WriteProgramContent(int fd, const DistributableSetup& setup, const std::string& programFile,
                        std::int64_t programSize)
{
    CheckedOutput out(fd);
    TDistributableHeaderRec h = HeaderOfSetup(setup, false);
    h.SetI32(TDistributableHeaderRec::kProgramSize, static_cast<std::int32_t>(programSize));
    out.CopyFile(programFile);

    h.SetI32(TDistributableHeaderRec::kUnitTableOffset, static_cast<std::int32_t>(out.position()));
    out.Write(StoreUnitTable());

    std::int16_t count = 0;
    for (const DistributablePage& page : setup.pages) {
        if (page.fileName.empty() || !out.ok())
            continue;
        const int n = ++count;
        if (!page.helpFile.empty())
            h.SetShortString(TDistributableHeaderRec::HelpOffset(n), 80, RelativeHelpPath(page.helpFile));
        std::string menu = page.menuText;
        menu.erase(0, menu.find_first_not_of(' ') == std::string::npos ? menu.size() : menu.find_first_not_of(' '));
        h.SetShortString(TDistributableHeaderRec::MenuOffset(n), 128, menu);
        h.SetI32(TDistributableHeaderRec::DocumentOffsetAt(n), static_cast<std::int32_t>(out.position()));
        h.SetShortString(TDistributableHeaderRec::NameOffset(n), 80, fs::path(page.fileName).filename().string());
        out.CopyFile(page.fileName);
        for (int f = 0; f < kPreparedDocumentFlags; ++f)
            h.SetU8(TDistributableHeaderRec::FlagOffset(f, n), page.flags[static_cast<std::size_t>(f)] ? 1 : 0);
    }
    h.SetI16(TDistributableHeaderRec::kDocumentCount, count);

    h.SetI32(TDistributableHeaderRec::kDefaultsOffset, static_cast<std::int32_t>(out.position()));
    out.Write(EncodeDefaultsBlock(CurrentDefaultsBlock()));
    out.Write(h.bytes.data(), h.bytes.size());
    std::uint8_t trailer[4];
    PutI32LE(trailer, kDistributableTrailer);
    out.Write(trailer, 4);
    return out.error();
}

} // namespace

std::string TDistributableHeaderRec::Message() const
{
    std::string text;
    for (std::size_t i = 0; i < kMessageSize && U8(kMessage + i) != 0; ++i)
        text += static_cast<char>(U8(kMessage + i));
    return text;
}

void TDistributableHeaderRec::SetMessage(const std::string& text)
{
    for (std::size_t i = 0; i < kMessageSize; ++i)
        SetU8(kMessage + i, i < text.size() && i + 1 < kMessageSize ? static_cast<std::uint8_t>(text[i]) : 0);
}

std::string RunningProgramFile()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

bool ReadDistributableHeader(const std::string& programFile, TDistributableHeaderRec& header, int& ioCode)
{
    ioCode = 0;
    const std::int64_t size = FileSize(programFile, ioCode);
    if (size < 0)
        return false;
    if (size < static_cast<std::int64_t>(kTailSize))
        return false;
    std::vector<std::uint8_t> tail;
    if (!ReadAt(programFile, size - static_cast<std::int64_t>(kTailSize), kTailSize, tail, ioCode))
        return false;
    if (GetI32LE(tail.data() + kHeaderSize) != kDistributableTrailer)
        return false;
    std::copy(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(kHeaderSize), header.bytes.begin());
    // Every offset must lie inside the payload before the header.
    const std::int64_t headerStart = size - static_cast<std::int64_t>(kTailSize);
    const auto inside = [&](std::int64_t offset) { return offset > 0 && offset < headerStart; };
    if (!inside(header.I32(TDistributableHeaderRec::kUnitTableOffset)) ||
        !inside(header.I32(TDistributableHeaderRec::kDefaultsOffset)))
        return false;
    for (int n = 1; n <= kMaxPreparedDocuments; ++n)
        if (header.DocumentOffset(n) != 0 && !inside(header.DocumentOffset(n)))
            return false;
    return true;
}

bool DetectDistributableProgram()
{
    DistributableProgramFile.clear();
    const std::string program = ProgramFileToRun ? ProgramFileToRun() : RunningProgramFile();
    if (program.empty())
        return true;
    TDistributableHeaderRec header;
    int code = 0;
    if (!ReadDistributableHeader(program, header, code)) {
        if (code != 0) {
            ShowMessageBox("Error " + std::to_string(code) + " while reading " + program, 0, true);
            return false;
        }
        return true;
    }
    DistributableMode = true;
    DistributableHeader = header;
    DistributableProgramFile = program;
    DistributableUnitTableSource = [](std::string& file, std::int64_t& offset) {
        file = DistributableProgramFile;
        offset = DistributableHeader.I32(TDistributableHeaderRec::kUnitTableOffset);
        return true;
    };
    return true;
}

bool ReadDistributableDefaults(std::vector<std::uint8_t>& bytes)
{
    const std::int64_t offset = DistributableHeader.I32(TDistributableHeaderRec::kDefaultsOffset);
    int code = 0;
    const std::int64_t size = FileSize(DistributableProgramFile, code);
    const std::int64_t end = size - static_cast<std::int64_t>(kTailSize);
    if (size < 0 || offset <= 0 || offset >= end)
        return false;
    return ReadAt(DistributableProgramFile, offset, static_cast<std::size_t>(end - offset), bytes, code);
}

std::int16_t ChoosePreparedDocument(const std::vector<std::string>& parameters, const TDistributableHeaderRec& header)
{
    int n = 1;
    for (const std::string& p : parameters)
        if (p.size() >= 2 && p[0] == '/' && p[1] >= '1' && p[1] <= '5') {
            n = p[1] - '0';
            break;
        }
    while (n > 1 && header.DocumentOffset(n) == 0)
        --n;
    return static_cast<std::int16_t>(n);
}

bool ReadPreparedDocument(const std::string& programFile, const TDistributableHeaderRec& header, int n,
                          std::vector<std::uint8_t>& bytes)
{
    if (n < 1 || n > kMaxPreparedDocuments || header.DocumentOffset(n) <= 0)
        return false;
    const std::int64_t offset = header.DocumentOffset(n);
    const std::int64_t end = EndOfPart(header, offset);
    if (end <= offset)
        return false;
    int code = 0;
    return ReadAt(programFile, offset, static_cast<std::size_t>(end - offset), bytes, code);
}

std::string RelativeHelpPath(std::string path)
{
    path = Trimmed(path);
    if (path.size() >= 2 && path[1] == ':')
        path.erase(0, 2);
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
        path.erase(0, 1);
        const std::size_t next = path.find_first_of("\\/");
        path = next == std::string::npos ? std::string("..\\") + path : ".." + path.substr(next);
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.find("..\\") == std::string::npos)
        path = "..\\" + path;
    return path;
}

std::string HelpFileOfPreparedDocument(const std::string& stored, const std::string& programFolder)
{
    std::string path = stored;
    if (path.rfind("..\\", 0) == 0)
        path = programFolder + path.substr(2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string ProposedExeName(const std::string& documentPath)
{
    const fs::path p(documentPath);
    const std::string name = p.filename().string();
    // Programs on Linux carry no extension.
    return (p.parent_path() / name.substr(0, name.find('.'))).string();
}

bool CompleteExeName(std::string& exeName)
{
    // The name stands as typed: without an extension, or with ".EXE" for
    // a program that also goes to Windows users by that name.
    const std::string ext = fs::path(exeName).extension().string();
    return ext.empty() || UpperCase(ext) == ".EXE";
}

TDistributableHeaderRec HeaderOfSetup(const DistributableSetup& setup, bool asTyped)
{
    TDistributableHeaderRec h;
    h.SetI16(TDistributableHeaderRec::kVersion, 2);
    h.SetU8(TDistributableHeaderRec::kShowMessage, setup.showMessage ? 1 : 0);
    h.SetMessage(setup.message);
    for (int k = 0; k < 3; ++k)
        h.SetShortString(TDistributableHeaderRec::kSplashLine[k], 80, setup.splash[static_cast<std::size_t>(k)]);
    if (asTyped) {
        // The .MDI form: the five pages as typed.
        h.SetI16(TDistributableHeaderRec::kDocumentCount, kMaxPreparedDocuments);
        for (int n = 1; n <= kMaxPreparedDocuments; ++n) {
            const DistributablePage& page = setup.pages[static_cast<std::size_t>(n - 1)];
            h.SetShortString(TDistributableHeaderRec::NameOffset(n), 80, page.fileName);
            h.SetShortString(TDistributableHeaderRec::MenuOffset(n), 128, page.menuText);
            h.SetShortString(TDistributableHeaderRec::HelpOffset(n), 80, page.helpFile);
            for (int f = 0; f < kPreparedDocumentFlags; ++f)
                h.SetU8(TDistributableHeaderRec::FlagOffset(f, n), page.flags[static_cast<std::size_t>(f)] ? 1 : 0);
        }
    }
    return h;
}

std::vector<std::uint8_t> EncodeMdiFile(const DistributableSetup& setup)
{
    std::vector<std::uint8_t> bytes(256 + kHeaderSize, 0);
    const std::size_t n = std::min<std::size_t>(setup.exeName.size(), 255);
    bytes[0] = static_cast<std::uint8_t>(n);
    std::copy(setup.exeName.begin(), setup.exeName.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin() + 1);
    const TDistributableHeaderRec h = HeaderOfSetup(setup, true);
    std::copy(h.bytes.begin(), h.bytes.end(), bytes.begin() + 256);
    return bytes;
}

bool DecodeMdiFile(const std::vector<std::uint8_t>& bytes, DistributableSetup& setup)
{
    if (bytes.size() < 256 + kHeaderSize)
        return false;
    setup.exeName.assign(reinterpret_cast<const char*>(bytes.data() + 1), bytes[0]);
    TDistributableHeaderRec h;
    std::copy(bytes.begin() + 256, bytes.begin() + 256 + static_cast<std::ptrdiff_t>(kHeaderSize), h.bytes.begin());
    setup.showMessage = h.U8(TDistributableHeaderRec::kShowMessage) != 0;
    setup.message = h.Message();
    for (int k = 0; k < 3; ++k)
        setup.splash[static_cast<std::size_t>(k)] = h.SplashLine(k);
    const bool hasFitFlag = h.I16(TDistributableHeaderRec::kVersion) > 1;
    for (int n = 1; n <= kMaxPreparedDocuments; ++n) {
        DistributablePage& page = setup.pages[static_cast<std::size_t>(n - 1)];
        page.fileName = h.DocumentName(n);
        page.menuText = h.MenuText(n);
        page.helpFile = h.HelpFile(n);
        for (int f = 0; f < kPreparedDocumentFlags - 1; ++f)
            page.flags[static_cast<std::size_t>(f)] = h.Flag(f, n);
        if (hasFitFlag)
            page.flags[pfFitDiagrams] = h.Flag(pfFitDiagrams, n);
    }
    return true;
}

bool WriteDistributableProgram(const DistributableSetup& setup, const std::string& programFile, FileError& error)
{
    ErrorNumber = 0;
    error = FileError{};
    // The prepared documents must all be there before anything is written.
    for (const DistributablePage& page : setup.pages) {
        std::error_code ec;
        if (!page.fileName.empty() && !fs::is_regular_file(page.fileName, ec)) {
            SetError(374, page.fileName);
            return false;
        }
    }
    struct stat program {};
    if (::stat(programFile.c_str(), &program) != 0) {
        error = FileError::FromErrno(errno);
        return false;
    }
    const std::int64_t programSize = static_cast<std::int64_t>(program.st_size);
    // A save as any other: by the link rule, atomically, checked after the
    // rename; executable.
    SaveOptions options;
    options.executable = true;
    return SaveFileAtomically(
        setup.exeName,
        [&](int fd) { return WriteProgramContent(fd, setup, programFile, programSize); }, error, options);
}

bool WriteDistributableProgram(const DistributableSetup& setup, const std::string& programFile, int& ioCode)
{
    FileError error;
    const bool written = WriteDistributableProgram(setup, programFile, error);
    ioCode = error.IoCode();
    return written;
}

std::vector<std::string> ExternalFilesInUse()
{
    std::vector<std::string> files;
    const auto add = [&](const std::string& f) {
        if (!f.empty() && std::find(files.begin(), files.end(), f) == files.end())
            files.push_back(f);
    };
    // The program's own routines (JANAF.DLP of its data folder) come with
    // every copy of it: the user need not ship them.
    std::error_code ec;
    const std::filesystem::path data = std::filesystem::weakly_canonical(DataFolder(), ec);
    const auto own = [&](const std::string& folder) {
        std::error_code e;
        return !ec && std::filesystem::weakly_canonical(folder, e) == data && !e;
    };
    for (const auto& r : ExternalFunctionList)
        if (!r->folder.empty() && !own(r->folder))
            add(r->libraryPath);
    for (const auto& r : ExternalProcedureList)
        if (!r->folder.empty() && !own(r->folder))
            add(r->libraryPath);
    for (std::int32_t k = 1; k <= kMaxFunctions; ++k)
        if (FunctionTable[k] && FunctionTable[k]->fromLibrary)
            add(FunctionTable[k]->libraryFile);
    for (std::size_t m = 1; m < ModuleList.size(); ++m)
        if (ModuleList[m] && ModuleList[m]->fromLibrary)
            add(ModuleList[m]->origin);
    for (const auto& f : LookupFileList)
        add(f->path);
    for (std::int32_t row = kBuiltinSubstanceCount + 1; row <= SubstanceCount; ++row)
        if (static_cast<std::size_t>(row) < SubstanceTable.size())
            add(SubstanceTable[static_cast<std::size_t>(row)].FilePath);
    return files;
}

} // namespace kav
