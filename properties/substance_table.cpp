#include "properties/substance_table.h"

#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kav {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxSubstanceName = 30;
constexpr std::size_t kMaxFunctionName = 15;

struct BuiltinRow {
    const char* name;
    std::int32_t kind;
    std::int32_t helpContext;
};

// Rows 0..64; the row numbers are the substance numbers the factory maps to
// the fluid families, so the order is fixed (and not alphabetical).
constexpr BuiltinRow kBuiltinRows[kBuiltinSubstanceCount + 1] = {
    {"DEFER", skPlaceholder, 0},
    {"Air", skIdealGas, 261},
    {"AirH2O", skMoistAir, 262},
    {"Ammonia", skRealFluid, 263},
    {"CH4", skIdealGas, 264},
    {"C2H6", skIdealGas, 265},
    {"C3H8", skIdealGas, 266},
    {"C4H10", skIdealGas, 267},
    {"CO", skIdealGas, 268},
    {"CO2", skIdealGas, 269},
    {"H2", skIdealGas, 270},
    {"H2O", skIdealGas, 271},
    {"N2", skIdealGas, 272},
    {"NO2", skIdealGas, 273},
    {"O2", skIdealGas, 274},
    {"R11", skRealFluid, 275},
    {"R12", skRealFluid, 276},
    {"R123", skRealFluid, 279},
    {"R13", skRealFluid, 277},
    {"R134a", skRealFluid, 280},
    {"R14", skRealFluid, 278},
    {"R22", skRealFluid, 281},
    {"R114", skRealFluid, 282},
    {"R500", skRealFluid, 283},
    {"R502", skRealFluid, 284},
    {"SO2", skIdealGas, 285},
    {"Steam", skRealFluid, 295},
    {"NO", skIdealGas, 287},
    {"Nitrogen", skHelmholtzFluid, 288},
    {"CarbonDioxide", skHelmholtzFluid, 289},
    {"Water", skRealFluid, 286},
    {"Oxygen", skHelmholtzFluid, 290},
    {"Propane", skRealFluid, 291},
    {"Helium", skHelmholtzFluid, 292},
    {"Ethylene", skHelmholtzFluid, 346},
    {"n-pentane", skHelmholtzFluid, 294},
    {"Steam_NBS", skRealFluid, 295},
    {"R32", skRealFluid, 296},
    {"R141b", skRealFluid, 297},
    {"R290", skRealFluid, 291},
    {"R600", skRealFluid, 316},
    {"R717", skRealFluid, 263},
    {"R718", skRealFluid, 295},
    {"R744", skRealFluid, 298},
    {"R407C", skRealFluid, 299},
    {"R410A", skRealFluid, 300},
    {"R404A", skRealFluid, 301},
    {"R134a_ha", skHelmholtzFluid, 302},
    {"Ethane", skHelmholtzFluid, 303},
    {"R23", skHelmholtzFluid, 345},
    {"Ammonia_ha", skHelmholtzFluid, 304},
    {"Methane", skHelmholtzFluid, 305},
    {"Propane_ha", skHelmholtzFluid, 313},
    {"Isobutane", skHelmholtzFluid, 314},
    {"n-Butane", skHelmholtzFluid, 316},
    {"Neon", skHelmholtzFluid, 317},
    {"Steam_IAPWS", skHelmholtzFluid, 331},
    {"R22_ha", skHelmholtzFluid, 340},
    {"R152a", skHelmholtzFluid, 341},
    {"Argon", skHelmholtzFluid, 342},
    {"Isopentane", skHelmholtzFluid, 348},
    {"Propylene", skHelmholtzFluid, 349},
    {"RC318", skHelmholtzFluid, 354},
    {"R507A", skRealFluid, 352},
    {"Methanol", skHelmholtzFluid, 353},
};

struct FunctionRow {
    const char* name;
    std::int32_t helpContext;
    std::int32_t opcode;
    std::int32_t subCode;
    const char* templateGroup;
};

constexpr FunctionRow kPropertyFunctions[kPropertyFunctionCount] = {
    {"MolarMass", 180, 217, 1, "-1"},      {"Temperature", 140, 209, 0, "1"},
    {"Pressure", 136, 210, 0, "2"},        {"Density", 142, 223, 0, "15"},
    {"Volume", 141, 214, 0, "6"},          {"Enthalpy", 132, 211, 0, "3"},
    {"IntEnergy", 135, 212, 0, "4"},       {"Entropy", 133, 213, 0, "5"},
    {"Quality", 137, 215, 0, "7"},         {"Conductivity", 130, 216, 3, "10"},
    {"SpecHeat", 139, 216, 1, "8"},        {"Viscosity", 144, 216, 2, "9"},
    {"WetBulb", 143, 219, 0, "11"},        {"DewPoint", 131, 220, 0, "12"},
    {"HumRat", 134, 221, 0, "13"},         {"RelHum", 138, 222, 0, "14"},
    {"T_crit", 198, 217, 2, "-1"},         {"P_crit", 199, 217, 3, "-1"},
    {"v_crit", 200, 217, 4, "-1"},         {"isIdealGas", 327, 217, 5, "-1"},
    {"Prandtl", 326, 216, 4, "8"},         {"IsentropicIndex", 328, 216, 5, "8"},
    {"SurfaceTension", 333, 216, 6, "16"}, {"VolExpCoef", 347, 216, 7, "8"},
};

std::vector<SubstanceRowReset>& RowResets()
{
    static std::vector<SubstanceRowReset> resets;
    return resets;
}

std::string Cut(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

void TrimBlanks(std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Sets a failure of AddUserSubstance: number, parameters and the whole text in ErrorText.
template <typename... Params>
void FailRegistration(std::int32_t number, const Params&... params)
{
    SetError(number, params...);
    SetErrorText(LoadMessageText(number));
}

bool IsFolder(const fs::path& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

bool HasExtension(const fs::path& p, std::string_view upperExtension)
{
    return SubstanceKey(p.extension().string()) == upperExtension;
}

// Every ordinary file of the folder with that extension (compared without
// regard to case): countOnly counts them, otherwise each is registered; the
// first failure stops the pattern, is shown once and cleared.
void ScanSubstanceFilePattern(std::string_view upperExtension, bool countOnly, std::int32_t& count,
                              const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError) && HasExtension(it->path(), upperExtension))
            files.push_back(it->path());
    }
    // The directory's own order is arbitrary on Linux: take them by name.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        if (countOnly) {
            ++count;
            continue;
        }
        AddUserSubstance(f.string());
        if (ErrorNumber != 0)
            break;
    }
    if (ErrorNumber != 0) {
        ShowMessageBox(ErrorText.empty() ? LoadMessageText(ErrorNumber) : ErrorText, 0, true);
        ErrorNumber = 0;
        PendingHelpContext = 0;
    }
}

void ScanFolder(const fs::path& folder, bool countOnly, std::int32_t& count)
{
    ScanSubstanceFilePattern(".MHE", countOnly, count, folder);
    ScanSubstanceFilePattern(".IDG", countOnly, count, folder);
}

} // namespace

std::string SubstanceKey(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void RegisterSubstanceRowReset(SubstanceRowReset reset)
{
    auto& resets = RowResets();
    if (reset && std::find(resets.begin(), resets.end(), reset) == resets.end())
        resets.push_back(reset);
}

void ScanUserSubstanceFiles(bool countOnly, std::int32_t& count)
{
    count = 0;
    if (!countOnly && IsControlKeyDown())
        return;
    // A user library folder that no longer exists is skipped: the files of
    // USERLIB are still registered.
    const std::string userFolder = UserLibraryFolder ? UserLibraryFolder() : std::string();
    if (!userFolder.empty() && IsFolder(userFolder))
        ScanFolder(userFolder, countOnly, count);
    const fs::path userLib = ProgramUserLibFolder();
    if (!userLib.empty())
        ScanFolder(userLib, countOnly, count);
}

void AddUserSubstance(const std::string& path)
{
    if (SubstanceCount >= kMaxSubstances) {
        FailRegistration(375, std::to_string(kMaxSubstances));
        return;
    }
    std::string contents;
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, contents, error)) {
        FailRegistration(355, std::to_string(error.IoCode()), path);
        return;
    }
    std::istringstream in(contents);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    line = Cut(line, kMaxShortString);

    TSubstanceInfoRec row;
    row.FilePath = path;
    const auto bar = line.find('|');
    if (bar != std::string::npos) {
        row.Name = line.substr(0, bar);
        SubstanceDescriptionList.push_back(Cut(line.substr(bar + 1), kMaxShortString));
        row.HelpContext = -static_cast<std::int32_t>(SubstanceDescriptionList.size());
    } else {
        row.Name = line;
    }
    // Blanks around the name could never be typed (equations lose their blanks).
    TrimBlanks(row.Name);
    row.Name = Cut(row.Name, kMaxSubstanceName);
    row.UpperName = SubstanceKey(row.Name);

    for (std::int32_t k = 1; k <= SubstanceCount; ++k) {
        if (SubstanceTable[k].UpperName == row.UpperName) {
            FailRegistration(651, row.Name);
            return;
        }
    }
    row.Kind = HasExtension(path, ".MHE") ? skRealFluid : skIdealGas;
    const std::int32_t number = SubstanceCount + 1;
    row.AlphaRank = number;  // lists after every ranked row
    if (static_cast<std::int32_t>(SubstanceTable.size()) <= number)
        SubstanceTable.resize(number + 1);
    SubstanceTable[number] = std::move(row);
    SubstanceCount = number;
    for (SubstanceRowReset reset : RowResets())
        reset(number);
}

void BuildSubstanceTable()
{
    FreeSubstanceTable();
    SubstanceDescriptionList.clear();
    SubstanceCount = kBuiltinSubstanceCount;

    std::int32_t found = 0;
    ScanUserSubstanceFiles(true, found);
    // Room for the files found and ten loaded later; AddUserSubstance grows
    // the table up to the limit when more come.
    SubstanceTable.clear();
    SubstanceTable.reserve(static_cast<std::size_t>(
        std::min(kBuiltinSubstanceCount + found + 10, kMaxSubstances) + 1));
    SubstanceTable.resize(kBuiltinSubstanceCount + 1);
    for (std::int32_t k = 0; k <= kBuiltinSubstanceCount; ++k) {
        TSubstanceInfoRec& r = SubstanceTable[k];
        r.Name = kBuiltinRows[k].name;
        r.Kind = kBuiltinRows[k].kind;
        r.HelpContext = kBuiltinRows[k].helpContext;
        r.FilePath.clear();
        // Known before the user files come, so that a file named like a
        // built-in substance is refused.
        r.UpperName = SubstanceKey(r.Name);
    }
    for (SubstanceRowReset reset : RowResets())
        reset(0);

    std::int32_t registered = 0;
    ScanUserSubstanceFiles(false, registered);

    for (std::int32_t k = 0; k <= SubstanceCount; ++k)
        SubstanceTable[k].UpperName = SubstanceKey(Cut(SubstanceTable[k].Name, kMaxSubstanceName));

    // Upper-case names are unique, so any sort gives the one order.
    std::vector<std::int32_t> order;
    for (std::int32_t k = 1; k <= SubstanceCount; ++k)
        order.push_back(k);
    std::sort(order.begin(), order.end(), [](std::int32_t a, std::int32_t b) {
        return SubstanceTable[a].UpperName < SubstanceTable[b].UpperName;
    });
    for (std::size_t i = 0; i < order.size(); ++i)
        SubstanceTable[order[i]].AlphaRank = static_cast<std::int32_t>(i + 1);

    BuildPropertyFunctionTable();
}

void BuildPropertyFunctionTable()
{
    PropertyFunctionTable[0] = {};
    for (int i = 0; i < kPropertyFunctionCount; ++i) {
        const FunctionRow& f = kPropertyFunctions[i];
        TPropertyFunctionRec& e = PropertyFunctionTable[i + 1];
        e.Name = SubstanceKey(Cut(f.name, kMaxFunctionName));
        e.HelpContext = f.helpContext;
        e.Opcode = f.opcode;
        e.SubCode = f.subCode;
        e.Template = f.templateGroup;
    }
}

int FindPropertyFunction(const std::string& upperName)
{
    for (int i = 1; i <= kPropertyFunctionCount; ++i)
        if (PropertyFunctionTable[i].Name == upperName)
            return i;
    return 0;
}

std::int32_t FindSubstanceRow(const std::string& upperName)
{
    for (std::int32_t k = 0; k <= SubstanceCount && k < static_cast<std::int32_t>(SubstanceTable.size()); ++k)
        if (SubstanceTable[k].UpperName == upperName)
            return k;
    return -1;
}

void FreeSubstanceTable()
{
    SubstanceTable.clear();
    SubstanceTable.shrink_to_fit();
    SubstanceDescriptionList.clear();
    SubstanceCount = 0;
}

} // namespace kav
