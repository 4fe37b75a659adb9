#include "evaluator/library_files.h"

#include "compiler/check_solve.h"
#include "compiler/line_loop.h"
#include "compiler/problem_model.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/text_encoding.h"
#include "settings/compiler_flags.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace kav {

namespace fs = std::filesystem;

namespace {

// The library's help file: its path with ".HLP", else ".HTM", when that file
// exists; otherwise none.
std::string LibraryHelpFile(const std::string& path)
{
    const fs::path p(path);
    const std::string folder = p.parent_path().string();
    const std::string stem = p.stem().string();
    for (const char* ext : {".HLP", ".HTM"}) {
        const std::string found = FindFileInFolder(folder, stem + ext);
        if (!found.empty())
            return found;
    }
    return {};
}

bool IsLoaded(const std::string& key)
{
    for (std::int32_t k = 1; k <= kMaxFunctions; ++k)
        if (FunctionTable[k] && UpperCase(FunctionTable[k]->libraryFile) == key)
            return true;
    for (std::size_t m = 1; m < ModuleList.size(); ++m)
        if (ModuleList[m] && UpperCase(ModuleList[m]->origin) == key)
            return true;
    return false;
}

std::vector<TFunctionRec*> UsedRoutines()
{
    std::vector<TFunctionRec*> out;
    for (std::int32_t k = 1; k <= kMaxFunctions; ++k)
        if (FunctionTable[k])
            out.push_back(FunctionTable[k]);
    return out;
}

std::vector<std::string> LibraryFilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError) && UpperCase(it->path().extension().string()) == ".LIB")
            names.push_back(it->path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void LoadLibraryFile(const std::string& path, bool quiet)
{
    const fs::path p(path);
    const std::string folder = p.parent_path().string();
    const std::string file = p.filename().string();
    const std::string libraryPath = (fs::path(folder) / file).string();
    const std::string key = UpperCase(libraryPath);
    // A library reached again along another path (two libraries that include
    // a third) is loaded already even when no routine names it: its routines
    // went to the library that included it, or it has none.
    if (IsLoaded(key) || LibraryFileLoaded(path)) {
        if (quiet)
            return;
        const std::string question = "Library file " + file + " has been previously loaded.  Reload?";
        if (ShowMessageBox(question, 2, false) != platform::MsgButton::OK)
            return;
    }
    if (!ReadLibraryDocument) {
        SetNotHandledYet("a library file (" + file + ")", "read");
        ShowMessageBox(ErrorText, 0, true);
        ErrorNumber = 0;
        return;
    }

    // A library that includes itself, directly or through others, would
    // compile in nested compiles without end.
    const IncludedFileScope included(path);
    if (!included.Entered())
        return;
    const std::vector<TFunctionRec*> before = UsedRoutines();
    const std::size_t modulesBefore = ModuleList.size();
    const bool savedLibraryMode = CompilingLibraryFile;
    CompilingLibraryFile = true;
    // The library's compile is no Check of the problem: a Check left set
    // (the quiet compile at start-up leaves it) made the library's own
    // summary the answer, an error in a macro run.
    const bool savedCheckOnly = CheckOnlyMode;
    CheckOnlyMode = false;
    if (ReadLibraryDocument(path)) {
        CompileAndSolveEquations(true, false);
        if (ErrorNumber == 0)
            NoteLibraryFileLoaded(path);
    }
    CheckOnlyMode = savedCheckOnly;
    CompilingLibraryFile = savedLibraryMode;

    const std::string help = LibraryHelpFile(libraryPath);
    for (TFunctionRec* r : UsedRoutines()) {
        const bool added = std::find(before.begin(), before.end(), r) == before.end();
        // Earlier routines are taken only when a library compile made them:
        // the user's own Functions never become library routines.
        if (added || (r->fromLibrary && r->helpFile.empty())) {
            r->fromLibrary = 1;
            r->libraryFile = libraryPath;
            r->helpFile = help.empty() ? std::string("$") : help;
        }
    }
    for (std::size_t m = 1; m < ModuleList.size(); ++m) {
        TModuleRec* module = ModuleList[m];
        if (!module || (m < modulesBefore && !module->origin.empty()))
            continue;
        module->fromLibrary = 1;
        module->origin = libraryPath;
        module->helpFile = help;
    }
}

void LoadLibraryFiles(const std::string& folder)
{
    const std::uint8_t allowEquals = Preferences.U8(PreferencesRec::kAllowEqualsInRoutines);
    Preferences.SetFlag(PreferencesRec::kAllowEqualsInRoutines, true);
    const bool savedLibraryMode = CompilingLibraryFile;
    CompilingLibraryFile = true;
    platform::EquationEditor* editor = platform::Current().editor;
    // The editor is emptied after each library: what stood there before is
    // the problem the emergency save finds meanwhile.
    const HoldProblemAside userProblem(editor ? editor->Text() : std::string(), DocumentSaved);
    for (const std::string& path : LibraryFilesOf(folder)) {
        // One that another library of the folder included is loaded already:
        // no question at start-up.
        if (LibraryFileLoaded(path))
            continue;
        LoadLibraryFile(path, false);
        ErrorNumber = 0;
        if (editor)
            editor->SetText(std::string());
    }
    SortFunctionTableRange(1, FunctionCount);
    MarkDocumentSaved();
    CompilingLibraryFile = savedLibraryMode;
    Preferences.SetU8(PreferencesRec::kAllowEqualsInRoutines, allowEquals);
}

void SortFunctionTableRange(std::int32_t first, std::int32_t last)
{
    if (first < 1)
        first = 1;
    if (last > kMaxFunctions)
        last = kMaxFunctions;
    if (first >= last)
        return;
    auto key = [](std::int32_t k) { return FunctionTable[k] ? UpperCase(FunctionTable[k]->name) : std::string(); };
    std::int32_t i = first, j = last;
    const std::string pivot = key((first + last) / 2);
    while (i <= j) {
        while (key(i) < pivot)
            ++i;
        while (pivot < key(j))
            --j;
        if (i <= j) {
            std::swap(FunctionTable[i], FunctionTable[j]);
            ++i;
            --j;
        }
    }
    if (first < j)
        SortFunctionTableRange(first, j);
    if (i < last)
        SortFunctionTableRange(i, last);
}

void InstallLibraryFiles()
{
    CompileLibraryFile = [](const std::string& path) { LoadLibraryFile(path, true); };
    SortFunctionTable = [] { SortFunctionTableRange(1, FunctionCount); };
}

} // namespace kav
