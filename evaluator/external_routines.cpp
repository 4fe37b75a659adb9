#include "evaluator/external_routines.h"

#include "compiler/line_loop.h"
#include "evaluator/function_info.h"
#include "evaluator/janaf.h"
#include "evaluator/kavrefp6.h"
#include "evaluator/library_check.h"
#include "evaluator/library_files.h"
#include "evaluator/user_calls.h"
#include "include/kav_external.h"
#include "properties/substance_table.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/text_utils.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/compiler_flags.h"

#include <dlfcn.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace kav {

namespace fs = std::filesystem;

namespace {

constexpr real kUnsetOutput = -999;

std::string UpperExtension(const std::string& path)
{
    return UpperCase(fs::path(path).extension().string());
}

// The upper-case file name up to its first ".", cut to 30 characters.
std::string RoutineNameOfFile(const std::string& fileName)
{
    const std::string base = fs::path(fileName).filename().string();
    return UpperCase(base.substr(0, base.find('.'))).substr(0, kMaxExternalName);
}

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void ShowError(int number)
{
    ShowMessageBox(LoadMessageText(number), 0, true);
    PendingHelpContext = 0;
}

bool IsBuiltinProcedure(const TExternalProcedureRec& r, const char* upperName)
{
    return UpperCase(r.name) == upperName;
}

template <typename List>
bool NameTaken(const List& list, const std::string& upperName)
{
    for (const auto& r : list)
        if (UpperCase(r->name) == upperName)
            return true;
    return false;
}

// The help file of a routine: beside the library, the library's own name
// (listing libraries) or the routine's name with ".HLP" when that file
// exists, else the routine's name with ".HTM".
std::string HelpFileOf(const std::string& folder, const std::string& fileName, const std::string& routineName,
                       bool listing)
{
    const std::string base = listing ? fs::path(fileName).stem().string() : routineName;
    const std::string hlp = FindFileInFolder(folder, base + ".HLP");
    if (!hlp.empty())
        return hlp;
    return JoinFolder(folder, routineName + ".HTM");
}

// Opens a native library after the folder and interface checks; nullptr after
// a failure. A listing library (listing) that cannot be loaded, or that is no
// library of external routines at all (it may be one that the routines need),
// is skipped silently; its wrong interface version is still reported.
void* OpenLibrary(const std::string& folder, const std::string& fileName, bool listing)
{
    const std::string path = JoinFolder(folder, fileName);
    if (!IsInUserLibraryFolder(path)) {
        // Three paths share what the message's 255 characters leave: the
        // longer ones give way in their middles, so that every one is named
        // and the message is whole.
        std::string paths[3] = {path, AllowedLibraryFolder(false), AllowedLibraryFolder(true)};
        // The text around the three placeholders ("%%1" .. "%%3").
        const std::string* text = MessageTemplate(kOutsideLibraryFolderMessage);
        const std::size_t fixed = text && text->size() > 9 ? text->size() - 9 : 0;
        std::size_t room = fixed < kMaxShortString ? kMaxShortString - fixed : 0;
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int a, int b) { return paths[a].size() < paths[b].size(); });
        for (int k = 0; k < 3; ++k) {
            std::string& p = paths[order[k]];
            const std::size_t share = room / static_cast<std::size_t>(3 - k);
            if (p.size() > share)
                p = TextNamingPath({}, p, {}, std::max<std::size_t>(share, 16));
            room -= std::min(room, p.size());
        }
        SetError(kOutsideLibraryFolderMessage, paths[0], paths[1], paths[2]);
        ShowError(kOutsideLibraryFolderMessage);
        return nullptr;
    }
    const auto cannotLoad = [&](const std::string& why) {
        if (listing)
            return;
        SetError(368, why, UpperCase(fileName));
        ShowError(368);
    };
    const auto wrongVersion = [&](const std::string& declared) {
        SetError(kWrongInterfaceMessage, fileName, declared, std::to_string(KAV_EXTERNAL_INTERFACE_VERSION));
        ShowError(kWrongInterfaceMessage);
    };
    // Nothing of a file that does not declare the interface runs.
    switch (ExamineLibraryFile(path, "kav_interface_version")) {
    case LibraryFileKind::NotSharedObject:
        cannotLoad("(not a shared object of this system)");
        return nullptr;
    case LibraryFileKind::NoSymbol:
        if (!listing)
            wrongVersion("(none)");
        return nullptr;
    case LibraryFileKind::HasSymbol:
        break;
    }
    dlerror();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        cannotLoad(why ? std::string(why) : std::string("?"));
        return nullptr;
    }
    auto version = reinterpret_cast<kav_version_function>(dlsym(module, "kav_interface_version"));
    const std::int32_t declared = version ? version() : 0;
    if (declared != KAV_EXTERNAL_INTERFACE_VERSION) {
        wrongVersion(version ? std::to_string(declared) : std::string("(none)"));
        dlclose(module);
        return nullptr;
    }
    return module;
}

template <typename Rec>
void FillCommonFields(Rec& r, const std::string& folder, const std::string& fileName, bool firstInLibrary,
                      void* module, const std::string& name, std::int32_t sequence)
{
    r.name = name;
    r.serial = sequence;
    r.folder = folder;
    r.libraryPath = JoinFolder(folder, fs::path(fileName).filename().string());
    r.module = module;
    r.firstInLibrary = firstInLibrary ? 1 : 0;
    r.inputCount = 0;
    r.outputCount = 0;
}

void ResetFdlCaches(TExternalProcedureRec& r)
{
    r.cachedInputs.fill(std::numeric_limits<double>::infinity());
    r.cachedOutputs.fill(std::numeric_limits<double>::infinity());
    r.cachedInputCount = -1;
    r.cachedOutputCount = -1;
}

TExternalFunctionRec* FunctionBySequence(std::int32_t sequence)
{
    for (auto& r : ExternalFunctionList)
        if (r->serial == sequence)
            return r.get();
    return nullptr;
}

TExternalProcedureRec* ProcedureBySequence(std::int32_t sequence)
{
    for (auto& r : ExternalProcedureList)
        if (r->serial == sequence)
            return r.get();
    return nullptr;
}

TExternalRoutineInfo* FindFunctionInfo(const std::string& upperName)
{
    for (auto& r : ExternalFunctionList)
        if (UpperCase(r->name) == upperName)
            return r.get();
    return nullptr;
}

TExternalRoutineInfo* FindProcedureInfo(const std::string& upperName)
{
    for (auto& r : ExternalProcedureList)
        if (UpperCase(r->name) == upperName)
            return r.get();
    return nullptr;
}

// Value lists as the routines read them, linked in order.
std::vector<kav_value_node> MakeNodes(const real* values, std::size_t count)
{
    std::vector<kav_value_node> nodes(count);
    for (std::size_t i = 0; i < count; ++i) {
        nodes[i].value = values[i];
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
    }
    return nodes;
}

void SetLengthPrefixed(unsigned char* buffer, const std::string& text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), KAV_MESSAGE_CAPACITY);
    buffer[0] = static_cast<unsigned char>(n);
    std::memcpy(buffer + 1, text.data(), n);
}

std::string LengthPrefixedText(const unsigned char* buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

// The routine's message as an error: 100 with the text.
void SetRoutineMessage(const std::string& message)
{
    SetErrorText(message.substr(0, kMaxShortString));
    ErrorNumber = 100;
}

// An array-style input as the routine receives it: a value outside the range
// of a double (an unset value, infinity) is passed as 1E+99.
double ToDoubleInput(real v)
{
    if (std::isnan(v))
        return static_cast<double>(v);
    if (std::fabs(v) > static_cast<real>(DBL_MAX))
        return 1E+99;
    return static_cast<double>(v);
}

bool CallDlpStyle(TExternalProcedureRec& r, const std::string& stringText, std::int32_t stringIndex,
                  const std::vector<real>& inputs, std::int32_t outputCount, std::int32_t output, real& result)
{
    // A call counts as unchanged only with the same inputs, the same string
    // and an output list of the same length from an earlier call.
    bool unchanged = r.hasCachedInputList && r.cachedInputList.size() == inputs.size() &&
                     stringIndex == r.cachedString && r.hasCachedOutputList &&
                     r.cachedOutputList.size() == static_cast<std::size_t>(outputCount);
    for (std::size_t i = 0; unchanged && i < inputs.size(); ++i)
        unchanged = inputs[i] == r.cachedInputList[i];
    r.cachedInputList = inputs;
    r.hasCachedInputList = true;
    if (unchanged) {
        result = r.cachedOutputList[static_cast<std::size_t>(output - 1)];
        return true;
    }

    r.cachedOutputList.clear();
    r.hasCachedOutputList = false;
    std::vector<kav_value_node> in = MakeNodes(inputs.data(), inputs.size());
    const std::vector<real> preset(static_cast<std::size_t>(outputCount), kUnsetOutput);
    std::vector<kav_value_node> out = MakeNodes(preset.data(), preset.size());
    unsigned char message[KAV_MESSAGE_CAPACITY + 1] = {};
    SetLengthPrefixed(message, stringText);
    kav_value_node* first = in.empty() ? nullptr : in.data();
    kav_value_node* firstOut = out.empty() ? nullptr : out.data();
    if (IsBuiltinProcedure(r, "JANAF"))
        RunJanaf(message, KAV_MESSAGE_CAPACITY, 1, first, firstOut, r.folder);
    else
        reinterpret_cast<kav_dlp_procedure>(r.entryPoint)(message, KAV_MESSAGE_CAPACITY, 1, first, firstOut);
    r.cachedString = stringIndex;
    std::string text = LengthPrefixedText(message);
    if (text == stringText)
        text.clear();
    if (!text.empty() && text[0] != '\0') {
        r.hasCachedInputList = false;
        r.cachedInputList.clear();
        SetRoutineMessage(text);
        result = 1;
        return true;
    }
    r.cachedOutputList.resize(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        r.cachedOutputList[i] = out[i].value;
    r.hasCachedOutputList = true;
    result = r.cachedOutputList[static_cast<std::size_t>(output - 1)];
    return true;
}

bool CallFdlStyle(TExternalProcedureRec& r, const std::string& stringText, std::int32_t stringIndex,
                  const std::vector<real>& inputs, std::int32_t outputCount, std::int32_t output, real& result)
{
    const std::int32_t inputCount = static_cast<std::int32_t>(inputs.size());
    const std::size_t inputCapacity = std::max<std::size_t>(inputs.size(), 20);
    std::vector<double> in(inputCapacity, 0.0);
    std::vector<double> out(std::max<std::size_t>(static_cast<std::size_t>(outputCount), 20), 0.0);
    bool unchanged = stringIndex == r.cachedString && inputCount == r.cachedInputCount &&
                     outputCount == r.cachedOutputCount;
    for (std::int32_t i = 0; i < inputCount; ++i) {
        in[static_cast<std::size_t>(i)] = ToDoubleInput(inputs[static_cast<std::size_t>(i)]);
        if (in[static_cast<std::size_t>(i)] != r.cachedInputs[static_cast<std::size_t>(i)])
            unchanged = false;
        r.cachedInputs[static_cast<std::size_t>(i)] = in[static_cast<std::size_t>(i)];
    }
    r.cachedInputCount = inputCount;
    if (unchanged) {
        result = static_cast<real>(r.cachedOutputs[static_cast<std::size_t>(output - 1)]);
        return true;
    }

    for (std::int32_t i = 0; i < outputCount; ++i)
        out[static_cast<std::size_t>(i)] = -999.0;
    char message[KAV_MESSAGE_CAPACITY + 1] = {};
    const std::string argument = stringText.substr(0, KAV_MESSAGE_CAPACITY);
    std::memcpy(message, argument.data(), argument.size());
    std::int32_t status = 0;
    std::int32_t count = inputCount;
    std::int32_t outputs = outputCount;
    if (IsBuiltinProcedure(r, "KAVREFP6"))
        RunKAVREFP6(message, static_cast<std::int32_t>(argument.size()), &status, &count, in.data(), &outputs,
                    out.data(), static_cast<std::int32_t>(in.size()));
    else
        reinterpret_cast<kav_fdl_procedure>(r.fdlEntryPoint)(message, static_cast<std::int32_t>(argument.size()),
                                                             &status, &count, in.data(), &outputs, out.data());
    message[KAV_MESSAGE_CAPACITY] = '\0';
    r.cachedString = stringIndex;
    r.cachedOutputCount = outputCount;
    for (std::int32_t i = 0; i < outputCount; ++i)
        r.cachedOutputs[static_cast<std::size_t>(i)] = out[static_cast<std::size_t>(i)];
    if (status != 0) {
        std::string text(message);
        if (text == stringText)
            text.clear();
        if (text.empty())
            SetError(324, std::to_string(status), r.name);
        else
            SetRoutineMessage(text);
        // The next call runs the routine again.
        r.cachedInputs.fill(std::numeric_limits<double>::infinity());
    }
    result = static_cast<real>(out[static_cast<std::size_t>(output - 1)]);
    return true;
}

// Every ordinary file of the folder whose extension is ext (upper case,
// compared without regard to case), by name: the directory's own order is
// arbitrary on Linux.
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& ext)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError) && UpperExtension(it->path().string()) == ext)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ScanOneFolder(const std::string& folder, bool textbookFirst)
{
    const auto textbook = [&] {
        const std::vector<std::string> books = FilesWithExtension(folder, ".TXB");
        if (!books.empty() && TextbookFileFound)
            TextbookFileFound(JoinFolder(folder, books.front()));
    };
    if (textbookFirst)
        textbook();
    for (const std::string& f : FilesWithExtension(folder, ".SO"))
        RegisterListedRoutines(folder, f);
    for (const std::string& f : FilesWithExtension(folder, ".DLP"))
        RegisterExternalProcedure(folder, f, true, nullptr, {}, false);
    for (const std::string& f : FilesWithExtension(folder, ".DLF"))
        RegisterExternalFunction(folder, f, true, nullptr, {});
    for (const std::string& f : FilesWithExtension(folder, ".FDL"))
        RegisterExternalProcedure(folder, f, true, nullptr, {}, true);
    if (!FilesWithExtension(folder, ".LIB").empty())
        LoadLibraryFiles(folder);
    if (!textbookFirst)
        textbook();
    ErrorNumber = 0;
}

fs::path CanonicalFolder(const std::string& folder)
{
    if (folder.empty())
        return {};
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec)
        return {};
    // "/a/b/" and "/a/b" are one folder.
    if (!p.has_filename() && p.has_parent_path())
        p = p.parent_path();
    return p;
}

} // namespace

std::string AllowedLibraryFolder(bool preferences)
{
    std::string folder = preferences ? (UserLibraryFolder ? UserLibraryFolder() : std::string()) : ProgramUserLibFolder();
    std::error_code ec;
    return folder.empty() || !fs::is_directory(folder, ec) ? std::string("none") : folder;
}

bool IsInUserLibraryFolder(const std::string& path)
{
    const fs::path folder = CanonicalFolder(fs::path(path).parent_path().string());
    if (folder.empty())
        return false;
    std::vector<fs::path> roots;
    roots.push_back(CanonicalFolder(ProgramUserLibFolder()));
    if (UserLibraryFolder)
        roots.push_back(CanonicalFolder(UserLibraryFolder()));
    for (const fs::path& root : roots) {
        if (root.empty())
            continue;
        if (folder == root)
            return true;
        const std::string sub = folder.filename().string();
        if (folder.parent_path() == root && !sub.empty() && sub.find('.') == std::string::npos)
            return true;
    }
    return false;
}

bool RegisterExternalFunction(const std::string& folder, const std::string& fileName, bool firstInLibrary,
                              void* module, const std::string& listedName)
{
    const std::string name = listedName.empty() ? RoutineNameOfFile(fileName) : listedName.substr(0, kMaxExternalName);
    const std::string upper = UpperCase(name);
    if (NameTaken(ExternalFunctionList, upper))
        return false;
    const std::int32_t sequence = ++ExternalFunctionCount;
    // A listed routine's entry point is the name as listed; a .dlf file's is
    // its upper-case name.
    const std::string entryName = listedName.empty() ? upper : listedName;
    const bool ownModule = module == nullptr;
    if (ownModule) {
        module = OpenLibrary(folder, fileName, false);
        if (!module)
            return false;
    }
    void* entry = dlsym(module, entryName.c_str());
    if (!entry) {
        SetError(407, entryName);
        ShowError(407);
        if (ownModule)
            dlclose(module);
        return false;
    }
    auto r = std::make_unique<TExternalFunctionRec>();
    FillCommonFields(*r, folder, fileName, firstInLibrary, module, name, sequence);
    r->entryPoint = entry;
    r->helpFile = HelpFileOf(folder, fileName, name, !listedName.empty());
    AddIncludeDirectory(folder);
    ExternalFunctionList.push_back(std::move(r));
    return true;
}

bool RegisterExternalProcedure(const std::string& folder, const std::string& fileName, bool firstInLibrary,
                               void* module, const std::string& listedName, bool fdlStyle)
{
    const std::string name = listedName.empty() ? RoutineNameOfFile(fileName) : listedName.substr(0, kMaxExternalName);
    const std::string upper = UpperCase(name);
    if (NameTaken(ExternalProcedureList, upper))
        return false;
    const std::int32_t sequence = ++ExternalProcedureCount;
    auto r = std::make_unique<TExternalProcedureRec>();
    FillCommonFields(*r, folder, fileName, firstInLibrary, module, name, sequence);
    r->fdlStyle = fdlStyle ? 1 : 0;
    ResetFdlCaches(*r);

    // JANAF and KAVREFP6 are built in: their files are not loaded (JANAF.DLP
    // carries the data the built-in routine reads from its folder).
    const bool builtin = (!fdlStyle && upper == "JANAF") || (fdlStyle && upper == "KAVREFP6");
    if (builtin && module == nullptr) {
        r->firstInLibrary = 0;
    } else {
        const std::string entryName = listedName.empty() ? upper : listedName;
        const bool ownModule = module == nullptr;
        if (ownModule) {
            module = OpenLibrary(folder, fileName, false);
            if (!module)
                return false;
            r->module = module;
        }
        void* entry = dlsym(module, entryName.c_str());
        if (!entry) {
            SetError(408, entryName);
            ShowError(408);
            if (ownModule)
                dlclose(module);
            return false;
        }
        if (fdlStyle)
            r->fdlEntryPoint = entry;
        else
            r->entryPoint = entry;
    }
    r->helpFile = HelpFileOf(folder, fileName, name, !listedName.empty());
    AddIncludeDirectory(folder);
    ExternalProcedureList.push_back(std::move(r));
    return true;
}

void RegisterListedRoutines(const std::string& folder, const std::string& fileName)
{
    void* module = OpenLibrary(folder, fileName, true);
    if (!module)
        return;
    bool first = true;
    const char* lists[] = {"DLFNames", "DLPNames", "FDLNames"};
    for (int kind = 0; kind < 3; ++kind) {
        auto list = reinterpret_cast<kav_name_list>(dlsym(module, lists[kind]));
        if (!list)
            continue;
        // The library may leave the buffer unterminated: its last byte is
        // made a terminator whatever it wrote.
        std::vector<char> buffer(KAV_NAME_LIST_SIZE + 1, '\0');
        list(buffer.data());
        buffer[KAV_NAME_LIST_SIZE] = '\0';
        const std::string names(buffer.data());
        std::size_t start = 0;
        while (start <= names.size()) {
            std::size_t comma = names.find(',', start);
            if (comma == std::string::npos)
                comma = names.size();
            const std::string listed = names.substr(start, comma - start);
            start = comma + 1;
            if (listed.empty())
                continue;
            bool added = false;
            if (kind == 0)
                added = RegisterExternalFunction(folder, fileName, first, module, listed);
            else
                added = RegisterExternalProcedure(folder, fileName, first, module, listed, kind == 2);
            if (added)
                first = false;
        }
    }
    // No routine of the library was registered: nothing keeps it loaded.
    if (first)
        dlclose(module);
}

void LoadExternalRoutineFileAt(const std::string& path, bool quiet)
{
    const bool savedLibraryMode = CompilingLibraryFile;
    CompilingLibraryFile = true;
    const std::string folder = fs::path(path).parent_path().string();
    const std::string file = fs::path(path).filename().string();
    AddIncludeDirectory(folder);
    const std::string ext = UpperExtension(path);
    if (ext == ".SO" || ext == ".DLL")
        RegisterListedRoutines(folder, file);
    else if (ext == ".DLP")
        RegisterExternalProcedure(folder, file, true, nullptr, {}, false);
    else if (ext == ".FDL")
        RegisterExternalProcedure(folder, file, true, nullptr, {}, true);
    else if (ext == ".DLF")
        RegisterExternalFunction(folder, file, true, nullptr, {});
    else
        LoadLibraryFile(path, quiet);
    CompilingLibraryFile = savedLibraryMode;
}

void ScanLibraryFolder(const std::string& folder)
{
    if (IsControlKeyDown() || folder.empty())
        return;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    AddIncludeDirectory(folder);
    ScanOneFolder(folder, true);
    std::vector<std::string> subfolders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dirError;
        const std::string name = it->path().filename().string();
        if (it->is_directory(dirError) && !name.empty() && name.find('.') == std::string::npos)
            subfolders.push_back(it->path().string());
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& sub : subfolders)
        ScanOneFolder(sub, false);
    CompilingLibraryFile = false;
}

void ReadExternalLibraries()
{
    if (ExternalFunctionList.empty() && ExternalProcedureList.empty()) {
        ExternalFunctionCount = 0;
        ExternalProcedureCount = 0;
    }
    ScanLibraryFolder(ProgramUserLibFolder());
    // The user library folder is scanned even when there is no USERLIB
    // beside the program.
    ScanLibraryFolder(UserLibraryFolder ? UserLibraryFolder() : std::string());
    if (!FindProcedureInfo("JANAF"))
        AddJanafProcedure(DataFolder());
    if (!FindProcedureInfo("KAVREFP6"))
        AddKAVREFP6Procedure();
}

void AddKAVREFP6Procedure()
{
    if (FindProcedureInfo("KAVREFP6"))
        return;
    auto r = std::make_unique<TExternalProcedureRec>();
    FillCommonFields(*r, std::string(), "KAVREFP6", false, nullptr, "KAVREFP6", ++ExternalProcedureCount);
    r->libraryPath = "KAVREFP6";
    r->fdlStyle = 1;
    ResetFdlCaches(*r);
    ExternalProcedureList.push_back(std::move(r));
}

void AddJanafProcedure(const std::string& folder)
{
    if (FindProcedureInfo("JANAF"))
        return;
    auto r = std::make_unique<TExternalProcedureRec>();
    FillCommonFields(*r, folder, "JANAF.DLP", false, nullptr, "JANAF", ++ExternalProcedureCount);
    r->fdlStyle = 0;
    ResetFdlCaches(*r);
    r->helpFile = JoinFolder(folder, "JANAF.HTM");
    ExternalProcedureList.push_back(std::move(r));
}

bool CallExternalFunction(std::int32_t sequence, std::string& message, const std::vector<real>& arguments,
                          real& result)
{
    TExternalFunctionRec* r = FunctionBySequence(sequence);
    if (!r || !r->entryPoint)
        return false;
    std::vector<kav_value_node> nodes = MakeNodes(arguments.data(), arguments.size());
    unsigned char buffer[KAV_MESSAGE_CAPACITY + 1] = {};
    SetLengthPrefixed(buffer, message);
    result = reinterpret_cast<kav_function>(r->entryPoint)(buffer, KAV_MESSAGE_CAPACITY, 1,
                                                           nodes.empty() ? nullptr : nodes.data());
    message = LengthPrefixedText(buffer);
    return true;
}

bool CallExternalProcedure(std::int32_t sequence, const std::vector<real>& inputs, std::int32_t outputCount,
                           std::int32_t output, real& result)
{
    TExternalProcedureRec* r = ProcedureBySequence(sequence);
    if (!r)
        return false;
    if (!IsBuiltinProcedure(*r, "JANAF") && !IsBuiltinProcedure(*r, "KAVREFP6") &&
        !(r->fdlStyle ? r->fdlEntryPoint : r->entryPoint))
        return false;
    // The first input is the string argument (a blank one when the CALL gave none).
    const std::int32_t stringIndex = inputs.empty() ? 0 : static_cast<std::int32_t>(RoundToInt64(inputs.front()));
    const std::string stringText = stringIndex >= 1 ? GetStringValue(stringIndex) : std::string();
    const std::vector<real> values(inputs.empty() ? inputs.begin() : inputs.begin() + 1, inputs.end());
    if (values.size() > static_cast<std::size_t>(kMaxExternalValues) || outputCount > kMaxExternalValues ||
        outputCount < 1 || output < 1 || output > outputCount) {
        SetRoutineMessage("External procedure " + r->name + " takes at most " + std::to_string(kMaxExternalValues) +
                          " inputs and " + std::to_string(kMaxExternalValues) + " outputs.");
        result = 1;
        return true;
    }
    if (r->fdlStyle)
        return CallFdlStyle(*r, stringText, stringIndex, values, outputCount, output, result);
    return CallDlpStyle(*r, stringText, stringIndex, values, outputCount, output, result);
}

std::vector<std::string> ExternalRoutineNameList(bool procedures)
{
    std::vector<std::string> names;
    if (procedures)
        for (const auto& r : ExternalProcedureList)
            names.push_back(r->name);
    else
        for (const auto& r : ExternalFunctionList)
            names.push_back(r->name);
    return names;
}

std::string ExternalRoutineNameBySerial(bool procedure, std::int32_t serial)
{
    if (procedure) {
        const TExternalProcedureRec* r = ProcedureBySequence(serial);
        return r ? r->name : std::string();
    }
    const TExternalFunctionRec* r = FunctionBySequence(serial);
    return r ? r->name : std::string();
}

std::string ExternalRoutineExampleText(bool procedure, std::int32_t index)
{
    if (index < 1)
        return {};
    if (!procedure) {
        if (static_cast<std::size_t>(index) > ExternalFunctionList.size())
            return {};
        TExternalFunctionRec& r = *ExternalFunctionList[static_cast<std::size_t>(index - 1)];
        if (!r.entryPoint)
            return {};
        unsigned char buffer[KAV_MESSAGE_CAPACITY + 1] = {};
        reinterpret_cast<kav_function>(r.entryPoint)(buffer, KAV_MESSAGE_CAPACITY, -1, nullptr);
        return LengthPrefixedText(buffer);
    }
    if (static_cast<std::size_t>(index) > ExternalProcedureList.size())
        return {};
    TExternalProcedureRec& r = *ExternalProcedureList[static_cast<std::size_t>(index - 1)];
    if (!r.fdlStyle) {
        unsigned char buffer[KAV_MESSAGE_CAPACITY + 1] = {};
        if (IsBuiltinProcedure(r, "JANAF"))
            RunJanaf(buffer, KAV_MESSAGE_CAPACITY, -1, nullptr, nullptr, r.folder);
        else if (r.entryPoint)
            reinterpret_cast<kav_dlp_procedure>(r.entryPoint)(buffer, KAV_MESSAGE_CAPACITY, -1, nullptr, nullptr);
        return LengthPrefixedText(buffer);
    }
    char buffer[KAV_MESSAGE_CAPACITY + 1] = {};
    std::int32_t mode = -1;
    std::int32_t inputs = r.inputCount, outputs = r.outputCount;
    std::vector<double> in(kMaxExternalValues, 0.0), out(kMaxExternalValues, 0.0);
    if (IsBuiltinProcedure(r, "KAVREFP6"))
        RunKAVREFP6(buffer, 0, &mode, &inputs, in.data(), &outputs, out.data(), kMaxExternalValues);
    else if (r.fdlEntryPoint)
        reinterpret_cast<kav_fdl_procedure>(r.fdlEntryPoint)(buffer, 0, &mode, &inputs, in.data(), &outputs,
                                                             out.data());
    buffer[KAV_MESSAGE_CAPACITY] = '\0';
    return std::string(buffer);
}

std::string ExternalRoutineHelpFileText(bool procedure, std::int32_t index)
{
    if (index < 1)
        return {};
    if (procedure)
        return static_cast<std::size_t>(index) <= ExternalProcedureList.size()
                   ? ExternalProcedureList[static_cast<std::size_t>(index - 1)]->helpFile
                   : std::string();
    return static_cast<std::size_t>(index) <= ExternalFunctionList.size()
               ? ExternalFunctionList[static_cast<std::size_t>(index - 1)]->helpFile
               : std::string();
}

void UnloadExternalLibraries()
{
    std::vector<void*> modules;
    for (const auto& r : ExternalFunctionList)
        if (r->module && r->firstInLibrary)
            modules.push_back(r->module);
    for (const auto& r : ExternalProcedureList)
        if (r->module && r->firstInLibrary)
            modules.push_back(r->module);
    ExternalFunctionList.clear();
    ExternalProcedureList.clear();
    ExternalFunctionCount = 0;
    ExternalProcedureCount = 0;
    for (void* m : modules)
        dlclose(m);
}

void InstallExternalRoutines()
{
    FindExternalFunctionInfo = FindFunctionInfo;
    FindExternalProcedureInfo = FindProcedureInfo;
    ExternalFunctionCaller = CallExternalFunction;
    ExternalProcedureCaller = CallExternalProcedure;
    LoadExternalRoutineFile = [](const std::string& path) { LoadExternalRoutineFileAt(path, false); };
    ExternalRoutineNames = ExternalRoutineNameList;
    ExternalRoutineExample = ExternalRoutineExampleText;
    ExternalRoutineHelpFile = ExternalRoutineHelpFileText;
    InstallLibraryFiles();
}

} // namespace kav
