/*
 * Runs the macro PRINT line as a single printer job. The line is first checked for windows that
 * must stay hidden, then the printer is prepared and a job started, and each item is handed to the
 * print source of its window. The shared PrintMetrics.Printing flag marks a job as running, so
 * every way out after it is set has to clear it. Failures are reported through ErrorNumber or
 * MacroNotDone and not through the return value. The job is ended normally once something was
 * printed and is aborted otherwise.
 */
#include "shell/macro_print.h"

#include "compiler/check_solve.h"
#include "plots/plot_window.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"
#include "shell/print_engine.h"
#include "shell/print_job.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"

namespace kav {

namespace {

// Looks for the prefix at position 0 only, so text longer than the prefix still matches: EQUATIONS
// counts as EQU. The comparison is case-sensitive, which is why callers pass upper-cased tokens.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Folds two cases into null, no source for the kind and a source whose window does not exist, so
// callers need a single test before PrintItem.
PrintSource* Existing(int kind)
{
    PrintSource* source = PrintSourceOf(kind);
    return source && source->Exists() ? source : nullptr;
}

// PRINT followed by DIAG EQU FOR SOL RES PARn LOOKn ARR INT PLOTd in any
// order. An item that cannot be printed fails the line there (what was
// printed before it stays printed); a job that printed nothing is abandoned,
// so that no empty page comes out.
bool PrintLine(const std::string& text, const std::string& upper)
{
    std::string rest = upper;
    // Drops the command word, leaving only the items in rest.
    NextMacroToken(rest);
    std::string log = "Printing ";
    // Captures log by reference, so it writes whatever items have been added by the time it is
    // called. Each way out calls it once.
    const auto finish = [&log] { WriteMacroLog(log); };
    // A job of the program's own is running: nothing can start beside it.
    if (PrintMetrics.Printing) {
        finish();
        MacroNotDone("PRINT: another print job is running; nothing was printed.");
        return true;
    }
    // A distributable program's hidden windows are printed by no command:
    // the line is refused before a page is begun.
    MacroTokens items(rest);
    // A separate pass over the whole line, because a hidden window named last must stop the items
    // before it as well. Only EQU and FOR items are checked; other tokens keep kind 0 and pass.
    for (std::string token = items.Next(); !token.empty(); token = items.Next()) {
        const std::string t = UpperCase(token);
        const int kind = StartsWith(t, "EQU") ? wkEquations : StartsWith(t, "FOR") ? wkFormattedEquations : 0;
        if (kind != 0 && DistributableHidesWindow(kind)) {
            ErrorNumber = 100;
            SetErrorText(std::string("The ") + (kind == wkEquations ? "Equations" : "Formatted Equations") +
                         " window of this distributable program is hidden: nothing was printed.");
            finish();
            return true;
        }
    }
    const std::string document = DocumentName;
    // Remembered so that a later failure can be told apart from one already reported: the general
    // message is given only when ErrorNumber is not set and this count has not moved.
    const int failures = MacroFailureCount();
    if (PreparePrinterJob && !PreparePrinterJob(document)) {
        finish();
        if (ErrorNumber <= 0 && MacroFailureCount() == failures)
            MacroNotDone("PRINT: the printer could not be prepared; nothing was printed.");
        return true;
    }
    PrintState.PreviewResult = kPreviewWaiting;
    PrintState.PrintPreview = false;
    // Set before the job starts, so that another PRINT line arriving meanwhile is turned away by
    // the test at the top.
    PrintMetrics.Printing = true;
    // Cancels the job and puts the shared print state back to idle. The printer and the cursor
    // hook are both optional, hence the tests.
    const auto abandon = [] {
        if (PrintState.Printer)
            PrintState.Printer->Abort();
        if (SetPrintCursor)
            SetPrintCursor(false);
        PrintState.JobActive = false;
        PrintState.Canvas = nullptr;
        PrintState.PrintPreview = false;
        PrintMetrics.Printing = false;
    };
    try {
        if (!StartPrinting(PrintJobTitle(document) + " from " + MacroFileName, 1)) {
            PrintMetrics.Printing = false;
            finish();
            if (ErrorNumber <= 0 && MacroFailureCount() == failures)
                MacroNotDone("PRINT: the print job could not be started; nothing was printed.");
            return true;
        }
        AdvancePrintLines(1);
        std::int32_t plotPrinted = 0;
        bool anything = false;
        // A window that must exist for its item: error 367 names it.
        const auto missing = [](const char* what) { SetError(367, what); };
        MacroTokens restTokens(std::move(rest));
        // An error raised while an item prints also ends the loop, leaving the remaining items
        // unprinted.
        for (std::string token = restTokens.Next(); !token.empty() && ErrorNumber <= 0;
             token = restTokens.Next()) {
            const std::string t = UpperCase(token);
            std::string printed;
            std::string notPrinted;
            if (StartsWith(t, "DIAG")) {
                if (PrintSource* s = Existing(wkDiagram)) {
                    s->PrintItem(1);
                    printed = " DIAG";
                } else {
                    notPrinted = "there is no Diagram window to print.";
                }
            } else if (StartsWith(t, "EQU")) {
                if (PrintSource* s = Existing(wkEquations)) {
                    s->PrintItem(1);
                    printed = " EQU";
                } else {
                    notPrinted = "there is no Equations window to print.";
                }
            } else if (StartsWith(t, "FOR")) {
                // The formatted equations are compiled first if the last solve did not succeed.
                // Clearing ErrorNumber afterwards keeps a compile error from ending the loop after
                // this item.
                if (!LastSolveSucceeded)
                    CompileIfChanged(false);
                ErrorNumber = 0;
                if (PrintSource* s = Existing(wkFormattedEquations)) {
                    s->PrintItem(1);
                    printed = " FOR";
                } else {
                    notPrinted = "there is no Formatted Equations window to print.";
                }
            } else if (StartsWith(t, "SOL") || StartsWith(t, "RES")) {
                const bool solution = StartsWith(t, "SOL");
                PrintSource* s = Existing(solution ? wkSolution : wkResiduals);
                // Solution and residuals need a successful last solve as well as their window;
                // lacking either gives error 367 and ends the line.
                if (!LastSolveSucceeded || !s) {
                    missing(solution ? "Solution" : "Residuals");
                    break;
                }
                s->PrintItem(1);
                printed = solution ? " SOL" : " RES";
            } else if (StartsWith(t, "PAR") || StartsWith(t, "LOOK")) {
                const bool parametric = StartsWith(t, "PAR");
                TTableWindow* w = TableWindowOf(parametric ? tkParametric : tkLookup);
                PrintSource* s = Existing(parametric ? wkParametricTable : wkLookupTable);
                if (!w || !s) {
                    missing(parametric ? "Parametric Table Window" : "Lookup Table Window");
                    break;
                }
                // The table number is what follows the 3 letters of PAR or the 4 of LOOK, up to a
                // blank: LOOK3 gives "3", so n is 3. A bare PAR gives an empty string, reported as
                // "(no number)".
                std::string number = t.substr(parametric ? 3 : 4);
                number = number.substr(0, number.find(' '));
                std::int32_t n = 0;
                if (!MacroInteger(number, n) || n < 1 || n > w->TabCount()) {
                    notPrinted = std::string("the ") + (parametric ? "Parametric" : "Lookup") +
                                 " table window has no table " + (number.empty() ? std::string("(no number)") : number) +
                                 ".";
                } else {
                    w->SelectTable(n);
                    s->PrintItem(n);
                    printed = (parametric ? " PAR" : " LOOK") + std::to_string(n);
                }
            } else if (StartsWith(t, "ARR") || StartsWith(t, "INT")) {
                // The recorder writes INT for the Integral table, printed as the Arrays table is.
                const bool arrays = StartsWith(t, "ARR");
                PrintSource* s = Existing(arrays ? wkArraysTable : wkIntegralTable);
                if (!TableWindowOf(arrays ? tkArrays : tkIntegral) || !s) {
                    missing(arrays ? "Arrays Table Window" : "Integral Table Window");
                    break;
                }
                s->PrintItem(1);
                printed = arrays ? " ARR" : " INT";
            } else if (StartsWith(t, "PLOT")) {
                // Only the one character after PLOT is read: plots 1 to 9.
                const char d = t.size() > 4 ? t[4] : ' ';
                // PLOT3 gives '3' - '0' = 3. A missing digit, a letter or 0 gives 0, which selects
                // the message asking for a number; with four plots, PLOT7 gives 7 and is reported
                // as not existing.
                const std::int32_t n = d >= '1' && d <= '9' ? d - '0' : 0;
                PrintSource* s = Existing(wkPlot);
                if (s && n >= 1 && n <= static_cast<std::int32_t>(PlotRecList.size())) {
                    s->PrintItem(n);
                    plotPrinted = n;
                    printed = " PLOT" + std::to_string(n);
                } else {
                    notPrinted = n == 0 ? "PLOT needs the plot's number from 1 to 9."
                                        : "plot " + std::to_string(n) + " does not exist.";
                }
            } else {
                notPrinted = token + " is nothing PRINT knows (DIAG EQU FOR SOL RES PARn LOOKn ARR INT PLOTn).";
            }
            if (!notPrinted.empty()) {
                MacroNotDone("PRINT: " + notPrinted + (anything ? " The items before it were printed." : " Nothing was printed."));
                break;
            }
            // Reached only when the item was printed, since the failing branches have left the
            // loop. It decides below between ending and aborting the job.
            anything = true;
            AdvancePrintLines(1);
            log += printed;
        }
        if (!anything && ErrorNumber <= 0)
            MacroNotDone("PRINT names nothing to print.");
        // The plot printed last stays current.
        if (plotPrinted > 0) {
            if (PrintSource* s = PrintSourceOf(wkPlot))
                s->AfterPrinting();
            // Plot numbers start at 1 but tab indexes at 0, so plot 3 is tab 2. MPRFreshen is
            // called while CurrentPlotNo still names the plot being left.
            if (CurrentPlotNo != plotPrinted) {
                PlotWindow().MPRFreshen(CurrentPlotNo);
                PlotWindow().PlotTabControlChange(plotPrinted - 1);
            }
        }
        if (anything)
            EndPrinting();
        else
            abandon();
    } catch (const PrinterFault&) {
        // The job is aborted even if earlier items went through, and error 412 is set after the
        // cleanup.
        abandon();
        ErrorNumber = 412;
    }
    PrintMetrics.Printing = false;
    finish();
    return true;
}

} // namespace

// Makes PrintLine the handler of the Print slot, its only link to the macro language.
void InstallPrintMacroCommand()
{
    SetMacroCommand(MacroSlot::Print, PrintLine);
}

} // namespace kav
