// kav_doc: the document reader and writer without windows, for tests and
// fuzzing.
//
//   kav_doc check FILE      reads any supported form and prints one line:
//                           its version or form and the numbers of equation
//                           characters, variables, tables, plots and diagram
//                           items; or the message number that refused it (exit 1).
//   kav_doc rewrite IN OUT  reads IN and writes it as a current document OUT.
//   kav_doc solve IN OUT    reads IN, sets the guesses and limits of its
//                           {expect ...} comment, solves it as Solve does and
//                           writes the problem as a current document OUT
//                           (how the examples are made).
#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_records.h"
#include "documents/document_file.h"
#include "documents/document_io.h"
#include "documents/file_io.h"
#include "platform/headless/headless.h"
#include "plots/plot_records.h"
#include "runtime/error_state.h"
#include "shell/engine_parts.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"

#include <cstdio>
#include <string>

namespace {

using namespace kav;

std::string lastBox;

int CountTables()
{
    int n = 0;
    for (int kind = tkParametric; kind <= tkIntegral; ++kind)
        if (const TTableWindow* w = TableWindowOf(kind))
            n += w->HasTabs() ? w->TabCount() : 1;
    return n;
}

bool Read(const std::string& path)
{
    ResetForNewProblem();
    ReadDocument(false, path);
    if (LastDocumentMessage != 0 || (LastDocumentForm.empty() && !lastBox.empty())) {
        std::printf("%s: refused with message %d: %s\n", path.c_str(), LastDocumentMessage, lastBox.c_str());
        return false;
    }
    return true;
}

// The guesses and limits of an {expect ...} comment ("guess x = 1").
void ApplyPresets(const std::string& text)
{
    const auto start = text.find("{expect");
    if (start == std::string::npos)
        return;
    const auto end = text.find('}', start);
    std::size_t pos = start;
    while (pos < end) {
        const auto lineEnd = std::min(text.find('\n', pos), end);
        std::string line = text.substr(pos, lineEnd - pos);
        pos = lineEnd + 1;
        char kind[16] = {}, name[64] = {};
        long double value = 0;
        if (std::sscanf(line.c_str(), " %15s %63s = %Lg", kind, name, &value) != 3)
            continue;
        const std::string k = kind;
        if (k != "guess" && k != "lower" && k != "upper")
            continue;
        CurrentModule = MainModule;
        int n = FindVariableByName(name);
        if (n == 0)
            n = AddVariable(name);
        if (TVariableRec* v = MainModule->Variable(n)) {
            if (k == "guess")
                v->guess = value;
            else if (k == "lower")
                v->lowerLimit = value;
            else
                v->upperLimit = value;
        }
    }
    ErrorNumber = 0;
}

bool Write(const std::string& path)
{
    int code = 0;
    if (!WriteFileAtomically(path, EncodeDocument(path, false, false), code)) {
        std::printf("%s: not written (I/O code %d)\n", path.c_str(), code);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (!((command == "check" && argc == 3) || ((command == "rewrite" || command == "solve") && argc == 4))) {
        std::fprintf(stderr, "usage: kav_doc check FILE | kav_doc rewrite IN OUT | kav_doc solve IN OUT\n");
        return 2;
    }
    platform::HeadlessMessages messages;
    messages.sink = [](const std::string& text, int) { lastBox = text; };
    platform::HeadlessHost host;
    platform::SystemClock clock;
    platform::HeadlessKeyboard keyboard;
    platform::StandardRandom random;
    platform::MemoryClipboard clipboard;
    platform::MemoryEditor editor;
    platform::HeadlessFileDialogs dialogs;
    platform::ScopedServices scope(
        platform::Services{&messages, &host, &clock, &keyboard, &random, &clipboard, &editor, nullptr, &dialogs});
    InitializeSeparators('.');
    InstallEngineParts();
    if (!MainModule)
        NewModule();
    // The shipped defaults, as a fresh program has them.
    StopCriteria = DefaultStopCriteria = FactoryStopCriteria();
    DefaultVarInfoTable = FactoryDefaultVarInfoTable();
    Preferences = FactoryPreferences();
    UnitSystem = DefaultUnitSystem = FactoryUnitSystem();
    IntegrationSettings = DefaultIntegrationSettings = TIntegrationSettings{};

    int status = 0;
    const std::string in = argv[2];
    if (!Read(in)) {
        status = 1;
    } else if (command == "check") {
        const std::string form = LastDocumentForm;
        std::printf("%s: %s%s, %zu equation characters, %d variables, %d tables, %zu plots, %zu diagram items\n",
                    in.c_str(), form == "text" || form == "library" || form == "export" ? "" : "version ",
                    form.c_str(), editor.Text().size(), MainModule->variableCount, CountTables(),
                    PlotRecList.size(), DiagramTextItems.size() + DiagramObjectItems.size());
    } else {
        if (command == "solve") {
            ApplyPresets(editor.Text());
            CheckOnlyMode = false;
            CompileAndSolveEquations(false, true);
            if (ErrorNumber > 0 || !LastSolveSucceeded) {
                std::printf("%s: the solve ended with error %d: %s\n", in.c_str(), ErrorNumber, lastBox.c_str());
                status = 1;
            }
        }
        if (status == 0 && !Write(argv[3]))
            status = 1;
    }
    ResetForNewProblem();
    DisposeProblemModel();
    return status;
}
