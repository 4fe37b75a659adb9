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

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

PrintSource* Existing(int kind)
{
    PrintSource* source = PrintSourceOf(kind);
    return source && source->Exists() ? source : nullptr;
}

// PRINT followed by DIAG EQU FOR SOL RES PARn LOOKn ARR PLOTd in any order.
bool PrintLine(const std::string& text, const std::string& upper)
{
    std::string rest = upper;
    NextMacroToken(rest);
    std::string log = "Printing ";
    const auto finish = [&log] { WriteMacroLog(log); };
    // A job of the program's own is running: nothing can start beside it.
    if (PrintMetrics.Printing) {
        finish();
        return true;
    }
    const std::string document = DocumentName;
    if (PreparePrinterJob && !PreparePrinterJob(document)) {
        finish();
        return true;
    }
    PrintState.PreviewResult = kPreviewWaiting;
    PrintState.PrintPreview = false;
    PrintMetrics.Printing = true;
    const auto fault = [] {
        if (PrintState.Printer)
            PrintState.Printer->Abort();
        PrintState.JobActive = false;
        PrintState.Canvas = nullptr;
        PrintMetrics.Printing = false;
        ErrorNumber = 412;
    };
    try {
        if (!StartPrinting(PrintJobTitle(document) + " from " + MacroFileName, 1)) {
            PrintMetrics.Printing = false;
            finish();
            return true;
        }
        AdvancePrintLines(1);
        std::int32_t plotPrinted = 0;
        // A window that must exist for its item: error 367 names it.
        const auto missing = [](const char* what) { SetError(367, what); };
        MacroTokens restTokens(std::move(rest));
        for (std::string token = restTokens.Next(); !token.empty() && ErrorNumber <= 0;
             token = restTokens.Next()) {
            const std::string t = UpperCase(token);
            std::string printed;
            if (StartsWith(t, "DIAG")) {
                if (PrintSource* s = Existing(wkDiagram)) {
                    s->PrintItem(1);
                    printed = " DIAG";
                }
            } else if (StartsWith(t, "EQU")) {
                if (PrintSource* s = Existing(wkEquations)) {
                    s->PrintItem(1);
                    printed = " EQU";
                }
            } else if (StartsWith(t, "FOR")) {
                if (!LastSolveSucceeded)
                    CompileIfChanged(false);
                ErrorNumber = 0;
                if (PrintSource* s = Existing(wkFormattedEquations)) {
                    s->PrintItem(1);
                    printed = " FOR";
                }
            } else if (StartsWith(t, "SOL") || StartsWith(t, "RES")) {
                const bool solution = StartsWith(t, "SOL");
                PrintSource* s = Existing(solution ? wkSolution : wkResiduals);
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
                std::string number = t.substr(parametric ? 3 : 4);
                number = number.substr(0, number.find(' '));
                std::int32_t n = 0;
                if (!MacroInteger(number, n) || n < 1 || n > w->TabCount())
                    break;
                w->SelectTable(n);
                s->PrintItem(n);
                printed = (parametric ? " PAR" : " LOOK") + std::to_string(n);
            } else if (StartsWith(t, "ARR")) {
                PrintSource* s = Existing(wkArraysTable);
                if (!TableWindowOf(tkArrays) || !s) {
                    missing("Arrays Table Window");
                    break;
                }
                s->PrintItem(1);
                printed = " ARR";
            } else if (StartsWith(t, "PLOT")) {
                // Only the one character after PLOT is read: plots 1 to 9.
                const char d = t.size() > 4 ? t[4] : ' ';
                const std::int32_t n = d >= '1' && d <= '9' ? d - '0' : 0;
                PrintSource* s = Existing(wkPlot);
                if (s && n >= 1 && n <= static_cast<std::int32_t>(PlotRecList.size())) {
                    s->PrintItem(n);
                    plotPrinted = n;
                    printed = " PLOT" + std::to_string(n);
                }
            }
            if (printed.empty())
                continue;
            AdvancePrintLines(1);
            log += printed;
        }
        // The plot printed last stays current.
        if (plotPrinted > 0) {
            if (PrintSource* s = PrintSourceOf(wkPlot))
                s->AfterPrinting();
            if (CurrentPlotNo != plotPrinted) {
                PlotWindow().MPRFreshen(CurrentPlotNo);
                PlotWindow().PlotTabControlChange(plotPrinted - 1);
            }
        }
        EndPrinting();
    } catch (const PrinterFault&) {
        fault();
    }
    PrintMetrics.Printing = false;
    finish();
    return true;
}

} // namespace

void InstallPrintMacroCommand()
{
    SetMacroCommand(MacroSlot::Print, PrintLine);
}

} // namespace kav
