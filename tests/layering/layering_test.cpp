// The include order of the folders: a source includes headers of its own
// folder and of the folders below it, never of a folder above, except for the
// named exceptions below. Where a lower layer must reach up, it calls a hook
// that shell/engine_parts.cpp installs.
//
// The ui folders (<folder>/ui/) sit above the whole engine. Among them,
// platform/qt/ (the Qt side of the seam, the text and font conversions) is
// the bottom, windows/ui/ (the window classes every window builds on: TGForm,
// PainterCanvas, TTextArea, TOwnerDrawMemo, the Equations window) comes next,
// and the others follow in the engine's order. shell/main.cpp, the program's
// entry, is the top.
//
// The order is written down in README.md ("Layout"); keep the two alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top.
const std::vector<std::string> kLayers = {
    "platform",   // the seam between engine and user (outside platform/qt/)
    "settings",   // program-wide settings and flags, the child-window registry
    "runtime",    // error state, messages, number text, drawing surface, record codecs
    "variables",  // units, constants, unit system, default variable information
    "properties", // substances; takes unit conversions from variables/
    "tables",     // table models, lookup files, table printing
    "compiler",   // the problem model and the equation compiler, Check and Solve
    "evaluator",  // the interpreter and the built-in functions
    "solver",     // blocking, Newton iteration, analyses
    "windows",    // text and result windows without their widgets
    "plots",
    "diagram",
    "documents",  // stored documents and files, start-up
    "shell",      // commands, macros, printing, the command interface
};

// An upward include that is allowed for now: from a path that starts with
// `from`, of a header whose path starts with `to`; `includes` is the number of
// such include lines today, so that a new one fails as well as an old one that
// went away (then lower the number or drop the line).
struct Exception {
    const char* from;
    const char* to;
    int includes;
    const char* reason;
};

const Exception kExceptions[] = {
    {"settings/preferences.h", "runtime/byte_record.h", 1, "the preferences are a stored record; the codec includes only the standard library"},
    {"compiler", "evaluator", 10, "Check and Solve, directives, routine headers and Check Units use the interpreter, its warnings and its tables"},
    {"compiler", "solver", 20, "Check and Solve, the reset, integrals, SUM loops and Check Units reach the solver's state"},
    {"compiler", "diagram", 6, "the diagram's input fields enter the compile"},
    {"evaluator", "solver", 3, "Module calls solve their blocks"},
    {"solver", "windows/solution_view.h", 2, "Min/Max and uncertainty results show in the Solution window"},
    {"solver/progress.cpp", "diagram/", 1, "the progress summary honours the diagram's Skip confirmations"},
    {"windows/residual_view.cpp", "diagram/", 1, "the Residuals window lists the diagram's input values"},
    {"windows", "documents/", 1, "display fonts from the start-up font tables"},
    {"diagram/diagram_transfer.cpp", "documents/file_io.h", 1, "diagram pictures saved and loaded as files"},
    {"documents", "shell/", 5, "start-up installs the engine and finds the user folders; UpperExtension of command_line.h"},
    {"plots/plot_window.cpp", "diagram/diagram_records.h", 1, "the diagram's plot-access buttons follow the plots"},
    {"plots", "shell/macro_words.h", 2, "plot setup and modify record their macro lines"},
    {"", "shell/print_", 8, "windows, tables and plots print on the print engine, which sits in shell/"},
    {"", "shell/ui/main_window.h", 5, "the subsystems' menus and commands reach the main window"},
    {"solver/ui/curve_fit_dlg.cpp", "plots/ui/", 1, "the fitted curve is drawn on the plot window"},
    {"platform/qt/qt_services.cpp", "", 3, "the Qt host shows the compiling, progress and help windows"},
};

std::string TopFolder(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The rank of a source or header by its path; -1 outside the layered folders.
int Layer(const std::string& path)
{
    const auto it = std::find(kLayers.begin(), kLayers.end(), TopFolder(path));
    if (it == kLayers.end())
        return -1;
    const int count = static_cast<int>(kLayers.size());
    const int index = static_cast<int>(it - kLayers.begin());
    if (path == "shell/main.cpp")
        return 2 * count + 2;
    if (StartsWith(path, "platform/qt/"))
        return count;
    if (StartsWith(path, "windows/ui/"))
        return count + 1;
    const std::string rest = path.substr(path.find('/') + 1);
    if (StartsWith(rest, "ui/"))
        return count + 2 + index;
    return index;
}

struct Include {
    std::string file;
    int line;
    std::string header;
};

// Every "..."-include of the layered folders whose header lies in a layered folder.
std::vector<Include> ReadIncludes(const fs::path& root)
{
    std::vector<Include> out;
    for (const std::string& folder : kLayers) {
        if (!fs::is_directory(root / folder))
            continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file);
            std::string text;
            int lineNumber = 0;
            while (std::getline(in, text)) {
                ++lineNumber;
                std::size_t i = text.find_first_not_of(" \t");
                if (i == std::string::npos || text[i] != '#')
                    continue;
                i = text.find_first_not_of(" \t", i + 1);
                if (i == std::string::npos || text.compare(i, 7, "include") != 0)
                    continue;
                const std::size_t open = text.find('"', i + 7);
                const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
                if (close == std::string::npos)
                    continue;
                const std::string header = text.substr(open + 1, close - open - 1);
                if (Layer(header) >= 0)
                    out.push_back({fs::relative(file, root).generic_string(), lineNumber, header});
            }
        }
    }
    return out;
}

TEST(Layering, IncludesRunOnlyDownwardExceptTheNamedExceptions)
{
    const std::vector<Include> includes = ReadIncludes(KAV_SOURCE_DIR);
    ASSERT_GT(includes.size(), 1000u) << "no sources found under " << KAV_SOURCE_DIR;

    const std::size_t exceptionCount = std::size(kExceptions);
    std::vector<std::vector<const Include*>> excepted(exceptionCount);
    std::vector<const Include*> refused;
    std::set<std::pair<std::string, std::string>> arrows, upwardArrows;
    for (const Include& inc : includes) {
        if (TopFolder(inc.file) != TopFolder(inc.header))
            arrows.insert({TopFolder(inc.file), TopFolder(inc.header)});
        if (Layer(inc.header) <= Layer(inc.file))
            continue;
        upwardArrows.insert({TopFolder(inc.file), TopFolder(inc.header)});
        std::size_t k = 0;
        while (k < exceptionCount &&
               !(StartsWith(inc.file, kExceptions[k].from) && StartsWith(inc.header, kExceptions[k].to)))
            ++k;
        if (k < exceptionCount)
            excepted[k].push_back(&inc);
        else
            refused.push_back(&inc);
    }

    std::cout << "upward arrows between top folders: " << upwardArrows.size() << " of " << arrows.size() << "\n";
    for (const auto& [from, to] : upwardArrows)
        std::cout << "  " << from << " -> " << to << "\n";

    for (const Include* inc : refused)
        ADD_FAILURE() << inc->file << ":" << inc->line << " includes " << inc->header
                      << ", a folder above its own (see the layer order in this test)";
    for (std::size_t k = 0; k < exceptionCount; ++k) {
        const Exception& e = kExceptions[k];
        const int found = static_cast<int>(excepted[k].size());
        if (found == e.includes)
            continue;
        std::string lines;
        for (const Include* inc : excepted[k])
            lines += "\n  " + inc->file + ":" + std::to_string(inc->line) + " " + inc->header;
        ADD_FAILURE() << "exception " << e.from << " -> " << e.to << " names " << e.includes
                      << " includes, found " << found
                      << (found < e.includes ? " (lower the number, or drop the exception at 0)"
                                             : " (a new upward include: use a hook or move the code down)")
                      << lines;
    }
}

// The document's changed flag has one door: edits call MarkDocumentChanged,
// saves and loads MarkDocumentSaved (settings/shell_state.h); nothing else
// writes the flag, so an edit cannot forget the macro line or the flag.
TEST(Layering, OnlyTheDoorWritesTheDocumentFlag)
{
    const fs::path root = KAV_SOURCE_DIR;
    int files = 0;
    for (const std::string& folder : kLayers) {
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            ++files;
            if (file == "settings/shell_state.h")
                continue;
            std::ifstream in(entry.path());
            std::string text;
            for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
                const std::size_t at = text.find("DocumentSaved");
                if (at == std::string::npos)
                    continue;
                const std::size_t next = text.find_first_not_of(" \t", at + 13);
                const bool written = next != std::string::npos && text[next] == '=' &&
                                     (next + 1 >= text.size() || text[next + 1] != '=');
                EXPECT_FALSE(written) << file << ":" << lineNumber
                                      << " writes DocumentSaved; call MarkDocumentChanged or MarkDocumentSaved";
            }
        }
    }
    EXPECT_GT(files, 500);
}

// Hooks are installed by InstallEngineParts and InstallUiParts, so that a
// headless runner and the program get the same wiring from one call: none is
// set by a static initialiser (a lambda run to initialise a namespace-level
// flag), whose order and presence depend on what the linker keeps.
TEST(Layering, NoHookIsInstalledByAStaticInitialiser)
{
    const fs::path root = KAV_SOURCE_DIR;
    for (const std::string& folder : kLayers) {
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".cpp")
                continue;
            std::ifstream in(entry.path());
            std::string text;
            for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
                if (text.empty() || text[0] == ' ' || text[0] == '\t')
                    continue;
                const bool flag = text.find("const bool ") != std::string::npos;
                EXPECT_FALSE(flag && text.find("= []") != std::string::npos)
                    << fs::relative(entry.path(), root).generic_string() << ":" << lineNumber
                    << " runs code at static initialisation; install it from an Install function";
            }
        }
    }
}

// A new top folder must be placed in the order before it can include anything.
TEST(Layering, EveryFolderWithSourcesHasALayer)
{
    const std::set<std::string> outside = {"bench", "build", "cmake", "data", "examples", "include", "tests", "tools"};
    for (const auto& entry : fs::directory_iterator(KAV_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name[0] == '.' || outside.count(name) || StartsWith(name, "build"))
            continue;
        bool sources = false;
        for (const auto& f : fs::recursive_directory_iterator(entry.path()))
            sources = sources || f.path().extension() == ".cpp" || f.path().extension() == ".h";
        if (sources) {
            EXPECT_NE(std::find(kLayers.begin(), kLayers.end(), name), kLayers.end())
                << name << "/ holds sources but has no place in the layer order";
        }
    }
}

} // namespace
