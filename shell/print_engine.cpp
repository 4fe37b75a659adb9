#include "shell/print_engine.h"

#include "compiler/variable_info.h"
#include "documents/startup.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <system_error>

namespace kav {
namespace {

int Round(real x)
{
    return static_cast<int>(RoundToInt64(x));
}

// Point sizes of the small print font by size code 0..6.
constexpr int kSmallPoints[7] = {7, 6, 7, 8, 9, 10, 12};

PrintFontMetrics MetricsOf(const CanvasFont& font)
{
    if (PrintState.PrintPreview && PrintState.Preview)
        return PrintState.Preview->Metrics(font);
    if (PrintState.Printer)
        return PrintState.Printer->Metrics(font);
    return {font.height, 0, std::max(1, font.height / 2)};
}

std::string EngineDateTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    std::strftime(buffer, sizeof buffer, midnight ? "%x" : "%x %X", &local);
    return buffer;
}

std::string ProgramFilePath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

// Set while a page starts (its header and the line after it): those lines
// never start a page of their own. Without it a page too short for its
// header would start pages without end.
bool StartingPage = false;

class PageStart {
public:
    PageStart() : saved_(StartingPage) { StartingPage = true; }
    ~PageStart() { StartingPage = saved_; }
    PageStart(const PageStart&) = delete;
    PageStart& operator=(const PageStart&) = delete;

private:
    bool saved_;
};

void ClosePreview()
{
    PrintState.Preview.reset();
}

} // namespace

real TPrintMetrics::PrintScale() const
{
    return DefaultLineHeight > 0 && LineHeight > 0 ? static_cast<real>(LineHeight) / DefaultLineHeight : 1;
}

std::string PrintJobTitle(const std::string& documentName)
{
    return documentName.empty() ? std::string("(Untitled)") : documentName;
}

void CreatePrintFonts()
{
    const int ppi = PrintMetrics.PixelsPerInch;
    const int sizeCode = Preferences.PrinterFontSize();
    CanvasFont base;
    GetFontName(Preferences.PrinterFont(), base.face);
    // The character height of the size code (a negative height names it).
    base.height = -FontHeightForSize(sizeCode, ppi);
    auto& fonts = PrintMetrics.PrintFonts;
    fonts[0] = base;
    fonts[1] = base;
    fonts[1].bold = true;
    fonts[2] = base;
    fonts[2].italic = true;
    fonts[3] = base;
    if (sizeCode >= 0 && sizeCode <= 6) {
        // A positive height is the cell height: the character takes about
        // seven eighths of it.
        const int cell = Round(static_cast<real>(ppi) * kSmallPoints[sizeCode] / 72);
        fonts[3].height = std::max(1, cell * 7 / 8);
    }
    fonts[4] = base;
    fonts[4].face = "Symbol";
    fonts[5] = fonts[3];
    fonts[5].face = "Symbol";
}

void SetupPrintPage()
{
    PrinterDevice* printer = PrintState.Printer;
    if (printer) {
        // The longer side of the page over the longer side of the paper.
        const int length = printer->Landscape() ? printer->PageWidth() : printer->PageHeight();
        const double inches = std::max(printer->PhysicalWidthMm(), printer->PhysicalHeightMm()) / 25.4;
        if (length > 0 && inches > 0)
            PrintMetrics.PixelsPerInch = Round(static_cast<real>(length) / static_cast<real>(inches));
    }
    PrintMetrics.PixelsPerInchY = PrintMetrics.PixelsPerInch;
    CreatePrintFonts();
    if (PrintState.Canvas)
        PrintState.Canvas->SetFont(PrintMetrics.PrintFonts[0]);
    const bool first = PrintState.LinesPerPage <= 0;
    if (first) {
        if (printer) {
            PrintState.PageWidth = printer->PageWidth();
            PrintState.PageHeight = printer->PageHeight();
        }
        PrintMetrics.LeftMargin = Round(0.5L * PrintMetrics.PixelsPerInch);
        PrintMetrics.RightMargin = PrintMetrics.LeftMargin;
    }
    // The measures come from the printer in a preview too: the page image
    // is laid out as the printed page.
    const PrintFontMetrics m = printer ? printer->Metrics(PrintMetrics.PrintFonts[0]) : MetricsOf(PrintMetrics.PrintFonts[0]);
    switch (Preferences.PrintLineSpacing()) {
    case 1: PrintMetrics.LineHeight = m.height * 3 / 2; break;
    case 2: PrintMetrics.LineHeight = m.height * 2; break;
    default: PrintMetrics.LineHeight = Round((m.height + m.externalLeading) * 1.2L); break;
    }
    PrintMetrics.TextHeight = m.height + m.externalLeading;
    PrintMetrics.AvgCharWidth = std::max(1, m.averageCharWidth);
    if (first)
        PrintState.CharsPerLine = PrintState.PageWidth / PrintMetrics.AvgCharWidth;
    if (PrintMetrics.LineHeight <= 0)
        PrintMetrics.LineHeight = DefaultLineHeight;
    PrintState.LinesPerPage = std::max(5, PrintState.PageHeight / PrintMetrics.LineHeight);
    PrintState.CurrentLine = 1;
}

bool StartPrinting(const std::string& title, int copies)
{
    PrintState.JobTitle = title;
    PrintState.LinesPerPage = 0;
    PrintState.PreviewResult = kPreviewWaiting;
    PrintState.Printer = CurrentPrinterDevice ? CurrentPrinterDevice() : nullptr;
    PrintState.Canvas = nullptr;
    auto failed = [] {
        SoundBeep();
        ShowMessageBox("Printer initialization failed", 0, false);
        ClosePreview();
        PrintState.JobActive = false;
        PrintMetrics.Printing = false;
        return false;
    };
    if (!PrintState.Printer)
        return failed();
    if (PrintState.PrintPreview) {
        PrintState.Preview = CreatePreviewDevice ? CreatePreviewDevice() : nullptr;
        if (!PrintState.Preview) {
            SoundBeep();
            ShowMessageBox(LoadMessageText(410), 0, false);
            PrintMetrics.Printing = false;
            return false;
        }
        SetupPrintPage();
        const bool colour = Preferences.PrintInColor() && ColourPreviewAllowed;
        if (!PrintState.Preview->CreatePage(PrintState.PageWidth, PrintState.PageHeight, colour)) {
            ShowMessageBox(LoadMessageText(411), 0, false);
            ClosePreview();
            PrintMetrics.Printing = false;
            return false;
        }
        PrintState.Canvas = PrintState.Preview->Canvas();
        CanvasFont arial;
        PrintState.Canvas->SetFont(arial);
        PrintState.JobActive = true;
        PrintState.Preview->SetSize();
        if (PrintState.ZoomOnStart) {
            PrintState.Preview->ZoomIn();
            PrintState.ZoomOnStart = false;
        }
    } else {
        PrinterDevice& printer = *PrintState.Printer;
        if (printer.BeginDocument(title, std::max(1, copies))) {
            PrintState.Canvas = printer.Canvas();
            PrintState.JobActive = PrintState.Canvas != nullptr;
            if (PrintState.Canvas) {
                CanvasFont arial;
                arial.height = std::max(1, Round(static_cast<real>(PrintMetrics.PixelsPerInch) * 9 / 72));
                PrintState.Canvas->SetFont(arial);
                PrintState.Canvas->SetTextColor(kBlack);
            }
            SetupPrintPage();
        }
    }
    if (!PrintState.JobActive)
        return failed();
    if (SetPrintCursor)
        SetPrintCursor(true);
    PrintState.PageCount = 0;
    {
        PageStart starting;
        PrintPageHeader();
    }
    return true;
}

void PrintPageHeader()
{
    if (platform::Current().keyboard && platform::Current().keyboard->AltHeld()) {
        PrintState.CurrentLine += 3;
        return;
    }
    DrawCanvas* canvas = PrintState.Canvas;
    const CanvasFont previous = canvas ? canvas->Font() : CanvasFont{};
    if (canvas) {
        canvas->SetFont(PrintMetrics.PrintFonts[0]);
        canvas->SetTextColor(kBlack);
        canvas->SetTextBackground(false, kWhite);
    }
    AdvancePrintLines(1);
    std::string before = "File:", path, after;
    if (DistributableMode) {
        before += " ";
        path = ProgramFilePath();
        after = " (" + std::to_string(ChosenDocumentNumber) + ")";
    } else if (CurrentDocumentPath) {
        path = CurrentDocumentPath();
    }
    std::string left = before + path + after;
    ++PrintState.PageCount;
    const std::string right =
        (PrintDateTimeText ? PrintDateTimeText() : EngineDateTimeText()) + "  Page " + std::to_string(PrintState.PageCount);
    const int y = PrintLineY(PrintState.CurrentLine);
    if (canvas) {
        // A deep path gives way in its middle rather than run into the date.
        const int room = PrintState.PageWidth - PrintMetrics.RightMargin - canvas->TextWidth(right) -
                         canvas->TextWidth("  ") - PrintMetrics.LeftMargin;
        for (std::size_t n = left.size(); n > before.size() + after.size() && canvas->TextWidth(left) > room; --n)
            left = TextNamingPath(before, path, after, n - 1);
        canvas->TextOut(PrintMetrics.LeftMargin, y, left);
        canvas->TextOut(PrintState.PageWidth - PrintMetrics.RightMargin - canvas->TextWidth(right), y, right);
    }
    AdvancePrintLines(1);
    const std::string title = "KAV Ver. " + ProgramVersionText;
    if (canvas) {
        const int width = canvas->TextWidth(title);
        const int x = PrintMetrics.LeftMargin +
                      (PrintState.PageWidth - PrintMetrics.LeftMargin - PrintMetrics.RightMargin - width) / 2;
        canvas->TextOut(x, PrintLineY(PrintState.CurrentLine), title);
    }
    AdvancePrintLines(1);
    if (canvas)
        canvas->SetFont(previous);
}

void NewPrintPage()
{
    if (PrintState.PreviewResult > 1)
        return;
    PrintState.PreviewResult = kPreviewWaiting;
    if (PrintState.PrintPreview && PrintState.Preview) {
        if (PrintState.SkipToPage != 0 && PrintState.SkipToPage != PrintState.PageCount) {
            PrintState.Preview->ClearPage();
        } else {
            PrintState.Preview->Draw();
            PrintState.Preview->WaitEvent();
            PrintState.Preview->ClearPage();
            PrintState.CurrentLine = 1;
            AdvancePrintLines(1);
            if (SetPrintCursor)
                SetPrintCursor(true);
            PrintState.SkipToPage = 0;
        }
    }
    if (!PrintState.JobActive)
        return;
    if (!PrintState.PrintPreview && PrintState.Printer)
        PrintState.Printer->NewPage();
    PageStart starting;
    PrintState.CurrentLine = 1;
    PrintPageHeader();
    AdvancePrintLines(1);
}

void AdvancePrintLines(int n)
{
    PrintState.CurrentLine += n;
    if (PrintState.JobActive && !StartingPage && PrintState.CurrentLine > PrintState.LinesPerPage - 3) {
        NewPrintPage();
        PrintState.CurrentLine += n;
    }
}

void EndPrinting()
{
    if (PrintState.JobActive) {
        if (PrintState.PrintPreview) {
            if (PrintState.Preview)
                PrintState.Preview->SetLastPage();
            NewPrintPage();
            if (PrintState.PreviewResult == kPreviewBack && PrintState.Preview)
                PrintState.ZoomOnStart = PrintState.Preview->Zoomed();
            // Whatever the last button, this job shows no further page.
            PrintState.JobActive = false;
            ClosePreview();
        } else if (PrintState.Printer) {
            PrintState.Printer->EndDocument();
        }
    }
    if (SetPrintCursor)
        SetPrintCursor(false);
    PrintState.JobActive = false;
    PrintState.Canvas = nullptr;
    PrintState.PrintPreview = false;
}

void PrintOnItsOwn(const std::string& documentName, const std::function<void()>& draw)
{
    if (PrintMetrics.Printing || (PreparePrinterJob && !PreparePrinterJob(documentName)))
        return;
    PrintState.PreviewResult = kPreviewWaiting;
    PrintState.PrintPreview = false;
    PrintMetrics.Printing = true;
    bool started = false;
    try {
        started = StartPrinting(PrintJobTitle(documentName), 1);
    } catch (const PrinterFault&) {
        if (PrintState.Printer)
            PrintState.Printer->Abort();
        PrintState.JobActive = false;
        PrintMetrics.Printing = false;
        ShowMessageBox(LoadMessageText(412), 0, true);
        return;
    }
    if (started) {
        AdvancePrintLines(1);
        draw();
        EndPrinting();
    }
    PrintMetrics.Printing = false;
}

PrivatePrintFile::~PrivatePrintFile()
{
    Discard();
}

std::string PrivatePrintFile::Refusal(const std::string& target)
{
    std::string resolved;
    FileError error;
    if (!ResolveSaveTarget(target, resolved, error))
        return FileErrorText(target, error, true);
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error.kind = S_ISDIR(st.st_mode) ? FileError::Kind::Folder : FileError::Kind::NotRegular;
        return FileErrorText(target, error, true);
    }
    return {};
}

std::string PrivatePrintFile::Begin(const std::string& target)
{
    Discard();
    if (const std::string why = Refusal(target); !why.empty()) {
        ShowMessageBox(why, 0, true);
        return {};
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/kav-print-XXXXXX";
    // mkdtemp makes a folder of a new name that only the user may enter:
    // nobody else can put anything where the printer writes.
    if (!::mkdtemp(pattern.data())) {
        const int error = errno;
        ShowMessageBox(target + " could not be printed: no private folder could be made for it (" +
                           std::strerror(error) + ").",
                       0, true);
        return {};
    }
    target_ = target;
    folder_ = pattern;
    temporary_ = folder_ + "/print.pdf";
    return temporary_;
}

bool PrivatePrintFile::Finish()
{
    if (!Active())
        return false;
    FileError error;
    const int fd = OpenRegularFile(temporary_, error);
    bool saved = false;
    if (fd >= 0) {
        saved = SaveFileAtomically(target_, [fd](int out) { return CopyDescriptorContent(fd, out); }, error);
        ::close(fd);
    }
    if (!saved)
        ShowMessageBox(fd >= 0 ? FileErrorText(target_, error, true)
                               : target_ + " could not be saved: the printer wrote no file (" +
                                     FileErrorText(temporary_, error, false) + ")",
                       0, true);
    Discard();
    return saved;
}

void PrivatePrintFile::Discard()
{
    if (folder_.empty())
        return;
    // The folder is the job's own, and nobody else can enter it.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
    temporary_.clear();
    target_.clear();
}

} // namespace kav
