#include "shell/ui/print_devices.h"

#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "settings/shell_state.h"
#include "shell/macro_language.h"
#include "shell/ui/preview_dlg.h"
#include "windows/ui/painter_canvas.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPageLayout>
#include <QPrinterInfo>

namespace kav {

QtPrinterDevice::QtPrinterDevice() : printer(QPrinter::HighResolution)
{
    const QPrinterInfo system = QPrinterInfo::defaultPrinter();
    if (system.isNull()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // A PDF page at the resolution of a usual printer.
        printer.setResolution(300);
    } else {
        printer.setPrinterName(system.printerName());
    }
}

QtPrinterDevice::~QtPrinterDevice()
{
    if (painter_.isActive())
        painter_.end();
}

std::string QtPrinterDevice::Name()
{
    return IsPdf() ? qt::FromQString(PdfPrinterName()) : qt::FromQString(printer.printerName());
}

int QtPrinterDevice::PageWidth()
{
    return static_cast<int>(printer.pageRect(QPrinter::DevicePixel).width());
}

int QtPrinterDevice::PageHeight()
{
    return static_cast<int>(printer.pageRect(QPrinter::DevicePixel).height());
}

double QtPrinterDevice::PhysicalWidthMm()
{
    return printer.paperRect(QPrinter::Millimeter).width();
}

double QtPrinterDevice::PhysicalHeightMm()
{
    return printer.paperRect(QPrinter::Millimeter).height();
}

bool QtPrinterDevice::Landscape()
{
    return printer.pageLayout().orientation() == QPageLayout::Landscape;
}

PrintFontMetrics QtPrinterDevice::Metrics(const CanvasFont& font)
{
    const QFontMetrics m(ToQFont(font), &printer);
    return {m.ascent() + m.descent(), m.leading(), m.averageCharWidth()};
}

bool QtPrinterDevice::BeginDocument(const std::string& title, int copies)
{
    if (IsPdf()) {
        if (pdfFile.empty())
            return false;
        // Drawn into a private file, saved to its name at the end.
        const std::string drawn = pdfOutput_.Begin(pdfFile);
        if (drawn.empty()) {
            pdfFile.clear();
            return false;
        }
        printer.setOutputFileName(qt::ToQString(drawn));
    }
    printer.setDocName(qt::ToQString(title));
    printer.setCopyCount(std::max(1, copies));
    if (!painter_.begin(&printer))
        throw PrinterFault("the printer did not start the document");
    canvas_ = std::make_unique<PainterCanvas>(painter_);
    return true;
}

DrawCanvas* QtPrinterDevice::Canvas()
{
    return canvas_.get();
}

void QtPrinterDevice::NewPage()
{
    if (painter_.isActive() && !printer.newPage())
        throw PrinterFault("the printer refused a new page");
}

void QtPrinterDevice::EndDocument()
{
    canvas_.reset();
    if (painter_.isActive())
        painter_.end();
    if (pdfOutput_.Active())
        pdfOutput_.Finish();
    if (IsPdf())
        pdfFile.clear();
}

void QtPrinterDevice::Abort()
{
    canvas_.reset();
    if (painter_.isActive()) {
        printer.abort();
        painter_.end();
    }
    if (pdfOutput_.Active())
        pdfOutput_.Discard();
    if (IsPdf())
        pdfFile.clear();
}

QtPrinterDevice& ThePrinter()
{
    static QtPrinterDevice printer;
    return printer;
}

QString PdfPrinterName()
{
    return QStringLiteral("Print to PDF file");
}

QStringList PrinterNames()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    names << PdfPrinterName();
    return names;
}

void SelectPrinter(const QString& name)
{
    QPrinter& printer = ThePrinter().printer;
    if (name != PdfPrinterName() && QPrinterInfo::availablePrinterNames().contains(name)) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(name);
        return;
    }
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(300);
    }
}

bool PreparePrinterForJob(const std::string& documentName)
{
    QtPrinterDevice& device = ThePrinter();
    if (!device.IsPdf() || !device.pdfFile.empty())
        return true;
    platform::FileDialogRequest request;
    request.title = "Print to PDF file";
    const QFileInfo document(qt::ToQString(documentName));
    request.fileName = documentName.empty() ? std::string("Untitled")
                                            : qt::FromQString(document.absolutePath() + QLatin1Char('/') +
                                                              document.completeBaseName());
    request.filter = "PDF files (*.pdf)|*.pdf";
    request.defaultExtension = "pdf";
    request.overwritePrompt = true;
    // Nobody answers a file dialog while a macro runs: the PDF goes beside
    // the document (an untitled one's beside the macro file, as the macro's
    // own relative names).
    if (MacroRunning && !MacroWindowPlaying) {
        device.pdfFile = MacroOutputPath(request.fileName + ".pdf");
    } else {
        const platform::FileDialogResult result = platform::Current().fileDialogs->ChooseSave(request);
        device.pdfFile = result.paths.empty() ? std::string() : result.paths.front();
        if (device.pdfFile.empty())
            return false;
    }
    // A name the save would refuse (another user's link in a shared
    // folder) is refused before anything is printed.
    if (const std::string why = PrivatePrintFile::Refusal(device.pdfFile); !why.empty()) {
        device.pdfFile.clear();
        ShowMessageBox(why, 0, true);
        return false;
    }
    return true;
}

void InstallPrintDevices()
{
    CurrentPrinterDevice = []() -> PrinterDevice* { return &ThePrinter(); };
    CreatePreviewDevice = []() -> std::unique_ptr<PreviewDevice> { return std::make_unique<TPreviewDlg>(); };
    PrintDateTimeText = [] {
        const QDateTime now = QDateTime::currentDateTime();
        const QLocale locale = QLocale::system();
        QString text = locale.toString(now.date(), QLocale::ShortFormat);
        if (now.time() != QTime(0, 0))
            text += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
        return qt::FromQString(text);
    };
    PreparePrinterJob = PreparePrinterForJob;
    SetPrintCursor = [](bool busy) {
        static bool overridden = false;
        if (busy && !overridden) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            overridden = true;
        } else if (!busy && overridden) {
            QApplication::restoreOverrideCursor();
            overridden = false;
        }
    };
}

} // namespace kav
