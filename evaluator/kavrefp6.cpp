#include "evaluator/kavrefp6.h"

#include "runtime/arithmetic.h"
#include "runtime/byte_record.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kav {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMessageCapacity = 255;
constexpr std::size_t kMixtureHeaderSize = 581;
constexpr std::size_t kComponentRecordSize = 32;
constexpr int kMaxComponents = 5;
constexpr int kLibraryValues = 100;
constexpr const char* kLibraryFile = "REFP32.so";
constexpr const char* kTemplate =
    "Call KAVREFP6('fluid1+fluid2+...' or 'mixture',Code,V1,V2 : T,P,rho,v,h,s,Q,Cv,Cp,w)  "
    "{Press Info to see other calling options.}";

// What one calculation keeps while it runs.
struct Calculation {
    std::string folder;  // ends in "/"
    std::string fluids;  // the fluid text, then the fluid list string
    std::vector<std::string> components;  // the fluid files' names as found
    int n = 0;
    bool mixtureFound = false;
    std::array<std::uint8_t, kMixtureHeaderSize> mixtureHeader{};
    int m = 0;
    Refp32Entry entry = nullptr;
    std::array<double, kLibraryValues> local{};
    std::array<double, kLibraryValues> y{};
    std::int32_t libraryOutputCount = 0;
    std::int32_t callInputCount = 0;
};

void SetMessage(char* message, const std::string& text)
{
    const std::size_t n = std::min(text.size(), kMessageCapacity);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

// A sub-folder of the library folder, its name matched without regard to case.
std::string SubFolder(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    if (fs::is_directory(fs::path(folder) / name, ec))
        return (fs::path(folder) / name).string();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dirError;
        if (it->is_directory(dirError) && SameTextIgnoringCase(it->path().filename().string(), name))
            return it->path().string();
    }
    return (fs::path(folder) / name).string();
}

// The fluid file of a component, found without regard to case; empty when
// there is none.
std::string FluidFileName(const Calculation& c, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string found = FindFileInFolder(SubFolder(c.folder, "FLUIDS"), name + ".FLD");
    return found.empty() ? std::string() : fs::path(found).filename().string();
}

bool CheckFluidFile(const Calculation& c, const std::string& name, std::int32_t* status, char* message)
{
    if (!FluidFileName(c, name).empty())
        return true;
    *status = 5;
    SetMessage(message, name + " is not a recognized fluid name.");
    return false;
}

// Reads one mixture file; on a match of its name (case ignored) the fluid
// text becomes its components joined with "+". A component count outside
// 1..5 is refused as the component-count error.
bool ReadMixtureFile(Calculation& c, const std::string& path, std::int32_t* status, char* message)
{
    std::string contents;
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, contents, error))
        return false;
    std::istringstream in(contents);
    c.mixtureHeader.fill(0);
    in.read(reinterpret_cast<char*>(c.mixtureHeader.data()), kMixtureHeaderSize);
    const std::uint8_t nameLength = c.mixtureHeader[1];
    const std::string name(reinterpret_cast<const char*>(c.mixtureHeader.data() + 2), nameLength);
    if (UpperCase(name) != UpperCase(c.fluids))
        return false;
    c.mixtureFound = true;
    c.m = GetI16LE(c.mixtureHeader.data() + 257);
    if (c.m < 1 || c.m > kMaxComponents) {
        *status = 3;
        SetMessage(message, "KAVREFP6 expects 1 to 5 components to be specified in the first calling parameter.");
        return true;
    }
    std::string joined;
    for (int k = 0; k < c.m; ++k) {
        std::array<std::uint8_t, kComponentRecordSize> record{};
        in.read(reinterpret_cast<char*>(record.data()), kComponentRecordSize);
        const std::size_t length = std::min<std::size_t>(record[0], kComponentRecordSize - 1);
        if (k > 0)
            joined += '+';
        joined += std::string(reinterpret_cast<const char*>(record.data() + 1), length);
    }
    c.fluids = joined;
    return true;
}

void FindMixtureFile(Calculation& c, std::int32_t* status, char* message)
{
    const std::string folder = SubFolder(c.folder, "MIXTURES");
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError) && UpperCase(it->path().extension().string()) == ".MIX")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files)
        if (ReadMixtureFile(c, f, status, message))
            return;
}

std::vector<std::string> SplitComponents(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    return parts;
}

void CallLibrary(Calculation& c, char* message, std::int32_t* status, std::int32_t* inputCount, double* inputs)
{
    c.entry(message, static_cast<std::int32_t>(std::strlen(message)), status, inputCount, inputs,
            &c.libraryOutputCount, c.y.data());
    message[kMessageCapacity] = '\0';
}

// y[k], 1-based; element j of block b (1-based) of n + 15 elements.
double Y(const Calculation& c, int k) { return k >= 1 && k <= kLibraryValues ? c.y[static_cast<std::size_t>(k - 1)] : 0.0; }
double B(const Calculation& c, int b, int j) { return Y(c, (b - 1) * (c.n + 15) + j); }

double MolarToMassQuality(Calculation& c, double x, char* message, std::int32_t* status)
{
    std::vector<double> liquid, vapour;
    for (int i = 1; i <= c.n; ++i) {
        liquid.push_back(B(c, 2, 15 + i));
        vapour.push_back(B(c, 3, 15 + i));
    }
    const auto molarMass = [&](const std::vector<double>& composition) {
        c.local[0] = 19.01;
        for (int i = 0; i < c.n; ++i)
            c.local[static_cast<std::size_t>(i + 1)] = composition[static_cast<std::size_t>(i)];
        std::int32_t count = c.callInputCount;
        CallLibrary(c, message, status, &count, c.local.data());
        return Y(c, c.n + 1);
    };
    const double m2 = molarMass(liquid);
    const double m3 = molarMass(vapour);
    const double denominator = x * m3 + (1 - x) * m2;
    return denominator != 0 ? x * m3 / denominator : x;
}

struct CodeEntry {
    int code;
    int extraInputs;  // d = n + extraInputs
    double request;
    int allowedOutputs;  // N: -1 not checked, -2 for 2n + 4, -3 for n
};

constexpr CodeEntry kCodes[] = {
    {0, 0, 18.01, -1},  {1, 1, 12.01, -2},  {2, 1, 13.01, -2},  {3, 1, 14.01, -2}, {4, 1, 15.01, -2},
    {12, 2, 1.01, 11},  {13, 2, 2.01, 11},  {14, 2, 2.01, 11},  {17, 2, 16.01, 11}, {25, 2, 3.01, 11},
    {26, 2, 4.01, 11},  {27, 2, 17.01, 11}, {80, 2, 10.01, -3}, {90, 2, 9.01, 2},  {100, 0, 8.01, 3},
};

void Calculate(Calculation& c, char* message, std::int32_t* status, std::int32_t* inputCount, double* inputs,
               std::int32_t* outputCount, double* outputs, std::int32_t inputCapacity)
{
    // Steps 4 to 6: the components, from the fluid text or a mixture file.
    c.mixtureFound = false;
    const std::string first = c.fluids.substr(0, c.fluids.find('+'));
    if (!CheckFluidFile(c, first, status, message)) {
        *status = 0;
        FindMixtureFile(c, status, message);
        if (*status != 0)
            return;
    }
    const std::vector<std::string> parts = SplitComponents(c.fluids);
    c.n = static_cast<int>(parts.size());
    std::string list = c.folder + fs::path(SubFolder(c.folder, "FLUIDS")).filename().string() + "/|";
    const std::string mixingRules = FindFileInFolder(SubFolder(c.folder, "FLUIDS"), "HMX.BNC");
    list += (mixingRules.empty() ? std::string("HMX.BNC") : fs::path(mixingRules).filename().string()) + "|";
    for (const std::string& part : parts) {
        if (!CheckFluidFile(c, part, status, message))
            return;
        list += FluidFileName(c, part) + "|";
    }

    // Step 7.
    for (std::int32_t k = 0; k < *outputCount; ++k)
        outputs[k] = -999;
    if (c.n < 1 || c.n > kMaxComponents) {
        *status = 3;
        SetMessage(message, "KAVREFP6 expects 1 to 5 components to be specified in the first calling parameter.");
        return;
    }
    // A cut list would name files that do not exist.
    if (list.size() > kMessageCapacity) {
        *status = 99;
        SetMessage(message, "KAVREFP6: the fluid list is longer than 255 characters; "
                            "give the outside fluid-property library a shorter folder.");
        return;
    }
    SetMessage(message, list);
    *status = -1;

    // Step 8: the setup call.
    c.libraryOutputCount = 0;
    c.local.fill(0);
    c.local[0] = c.n;
    c.local[1] = 3.0;
    c.local[2] = 1.0;
    std::int32_t three = 3;
    *status = -1;
    CallLibrary(c, message, status, &three, c.local.data());
    if (*status > 0)
        return;
    *status = 0;

    // Steps 9 and 10: the code and its request.
    std::int64_t code = RoundToInt64(static_cast<real>(inputs[0]));
    const std::int64_t u = code % 10, t = code / 10;
    if (0 < u && u < t) {
        std::swap(inputs[1], inputs[2]);
        code = 10 * u + t;
    }
    const CodeEntry* entry = nullptr;
    for (const CodeEntry& e : kCodes)
        if (e.code == code)
            entry = &e;
    if (!entry) {
        *status = 99;
        SetMessage(message, "KAVREFP6 does not recognize a calculation code of " + std::to_string(code) + ".");
        return;
    }
    int d = c.n + entry->extraInputs;
    inputs[0] = entry->request;
    if (code == 14)
        inputs[2] = 1 / inputs[2];

    // Step 11.
    if (c.mixtureFound && d > 1)
        d = d + 1 - c.m;
    if (*inputCount != d) {
        *status = 1;
        SetMessage(message, "KAVREFP6 expects " + std::to_string(d) + " inputs.");
        return;
    }

    // Step 12: the mole fractions.
    *status = 0;
    double sum = 0;
    if (c.mixtureFound) {
        c.callInputCount = *inputCount + c.m;
        if (c.callInputCount > inputCapacity) {
            *status = 1;
            SetMessage(message, "KAVREFP6 expects " + std::to_string(d) + " inputs.");
            return;
        }
        for (int k = 0; k < c.m - 1; ++k) {
            const double x = static_cast<double>(GetReal80(c.mixtureHeader.data() + 309 + 10 * k));
            inputs[*inputCount + k] = x;
            sum += x;
        }
    } else {
        for (int k = *inputCount - (c.n - 1); k < *inputCount; ++k)
            sum += inputs[k];
        c.callInputCount = *inputCount + 1;
        if (sum > 1 || sum < 0) {
            *status = 2;
            SetMessage(message, "Mole fractions must be greater than 0 and sum to unity.");
            return;
        }
    }
    inputs[c.callInputCount - 1] = 1 - sum;

    // Step 13: the calculation call.
    *status = 0;
    std::int32_t count = c.callInputCount;
    CallLibrary(c, message, status, &count, inputs);
    if (*status > 0)
        return;

    // Step 14: the outputs.
    std::vector<double> values;
    int allowed = entry->allowedOutputs;
    if (allowed == -2)
        allowed = 2 * c.n + 4;
    else if (allowed == -3)
        allowed = c.n;
    if (code != 0 && *outputCount > allowed) {
        *status = 4;
        SetMessage(message, "KAVREFP6 expects to return" + std::to_string(allowed) + " (or fewer) outputs.");
        return;
    }
    switch (code) {
    case 0:
        values = {Y(c, 1)};
        break;
    case 1:
    case 2:
    case 3:
    case 4: {
        const int j = code <= 2 ? 2 : 1;
        values = {B(c, 2, j), B(c, 2, 3), B(c, 3, j), B(c, 3, 3)};
        const int block = code % 2 == 1 ? 3 : 2;
        for (int i = 1; i <= c.n; ++i)
            values.push_back(B(c, block, 15 + i));
        break;
    }
    case 80:
        for (int i = 1; i <= c.n; ++i)
            values.push_back(Y(c, i));
        break;
    case 90:
        values = {Y(c, 1), Y(c, 2)};
        break;
    case 100:
        values = {Y(c, 1), Y(c, 2), Y(c, 3)};
        break;
    default:
        values = {Y(c, 1), Y(c, 2), Y(c, 3), Y(c, 4), Y(c, 6), Y(c, 7), Y(c, 11), Y(c, 8), Y(c, 9), Y(c, 10)};
        break;
    }
    const std::size_t shown = std::min<std::size_t>(values.size(), static_cast<std::size_t>(std::max(*outputCount, 0)));
    for (std::size_t k = 0; k < shown; ++k)
        outputs[k] = values[k];
    if (values.size() == 10 && *outputCount >= 11) {
        const double q = Y(c, 11);
        outputs[10] = q >= 0 && q <= 1 ? MolarToMassQuality(c, q, message, status) : q;
    }
}

} // namespace

std::string DefaultOutsideLibraryFolder()
{
    return UserHomeFolder() + "/REFPROP/";
}

std::string OutsideLibraryFolderInUse()
{
    std::string folder = OutsidePropertyLibraryFolder ? OutsidePropertyLibraryFolder() : std::string();
    if (folder.empty())
        folder = DefaultOutsideLibraryFolder();
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

void RunKAVREFP6(char* message, std::int32_t /*length*/, std::int32_t* status, std::int32_t* inputCount,
                 double* inputs, std::int32_t* outputCount, double* outputs, std::int32_t inputCapacity)
{
    if (*status == -1) {
        SetMessage(message, kTemplate);
        return;
    }
    message[kMessageCapacity] = '\0';
    Calculation c;
    // The folder comes from the settings; one written in the argument
    // (D:\REFPROP\R134A) is dropped and only the fluid text is kept.
    std::string text(message);
    const std::size_t separator = text.find_last_of("\\/");
    if (separator != std::string::npos)
        text = text.substr(separator + 1);
    c.folder = OutsideLibraryFolderInUse();
    c.fluids = text;

    const std::string library = FindFileInFolder(c.folder, kLibraryFile);
    void* module = library.empty() ? nullptr : dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // As the platform numbers them: 2 no such file, 11 not a loadable library.
        const int code = library.empty() ? 2 : 11;
        *status = 99;
        SetMessage(message, "Error " + std::to_string(code) + " while reading " + c.folder + kLibraryFile + ".");
        return;
    }
    c.entry = reinterpret_cast<Refp32Entry>(dlsym(module, "REFP32"));
    if (!c.entry) {
        *status = 99;
        SetMessage(message, std::string("GetProcAddress failed while reading ") + c.folder + kLibraryFile + ".");
    } else {
        *status = 0;
        Calculate(c, message, status, inputCount, inputs, outputCount, outputs, std::max(inputCapacity, 20));
    }
    dlclose(module);
}

} // namespace kav
