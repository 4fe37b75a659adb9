// The print engine every window prints through. It opens a job on the
// current printer (a PDF file when none is installed) or on the page image of
// the print preview, makes the six print fonts, works out the page metrics,
// prints the two-line header at the top of every page and counts print lines,
// starting a new page by itself when one is full. A window's print code draws
// on PrintState.Canvas from PrintState.CurrentLine and moves down with
// AdvancePrintLines.
//
// The devices are reached through two small interfaces (PrinterDevice,
// PreviewDevice) that the Qt program installs; tests install recording ones.
#pragma once

#include "runtime/display_names.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace kav {

// The measures of a font on a device.
struct PrintFontMetrics {
    int height = 0;           // ascent + descent
    int externalLeading = 0;
    int averageCharWidth = 0;
};

// A fault the printer raises while a job is opened or runs.
class PrinterFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The printer of a job. Sizes are device pixels of the printable area.
class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    virtual std::string Name() = 0;
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    // The paper in millimetres.
    virtual double PhysicalWidthMm() = 0;
    virtual double PhysicalHeightMm() = 0;
    virtual bool Landscape() = 0;
    virtual PrintFontMetrics Metrics(const CanvasFont& font) = 0;
    // Opens the job; false (or a PrinterFault) when it cannot start.
    virtual bool BeginDocument(const std::string& title, int copies) = 0;
    // The job's drawing surface (valid between BeginDocument and EndDocument).
    virtual DrawCanvas* Canvas() = 0;
    virtual void NewPage() = 0;
    virtual void EndDocument() = 0;
    virtual void Abort() = 0;
};

// The page image and the dialog of the print preview.
class PreviewDevice {
public:
    virtual ~PreviewDevice() = default;
    // The page image of that size; false when it cannot be made.
    virtual bool CreatePage(int width, int height, bool colour) = 0;
    virtual DrawCanvas* Canvas() = 0;
    virtual PrintFontMetrics Metrics(const CanvasFont& font) = 0;
    // Places and sizes the dialog for the page (TPreviewDlg.SetSize).
    virtual void SetSize() = 0;
    virtual bool Zoomed() const = 0;
    virtual void ZoomIn() = 0;
    // Shows the page image in the dialog (TPreviewDlg.Draw).
    virtual void Draw() = 0;
    // Lets the user look until a button sets PrintState.PreviewResult
    // (TPreviewDlg.WaitEvent).
    virtual void WaitEvent() = 0;
    // The last page: Next disabled, Cancel reads "Done".
    virtual void SetLastPage() = 0;
    virtual void ClearPage() = 0;
};

// A print file (the PDF printer's) is never written by the printer at its
// name: the printer draws into a temporary file in a private folder of its
// own (mode 0700, made anew for each job), and the finished file is saved
// to its name as every file is (SaveFileAtomically: the link rule on the
// whole path, atomically, the check after the rename). A name that the
// rule refuses is refused before the job starts.
class PrivatePrintFile {
public:
    PrivatePrintFile() = default;
    ~PrivatePrintFile();
    PrivatePrintFile(const PrivatePrintFile&) = delete;
    PrivatePrintFile& operator=(const PrivatePrintFile&) = delete;

    // Whether a print file may be saved at target: empty when it may, else
    // the words of the refusal (a link the rule does not follow, a folder).
    static std::string Refusal(const std::string& target);
    // Makes the private folder for a job whose file goes to target: the path
    // the printer writes, or empty after reporting why not (a box, or a
    // failed line of a macro or command).
    std::string Begin(const std::string& target);
    // Saves what the printer wrote to the target and removes the private
    // folder; false after reporting why.
    bool Finish();
    // Removes the private folder and what is in it; nothing is saved.
    void Discard();
    bool Active() const { return !folder_.empty(); }

private:
    std::string target_;
    std::string folder_;
    std::string temporary_;
};

// The devices of the program: the current printer (nullptr when none can be
// had) and a new preview (nullptr when it cannot be made).
inline std::function<PrinterDevice*()> CurrentPrinterDevice;
inline std::function<std::unique_ptr<PreviewDevice>()> CreatePreviewDevice;
// The date and time of the page header: the short date, a blank and the long
// time (no time at midnight). Installed by the program; the engine's own
// form is used without it.
inline std::function<std::string()> PrintDateTimeText;
// Before a job of its own goes to the printer: false when it is not to run
// (the file of a PDF printer was not chosen).
inline std::function<bool(const std::string& documentName)> PreparePrinterJob;
// Hourglass and arrow cursors while a job runs.
inline std::function<void(bool busy)> SetPrintCursor;

struct TPrintMetrics {
    std::int32_t PixelsPerInch = 300;
    std::int32_t PixelsPerInchY = 300;
    std::int32_t AvgCharWidth = 0;
    std::int32_t LineHeight = 0;
    std::int32_t LeftMargin = 0;
    std::int32_t RightMargin = 0;
    std::int32_t TextHeight = 0;
    bool Printing = false;
    // The print dialog's remembered choice per WindowKind k at k - 1:
    // -1 not chosen since the problem was reset, 0 off, 1 on.
    std::array<std::int16_t, 12> PrintSelection{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // 0 normal, 1 bold, 2 italic, 3 small, 4 Symbol, 5 small Symbol.
    std::array<CanvasFont, 6> PrintFonts{};
    // Printer line height / screen line height (tables, formatted names).
    real PrintScale() const;
};
inline TPrintMetrics PrintMetrics;

// PreviewResult values.
enum : std::int32_t { kPreviewWaiting = 0, kPreviewNext = 1, kPreviewDone = 2, kPreviewBack = 99 };

struct TPrintState {
    PrinterDevice* Printer = nullptr;
    std::unique_ptr<PreviewDevice> Preview;
    DrawCanvas* Canvas = nullptr;
    std::int32_t LinesPerPage = 0;
    std::int32_t PageWidth = 0;
    std::int32_t PageHeight = 0;
    std::int32_t CurrentLine = 1;
    std::string JobTitle;
    bool PrintPreview = false;
    std::int32_t PageCount = 0;
    std::int32_t Copies = 1;
    std::int32_t SkipToPage = 0;
    bool JobActive = false;
    bool ZoomOnStart = false;
    std::int32_t CharsPerLine = 0;
    std::int32_t PreviewResult = kPreviewWaiting;
};
inline TPrintState PrintState;

// Cleared at start-up on a system whose preview cannot show colour.
inline bool ColourPreviewAllowed = true;

// Opens a job titled with the document name (or "(Untitled)"). The caller
// sets PrintMetrics.Printing (and PrintState.PrintPreview for a preview)
// first and, on true, advances one line before drawing. A PrinterFault raised
// while the printer opens the job reaches the caller.
bool StartPrinting(const std::string& title, int copies);
void NewPrintPage();
void AdvancePrintLines(int n);
void EndPrinting();
// Internal steps; callers read the metrics and fonts they set.
void SetupPrintPage();
void CreatePrintFonts();
void PrintPageHeader();

// The y of a print line on the page.
inline int PrintLineY(int line) { return PrintMetrics.LineHeight * line; }
// The print run goes on while the preview was neither cancelled nor sent back.
inline bool PrintRunGoesOn() { return PrintState.PreviewResult <= 1; }
// A job's title: the document's name, or "(Untitled)" without one.
std::string PrintJobTitle(const std::string& documentName);

// The usual way a window prints one thing on its own: a job on the printer
// for one copy, one line advanced, the drawing, the end of the job.
void PrintOnItsOwn(const std::string& documentName, const std::function<void()>& draw);

} // namespace kav
