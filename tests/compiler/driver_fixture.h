// A fresh program for each test of the Check and Solve drivers: the fakes of
// the platform installed, an empty main program, the factory settings, and
// helpers that put a text into the Equations editor and run Check or Solve
// on it as the main window's commands do.
#pragma once

#include "compiler/check_solve.h"
#include "compiler/compile_summary.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_compiler.h"
#include "compiler/expression_compiler.h"
#include "compiler/integrals.h"
#include "compiler/line_loop.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/text_scanning.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_services.h"
#include "evaluator/interpreter.h"
#include "evaluator/warnings.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "settings/child_windows.h"
#include "settings/compiler_flags.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "solver/progress.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <string>

namespace kav::testing {

// The text with CR LF line ends, as the engine sees it.
inline std::string CrLf(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Adds a CR only where none stands before the LF, so "a\nb" becomes "a\r\nb" and a text
        // that already has CR LF line ends passes unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// The compiler and solver keep their state in globals, so a test here sets a text, runs a command
// and then reads those globals. SetUp and TearDown both reset them, which keeps tests independent
// of their order.
class DriverTest : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;

    void SetUp() override
    {
        DisposeProblemModel();
        InitializeSeparators('.');
        ResetState();
        InstallIntegralRecords();
        InstallEvaluationPlace();
        InstallStopHandling();
        NewModule();
        // The earlier model has been disposed of, so CurrentModule must be pointed at the main
        // program that NewModule has just made before anything is compiled.
        CurrentModule = MainModule;
    }
    void TearDown() override
    {
        ResetForNewProblem();
        DisposeProblemModel();
        // A test may have chosen the comma, which would change how the next test's numbers and
        // argument lists are read.
        InitializeSeparators('.');
        ResetState();
    }

    // Each global set here would otherwise carry its value from one test to the next. When a
    // driver gains a new global setting, add it to this list.
    static void ResetState()
    {
        ErrorNumber = 0;
        ErrorText.clear();
        MessageParams = {};
        PendingHelpContext = 0;
        UserStopFlag = false;
        ResetUserBreakPoll();
        ResetBeepState();
        Preferences = FactoryPreferences();
        StopCriteria = FactoryStopCriteria();
        IntegrationSettings = TIntegrationSettings{};
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
        UnitSystem = FactoryUnitSystem();
        DefaultUnitSystem = FactoryUnitSystem();
        MacroRunning = false;
        CheckOnlyMode = false;
        ProblemCompiled = false;
        LastSolveSucceeded = 0;
        MinMaxRequested = false;
        UncertaintyRun = false;
        UncertaintyTableRun = false;
        ModuleBalanceWaived = false;
        CurrentTableRun = 0;
        CompilingLibraryFile = false;
        ReadingIncludedFile = false;
        DiagramTextItems.clear();
        UseDiagramInputs = false;
        QuietDiagramCalculation = false;
        // With no handler installed, a fixture that needs directives must install one after
        // calling this SetUp.
        DirectiveHandler = nullptr;
        CreateDebugWindow = nullptr;
        DebugModule = nullptr;
        DebugDisplayMode = 0;
        SetDocumentFolder("");
        IncludePathList.clear();
        UserLanguageName = "ENU";
        ChildWindows = {};
        ActiveChildWindow = nullptr;
        CompilingWindow = TCompiling{};
        ProgressDisplay = nullptr;
        ProgressDlg = nullptr;
        WarningsCollected = false;
        Warnings.lines.clear();
    }

    void SetText(const std::string& text) { fakes.editor.SetText(CrLf(text)); }

    // The Solve command.
    void Solve(const std::string& text)
    {
        SetText(text);
        // These flags may be left from an earlier command in the same test; a Solve after a Check
        // would otherwise still run in check-only mode.
        CheckOnlyMode = false;
        MinMaxRequested = false;
        UncertaintyRun = false;
        UncertaintyTableRun = false;
        ModuleBalanceWaived = false;
        CompileAndSolveEquations(false, true);
    }
    // The Check command.
    void Check(const std::string& text)
    {
        SetText(text);
        // Unlike Solve, Check leaves the other run flags alone, so a value that a test gives
        // ModuleBalanceWaived beforehand stays in force.
        CheckOnlyMode = true;
        CompileAndSolveEquations(true, false);
    }

    static TVariableRec* Var(const std::string& name)
    {
        // The lookup and the access below must refer to the same module, so the main program is
        // made current first. This stays in effect after the call.
        CurrentModule = MainModule;
        // An unknown name has number 0, for which Variable gives nullptr; tests use this to show
        // that a line was not compiled.
        return MainModule->Variable(FindVariableByName(name));
    }
    static real Value(const std::string& name)
    {
        const TVariableRec* v = Var(name);
        // A missing variable reads as not set, so a comparison fails in the test instead of
        // reading through a null pointer.
        return v ? v->value : NotSetValue;
    }
    static int EquationCount()
    {
        // Counts the records in the list, which can exceed equationCount: "x = 3" has a record but
        // is not counted there, because it leaves nothing to solve.
        int n = 0;
        for (HEquation e = MainModule->equationList; e; e = e->next)
            ++n;
        return n;
    }

    const platform::testing::ShownBox* LastBox() const
    {
        // The pointer refers into the list of boxes, so use it before another box is shown or the
        // list is cleared.
        return fakes.messages.boxes.empty() ? nullptr : &fakes.messages.boxes.back();
    }
    std::string LastBoxText() const { return LastBox() ? LastBox()->text : std::string(); }
    std::string Selected() { return fakes.editor.Text().substr(fakes.editor.SelStart(), fakes.editor.SelLength()); }
};

} // namespace kav::testing
