#include "evaluator/lookup_files.h"

#include "compiler/builtin_calls.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/text_utils.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/compiler_flags.h"
#include "settings/shell_state.h"
#include "tables/table_services.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kav {

namespace {

std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasFolderPart(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

std::string FullPath(const std::string& name)
{
    std::string normal = name;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    return AbsoluteNormalPath(normal);
}

// A name with a folder made whole as the finder takes it first: an absolute
// one as it stands, a relative one in the document's folder.
std::string WholeNamedPath(const std::string& name)
{
    std::string normal = name;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (!normal.empty() && normal[0] != '/' && !DocumentFolder.empty())
        return AbsoluteNormalPath(DocumentFolder + "/" + normal);
    return AbsoluteNormalPath(normal);
}

bool WindowExists(int kind) { return TableWindowExists && TableWindowExists(kind); }

// The list position of a record, or the list's size when it is not in it.
std::size_t PositionOf(const TLookupFileRec* record)
{
    for (std::size_t i = 0; i < LookupFileList.size(); ++i)
        if (LookupFileList[i].get() == record)
            return i;
    return LookupFileList.size();
}

// A new record's number: its place in the list, or one more than the highest
// number kept over a reset when that is larger, so that numbers stay unique.
std::int32_t NextFileNumber()
{
    std::int32_t highest = 0;
    for (const auto& r : LookupFileList)
        highest = std::max(highest, r->number);
    return std::max(static_cast<std::int32_t>(LookupFileList.size()) + 1, highest + 1);
}

// The identity (device, inode) of the file a path names, reached as a read
// reaches it (OpenRegularFile: its walk and link rule); false when it has
// none that may be read. A link that another user could have planted never
// leads to a file read already: its name is read, and refused, as any.
bool FileIdentity(const std::string& path, std::uint64_t& device, std::uint64_t& inode)
{
    FileError error;
    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known)
        return false;
    device = static_cast<std::uint64_t>(st.st_dev);
    inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

// The values the loaded files hold (a column holds no empty values after
// its last).
std::int64_t LookupFileValuesHeld()
{
    std::int64_t held = 0;
    for (const auto& r : LookupFileList)
        for (const TLookupFileColumnRec& c : r->columnList)
            held += static_cast<std::int64_t>(c.values.size());
    return held;
}

// A failed read of a record that callers may still hold: it stays valid,
// empty and unloaded, so that it is read again when it is next found.
void MarkUnloaded(TLookupFileRec& record)
{
    record.Clear();
    record.loaded = 0;
}

} // namespace

bool NamesLookupFile(const std::string& name)
{
    if (HasFolderPart(name))
        return true;
    const std::string extension = LookupFileExtension(name);
    return extension == ".LKT" || extension == ".CSV" || extension == ".TXT";
}

std::int32_t FindLookupTab(const std::string& upperName)
{
    if (!WindowExists(tkLookup) || !TableTabCount || !TableTabCaption)
        return 0;
    const std::int32_t tabs = TableTabCount(tkLookup);
    for (std::int32_t i = 0; i < tabs; ++i)
        if (UpperCase(TableTabCaption(tkLookup, i + 1)) == upperName)
            return -(i + 1);
    return 0;
}

std::int32_t FindLookupTable(const std::string& name, TLookupFileRec*& file)
{
    file = nullptr;
    const std::string& given = name;
    std::string fileName = name;
    std::string upper = UpperCase(name);

    if (const std::int32_t tab = FindLookupTab(upper); tab < 0)
        return tab;
    if (upper == "PARAMETRIC")
        return kParametricTableId;
    if (!upper.empty() && (upper.back() == '$' || upper.find("$[") != std::string::npos)) {
        std::string text;
        GetStringVarIndex(name, text);
        fileName = text;
        upper = UpperCase(text);
        if (const std::int32_t tab = FindLookupTab(upper); tab < 0)
            return tab;
    }
    if (LookupFileExtension(fileName).empty()) {
        fileName += ".LKT";
        upper += ".LKT";
    }

    // A file already in the list: read again when it changed or was not read.
    const auto listed = [&](TLookupFileRec& record) -> std::int32_t {
        const std::int32_t saved = ErrorNumber;
        ErrorNumber = 0;
        ReloadLookupFileIfChanged(record);
        if (ErrorNumber == 0 && !record.loaded)
            ReadLookupFileRecord(record, record.path.empty() ? fileName : record.path, record.number);
        if (ErrorNumber > 0)
            return 0;
        if (ErrorNumber == 0)
            ErrorNumber = saved;
        file = &record;
        return record.number;
    };
    // A name with a folder names the file as the user spelled it, the case
    // of its folders counting as the disk counts it: a record is that file
    // when its path is the name made whole. Anything else is found on disk
    // and known again by its identity below. A bare name is compared without
    // regard to case, as names the system spells in upper case ('steam' for
    // STEAM.LKT) are.
    if (HasFolderPart(fileName)) {
        const std::string whole = WholeNamedPath(fileName);
        for (const auto& r : LookupFileList)
            if (r->path == whole)
                return listed(*r);
    } else {
        for (const auto& r : LookupFileList)
            if (UpperCase(FileNamePart(r->path)) == upper)
                return listed(*r);
    }

    std::string found;
    if (!FindIncludeFile(fileName, found)) {
        found.clear();
        if (!HasFolderPart(fileName)) {
            const std::string folders[] = {ProgramFolder(), FolderList.size() > 0 ? FolderList[0] : std::string(),
                                           FolderList.size() > 1 ? FolderList[1] : std::string()};
            for (const std::string& folder : folders) {
                if (folder.empty())
                    continue;
                found = FindFileInFolder(folder, fileName);
                if (!found.empty())
                    break;
            }
        }
        if (found.empty()) {
            SetError(354, given);
            return 0;
        }
    }

    // The same file under another spelling of its name is the record read already.
    std::uint64_t device = 0, inode = 0;
    if (FileIdentity(found, device, inode))
        for (const auto& r : LookupFileList)
            if ((r->device != 0 || r->inode != 0) && r->device == device && r->inode == inode)
                return listed(*r);

    auto record = std::make_unique<TLookupFileRec>();
    record->path = found;
    const std::int32_t number = NextFileNumber();
    record->number = number;
    LookupFileList.push_back(std::move(record));
    TLookupFileRec& added = *LookupFileList.back();
    const std::int32_t saved = ErrorNumber;
    ErrorNumber = 0;
    if (!ReadLookupFileRecord(added, found, number) || ErrorNumber != 0) {
        if (ErrorNumber == 0)
            ErrorNumber = 153;
        LookupFileList.erase(LookupFileList.begin() + static_cast<std::ptrdiff_t>(PositionOf(&added)));
        return 0;
    }
    ErrorNumber = saved;
    file = &added;
    return number;
}

bool ReadLookupFileRecord(TLookupFileRec& record, std::string name, std::int32_t number)
{
    std::string extension = LookupFileExtension(name);
    if (extension.empty()) {
        extension = ".LKT";
        name += ".LKT";
    }
    // What the other files hold leaves what this one may make: the record's
    // own columns, of an earlier read, go before it is read again.
    FreeLookupFileColumns(record);
    const std::int64_t left = std::max<std::int64_t>(0, kMaxLookupFileValuesInAll - LookupFileValuesHeld());
    LookupTableData& table = record;
    bool ok = false;
    if (extension == ".LKT") {
        ok = ReadLookupBinaryFile(name, table, left);
    } else {
        ok = ReadLookupTextFile(name, table, left);
    }
    // The reader's own words say which limit the file passes.
    if (ErrorNumber == 100) {
        std::string why = ErrorText;
        if (!why.empty() && why.back() == '.')
            why.pop_back();
        SetErrorText(TextNamingPath("Error reading Lookup file ", name, why.empty() ? "" : ": " + why + "."));
    }
    if (!ok) {
        MarkUnloaded(record);
        return false;
    }
    std::string path;
    record.number = number;
    record.path = FindIncludeFile(name, path) ? path : FullPath(name);
    record.loaded = 1;
    record.libraryMark = CompilingLibraryFile ? 1 : 0;
    record.fileDate = GetFileDate(record.path);
    if (!FileIdentity(record.path, record.device, record.inode))
        record.device = record.inode = 0;
    return true;
}

void ReloadLookupFileIfChanged(TLookupFileRec& record)
{
    const double date = GetFileDate(record.path);
    if (date == 0 || date == record.fileDate)
        return;
    if (!ReadLookupFileRecord(record, record.path, record.number))
        MarkUnloaded(record);
}

void FreeLookupFileColumns(TLookupFileRec& record)
{
    record.columnList.clear();
    record.columnList.shrink_to_fit();
}

TLookupFileRec* FindLookupFileByNumber(std::int32_t number)
{
    for (const auto& r : LookupFileList)
        if (r->number == number)
            return r.get();
    return nullptr;
}

std::int32_t FindTableColumnByName(const std::string& name, const TLookupFileRec* file, std::int32_t table)
{
    const std::string upper = UpperCase(name);
    if (file) {
        for (const TLookupFileColumnRec& c : file->columnList)
            if (UpperCase(c.name) == upper)
                return c.number;
        SetError(356, name);
        return 0;
    }
    const int kind = table == kParametricTableId ? tkParametric : tkLookup;
    if (!WindowExists(kind) || !TableColumnTitles) {
        if (kind == tkParametric) {
            PendingHelpContext = 6;
            ErrorNumber = 304;
        } else {
            PendingHelpContext = 8;
            ErrorNumber = 305;
        }
        return 0;
    }
    std::int32_t tab = 0;
    if (kind == tkLookup && table < 0 && TableTabCount && TableTabCount(tkLookup) >= -table)
        tab = -table;
    const std::vector<std::string> titles = TableColumnTitles(kind, tab);
    for (std::size_t j = 0; j < titles.size(); ++j) {
        const std::string& title = titles[j];
        if (UpperCase(title.substr(0, title.find('\r'))) == upper)
            return static_cast<std::int32_t>(j) + 1;
    }
    SetError(356, upper);
    return 0;
}

real ResolveTableColumn(std::int64_t stringIndex, const TLookupFileRec* file, std::int32_t table)
{
    const std::string text = GetStringValue(stringIndex);
    if (!text.empty() && text[0] == '#') {
        bool ok = false;
        const real n = ParseNumberText(text.substr(1), ok);
        if (ok)
            return n;
        SetError(326, text);
        return NotSetValue;
    }
    return FindTableColumnByName(text, file, table);
}

void FreeUnmarkedLookupFiles()
{
    std::erase_if(LookupFileList, [](const std::unique_ptr<TLookupFileRec>& r) { return r->libraryMark == 0; });
}

void FreeAllLookupFiles() { LookupFileList.clear(); }

} // namespace kav
