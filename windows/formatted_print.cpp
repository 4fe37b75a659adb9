#include "windows/formatted_print.h"

#include "settings/preferences.h"
#include "shell/print_engine.h"
#include "windows/formatted_view.h"

namespace kav {

void PrintFormattedView(TFormattedView& view)
{
    if (!PrintState.Canvas)
        return;
    TFormattedPrintTarget target;
    target.pixelsPerInchX = PrintMetrics.PixelsPerInch;
    target.pixelsPerInchY = PrintMetrics.PixelsPerInchY;
    target.pageWidth = PrintState.PageWidth;
    target.pageHeight = PrintState.PageHeight;
    target.linesPerPage = PrintState.LinesPerPage;
    target.lineHeight = PrintMetrics.LineHeight;
    target.leftMargin = PrintMetrics.LeftMargin;
    target.rightMargin = PrintMetrics.RightMargin;
    target.fontSizeCode = Preferences.PrinterFontSize();
    target.currentLine = PrintState.CurrentLine;
    target.page = PrintState.PageCount;
    target.inColor = Preferences.PrintInColor();
    target.newPage = [] {
        NewPrintPage();
        return PrintState.CurrentLine;
    };
    view.Print(*PrintState.Canvas, target);
    PrintState.CurrentLine = target.currentLine;
}

} // namespace kav
