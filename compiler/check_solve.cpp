#include "compiler/check_solve.h"

#include "compiler/build_budget.h"
#include "compiler/compile_summary.h"
#include "compiler/compiler_state.h"
#include "compiler/duplicate_loops.h"
#include "compiler/expression_compiler.h"
#include "compiler/integrals.h"
#include "compiler/line_loop.h"
#include "compiler/problem_reset.h"
#include "compiler/text_scanning.h"
#include "compiler/variable_table.h"
#include "compiler/variable_utilities.h"
#include "diagram/diagram_services.h"
#include "evaluator/warnings.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/time_limit.h"
#include "settings/child_windows.h"
#include "settings/compiler_flags.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "solver/blocking.h"
#include "solver/minmax.h"
#include "solver/progress.h"
#include "solver/single_unknown.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "tables/table_services.h"

#include <cstdlib>
#include <new>
#include <string_view>
#include <unordered_map>

namespace kav {

namespace {

platform::Services& Services() { return platform::Current(); }

void SetLineStart(std::int32_t lineNumber, std::int32_t offset)
{
    if (lineNumber < 0)
        return;
    if (static_cast<std::size_t>(lineNumber) >= LineStarts.size())
        LineStarts.resize(static_cast<std::size_t>(lineNumber) + 1, 0);
    LineStarts[static_cast<std::size_t>(lineNumber)] = offset;
}

// What the last calculation left in an equation whose record every compile
// replaces (an INTEGRAL, a subscript known only when the statement runs).
struct TReplacedOutcome {
    std::int32_t blockNumber = 0;
    real residual = NotSetValue;
    real relativeResidual = NotSetValue;
    real residualScale = 0;
};
using ReplacedOutcomes = std::unordered_multimap<std::string, TReplacedOutcome>;

std::string WithoutRecompileMark(const std::string& text)
{
    return !text.empty() && text[0] == '~' ? text.substr(1) : text;
}

// The main program's equations of the previous compile become the reusable
// ones; those marked for recompilation are dropped first, their outcomes
// kept by text. Records that an earlier failed compile left unused are kept
// for reuse as well.
ReplacedOutcomes PrepareReusableEquations()
{
    ReplacedOutcomes replaced;
    TModuleRec& main = *MainModule;
    HEquation list = main.equationList;
    if (ReusableEquationList && ReusableEquationList != list) {
        if (!list) {
            list = ReusableEquationList;
        } else {
            HEquation tail = list;
            while (tail->next)
                tail = tail->next;
            tail->next = ReusableEquationList;
        }
    }
    ReusableEquationList = nullptr;

    // DropMarkedEquations.
    HEquation* link = &list;
    while (*link) {
        if ((*link)->hasText && !(*link)->text.empty() && (*link)->text[0] == '~') {
            const TEquationRec& e = **link;
            replaced.emplace(WithoutRecompileMark(e.text),
                             TReplacedOutcome{e.blockNumber, e.residual, e.relativeResidual, e.residualScale});
            DisposeEquation(*link);
        } else {
            link = &(*link)->next;
        }
    }
    ReusableEquationList = list;
    main.equationList = list;
    main.lastEquation = nullptr;
    return replaced;
}

// A record made afresh for the text of a replaced one takes over its block
// and residuals, as a reused record keeps its own: a compile of the same
// problem leaves the Residuals window the calculation's numbers of every
// equation. (A compile of another problem clears the results anyway.)
void TakeOverReplacedOutcomes(ReplacedOutcomes& replaced)
{
    if (replaced.empty())
        return;
    for (HEquation e = MainModule->equationList; e; e = e->next) {
        if (!e->hasText || e->blockNumber != 0 || !IsNotSet(e->relativeResidual))
            continue;
        const auto found = replaced.find(WithoutRecompileMark(e->text));
        if (found == replaced.end())
            continue;
        const TReplacedOutcome& o = found->second;
        e->blockNumber = o.blockNumber;
        e->residual = o.residual;
        e->relativeResidual = o.relativeResidual;
        e->residualScale = o.residualScale;
        replaced.erase(found);
    }
}

void DisposeReusableEquations()
{
    TModuleRec& main = *MainModule;
    if (main.equationList == ReusableEquationList)
        main.equationList = nullptr;
    FreeEquationList(ReusableEquationList);
}

// Resets the per-compile state of the modules and routines.
void ResetModulesForCompile()
{
    for (TModuleRec* m : ModuleList) {
        if (!m)
            continue;
        m->callTexts.clear();
        m->commonList.clear();
        if (CompilingLibraryFile || m->fromLibrary)
            continue;
        if (m->moduleNumber > 0)
            m->calledMark = 0;
        m->definedMark = 0;
        m->hasEquations = 0;
        m->firstUseList.clear();
        m->unknownsList.clear();
        m->equationCount = 0;
        for (std::int32_t n = 1; n <= m->variableCount; ++n)
            m->Variable(n)->listPosition = 0;
    }
    CurrentModule = MainModule;
    MainModule->definedMark = 1;
    for (std::int32_t s = 1; s <= kMaxFunctions; ++s)
        if (TFunctionRec* f = FunctionTable[static_cast<std::size_t>(s)]) {
            f->definedMark = 0;
            // The Formatted Equations window's selection of its header and End lines.
            f->selectedFlags[0] = f->selectedFlags[1] = 0;
        }
    CurrentEquation = nullptr;
}

// The line loop over the text. Returns when the text is done, an error
// stands or the loop was stopped.
void RunLineLoop()
{
    TLineLoopState& s = LineLoop;
    std::string line;  // its storage serves every line
    while ((s.readPosition < s.textLength || !s.pendingRest.empty()) && ErrorNumber == 0) {
        if (UserStopFlag)
            break;
        if (!s.pendingRest.empty()) {
            line = s.pendingRest;
            CurrentLineStart = s.restStart;
            CurrentLineEnd = s.restEnd;
        } else {
            const std::int32_t lineStart = s.readPosition;
            ReadNextEquationLine(line);
            if (ErrorNumber != 0) {
                ErrorNumber = 42;
                ReportEquationError(42, CurrentLineStart, CurrentLineEnd, CurrentLineNumber + 1);
                break;
            }
            const bool fromDiagram = CompilingDiagramInputs;
            if (!fromDiagram) {
                if (DiagramUpdateMode && DiagramInputLines.empty()) {
                    DiagramUpdateMode = false;
                    break;
                }
                CurrentLineStart = lineStart;
                s.readPosition += static_cast<std::int32_t>(line.size()) + 2;
                SetLineStart(CurrentLineNumber, s.readPosition);
            }
            bool tooLong = false;
            while (!line.empty() && line.back() == '&') {
                line.pop_back();
                ++CurrentLineNumber;
                const std::size_t counted = line.size() + 1;
                const std::string next = ReadNextEquationLine();
                if (ErrorNumber != 0 || counted + next.size() > static_cast<std::size_t>(kMaxLineLength)) {
                    ErrorNumber = 42;
                    ReportEquationError(42, CurrentLineStart, CurrentLineStart + kMaxLineLength, CurrentLineNumber + 1);
                    tooLong = true;
                    break;
                }
                if (!fromDiagram) {
                    SetLineStart(CurrentLineNumber, s.readPosition);
                    s.readPosition += static_cast<std::int32_t>(next.size()) + 2;
                    line += next;
                }
            }
            if (tooLong)
                break;
            if (!fromDiagram)
                CurrentLineEnd = CurrentLineStart + static_cast<std::int32_t>(line.size());
            CompilingDiagramInputs = fromDiagram;
        }
        if (CommentState.depth <= 0 && line.size() >= 8 &&
            SameTextIgnoringCase(std::string_view(line).substr(0, 8), "$INCLUDE")) {
            if (!ProcessIncludeLine(line))
                break;
            continue;
        }
        ProcessEquationLine(line, kMaxEquationText);
    }
}

void ShowWarningsOffer()
{
    if (ShowMessageBox(LoadMessageText(656), 6, false) == platform::MsgButton::Yes) {
        // The list is read by the person too: the box records its own wait.
        const std::uint32_t listed = Services().clock->TickCount();
        Services().host->ShowWarnings(Warnings.lines);
        RecordPersonWait(listed, Services().clock->TickCount());
    }
}

} // namespace

void CompileAndSolveEquations(bool showSummary, bool runIntegralTable)
{
    platform::Services& services = Services();
    platform::EquationEditor& editor = *services.editor;
    if (!MainModule)
        NewModule();
    const CompileBudgetScope budget;
    const DeferredTemplateScope deferredTemplates;
    // The equations of one unknown are solved as they are compiled: the
    // command's time limit runs from here (a compile inside another, a
    // library's, goes on with the limit of the command around it).
    const TimeLimitScope timeLimit;
    if (!TimeLimit.armed)
        StartSolveClock();

    // 1. Reset for the compile.
    WarningsCollected = false;
    SetupForWarnings();
    CompileStartTick = services.clock->TickCount();
    if (ClearRepeatLoops)
        ClearRepeatLoops();
    IntegralTableDirectiveText.clear();
    SaveLookupPending = false;
    SaveLookupList.clear();
    CurrentModule = MainModule;
    DebugOpenedFromSummary = false;
    MainModule->integrationSlotCount = 0;
    MainModule->lastEquation = nullptr;
    if (!CompilingLibraryFile) {
        ReadingIncludedFile = false;
        IncludedFileList.clear();
        ExportDirectiveList.clear();
    }
    services.host->SetBusyCursor(platform::BusyCursor::Hourglass);
    RecycleCommentList();
    if (DisposeDuplicateLoops)
        DisposeDuplicateLoops();

    // 2. The Compiling window.
    if (CompilingLibraryFile || DiagramUpdateMode || MacroRunning || ProgressDlg) {
        CompilingWindow.Hide();
    } else {
        CompilingWindow.Show();
        CompilingWindow.Update(0);
    }

    // 3. Comment state and the equations of the previous compile.
    UserStopFlag = false;
    CommentState = {};
    PendingUnitsComment = {};
    ReplacedOutcomes replaced = PrepareReusableEquations();
    if (!CompilingLibraryFile)
        CompiledEquationsForgotten = false;
    OpenFunctionIndex = 0;
    OpenModuleNumber = 0;
    MainProgramStarted = false;
    FreeSumProductExpansions();

    // 4. Modules and routines. Their variable counts before the compile: a
    // compile that runs out of room for variables takes back those it added.
    ResetModulesForCompile();
    std::vector<std::int32_t> variablesBefore;
    for (const TModuleRec* m : ModuleList)
        variablesBefore.push_back(m ? m->variableCount : 0);

    // 5. The editor's view; the loop's state.
    const int savedSelStart = editor.SelStart();
    const int savedSelLength = editor.SelLength();
    ErrorNumber = 0;
    CurrentLineStart = 0;
    CurrentLineEnd = 0;
    CurrentLineNumber = 0;
    LineLoop = {};

    // 6. The Diagram window's inputs.
    bool stoppedByDriver = false;
    if (!CompilingLibraryFile) {
        ApplyDiagramInputs();
        if (ErrorNumber != 0) {
            if (CheckOnlyMode && !showSummary)
                ErrorNumber = 0;
            else
                ShowMessageBox(ErrorText, 1, false);
            LastSolveSucceeded = 0;
            UserStopFlag = true;
            stoppedByDriver = true;
        }
    }

    // 7. The text buffer.
    const int textLength = editor.TextLength();
    editor.SetSelection(textLength, 0);
    try {
        EquationTextBuffer = editor.Text();
    } catch (const std::bad_alloc&) {
        ShowMessageBox(LoadMessageText(405), 0, true);
        ErrorNumber = 75;
        return;
    }
    LineLoop.textLength = static_cast<std::int32_t>(EquationTextBuffer.size());
    if (!CompilingLibraryFile) {
        LastCompiledText = EquationTextBuffer;
        // The problem is the text and the equations the Diagram window adds.
        CompiledProblem = EquationTextBuffer;
        for (const std::string& line : DiagramInputLines)
            CompiledProblem += '\x01' + line;
    }
    LineStarts.assign(static_cast<std::size_t>(editor.LineCount()) + 2, 0);
    editor.SetHideSelection(true);
    if (!CompilingLibraryFile)
        editor.SetVisible(false);
    editor.ClearCommentStyle(0, -1);

    // 8. The line loop.
    RunLineLoop();
    // A compile stopped by the user compiled only part of the text: it must
    // not stand as the compiled problem.
    if (UserStopFlag && !stoppedByDriver && ErrorNumber == 0)
        ErrorNumber = 58;
    // Stopped by the time limit (an equation solved as it was compiled ran
    // past it), it says so at the line it had reached.
    if (ErrorNumber == 58 && TimeLimitStop)
        ReportCompileError();

    // 9. Diagram input equations when the text ended before the main program began.
    MainProgramStarted = true;
    while ((!DiagramInputLines.empty() || !LineLoop.pendingRest.empty()) && ErrorNumber == 0 && !UserStopFlag) {
        std::string line;
        if (!LineLoop.pendingRest.empty()) {
            line = LineLoop.pendingRest;
            CurrentLineStart = LineLoop.restStart;
            CurrentLineEnd = LineLoop.restEnd;
        } else {
            line = ReadNextEquationLine();
            // The text is done; the diagram lines are held back while a
            // Module is open, and nothing else would ever end the loop.
            if (!CompilingDiagramInputs)
                break;
        }
        ProcessEquationLine(line, kMaxEquationText);
    }

    // 10. Finish the text. A compile stopped inside a call leaves its
    // reference records pending: nothing else would free them.
    ClearPendingReferences();
    CompileEndTick = services.clock->TickCount();
    const std::int32_t fullLength = LineLoop.textLength;
    EquationTextBuffer.clear();
    EquationTextBuffer.shrink_to_fit();
    SetLineStart(editor.LineCount(), CurrentLineEnd + 1);
    CompilingWindow.Hide();
    editor.SetHideSelection(false);
    if (!CompilingLibraryFile) {
        editor.UnlockUpdates();
        editor.SetVisible(true);
        services.host->SetBusyCursor(platform::BusyCursor::Hourglass);
    }

    // 11. A DUPLICATE loop still open.
    if (ErrorNumber == 0 && !UserStopFlag && DuplicateLoopOpen && DuplicateLoopOpen()) {
        PendingHelpContext = 102;
        ErrorNumber = 222;
        CurrentLineStart = LineLoop.lastLineStart;
        ReportCompileError();
    }

    // 12. The editor's view comes back.
    if (ErrorNumber == 0 && !CompilingLibraryFile) {
        editor.SetSelection(0, 0);
        editor.SetSelection(savedSelStart, savedSelLength);
        if (ActiveChildWindow && ActiveChildWindow == ChildWindows[wkEquations]) {
            editor.SetFocus();
            editor.Repaint();
        }
    }

    // 13. Equations whose lines no longer occur.
    if (ErrorNumber == 0) {
        DisposeReusableEquations();
        if (!CompilingLibraryFile)
            TakeOverReplacedOutcomes(replaced);
    } else if (OpenFunctionIndex != 0 || OpenModuleNumber != 0) {
        // The compile stopped inside a Function, Procedure or Module: the
        // reusable list holds that unit's old statements, which the next
        // compile must not offer to the main program.
        FreeEquationList(ReusableEquationList);
    }

    // 14. Per-compile lists.
    for (std::int32_t s = 1; s <= kMaxFunctions; ++s)
        if (TFunctionRec* f = FunctionTable[static_cast<std::size_t>(s)]) {
            DisposeLocalVarList(f->cachedLocals);
            f->cacheValid = 0;
        }
    for (HEquation e = CurrentModule->equationList; e; e = e->next)
        if (!e->solvedSingly)
            e->residual = NotSetValue;
    if (ErrorNumber == 0 && !UserStopFlag)
        CompileDeferredDuplicateTemplates();
    if (DisposeDuplicateLoops)
        DisposeDuplicateLoops();

    // 15. End-of-text checks, then the summary or the solve.
    if (ErrorNumber == 0 && !UserStopFlag) {
        if (CheckRoutineDefinitions)
            CheckRoutineDefinitions();
        if (ErrorNumber != 0) {
            ReportCompileError();
        } else if (CommentState.depth > 0) {
            ErrorNumber = 17;
            CurrentLineStart = CommentState.openOffset;
            CurrentLineEnd = fullLength - 1;
            ReportCompileError();
        } else {
            LastSolveSucceeded = 1;
            if (CurrentModule->variableCount >= 1) {
                SortVariablesByName(1, static_cast<std::int32_t>(CurrentModule->firstUseList.size()));
                if (runIntegralTable && RunIntegralTableDirective)
                    RunIntegralTableDirective();
                if (CheckOnlyMode) {
                    if (showSummary) {
                        std::int32_t slots = 0;
                        SetupIntegrationVariables(slots);
                        const std::string summary = MakeCompileSummary(CurrentModule, 0);
                        if (MacroRunning) {
                            SetErrorText(summary);
                            ErrorNumber = 100;
                        } else {
                            ShowMessageBox(summary, 1, false);
                        }
                    }
                } else if (!CompilingLibraryFile && ErrorNumber < 1) {
                    SolveCompiledProblem();
                }
            }
        }
    }

    // 16. Whether the compiled problem stands for the text. A text with more
    // variables than a program unit holds (message 70) leaves none of its
    // own behind: the table would stay full, and a smaller problem would
    // fail the same way until File > New. The variables that were there
    // before keep their information; the compiled equations are forgotten,
    // as their code names the numbers taken back.
    if (ErrorNumber == 70 && !CompilingLibraryFile) {
        ClearSolutionState();
        for (std::size_t k = 0; k < ModuleList.size(); ++k)
            if (TModuleRec* m = ModuleList[k]; m && !m->fromLibrary)
                DropVariablesAbove(*m, k < variablesBefore.size() ? variablesBefore[k] : 0);
    }
    if (ErrorNumber > 0) {
        LastSolveSucceeded = 0;
        ProblemCompiled = false;
    } else {
        ProblemCompiled = true;
    }
    if (!CompilingLibraryFile)
        NoteCompileEnded(ErrorNumber > 0);
    services.host->SetBusyCursor(platform::BusyCursor::Normal);
}

void CompileIfChanged(bool prepareTables)
{
    ErrorNumber = 0;
    CheckOnlyMode = true;
    if (!prepareTables)
        ModuleBalanceWaived = true;
    if (!ProblemCompiled)
        CompileAndSolveEquations(false, false);
    else
        prepareTables = false;
    LastSolveSucceeded = 0;
    CurrentModule = MainModule;
    if (prepareTables && ChildWindows[wkParametricTable])
        for (std::int16_t v : ParametricColumnVars)
            RecordVariableFirstUse(v, "");
    if (prepareTables && ErrorNumber <= 0) {
        ProblemCompiled = true;
        ErrorNumber = 0;
    }
    Services().host->SetBusyCursor(platform::BusyCursor::Normal);
}

void SolveCompiledProblem()
{
    // The solve clock below arms the time limit for this solve only.
    const TimeLimitScope timeLimit;
    platform::Services& services = Services();
    TModuleRec& main = *MainModule;

    // 1. The clocks.
    PendingHelpContext = 0;
    services.host->SetBusyCursor(platform::BusyCursor::Hourglass);
    const std::uint32_t now = services.clock->TickCount();
    ProgressStartTick = ProgressLastDrawTick = ProgressFinishTick = now;
    StartSolveClock();
    ResetUserBreakPoll();

    // 2. Integration variables are not unknowns.
    CurrentModule = MainModule;
    std::int32_t slots = 0;
    SetupIntegrationVariables(slots);
    for (std::int32_t s = 1; s <= slots; ++s)
        RemoveVariableFromModuleList(main.integrationSlots[static_cast<std::size_t>(s)].variable);

    // 3. The balance of the main program.
    EquationCountDifference = UnknownCount(main) - main.equationCount;
    LastSolveSucceeded = 0;

    if ((MinMaxRequested && !UncertaintyRun) || EquationCountDifference == 0) {
        // Min/Max notes what it leaves itself, with the point it reached.
        bool minMaxRan = false;
        UserStopFlag = false;
        main.BlockCount = 0;
        if (ErrorNumber == 0) {
            if (UncertaintyRun || UncertaintyTableRun)
                return;
            SolveOneUnknownPass();
        }
        if (ErrorNumber <= 0 && !UserStopFlag) {
            if (MinMaxRequested) {
                LastSolveSucceeded = 1;
                if (!PrepareMinMax(false))
                    return;
                if (DistributableMode || QuietDiagramCalculation || !RunMinMaxDialog) {
                    DoMinMax();
                } else {
                    if (!RunMinMaxDialog()) {
                        LastSolveSucceeded = 0;
                        return;
                    }
                    CheckGuessesInLimits();
                    DoMinMax();
                }
                minMaxRan = true;
            } else {
                StartSolveClock();
                if (UnknownCount(main) == 0) {
                    LastSolveSucceeded = 1;
                } else {
                    CheckGuessesInLimits();
                    if (ErrorNumber <= 0) {
                        for (;;) {
                            BlockAllEquationSets();
                            if (ErrorNumber > 0)
                                return;
                            SolveEquationBlocks();
                            if (ErrorNumber != 57)
                                break;
                            ErrorNumber = 0;
                            if (ShowMessageBox(LoadMessageText(57), 2, false) == platform::MsgButton::OK) {
                                UpdateGuessesFromValues(-1, -1);
                            } else {
                                ErrorNumber = 58;
                                break;
                            }
                        }
                    }
                }
            }
        }
        if (ErrorNumber <= 0)
            CheckConstrainedEquations(false);
        // Before the error's box: the windows behind it draw what this solve left.
        if (!minMaxRan)
            NoteResults(ErrorNumber <= 0 && LastSolveSucceeded ? ResultsKind::Solution : ResultsKind::LastIteration);
        if (ErrorNumber != 0)
            ReportSolveError();
    } else {
        // The equations and unknowns differ: nothing is solved but the
        // equations of one unknown, and no results stand for the problem.
        ClearResults();
        CurrentModule = MainModule;
        SolveOneUnknownPass();
        if (ErrorNumber > 0) {
            ReportSolveError();
        } else {
            const std::string summary = MakeCompileSummary(MainModule, 0);
            if (MacroRunning) {
                SetErrorText(summary);
                ErrorNumber = 100;
            } else {
                const bool debug = ShowMessageBox(summary + LoadMessageText(47), 3, false) == platform::MsgButton::Yes;
                if (ChildWindows[wkFormattedEquations])
                    ChildWindows[wkFormattedEquations]->Hide();
                if (debug) {
                    BlockAllEquationSets();
                    if (ErrorNumber > 0)
                        return;
                    DebugOpenedFromSummary = true;
                    OpenDebugWindow(0);
                } else {
                    ClearSolutionState();
                }
            }
        }
    }

    // 6. After the solve: $SaveLookup, the warnings, $Export.
    const std::int32_t saved = ErrorNumber;
    if (DoSaveLookupDirective)
        DoSaveLookupDirective();
    if (ErrorNumber <= 0 && WarningsCollected)
        ShowWarningsOffer();
    if (!ExportDirectiveList.empty() && ErrorNumber <= 0 && DoExportDirective)
        DoExportDirective(0);

    // 7. The Arrays table.
    if (TablesAfterSolve)
        TablesAfterSolve();
    if (((EquationCountDifference == 0 && !MinMaxRequested) || (EquationCountDifference > 0 && MinMaxRequested)) &&
        BuildArraysTable) {
        const bool diagramActive = ActiveChildWindow && ActiveChildWindow == ChildWindows[wkDiagram];
        BuildArraysTable(ErrorNumber <= 0 && !diagramActive);
    }

    // 8.
    if (platform::ChildWindow* debug = ChildWindows[wkDebug])
        debug->Refocus();
    ErrorNumber = saved;
}

void ReportSolveError(const std::string& notDone)
{
    const HEquation e = CurrentModule ? CurrentModule->lastEquation : nullptr;
    // A stop by the user or the time limit, and a failed allocation, are
    // said as they stand.
    const int number = std::abs(ErrorNumber);
    if (number != 58 && number != 75 && number != 900) {
        std::string text = number == 100 ? ErrorText : LoadMessageText(number);
        // Limits steer the guesses; they cannot move values the equations fix.
        static constexpr std::string_view kLimitsAdvice = "  Try setting variable limits";
        const std::size_t advice = text.find(kLimitsAdvice);
        const bool fixedValues = (number == 6 || number == 8) && advice != std::string::npos && e &&
                                 EvaluatedFromFixedValues(e);
        if (fixedValues)
            text = text.substr(0, advice) +
                   "  The values it uses are fixed by the equations, not guessed, so variable limits cannot help.";
        // Whole: a message is never cut.
        if (fixedValues || !notDone.empty())
            SetWordedError(number == 100 ? ErrorTextWords : number, notDone + text);
    }
    if (e)
        ReportEquationError(ErrorNumber, e->start, e->end, e->place);
    else
        ReportEquationError(ErrorNumber, 0, 0, 0);
}

void ReportCompileError()
{
    CompilingWindow.Hide();
    if (ErrorNumber == 251) {
        platform::EquationEditor& editor = *Services().editor;
        editor.SetSelection(CurrentLineStart, CurrentLineEnd - CurrentLineStart + 1);
        const std::string text = MakeCompileSummary(DebugModule, 0) + LoadMessageText(47);
        if (ShowMessageBox(text, 3, false) == platform::MsgButton::Yes) {
            BlockAllEquationSets();
            DebugOpenedFromSummary = true;
            TModuleRec* shown = DebugModule;
            OpenDebugWindow(DebugDisplayMode);
            DebugModule = shown;
        } else {
            ClearSolutionState();
        }
    } else {
        ReportEquationError(ErrorNumber, CurrentLineStart, CurrentLineEnd + 1, CurrentLineNumber);
    }
    if (CurrentEquation) {
        CurrentEquation->hasText = false;
        CurrentEquation->text.clear();
    }
}

} // namespace kav
