// Table names of the table functions and the lookup files that equations
// read. A table is named by a text: a tab of the Lookup Table window, the
// Parametric table, a string variable holding such a name, or a lookup file
// on disk (.LKT, .CSV or text). Names resolve to table identifiers:
//   -k     tab k of the Lookup Table window (tabs counted from 1)
//   -1001  the Parametric table
//   k > 0  the lookup file whose record carries number k
//   0      not found (an error is set)
// Files stay loaded in LookupFileList, in the order of first use, and are read
// again when their date on disk changes.
#pragma once

#include "tables/lookup_file_format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kav {

// One lookup file that equations use.
struct TLookupFileRec : LookupTableData {
    std::string path;                // the full path once read; before that the name as found
    std::int32_t number = 0;         // the table identifier; unique in the list
    std::uint8_t loaded = 0;         // 1 after a successful read; 0: read again when next found
    std::uint8_t libraryMark = 0;    // used by a library being loaded: survives a problem reset
    double fileDate = 0;             // GetFileDate at the read (0 when unknown)
    // The file's identity at the read (device and inode): one file named
    // under several spellings (./t.csv, ././t.csv, a link) is read once.
    std::uint64_t device = 0, inode = 0;
};

// The loaded lookup files, in the order they were first used.
inline std::vector<std::unique_ptr<TLookupFileRec>> LookupFileList;

// The identifier of a table name (see above); file is set for a lookup file
// and nullptr otherwise. Error 354 when nothing has that name; a file that is
// found is read (or read again when its date changed).
std::int32_t FindLookupTable(const std::string& name, TLookupFileRec*& file);
// Whether a table name is a file's: it holds a folder ("/" or "\\") or ends
// in an extension the lookup functions read (.LKT, .CSV, .TXT, any case).
// Such a name is found as the user spelled it and is an error when there is
// no such file; only other names can be tables.
bool NamesLookupFile(const std::string& name);
// -(i + 1) for the first tab i (0-based) of the Lookup Table window whose
// caption, upper-cased, is the name; 0 when none or there is no window.
std::int32_t FindLookupTab(const std::string& upperName);

// Reads the file into the record by its extension (".LKT" when it has none).
// On success the record takes the number, its full path, the loaded mark, the
// library mark and the file date. False with an error set when it failed.
bool ReadLookupFileRecord(TLookupFileRec& record, std::string name, std::int32_t number);
// Reads the file again when its date on disk differs from the record's. A
// failed reread leaves the record valid but empty and unloaded, with the error set.
void ReloadLookupFileIfChanged(TLookupFileRec& record);
// Frees every column of the record with its values.
void FreeLookupFileColumns(TLookupFileRec& record);

// The loaded file with that identifier; nullptr when none.
TLookupFileRec* FindLookupFileByNumber(std::int32_t number);

// The number of the column titled name (case ignored) of the file, or of the
// table window's table given by the identifier (-1001 the Parametric table's
// current table; -k tab k of the Lookup Table window, or its current table
// when it has fewer tabs; 0 its current table). 0 with error 356 when no
// column has it; 0 with error 304 or 305 when the window does not exist.
std::int32_t FindTableColumnByName(const std::string& name, const TLookupFileRec* file, std::int32_t table);
// A column argument of a table function: the StringValueList text "#n" gives
// n (NotSetValue with error 326 when n is no number); any other text is a
// column name (FindTableColumnByName).
real ResolveTableColumn(std::int64_t stringIndex, const TLookupFileRec* file, std::int32_t table);

// Problem reset: frees the files that no library being loaded uses; the
// others keep their order and numbers.
void FreeUnmarkedLookupFiles();
// Frees every loaded file.
void FreeAllLookupFiles();

} // namespace kav
