// Printing in the running program, offscreen: every window through the Print
// dialog to a PDF file (read back with pdftotext and pdfinfo), a 200-row
// table wider than the page in blocks of columns, the preview's pages as
// images under test-artifacts, and the Print Selection items of the pop-up
// menus.
#include "outside_programs.h"
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_records.h"
#include "diagram/ui/diagram_form.h"
#include "platform/qt/qt_services.h"
#include "platform/testing/fakes.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_dialogs.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/print_engine.h"
#include "shell/print_job.h"
#include "shell/ui/main_window.h"
#include "shell/ui/preview_dlg.h"
#include "shell/ui/print_devices.h"
#include "shell/ui/print_dlg.h"
#include "shell/ui/startup.h"
#include "solver/solve_table.h"
#include "solver/ui/progress_window.h"
#include "tables/lookup_tables.h"
#include "tables/table_commands.h"
#include "tables/ui/table_form.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/formatted_form.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTableView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>

#include <map>

namespace kav {
namespace {

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

// The text of a PDF file, pages separated by form feeds (pdftotext).
QString PdfText(const QString& path)
{
    return QString::fromUtf8(
        testing::RunOutsideProgram(testing::kPdfToText, {QStringLiteral("-layout"), path, QStringLiteral("-")}));
}

QString Compact(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Page 1 of a PDF file as an image (pdftoppm at 40 dots per inch).
QImage PdfPageImage(const QString& path)
{
    const QString prefix = path + QStringLiteral(".page");
    testing::RunOutsideProgram(testing::kPdfToPpm,
                               {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                QStringLiteral("-l"), QStringLiteral("1"), path, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

int PdfPages(const QString& path)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                          .match(QString::fromUtf8(testing::RunOutsideProgram(testing::kPdfInfo, {path})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// How many dark pixels an image holds.
int Ink(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    int dark = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            dark += line[x] < 128 ? 1 : 0;
    }
    return dark;
}

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        program = std::make_unique<KavProgram>();
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1000, 700);
        main->DocumentName = (folders.root / "pump.kav").string();
        host = dynamic_cast<qt::QtHost*>(platform::Current().host);
        ASSERT_NE(host, nullptr);
        // The progress summary is ended by its Continue button.
        host->progressShown = [](TProgressWindow& window) {
            if (!window.Continue->isHidden())
                QTimer::singleShot(20, window.Continue, [&window] { window.Continue->click(); });
        };
        SelectPrinter(PdfPrinterName());
        savedDialogs = platform::Current().fileDialogs;
        platform::Current().fileDialogs = &dialogs;
        ResetPrintSelection();
    }
    void TearDown() override
    {
        host->progressShown = nullptr;
        platform::Current().fileDialogs = savedDialogs;
        TPreviewDlg::PageShown = nullptr;
        PlotWindow().DisposeAll();
        ClearDiagramModel();
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        testing::ResetProgramState();
    }
    void Type(const std::string& text)
    {
        program->Equations()->Memo->SetText(text);
        ProblemCompiled = false;
    }
    std::int32_t Variable(const std::string& name)
    {
        CurrentModule = MainModule;
        const std::int32_t n = FindVariableByName(name);
        return n != 0 ? n : AddVariable(name);
    }
    // Prints the chosen kinds through the Print dialog to a PDF file; its path.
    QString PrintThroughTheDialog(const std::vector<int>& kinds, const QString& file, bool pageBreaks = false)
    {
        const QString path = QString::fromStdString((folders.root / file.toStdString()).string());
        dialogs.Choose(qt::FromQString(path));
        TPrintDlg dialog(main);
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.PrinterListBox->currentText(), PdfPrinterName());
        for (QCheckBox* box : dialog.Boxes()) {
            const int kind = box->property("Tag").toInt();
            const bool wanted = std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
            if (wanted) {
                EXPECT_TRUE(box->isEnabled()) << kind;
            }
            box->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
        }
        dialog.PageB->setChecked(pageBreaks);
        dialog.OKBtn->click();
        EXPECT_FALSE(dialog.isVisible());
        return path;
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    qt::QtHost* host = nullptr;
    platform::testing::FakeFileDialogs dialogs;
    platform::FileDialogs* savedDialogs = nullptr;
};

// The page header's first line names the document: its path whole, or
// given way in its middle (a deep folder's), keeping its start and its name.
void ExpectHeaderNamesTheDocument(const QString& text, const QString& document)
{
    QString header;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("File:")) && header.isEmpty())
            header = line.trimmed();
    EXPECT_TRUE(header.startsWith(QStringLiteral("File:") + document.left(12))) << text.toStdString();
    EXPECT_TRUE(header.contains(QFileInfo(document).fileName())) << text.toStdString();
    EXPECT_TRUE(header.contains(QStringLiteral("File:") + document) || header.contains(QStringLiteral("...")))
        << text.toStdString();
}

TEST_F(PrintingTest, EveryWindowPrintsToAPdfFileThroughThePrintDialog)
{
    Type("{The pump} x + y = a\r\nx - y = 1\r\na = 3\r\n"
         "$IntegralTable t:0.25 z\r\nDUPLICATE i=0,2\r\n  B[i] = i/2\r\nEND\r\n"
         "z = INTEGRAL(2*t, t, 0, 1, 0.05)\r\n");
    Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
    main->Solve1Click();
    ASSERT_EQ(ErrorNumber, 0);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("a"), Variable("x")}));
    ASSERT_TRUE(NewLookupTable("Steam", 3, 2));
    TableWindowOf(tkParametric)->Current().PrintFlag = 1;
    TableWindowOf(tkLookup)->Current().PrintFlag = 1;
    main->FormattedEquations1Click();
    main->Residuals1Click();
    QCoreApplication::processEvents();

    struct Case {
        int kind;
        const char* file;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        {wkEquations, "equations.pdf", {"x + y = a", "The pump", "x - y = 1"}},
        {wkSolution, "solution.pdf", {"x = 2", "y = 1", "z = 1"}},
        {wkResiduals, "residuals.pdf", {"Blk", "Rel. Res.", "Equation"}},
        {wkFormattedEquations, "formatted.pdf", {"x+y=a", "fori=0to2"}},
        {wkArraysTable, "arrays.pdf", {"Arrays Table", "0.5"}},
        {wkParametricTable, "parametric.pdf", {"Parametric Table: Runs", "Run 3"}},
        {wkLookupTable, "lookup.pdf", {"Lookup Table: Steam", "Row 3"}},
        {wkIntegralTable, "integral.pdf", {"Integral Table", "Row 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString pdf = PrintThroughTheDialog({c.kind}, QString::fromLatin1(c.file));
        ASSERT_TRUE(QFileInfo::exists(pdf));
        const QString text = PdfText(pdf);
        ExpectHeaderNamesTheDocument(text, qt::ToQString(main->DocumentName));
        EXPECT_TRUE(text.contains(QStringLiteral("Page 1")));
        EXPECT_TRUE(text.contains(QStringLiteral("KAV Ver. 6.111")));
        // Spacing as the PDF reader guesses it does not count.
        const QString compact = Compact(text);
        for (const char* expected : c.texts)
            EXPECT_TRUE(compact.contains(Compact(QString::fromLatin1(expected)))) << expected << "\n" << text.toStdString();
        EXPECT_GE(PdfPages(pdf), 1);
        QFile::remove(ArtifactPath(QString::fromLatin1(c.file)));
        QFile::copy(pdf, ArtifactPath(QString::fromLatin1(c.file)));
        EXPECT_EQ(PrintMetrics.PrintSelection[static_cast<std::size_t>(c.kind - 1)], 1);
    }
    // Several windows in one job, each on its own page.
    const QString both = PrintThroughTheDialog({wkEquations, wkSolution}, QStringLiteral("both.pdf"), true);
    EXPECT_EQ(PdfPages(both), 2);
}

TEST_F(PrintingTest, AWideTableOf200RowsPrintsItsBlocksOfColumnsOnTheExpectedPages)
{
    std::vector<std::int32_t> variables;
    std::string equations;
    for (int c = 1; c <= 12; ++c) {
        const std::string name = "Temperature_" + std::to_string(c);
        equations += name + " = " + std::to_string(c) + "*Run\r\n";
        variables.push_back(Variable(name));
    }
    Type("Run = 1\r\n" + equations);
    CompileIfChanged(true);
    std::vector<std::int32_t> columns = {Variable("Run")};
    columns.insert(columns.end(), variables.begin(), variables.end());
    ASSERT_TRUE(NewParametricTable("Wide", 200, columns));
    TTableWindow& table = *TableWindowOf(tkParametric);
    for (std::int32_t r = 1; r <= 200; ++r)
        for (std::int32_t c = 1; c <= 13; ++c)
            table.SetmyCell(0, 0, c == 1 ? r : 1000.0L * (c - 1) + r + 0.125L, r, c, c == 1 ? 1 : 0);
    table.Current().PrintFlag = 1;

    const QString pdf = PrintThroughTheDialog({wkParametricTable}, QStringLiteral("wide.pdf"));
    const int pages = PdfPages(pdf);
    EXPECT_EQ(pages, PrintState.PageCount);
    QFile::remove(ArtifactPath(QStringLiteral("wide_table.pdf")));
    QFile::copy(pdf, ArtifactPath(QStringLiteral("wide_table.pdf")));
    const QStringList pageTexts = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    // Every page has the header with its number, and the table's title.
    int blocksStarted = 0;
    std::map<int, int> runLabels;
    const QRegularExpression run(QStringLiteral("^\\s*Run (\\d+)\\b"), QRegularExpression::MultilineOption);
    for (int p = 0; p < pages; ++p) {
        const QString& page = pageTexts[p];
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1").arg(p + 1))) << p;
        EXPECT_TRUE(page.contains(QStringLiteral("KAV Ver. 6.111")));
        EXPECT_TRUE(page.contains(QStringLiteral("Parametric Table: Wide"))) << p;
        if (page.contains(QRegularExpression(QStringLiteral("\\bRun 1\\s"))))
            ++blocksStarted;
        for (auto m = run.globalMatch(page); m.hasNext();)
            ++runLabels[m.next().captured(1).toInt()];
    }
    // The columns do not fit one page width: each block of columns repeats
    // the row labels of all 200 runs.
    ASSERT_GE(blocksStarted, 2);
    EXPECT_EQ(runLabels.size(), 200u);
    for (const auto& [label, count] : runLabels)
        EXPECT_EQ(count, blocksStarted) << label;
    // The names are typeset: "Temperature_12" shows 12 as a subscript.
    EXPECT_TRUE(pageTexts.first().contains(QStringLiteral("Temperature1")));
    EXPECT_FALSE(pageTexts.first().contains(QStringLiteral("Temperature12")));
    EXPECT_TRUE(pageTexts.last().contains(QStringLiteral("Temperature12")));
    // The pages a block takes: each holds the runs from line 9 to the last
    // usable line (three lines above the page's end); a block starts on the
    // page where the one before it ended when it has room left.
    const int runsPerPage = PrintState.LinesPerPage - 3 - 9 + 1;
    const int pagesPerBlock = (200 + runsPerPage - 1) / runsPerPage;
    EXPECT_LE(pages, blocksStarted * pagesPerBlock);
    EXPECT_GE(pages, blocksStarted * pagesPerBlock - (blocksStarted - 1));

    // The preview shows the engine's own page images: pages 1 and 2 go to test-artifacts.
    std::vector<QImage> shown;
    TPreviewDlg::PageShown = [&shown](TPreviewDlg& preview) {
        shown.push_back(preview.PageBitmap());
        EXPECT_EQ(preview.BackBtn->isEnabled(), shown.size() > 1);
        EXPECT_TRUE(preview.ZoomBtn->isVisibleTo(&preview));  // a portrait page
        // The page fills the view from the first page on (it was drawn in the
        // view's small first size before the dialog had been shown).
        QCoreApplication::processEvents();
        EXPECT_EQ(preview.PageImage->size(), preview.ScrollBox->viewport()->size()) << shown.size();
        EXPECT_GT(preview.PageImage->height(), 400) << shown.size();
        EXPECT_EQ(preview.PageImage->pixmap().size(), preview.PageImage->size()) << shown.size();
        if (shown.size() == 1) {
            // Zoomed in, the page takes the view's width; zoomed out it fits again.
            preview.ZoomBtnClick();
            QCoreApplication::processEvents();
            EXPECT_EQ(preview.PageImage->width(), preview.ScrollBox->viewport()->width());
            preview.ZoomBtnClick();
            QCoreApplication::processEvents();
            EXPECT_EQ(preview.PageImage->size(), preview.ScrollBox->viewport()->size());
            const QImage picture = preview.grab().toImage();
            picture.save(ArtifactPath(QStringLiteral("preview_dialog.png")));
            // The page lies on grey.
            EXPECT_EQ(picture.pixelColor(2, picture.height() - 3), QColor(0x80, 0x80, 0x80));
        }
        if (shown.size() < 2)
            preview.NextBtnClick();
        else
            preview.CancelBtnClick();
    };
    TPrintDlg dialog(main);
    dialog.show();
    QCoreApplication::processEvents();
    for (QCheckBox* box : dialog.Boxes())
        box->setCheckState(box == dialog.ParametricTbl ? Qt::Checked : Qt::Unchecked);
    dialog.PreviewButton->click();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(dialog.isVisible());  // the dialog stays open after a preview
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_GT(Ink(shown[i]), 1000) << i;
        EXPECT_GT(shown[i].height(), shown[i].width());
        EXPECT_TRUE(shown[i].save(ArtifactPath(QStringLiteral("preview_page%1.png").arg(i + 1))));
    }
    EXPECT_FALSE(PrintState.PrintPreview);
    EXPECT_FALSE(PrintMetrics.Printing);
    dialog.CancelBtn->click();
}

TEST_F(PrintingTest, PlotsAndTheDiagramPrintThroughTheDialogAndTheDiagramsPrintButton)
{
    Type("y = x^2\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 5, {Variable("x"), Variable("y")}));
    TTableWindow& table = *TableWindowOf(tkParametric);
    for (std::int32_t r = 1; r <= 5; ++r) {
        table.SetmyCell(0, 0, r, r, 1, 1);
        table.SetmyCell(0, 0, r * r, r, 2, 0);
    }
    // Two plots of y against x; the first stays current.
    for (int k = 0; k < 2; ++k) {
        TPlotSetup setup(false, false, main);
        setup.ListBoxX->setCurrentRow(0);
        setup.ListBoxY->item(1)->setSelected(true);
        setup.OKBtnClick();
        ASSERT_EQ(setup.result(), QDialog::Accepted);
    }
    ASSERT_EQ(PlotRecList.size(), 2u);
    PlotRecList[0].Title = "First plot";
    PlotRecList[1].Title = "Second plot";
    PlotWindow().MPRFreshen(CurrentPlotNo);
    PlotWindow().PlotTabControlChange(0);
    ASSERT_EQ(CurrentPlotNo, 1);
    PrintSource* plots = PrintSourceOf(wkPlot);
    ASSERT_NE(plots, nullptr);
    EXPECT_EQ(plots->ItemCount(), 2);
    EXPECT_EQ(plots->ItemName(2), "Second plot");
    // Only the second plot is chosen: it prints, and the first stays current.
    plots->SetItemFlag(1, false);
    plots->SetItemFlag(2, true);
    EXPECT_EQ(PrintItemsState(wkPlot), 2);
    // A choice was made before: the dialog does not add the current plot.
    PrintMetrics.PrintSelection[wkPlot - 1] = 1;
    const QString plotPdf = PrintThroughTheDialog({wkPlot}, QStringLiteral("plot.pdf"));
    EXPECT_EQ(CurrentPlotNo, 1);
    EXPECT_EQ(PrintMetrics.PrintSelection[wkPlot - 1], 1);
    QString text = PdfText(plotPdf);
    ExpectHeaderNamesTheDocument(text, qt::ToQString(main->DocumentName));
    EXPECT_TRUE(text.contains(QStringLiteral("KAV Ver. 6.111")));
    EXPECT_EQ(PdfPages(plotPdf), 1);
    // The plot's frame, axes and curve put ink below the header.
    const QImage plotPage = PdfPageImage(plotPdf);
    ASSERT_FALSE(plotPage.isNull());
    const int headerHeight = plotPage.height() / 10;
    const int plotInk = Ink(plotPage.copy(0, headerHeight, plotPage.width(), plotPage.height() - headerHeight));
    EXPECT_GT(plotInk, 400);
    QFile::remove(ArtifactPath(QStringLiteral("plot.pdf")));
    QFile::copy(plotPdf, ArtifactPath(QStringLiteral("plot.pdf")));
    // Both plots, at most 8/7 of their screen size, one below the other on a page.
    plots->SetItemFlag(1, true);
    const QString bothPdf = PrintThroughTheDialog({wkPlot}, QStringLiteral("plots.pdf"));
    EXPECT_EQ(PdfPages(bothPdf), 1);
    const QImage bothPage = PdfPageImage(bothPdf);
    EXPECT_GT(Ink(bothPage.copy(0, headerHeight, bothPage.width(), bothPage.height() - headerHeight)), plotInk * 3 / 2);
    EXPECT_EQ(CurrentPlotNo, 1);

    // The diagram: a label on the main window.
    TDiagramForm* diagram = TDiagramForm::MainDiagram();
    ASSERT_NE(diagram, nullptr);
    EXPECT_FALSE(PrintSourceOf(wkDiagram)->Exists());  // the empty diagram only shows its hint
    TDiagramTextRec label = NewDiagramTextItem(dtLabel, 0);
    label.SetText("Centrifugal pump");
    label.SetBounds({40, 30, 999, 999});
    DiagramTextItems.push_back(label);
    diagram->show();
    diagram->RefreshWidgets();
    QCoreApplication::processEvents();
    ASSERT_TRUE(PrintSourceOf(wkDiagram)->Exists());
    PrintSourceOf(wkDiagram)->SetItemFlag(1, true);
    EXPECT_EQ(PrintSourceOf(wkDiagram)->ItemName(1), "Main Diagram Window");
    const QString diagramPdf = PrintThroughTheDialog({wkDiagram}, QStringLiteral("diagram.pdf"));
    text = PdfText(diagramPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Centrifugal pump"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KAV Ver. 6.111")));
    QFile::remove(ArtifactPath(QStringLiteral("diagram.pdf")));
    QFile::copy(diagramPdf, ArtifactPath(QStringLiteral("diagram.pdf")));

    // The diagram's Print button prints its window alone, through the engine.
    const QString buttonPdf = QString::fromStdString((folders.root / "button.pdf").string());
    dialogs.Choose(qt::FromQString(buttonPdf));
    diagram->PrintWindow();
    text = PdfText(buttonPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Centrifugal pump"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("KAV Ver. 6.111")));
    EXPECT_FALSE(PrintMetrics.Printing);

    // The preview of the plot shows the engine's page.
    std::vector<QImage> shown;
    TPreviewDlg::PageShown = [&shown](TPreviewDlg& preview) {
        shown.push_back(preview.PageBitmap());
        preview.CancelBtnClick();
    };
    plots->SetItemFlag(1, false);
    TPrintDlg dialog(main);
    dialog.show();
    QCoreApplication::processEvents();
    for (QCheckBox* box : dialog.Boxes())
        box->setCheckState(box == dialog.Plots ? Qt::Checked : Qt::Unchecked);
    dialog.PreviewButton->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(Ink(shown[0]), 400);
    EXPECT_TRUE(shown[0].save(ArtifactPath(QStringLiteral("preview_plot.png"))));
    dialog.CancelBtn->click();
}

TEST_F(PrintingTest, PrintSelectionOfTheEquationsAndOfATable)
{
    Type("alpha = 1\r\nbeta = 2\r\ngamma = 3\r\n");
    TEquationForm* equations = program->Equations();
    // "beta = 2" alone.
    equations->Memo->SetSelection(11, 8);
    equations->PreparePopup();
    ASSERT_TRUE(equations->Printselection1->isEnabled());
    const QString selection = QString::fromStdString((folders.root / "selection.pdf").string());
    dialogs.Choose(qt::FromQString(selection));
    equations->Printselection1->trigger();
    QString text = PdfText(selection);
    EXPECT_TRUE(text.contains(QStringLiteral("beta = 2")));
    EXPECT_FALSE(text.contains(QStringLiteral("alpha")));
    EXPECT_FALSE(text.contains(QStringLiteral("gamma")));

    ASSERT_TRUE(NewLookupTable("Props", 6, 3));
    TTableWindow& lookup = *TableWindowOf(tkLookup);
    for (std::int32_t r = 1; r <= 6; ++r)
        for (std::int32_t c = 1; c <= 3; ++c)
            lookup.SetmyCell(0, -1, 100 + 10 * r + c, r, c, 0);  // three digits: no clash with the header's clock
    TTableForm* form = TableFormOf(tkLookup);
    ASSERT_NE(form, nullptr);
    form->TableReset();
    QCoreApplication::processEvents();
    // Rows 3 to 5 of columns 2 and 3.
    form->Grid->selectionModel()->select(QItemSelection(form->Model->index(2, 1), form->Model->index(4, 2)),
                                         QItemSelectionModel::ClearAndSelect);
    const QString cells = QString::fromStdString((folders.root / "cells.pdf").string());
    dialogs.Choose(qt::FromQString(cells));
    form->PrintSelection1Click();
    text = PdfText(cells);
    for (const char* expected : {"Row 3", "Row 5", "132", "153"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
    for (const char* absent : {"Row 2", "Row 6", "131", "164"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(absent))) << absent;
}

} // namespace
} // namespace kav
