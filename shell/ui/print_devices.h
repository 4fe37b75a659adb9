// The printer of the program on Qt: the system's printers and, always, a PDF
// file, drawn on through QPrinter; the header's date and the busy cursor of a
// job. The print engine reaches them through the hooks InstallPrintDevices sets.
#pragma once

#include "shell/print_engine.h"

#include <QPainter>
#include <QPrinter>
#include <QStringList>

#include <memory>

namespace kav {

class PainterCanvas;

class QtPrinterDevice : public PrinterDevice {
public:
    QtPrinterDevice();
    ~QtPrinterDevice() override;

    QPrinter printer;
    // The file a job on the PDF printer writes (saved there when the job
    // ends, drawn into a private file till then); asked for when empty.
    std::string pdfFile;

    std::string Name() override;
    int PageWidth() override;
    int PageHeight() override;
    double PhysicalWidthMm() override;
    double PhysicalHeightMm() override;
    bool Landscape() override;
    PrintFontMetrics Metrics(const CanvasFont& font) override;
    bool BeginDocument(const std::string& title, int copies) override;
    DrawCanvas* Canvas() override;
    void NewPage() override;
    void EndDocument() override;
    void Abort() override;

    bool IsPdf() const { return printer.outputFormat() == QPrinter::PdfFormat; }

private:
    QPainter painter_;
    std::unique_ptr<PainterCanvas> canvas_;
    PrivatePrintFile pdfOutput_;
};

// The printer every job uses.
QtPrinterDevice& ThePrinter();
// The name of the PDF printer in the printer lists.
QString PdfPrinterName();
// The system's printers, then the PDF printer.
QStringList PrinterNames();
// Makes the printer of that name current (an unknown name: the PDF printer).
void SelectPrinter(const QString& name);
// Before a job on the printer: the PDF printer asks for its file (the
// document's name with ".pdf" proposed); false when the user cancels.
bool PreparePrinterForJob(const std::string& documentName);

// Installs the devices, the header's date and the busy cursor in the engine.
void InstallPrintDevices();

} // namespace kav
