#include "shell/print_job.h"

#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "shell/print_engine.h"

#include <algorithm>

namespace kav {
namespace {

std::int16_t& Selection(int kind)
{
    return PrintMetrics.PrintSelection[static_cast<std::size_t>(kind - 1)];
}

const char* MacroWord(int kind)
{
    switch (kind) {
    case wkEquations: return " Equ";
    case wkSolution: return " Sol";
    case wkResiduals: return " Res";
    case wkFormattedEquations: return " For";
    case wkParametricTable: return " PAR";
    case wkLookupTable: return " LOOK";
    case wkDiagram: return " Diag";
    case wkArraysTable: return " Arr";
    case wkPlot: return " PLOT";
    case wkIntegralTable: return " Int";
    default: return "";
    }
}

// Single advances while fewer than `room` lines are left on the page (the
// thing then starts on a new page).
void KeepRoom(int room)
{
    while (PrintRunGoesOn() && PrintState.CurrentLine >= PrintState.LinesPerPage - room)
        AdvancePrintLines(1);
}

// Prints one chosen kind; false when nothing of it was printed.
bool PrintKind(int kind, std::string& macro)
{
    PrintSource* source = PrintSourceOf(kind);
    if (!source)
        return false;
    switch (kind) {
    case wkParametricTable:
    case wkLookupTable:
    case wkPlot: {
        bool printed = false;
        for (int i = 1; i <= source->ItemCount() && PrintRunGoesOn(); ++i) {
            if (!source->ItemFlag(i))
                continue;
            if (kind != wkPlot) {
                AdvancePrintLines(1);
                KeepRoom(7);
                if (!PrintRunGoesOn())
                    break;
            }
            source->PrintItem(i);
            if (kind == wkPlot)
                AdvancePrintLines(1);
            macro += MacroWord(kind) + std::to_string(i);
            printed = true;
        }
        source->AfterPrinting();
        return printed;
    }
    case wkDiagram: {
        bool printed = false;
        if (source->ItemFlag(1)) {
            source->PrintItem(1);
            AdvancePrintLines(1);
            printed = true;
        }
        for (int i = 2; i <= source->ItemCount() && PrintRunGoesOn(); ++i) {
            if (!source->ItemFlag(i))
                continue;
            if (printed)
                NewPrintPage();
            if (!PrintRunGoesOn())
                break;
            source->PrintItem(i);
            printed = true;
        }
        source->AfterPrinting();
        macro += MacroWord(kind);
        return true;
    }
    case wkArraysTable:
    case wkIntegralTable:
        KeepRoom(6);
        if (PrintRunGoesOn())
            source->PrintItem(1);
        macro += MacroWord(kind);
        return true;
    default:
        source->PrintItem(1);
        AdvancePrintLines(1);
        macro += MacroWord(kind);
        return true;
    }
}

} // namespace

PrintSource* PrintSourceOf(int kind)
{
    return kind > 0 && kind < static_cast<int>(PrintSources.size()) ? PrintSources[static_cast<std::size_t>(kind)]
                                                                     : nullptr;
}

bool PreparedProblemAllowsWindow(const TDistributableHeaderRec& header, int problem, int kind)
{
    if (problem < 1 || problem > kMaxPreparedDocuments)
        return true;
    if (kind == wkEquations)
        return header.Flag(pfEquationsVisible, problem);
    if (kind == wkFormattedEquations)
        return header.Flag(pfFormattedVisible, problem);
    return true;
}

bool DistributableHidesWindow(int kind)
{
    return DistributableMode && !PreparedProblemAllowsWindow(DistributableHeader, ChosenDocumentNumber, kind);
}

bool PrintKindHasItems(int kind)
{
    return kind == wkParametricTable || kind == wkLookupTable || kind == wkDiagram || kind == wkPlot;
}

void ResetPrintSelection()
{
    PrintMetrics.PrintSelection.fill(-1);
}

int PrintItemsState(int kind)
{
    PrintSource* source = PrintSourceOf(kind);
    if (!source || !source->Exists())
        return 0;
    const int n = source->ItemCount();
    if (kind == wkDiagram) {
        if (!source->ItemFlag(1))
            return 0;
        for (int i = 2; i <= n; ++i)
            if (!source->ItemFlag(i))
                return 2;
        return 1;
    }
    int flagged = 0;
    for (int i = 1; i <= n; ++i)
        flagged += source->ItemFlag(i) ? 1 : 0;
    return flagged == 0 ? 0 : flagged == n ? 1 : 2;
}

int TogglePrintItem(int kind)
{
    PrintSource* source = PrintSourceOf(kind);
    if (!source || source->ItemCount() < 1)
        return 0;
    source->SetItemFlag(1, !source->ItemFlag(1));
    return PrintItemsState(kind);
}

PrintBoxState RefreshPrintBox(int kind)
{
    PrintBoxState box;
    PrintSource* source = PrintSourceOf(kind);
    const bool exists = source && source->Exists();
    if (source)
        box.caption = source->Caption();
    const std::int16_t remembered = Selection(kind);
    switch (kind) {
    case wkParametricTable:
    case wkLookupTable:
    case wkPlot:
    case wkDiagram:
        if (!exists)
            return box;
        box.enabled = true;
        if (remembered == -1 && source->Showing())
            source->SetItemFlag(kind == wkDiagram ? 1 : source->CurrentItem(), true);
        box.state = PrintItemsState(kind);
        return box;
    case wkIntegralTable:
        if (!exists)
            return box;
        box.enabled = true;
        box.state = remembered == 1 ? 1 : 0;
        return box;
    default:
        break;
    }
    bool offered = exists;
    if ((kind == wkSolution || kind == wkResiduals) && exists)
        offered = source->Showing() || (PrintResultsAvailable && PrintResultsAvailable());
    if (!offered)
        return box;
    box.enabled = true;
    box.state = source->Showing() ? 1 : 0;
    if (remembered == 0)
        box.state = 0;
    else if (remembered == 1)
        box.state = 1;
    if (DistributableHidesWindow(kind))
        box.enabled = false;
    return box;
}

bool RunPrintJob(const PrintJobRequest& request, const std::string& documentName, std::string& macroLine)
{
    PrintState.Copies = std::max(1, request.copies);
    PrintState.PrintPreview = request.preview;
    if (request.preview)
        PrintState.SkipToPage = 0;
    for (;;) {
        PrintState.PreviewResult = kPreviewWaiting;
        PrintMetrics.Printing = true;
        bool started = false;
        try {
            started = StartPrinting(PrintJobTitle(documentName), PrintState.PrintPreview ? 1 : PrintState.Copies);
        } catch (const PrinterFault&) {
            if (PrintState.Printer)
                PrintState.Printer->Abort();
            PrintState.Preview.reset();
            PrintMetrics.Printing = false;
            PrintState.JobActive = false;
            PrintState.PrintPreview = false;
            ShowMessageBox(LoadMessageText(412), 0, true);
            return false;
        }
        if (!started) {
            PrintMetrics.Printing = false;
            PrintState.JobActive = false;
            PrintState.PrintPreview = false;
            return false;
        }
        std::string macro = "PRINT ";
        bool somethingPrinted = false;
        try {
            for (const auto& [kind, state] : request.boxes) {
                if (request.aborted && request.aborted())
                    break;
                Selection(kind) = 0;
                if (state == 0)
                    continue;
                Selection(kind) = 1;
                if (somethingPrinted && request.pageBreaks)
                    NewPrintPage();
                if (!PrintRunGoesOn())
                    continue;
                if (PrintKind(kind, macro))
                    somethingPrinted = true;
            }
        } catch (const PrinterFault&) {
            if (PrintState.Printer)
                PrintState.Printer->Abort();
            PrintState.Preview.reset();
            PrintMetrics.Printing = false;
            PrintState.JobActive = false;
            PrintState.PrintPreview = false;
            ShowMessageBox(LoadMessageText(412), 0, true);
            return false;
        }
        const bool previewing = PrintState.PrintPreview;
        EndPrinting();
        if (previewing && PrintState.PreviewResult == kPreviewBack) {
            PrintState.SkipToPage = std::max(1, PrintState.PageCount - 2);
            PrintState.PrintPreview = true;
            continue;
        }
        macroLine = macro;
        break;
    }
    RecordMacroLine(macroLine);
    PrintMetrics.Printing = false;
    PrintState.JobActive = false;
    return true;
}

} // namespace kav
