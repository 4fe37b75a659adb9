// The catalogues of the property functions: the 24 property functions
// (PropertyFunctionTable) and the substances they accept as their first
// argument (SubstanceTable): row 0 the placeholder DEFER (a substance named by
// a string variable, bound when the call runs), rows 1..64 the built-in
// substances, and one row for every user substance file (.MHE real fluid,
// .IDG ideal gas), at most 140 substance rows in all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

constexpr std::int32_t kBuiltinSubstanceCount = 64;
constexpr std::int32_t kMaxSubstances = 140;  // substance rows besides row 0 (message 375)
constexpr std::int32_t kFirstUserSubstance = 65;

// Kinds of substance rows.
enum SubstanceKind : std::int32_t {
    skPlaceholder = 0,
    skIdealGas = 1,
    skRealFluid = 2,        // the classic families
    skHelmholtzFluid = -2,  // the Helmholtz-energy family
    skMoistAir = 3,
};

// One substance row.
struct TSubstanceInfoRec {
    std::string Name;        // as shown and typed, at most 30 characters
    std::string UpperName;   // ASCII upper case of Name; names are compared against it
    std::int32_t Kind = 0;
    std::int32_t AlphaRank = 0;  // 1-based position among rows 1..SubstanceCount ordered by UpperName
    std::string FilePath;        // full path of a user substance file; empty for rows 0..64
    // Loaded data of a user real fluid: filled and owned by that family's reader.
    std::shared_ptr<void> FluidData;
    // > 0 help context of the substance's topic; < 0: -n is entry n (1-based)
    // of SubstanceDescriptionList; 0 nothing.
    std::int32_t HelpContext = 0;
};

// Rows 0..SubstanceCount.
inline std::vector<TSubstanceInfoRec> SubstanceTable;
inline std::int32_t SubstanceCount = 0;
// The descriptions of user substance files, in the order they were read.
inline std::vector<std::string> SubstanceDescriptionList;

// One property function.
struct TPropertyFunctionRec {
    std::string Name;            // upper case, at most 15 characters
    std::int32_t HelpContext = 0;
    std::int32_t Opcode = 0;     // 209..223
    std::int32_t SubCode = 0;
    // The argument-template group as decimal text: "-1" for a function whose
    // only argument is the substance, else "1".."16"; the Function Information
    // dialog shows message 1000 + 3 (g - 1) + |Kind| of the chosen substance.
    std::string Template;
};
constexpr int kPropertyFunctionCount = 24;
// Positions 1..24 (entry 0 unused).
inline std::array<TPropertyFunctionRec, kPropertyFunctionCount + 1> PropertyFunctionTable;

// Builds the substance table at start-up: row 0, the built-in rows, the user
// substance files of the user library folder and of USERLIB beside the
// program (none while Ctrl is held), the alphabetical ranks, and then
// PropertyFunctionTable. Frees any table built before.
void BuildSubstanceTable();
// Builds only PropertyFunctionTable (BuildSubstanceTable does it too).
void BuildPropertyFunctionTable();

// Registers one user substance file as row SubstanceCount + 1. Failures set
// ErrorNumber, MessageParams and the whole message in ErrorText and add no
// row: 375 (140 rows already), 355 (the file cannot be read), 651 (a
// substance of that name exists).
void AddUserSubstance(const std::string& path);

// Counts (countOnly) or registers the user substance files: the user library
// folder first, then USERLIB in the program folder, each first *.MHE and then
// *.IDG, files directly in the folder only. A failure is shown once per
// pattern and scanning goes on.
void ScanUserSubstanceFiles(bool countOnly, std::int32_t& count);

// The user library folder (the second of the user's three folders); installed
// by the program's parts. Empty when none is set.
inline std::string (*UserLibraryFolder)() = nullptr;

// Families that cache data by substance number register here: called with
// the row of a newly registered user substance, so that its file is read on
// first use, and with 0 when the table is built anew.
using SubstanceRowReset = void (*)(std::int32_t row);
void RegisterSubstanceRowReset(SubstanceRowReset reset);

// The 1-based position of the property function whose Name equals the
// upper-case name; 0 when none.
int FindPropertyFunction(const std::string& upperName);
// The first row from row 0 on whose UpperName equals the upper-case name; -1 when none.
std::int32_t FindSubstanceRow(const std::string& upperName);

// The ASCII upper case of a name, as UpperName holds it and look-ups compare it.
std::string SubstanceKey(std::string_view name);

// Frees the table (program end and tests).
void FreeSubstanceTable();

} // namespace kav
