// Macros in the running program, offscreen: each group of commands run from
// a macro file against real documents, a session of menu commands recorded
// in the Macro window and played back, the Macro window itself, a report
// built by the WORD commands, and the command interface's server refusing
// another user.
#include "ui_test_support.h"
#include "runtime/text_utils.h"
#include "tests/runtime/message_paths.h"

#include "compiler/check_solve.h"
#include "solver/analysis_settings.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_model.h"
#include "diagram/ui/diagram_form.h"
#include "documents/document_io.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "plots/contour_setup.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "plots/property_plot.h"
#include "properties/substance_table.h"
#include "runtime/files.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/command_interface.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"
#include "shell/ui/command_server.h"
#include "shell/user_folders.h"
#include "shell/ui/macro_window.h"
#include "shell/ui/print_devices.h"
#include "shell/print_engine.h"
#include "shell/ui/main_window.h"
#include "shell/ui/report_document.h"
#include "shell/ui/startup.h"
#include "solver/solve_table.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "solver/ui/progress_window.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/table_variables.h"
#include "tables/value_budget.h"
#include "tables/lookup_tables.h"
#include "tables/ui/table_dialogs.h"
#include "tests/runtime/zip_archive.h"
#include "variables/unit_system.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/solution_form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QMdiArea>
#include <QMessageBox>
#include <QMimeData>
#include <QPageLayout>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <optional>
#include <sstream>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics (its header does not come with g++).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kav {
namespace {

namespace fs = std::filesystem;

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const kCoupled = "x + exp(y) = 4\r\nx - y = 1\r\n";
const char* const kLine = "y = 2*x + 1\r\n";

class MacroProgramTest : public ::testing::Test {
public:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        RecentFileList.clear();
        docs = folders.root / "docs";
        fs::create_directories(docs);
        program = std::make_unique<KavProgram>();
        program->askToStartAnotherCopy = [] { return true; };
        ASSERT_TRUE(program->Start({"/HIDE"}));
        savedDialogs = platform::Current().fileDialogs;
        platform::Current().fileDialogs = &dialogs;
        coupled = MakeDocument("coupled.kav", kCoupled);
        line = MakeDocument("line.kav", kLine);
        RequestedExitCode.reset();
        DocumentSaved = true;
        // A person who ends the solve's summary at once.
        continuer = new QTimer(&Main());
        QObject::connect(continuer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = dynamic_cast<TProgressWindow*>(w); progress && progress->Continue->isVisible())
                    progress->Continue->click();
        });
        continuer->start(20);
    }
    void TearDown() override
    {
        if (auto* m = Messages())
            m->aboutToShow = nullptr;
        platform::Current().fileDialogs = savedDialogs;
        MacroRunning = false;
        MacroWindowPlaying = false;
        PeerUserId = nullptr;
        if (MacroWindow)
            MacroWindow->MacroMemo->document()->setModified(false);
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        RecentFileList.clear();
        RequestedExitCode.reset();
        UnitSystem = FactoryUnitSystem();
        testing::ResetProgramState();
    }
    static qt::QtMessages* Messages() { return dynamic_cast<qt::QtMessages*>(platform::Current().messages); }
    // Answers the next boxes with these buttons, recording their texts.
    void Answer(std::vector<QMessageBox::StandardButton> buttons)
    {
        answers = std::move(buttons);
        Messages()->aboutToShow = [this](QMessageBox& box) {
            shown.push_back(qt::FromQString(box.text()));
            const QMessageBox::StandardButton b = answers.empty() ? QMessageBox::Ok : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            QTimer::singleShot(0, &box, [&box, b] {
                if (QAbstractButton* button = box.button(b))
                    button->click();
                else
                    box.close();
            });
        };
    }
    TKAV_D& Main() { return *program->MainWindow(); }
    std::string Doc(const std::string& name) const { return (docs / name).string(); }
    // A document made by the program itself from equation text.
    std::string MakeDocument(const std::string& name, const char* text)
    {
        program->Equations()->Memo->SetText(text);
        EXPECT_TRUE(SaveDocument(Doc(name), false, false, false));
        program->Equations()->Memo->SetText("");
        return Doc(name);
    }
    // Runs the lines as a diagram macro button runs a file.
    // The document stands saved when each run begins: what was unsaved before
    // a macro would be put to the person first (a test of its own,
    // AQuitOfADiagramMacroKeepsTheWorkUnsavedBeforeItBegan).
    MacroRunResult Play(const std::string& lines)
    {
        std::ofstream(Doc("run.kmf"), std::ios::binary) << lines;
        MarkDocumentSaved();
        MacroRunning = true;
        const MacroRunResult r = RunMacroFile(Doc("run.kmf"), false);
        MacroRunning = false;
        QCoreApplication::processEvents();
        return r;
    }
    static real Value(const char* name)
    {
        CurrentModule = MainModule;
        const int n = FindVariableByName(name);
        return n > 0 ? MainModule->Variable(n)->value : NotSetValue;
    }
    static std::vector<real> Column(int c)
    {
        std::vector<real> values;
        const TTableWindow* w = TableWindowOf(tkParametric);
        if (!w)
            return values;
        for (std::int32_t r = 1; r <= w->Current().Rows; ++r)
            values.push_back(w->Current().Column(c)->Value(r));
        return values;
    }
    static std::string ClipboardText()
    {
        return qt::FromQString(QGuiApplication::clipboard()->text());
    }

    testing::TemporaryUserFolders folders;
    fs::path docs;
    std::string coupled, line;
    std::unique_ptr<KavProgram> program;
    platform::testing::FakeFileDialogs dialogs;
    platform::FileDialogs* savedDialogs = nullptr;
    std::vector<QMessageBox::StandardButton> answers;
    std::vector<std::string> shown;
    QTimer* continuer = nullptr;
};

TEST_F(MacroProgramTest, EachCommandGroupAgainstARealDocument)
{
    struct Case {
        const char* group;
        std::string lines;
        std::function<void(MacroProgramTest&)> check;
    };
    const std::string table = "Open " + line + "\nNewTable 'Runs' Runs=3 x y\n";
    const std::string filled = table + "AlterValues 'Runs' X Rows=1..3 First=1 Last=3\n";
    const std::string solved = filled + "SolveTable 'Runs' Rows=1..3\n";
    const Case cases[] = {
        {"OPEN", "Open " + coupled + "\n",
         [](MacroProgramTest& t) {
             EXPECT_EQ(DocumentName, t.coupled);
             EXPECT_EQ(t.program->Equations()->Memo->Text(), kCoupled);
         }},
        {"SOLVE", "Open " + coupled + "\nSolve\n",
         [](MacroProgramTest& t) {
             EXPECT_NEAR(static_cast<double>(Value("x")), 1.7920599684, 1e-7);
             EXPECT_TRUE(t.Main().SolutionForm->isVisible());
         }},
        {"SAVESOL", "Open " + coupled + "\nSolve\nSaveSolution " + Doc("solution.txt") + "\n",
         [](MacroProgramTest& t) { EXPECT_EQ(ReadText(t.Doc("solution.txt")), "x=1.792 \ny=0.7921 \n\n"); }},
        {"NEWTABLE", table,
         [](MacroProgramTest&) {
             TTableWindow* w = TableWindowOf(tkParametric);
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(w->TableName, "RUNS");
             EXPECT_EQ(w->Current().Rows, 3);
             EXPECT_EQ(w->Current().Columns(), 2);
             EXPECT_TRUE(w->Child().Shown());
         }},
        {"ALTERVAL", filled, [](MacroProgramTest&) { EXPECT_EQ(Column(1), (std::vector<real>{1, 2, 3})); }},
        {"SOLVETABLE", solved, [](MacroProgramTest&) { EXPECT_EQ(Column(2), (std::vector<real>{3, 5, 7})); }},
        {"SAVETABLE", solved + "SaveTable 'Runs' " + Doc("runs.txt") + "\n",
         [](MacroProgramTest& t) {
             const std::string text = ReadText(t.Doc("runs.txt"));
             // The table's variables were named by the macro, upper-cased as all its names.
             EXPECT_EQ(text.substr(0, 4), "X\tY\n");
             EXPECT_NE(text.find("7.00000E+0000"), std::string::npos) << text;
         }},
        {"cell assignment", solved + "Parametric['Runs',2,1]=10\nSolveTable 'Runs' Rows=2..2\n",
         [](MacroProgramTest&) {
             EXPECT_EQ(Column(1), (std::vector<real>{1, 10, 3}));
             EXPECT_EQ(Column(2), (std::vector<real>{3, 21, 7}));
         }},
        {"VARINFO", "Open " + coupled + "\nVarInfo x GUESS=2 LOWER=0 UNITS='m'\n",
         [](MacroProgramTest&) {
             const TVariableRec& x = *MainModule->Variable(FindVariableByName("x"));
             EXPECT_EQ(x.guess, 2);
             EXPECT_EQ(x.lowerLimit, 0);
             EXPECT_EQ(x.units, "m");
         }},
        {"UNITS", "UNITS F psia MOLAR\n",
         [](MacroProgramTest&) {
             EXPECT_TRUE(UnitSystem.EnglishUnits());
             EXPECT_TRUE(UnitSystem.MolarBasis());
             EXPECT_FALSE(UnitSystem.BarOrAtm());
         }},
        {"SAVE", "Open " + coupled + "\nSAVE " + Doc("copy.kav") + "\n",
         [](MacroProgramTest& t) {
             ResetForNewProblem();
             ASSERT_TRUE(ReadDocument(false, t.Doc("copy.kav")));
             EXPECT_EQ(t.program->Equations()->Memo->Text(), kCoupled);
         }},
        {"COPY", solved + "Copy ParametricTable 'Runs' R2 C1:R3 C2\n",
         [](MacroProgramTest&) { EXPECT_EQ(ClipboardText(), "2\t5\n3\t7"); }},
        {"COPY", "Open " + coupled + "\nCOPY Equations L2 C1:L2 C5\n",
         [](MacroProgramTest&) { EXPECT_EQ(ClipboardText(), "x - y"); }},
        {"COPY", "Open " + coupled + "\nSolve\nCOPY SolutionWindow\n",
         [](MacroProgramTest&) {
             const QMimeData* data = QGuiApplication::clipboard()->mimeData();
             ASSERT_NE(data, nullptr);
             EXPECT_TRUE(data->hasFormat(QStringLiteral("image/svg+xml")));
             EXPECT_NE(ClipboardText().find("x=1.792"), std::string::npos);
         }},
        {"SHOW", solved + "Show EquationWindow\nShow Parametric\n",
         [](MacroProgramTest& t) {
             EXPECT_TRUE(t.program->Equations()->isVisible());
             EXPECT_EQ(ActiveChildWindow, &TableWindowOf(tkParametric)->Child());
         }},
        {"NEWPLOT", solved + "NewPlot  Table=PAR1  X=x  Y=y  Rows=1..3  Line=1  Symbol=2  Color=Red\n",
         [](MacroProgramTest&) {
             ASSERT_EQ(PlotRecList.size(), 1u);
             ASSERT_EQ(PlotRecList[0].Curves.size(), 1u);
             const TCurveRec& c = PlotRecList[0].Curves[0];
             EXPECT_EQ(c.YValues, (std::vector<real>{3, 5, 7}));
             EXPECT_EQ(c.Symbol(), 2);
             EXPECT_EQ(c.Color(), 2);
             // Bounds proposed from the data: x 1..3, y 3..7.
             EXPECT_EQ(c.XMin(), 1);
             EXPECT_EQ(c.XMax(), 3);
             EXPECT_EQ(c.YMin(), 3);
             EXPECT_EQ(c.YMax(), 7);
         }},
        {"OVERLAYPLOT", solved + "NewPlot Table=PAR1 X=x Y=y\nOverlayPlot 1 Table=PAR1  X=x  Y=x  Color=Blue  RIGHT\n",
         [](MacroProgramTest&) {
             ASSERT_EQ(PlotRecList.size(), 1u);
             ASSERT_EQ(PlotRecList[0].Curves.size(), 2u);
             EXPECT_EQ(PlotRecList[0].Curves[1].YAxis(), 2);
             EXPECT_EQ(PlotRecList[0].Curves[1].Color(), 1);
             EXPECT_EQ(PlotRecList[0].Curves[1].YValues, (std::vector<real>{1, 2, 3}));
         }},
        {"MODIFYAXIS", solved + "NewPlot Table=PAR1 X=x Y=y\nModifyAxis Y Plot=1 Min=0 Max=10 Int=2 Gridlines\n",
         [](MacroProgramTest&) {
             ASSERT_EQ(PlotRecList.size(), 1u);
             const TCurveRec& c = PlotRecList[0].Curves[0];
             EXPECT_EQ(c.YMin(), 0);
             EXPECT_EQ(c.YMax(), 10);
             EXPECT_EQ(c.YIntervals(), 5);
             EXPECT_TRUE(c.GridLines(1));
         }},
        {"MODIFYPLOT", solved + "NewPlot Table=PAR1 X=x Y=y\nModifyPlot 1 Width=5 IN Height=10 CM\n",
         [](MacroProgramTest&) {
             const CanvasRect frame = PlotWindow().Frame();
             EXPECT_EQ(frame.right - frame.left, 420);   // 5 in x 0.875 x 96
             EXPECT_EQ(frame.bottom - frame.top, 331);   // 10 cm x 0.875 / 2.54 x 96
         }},
        {"COPY", solved + "NewPlot Table=PAR1 X=x Y=y\nCopy PlotWindow 1\n",
         [](MacroProgramTest&) {
             const QMimeData* data = QGuiApplication::clipboard()->mimeData();
             ASSERT_NE(data, nullptr);
             EXPECT_TRUE(data->hasFormat(QStringLiteral("image/svg+xml")) || data->hasImage());
         }},
        // A plot of 100 x 100 inches pasted into a report was drawn at twice
        // its size each way (2.3 GB and growing at 25 s): it is drawn within
        // the pixels a picture may take, and shown at its own size.
        {"WORD.PASTE",
         solved + "NewPlot Table=PAR1 X=x Y=y\nModifyPlot 1 Width=100 Height=100\nCopy PlotWindow 1\n"
                  "WORD.FILENEW\nWORD.PASTE\n",
         [](MacroProgramTest&) {
             auto* report = dynamic_cast<TReportDocument*>(WordServer.get());
             ASSERT_NE(report, nullptr);
             int pictures = 0;
             for (QTextBlock b = report->Document()->begin(); b.isValid(); b = b.next())
                 for (auto it = b.begin(); !it.atEnd(); ++it)
                     if (it.fragment().charFormat().isImageFormat()) {
                         ++pictures;
                         const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
                         const QImage image = qvariant_cast<QImage>(
                             report->Document()->resource(QTextDocument::ImageResource, QUrl(format.name())));
                         EXPECT_LE(static_cast<std::int64_t>(image.width()) * image.height(), kPicturePixelLimit);
                         EXPECT_GT(static_cast<std::int64_t>(image.width()) * image.height(),
                                   kPicturePixelLimit * 99 / 100);
                         EXPECT_GT(format.width(), 8400);  // 100 in x 0.875 x 96, and its margins
                         EXPECT_GT(format.height(), 8400);
                     }
             EXPECT_EQ(pictures, 1);
         }},
        {"SHOW", solved + "NewPlot Table=PAR1 X=x Y=y\nNewPlot Table=PAR1 X=y Y=x\nShow Plot 1\n",
         [](MacroProgramTest&) {
             EXPECT_EQ(CurrentPlotNo, 1);
             EXPECT_EQ(PlotRecList.size(), 2u);
         }},
        {"DELETEPLOT", solved + "NewPlot Table=PAR1 X=x Y=y\nDeletePlot 1\n",
         [](MacroProgramTest&) { EXPECT_TRUE(PlotRecList.empty()); }},
        {"SHOW", "Open " + coupled + "\nSolve\nShow Equations\nShow Solution\n",
         [](MacroProgramTest& t) { EXPECT_EQ(t.Main().MdiArea->activeSubWindow(), t.Main().SolutionForm); }},
        {"SHOW", "Open " + coupled + "\nShow Diagram\n",
         [](MacroProgramTest&) {
             ASSERT_NE(TDiagramForm::MainDiagram(), nullptr);
             EXPECT_TRUE(TDiagramForm::MainDiagram()->isVisible());
             EXPECT_EQ(ActiveChildWindow, TDiagramForm::MainDiagram());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // Each case in a fresh problem.
        DocumentSaved = true;
        NewCommand();
        DisposeAll(tkParametric);
        const MacroRunResult r = Play(c.lines);
        EXPECT_FALSE(r.stoppedByError) << r.lastError;
        EXPECT_EQ(r.failedLines, 0) << r.lastError;
        c.check(*this);
    }
}

// A command that took its line but did not do what the line asks fails the
// run with the reason (a batch run then ends with status 1 and the reason on
// stderr), and does nothing in place of what was asked: no plot of the last
// substance for one that is not there, no empty page, no unit changed.
TEST_F(MacroProgramTest, ACommandThatDidNotDoWhatItSaysFailsTheRun)
{
    const std::string solved = "Open " + line + "\nNewTable 'Runs' Runs=3 x y\n"
                               "AlterValues 'Runs' X Rows=1..3 First=1 Last=3\nSolveTable 'Runs' Rows=1..3\n"
                               "NewPlot Table=PAR1 X=x Y=y\n";
    struct Case {
        std::string before;  // lines that succeed first
        std::string line;
        std::string reason;
        std::function<void(MacroProgramTest&)> check;
    };
    const std::size_t none = 0;
    const Case cases[] = {
        {"PropPlot R134a PH 0 0\n", "PropPlot Nonsense PH 0 0", "PROPPLOT: NONSENSE is not a substance; no plot was made.",
         [](MacroProgramTest&) { EXPECT_EQ(PlotRecList.size(), 1u) << "R134a plotted again"; }},
        {"", "PropPlot R134a PH 2 100", "PROPPLOT: a group of lines lacks its count or one of its values",
         [none](MacroProgramTest&) { EXPECT_EQ(PlotRecList.size(), none); }},
        {"Open " + line + "\n", "PRINT PLOT3", "PRINT: plot 3 does not exist. Nothing was printed.",
         [](MacroProgramTest& t) { EXPECT_FALSE(fs::exists(t.Doc("line.pdf"))) << "an empty page"; }},
        {"", "UNITS XYZ", "UNITS: XYZ is no unit setting",
         [](MacroProgramTest&) { EXPECT_TRUE(UnitSystem == FactoryUnitSystem()); }},
        {"", "UNITS K XYZ", "UNITS: XYZ is no unit setting",
         [](MacroProgramTest&) { EXPECT_FALSE(UnitSystem.AbsoluteTemperature()) << "half applied"; }},
        {solved, "Show Plot 7", "SHOW: plot 7 does not exist.", nullptr},
        {solved, "DeletePlot 7", "DELETEPLOT: plot 7 does not exist.",
         [](MacroProgramTest&) { EXPECT_EQ(PlotRecList.size(), 1u); }},
        {"", "DeletePlot", "DELETEPLOT: there is no plot to delete.", nullptr},
        {solved, "Copy PlotWindow 7", "COPY: plot 7 does not exist; nothing was copied.", nullptr},
        {"Open " + line + "\n", "Show Parametric", "SHOW: the Parametric table window does not exist.", nullptr},
        {"Open " + line + "\n", "Show Solution", "SHOW: there is no Solution window to show before a calculation.",
         nullptr},
        {"", "Show Nothing", "SHOW: NOTHING names no window", nullptr},
        {solved, "SolveTable 'Other' Rows=1..3", "SOLVETABLE: the Parametric table window has no table named 'Other'",
         nullptr},
        {solved, "AlterValues 'Runs' X Rows=1..3", "ALTERVALUES names no change", nullptr},
        {solved, "AlterValues 'Runs' Q Rows=1..3 First=1 Last=3", "Variable Q is not in the Parametric table.", nullptr},
        {"", "Copy ParametricTable 'Runs' R1 C1", "COPY: the Parametric table window does not exist", nullptr},
        {"", "ModifyPlot Width=5 IN", "MODIFYPLOT: there is no plot to modify.", nullptr},
        {"", "ModifyAxis X Min=0", "MODIFYAXIS: there is no plot to modify.", nullptr},
        {"", "NewTable 'T' Runs=0 x", "NEWTABLE: a table of 0 runs is no table", nullptr},
        {"", "StopCrit It 20 Res abc", "STOPCRIT: RES abc is no number", nullptr},
        {"", "Paste Parametric R1 C1", "PASTE names no Parametric or Lookup table window", nullptr},
        {"Open " + coupled + "\nSolve\n", "SaveSolution a.b", "SAVESOLUTION needs a file name of more than three",
         nullptr},
    };
    ASSERT_FALSE(Play("PRINTSETUP PRINTER='Print to PDF file'\n").stoppedByError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DocumentSaved = true;
        NewCommand();
        DisposeAll(tkParametric);
        PlotWindow().DisposeAll();
        UnitSystem = FactoryUnitSystem();
        fs::remove(Doc("line.pdf"));
        const MacroRunResult r = Play(c.before + c.line + "\nUNITS K\n");
        EXPECT_TRUE(r.stoppedByError);
        EXPECT_EQ(r.failedLines, 1) << r.firstError;
        EXPECT_EQ(r.lastError.rfind(c.reason, 0), 0u) << r.lastError;
        std::ifstream log(MacroLogPath());
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("*** Error *** " + c.reason), std::string::npos) << text;
        if (c.line.rfind("UNITS", 0) != 0)
            EXPECT_FALSE(UnitSystem.AbsoluteTemperature()) << "the run went on past the line";
        if (c.check)
            c.check(*this);
    }
    UnitSystem = FactoryUnitSystem();
    PlotWindow().DisposeAll();
}

// Each plot is a tab that Qt lays out again at every change of the window:
// the window holds 1,000 plots, and a plot beyond them is refused by every
// command that makes one, nothing of it made.
TEST_F(MacroProgramTest, ThePlotWindowHoldsAThousandPlots)
{
    std::string lines = "Open " + line + "\nNewTable 'Runs' Runs=3 x y\n"
                        "AlterValues 'Runs' X Rows=1..3 First=1 Last=3\nSolveTable 'Runs' Rows=1..3\n";
    for (int k = 1; k <= 1001; ++k)
        lines += "NewPlot Table=PAR1 X=x Y=y\n";
    const std::string full = "The plot was not made: the Plot window holds 1000 plots, as many as it may hold.";
    MacroRunResult r = Play(lines + "UNITS K\n");
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(r.lastError, full);
    EXPECT_EQ(PlotRecList.size(), 1000u);
    EXPECT_EQ(CurrentPlotNo, 1000);
    EXPECT_FALSE(UnitSystem.AbsoluteTemperature()) << "the run went on past the line";

    r = Play("PropPlot R134a PH 0 0\nUNITS K\n");
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(r.lastError, full);
    EXPECT_EQ(PlotRecList.size(), 1000u);
    UnitSystem = FactoryUnitSystem();
    PlotWindow().DisposeAll();
}

// Each curve added is scaled and drawn with all those its plot has: a plot
// holds 1,000 curves, and an overlay beyond them is refused.
TEST_F(MacroProgramTest, APlotHoldsAThousandCurves)
{
    std::string lines = "Open " + line + "\nNewTable 'Runs' Runs=3 x y\n"
                        "AlterValues 'Runs' X Rows=1..3 First=1 Last=3\nSolveTable 'Runs' Rows=1..3\n"
                        "NewPlot Table=PAR1 X=x Y=y\n";
    for (int k = 2; k <= 1001; ++k)
        lines += "OverlayPlot 1 Table=PAR1 X=x Y=y\n";
    const MacroRunResult r = Play(lines + "UNITS K\n");
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(r.lastError, "The plot line was not made: the plot holds 1000 curves, as many as a plot may hold.");
    ASSERT_EQ(PlotRecList.size(), 1u);
    EXPECT_EQ(PlotRecList[0].Curves.size(), 1000u);
    EXPECT_FALSE(UnitSystem.AbsoluteTemperature()) << "the run went on past the line";
    PlotWindow().DisposeAll();

    // A curve's points count in the one budget of the tables and plots: with
    // room for 5 values, a curve of 3 points (6 values) does not fit.
    ASSERT_TRUE(NewLookupTable("Big", 32767, 128));
    ASSERT_TRUE(NewLookupTable("Rest", static_cast<std::int32_t>(ValuesLeft() - 5), 1));
    ASSERT_EQ(ValuesLeft(), 5);
    const MacroRunResult over = Play("NewPlot Table=PAR1 X=x Y=y\nUNITS K\n");
    EXPECT_TRUE(over.stoppedByError);
    EXPECT_EQ(over.lastError, "The plot line was not made: it has 3 points of 2 values, 6 in all, more than the 5 "
                              "that the tables and plots can still take (they hold at most 4194304 values in all).");
    EXPECT_TRUE(PlotRecList.empty()) << "a plot without its curve stays";
    DisposeAll(tkLookup);
    UnitSystem = FactoryUnitSystem();
    PlotWindow().DisposeAll();
}

TEST_F(MacroProgramTest, ARecordedSessionPlaysBackToTheSameTablesAndSolution)
{
    // Recording into a new macro file.
    dialogs.Choose(Doc("session"));
    Main().MakeMacro1->trigger();
    ASSERT_NE(MacroWindow, nullptr);
    EXPECT_EQ(MacroFileName, Doc("session.kmf"));
    EXPECT_TRUE(MacroRecording);
    // The save questions of Solve and Solve Table, answered as a person would.
    auto* savedAsk = AskSaveAppend;
    static std::string answer;
    AskSaveAppend = [](const std::string&, std::string& file, bool& append) {
        file = answer;
        append = false;
        return true;
    };

    dialogs.Choose(coupled);
    Main().Open1->trigger();
    answer = Doc("solution.txt");
    Main().Solve1->trigger();
    // What the played Save Solution line must write.
    std::string error;
    ASSERT_TRUE(Main().SolutionForm->view.SaveSolution(Doc("solution_recorded.txt"), false, error)) << error;
    dialogs.Choose(line);
    DocumentSaved = true;
    Main().Open1->trigger();
    CompileIfChanged(true);
    CurrentModule = MainModule;
    ASSERT_TRUE(NewParametricTable("Table 1", 4, {FindVariableByName("x"), FindVariableByName("y")}));
    for (int r = 1; r <= 4; ++r)
        TableWindowOf(tkParametric)->SetmyCell(0, 1, r * 0.5L, r, 1, 1);
    answer = Doc("table.txt");
    SolveTables(1, 1, 4, "1", "4");
    AskSaveAppend = savedAsk;

    const std::vector<real> inputs = Column(1);
    const std::vector<real> results = Column(2);
    const std::string solution = ReadText(Doc("solution_recorded.txt"));
    EXPECT_EQ(results, (std::vector<real>{2, 3, 4, 5}));
    // Recording writes nothing but the lines.
    EXPECT_FALSE(fs::exists(Doc("solution.txt")));
    EXPECT_FALSE(fs::exists(Doc("table.txt")));
    std::vector<std::string> recorded;
    for (QTextBlock b = MacroWindow->MacroMemo->document()->begin(); b.isValid(); b = b.next())
        recorded.push_back(qt::FromQString(b.text()));
    EXPECT_EQ(recorded, (std::vector<std::string>{
                            "Open " + coupled, "Solve", "SaveSolution " + Doc("solution.txt"), "Open " + line,
                            "NewTable 'Table 1'  Runs=4 x y ", "Parametric['Table 1',1,1]=0.5",
                            "Parametric['Table 1',2,1]=1", "Parametric['Table 1',3,1]=1.5",
                            "Parametric['Table 1',4,1]=2", "SolveTable 'Table 1' Rows=1..4",
                            "SaveTable " + Doc("table.txt")}));
    Main().grab().save(ArtifactPath(QStringLiteral("macro_window_recording.png")));

    // Closing the window asks to save the changed lines; Yes writes them.
    Answer({QMessageBox::Yes});
    Main().MakeMacro1->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(MacroWindow, nullptr);
    EXPECT_FALSE(MacroRecording);
    EXPECT_EQ(shown, (std::vector<std::string>{"Save macro in file " + Doc("session.kmf") + "?"}));

    // A fresh problem, and the file played.
    DocumentSaved = true;
    NewCommand();
    DisposeAll(tkParametric);
    MacroRunning = true;
    const MacroRunResult r = RunMacroFile(Doc("session.kmf"), false);
    MacroRunning = false;
    EXPECT_FALSE(r.stoppedByError) << r.lastError;
    EXPECT_EQ(Column(1), inputs);
    EXPECT_EQ(Column(2), results);
    EXPECT_EQ(ReadText(Doc("solution.txt")), solution);
    EXPECT_EQ(ReadText(Doc("table.txt")), "X\tY\n 5.00000E-0001\t 2.00000E+0000\n 1.00000E+0000\t 3.00000E+0000\n"
                                         " 1.50000E+0000\t 4.00000E+0000\n 2.00000E+0000\t 5.00000E+0000\n");
}

// Solve Table with "Use input from Diagram" unticked: the line the recorder
// writes replays what the person did, a failed attempt is not recorded, and
// the dialog keeps the choice (a Solve between turns the diagram's inputs on
// for itself only).
TEST_F(MacroProgramTest, ARecordedSolveTableReplaysTheDiagramChoiceMade)
{
    dialogs.Choose(line);
    Main().Open1->trigger();
    CompileIfChanged(true);
    CurrentModule = MainModule;
    const std::int32_t x = FindVariableByName("x");
    const std::int32_t y = FindVariableByName("y");
    ASSERT_GT(x, 0);
    // The diagram gives x a value as well: with its inputs the table's x clashes.
    const int item = NewDiagramText("3", dtInput, 0);
    DiagramTextItems[static_cast<std::size_t>(item)].SetVariableNumber(static_cast<std::int16_t>(x));
    DiagramTextItems[static_cast<std::size_t>(item)].SetValue(3);
    ASSERT_TRUE(NewParametricTable("Table 1", 4, {x, y}));
    for (int r = 1; r <= 4; ++r)
        TableWindowOf(tkParametric)->SetmyCell(0, 1, r * 0.5L, r, 1, 1);

    static std::vector<std::string> recorded;
    recorded.clear();
    auto* savedAppend = AppendMacroLine;
    auto* savedAsk = AskSaveAppend;
    AppendMacroLine = [](const std::string& l) { recorded.push_back(l); };
    AskSaveAppend = [](const std::string&, std::string&, bool&) { return false; };
    MacroRecording = true;
    Answer({QMessageBox::Ok});
    {
        TSolveTableDlg dialog;
        EXPECT_TRUE(dialog.UseDiagramW->isChecked());
        dialog.OKBtnClick();
    }
    EXPECT_EQ(shown.size(), 1u) << "the clash is reported";
    EXPECT_TRUE(recorded.empty()) << recorded.front();
    {
        TSolveTableDlg dialog;
        dialog.UseDiagramW->setChecked(false);
        dialog.OKBtnClick();
    }
    MacroRecording = false;
    AppendMacroLine = savedAppend;
    AskSaveAppend = savedAsk;
    ASSERT_EQ(ErrorNumber, 0);
    const std::vector<real> results = Column(2);
    EXPECT_EQ(results, (std::vector<real>{2, 3, 4, 5}));
    EXPECT_EQ(recorded, std::vector<std::string>{"SolveTable 'Table 1' Rows=1..4"});

    // Solve takes the diagram's inputs; the Solve Table choice stays.
    Main().Solve1->trigger();
    EXPECT_EQ(Value("y"), 7);
    {
        TSolveTableDlg dialog;
        EXPECT_FALSE(dialog.UseDiagramW->isChecked());
    }
    for (int r = 1; r <= 4; ++r)
        TableWindowOf(tkParametric)->SetmyCell(0, -1, NotSetValue, r, 2, 0);
    shown.clear();
    const MacroRunResult r = Play(recorded.front() + "\n");
    EXPECT_FALSE(r.stoppedByError) << r.lastError;
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    EXPECT_EQ(Column(2), results);
}

// While recording, Solve asks where to save the Arrays table: keys typed
// ahead during the calculation do not land in the question, and the time it
// stands open is not the calculation's.
TEST_F(MacroProgramTest, TheArraysSaveQuestionTakesNoTypedAheadKeysAndNoCalculationTime)
{
    platform::testing::FakeClock clock;
    platform::Services replacement;
    replacement.clock = &clock;
    platform::ScopedServices scope(replacement);
    Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
    dialogs.Choose(Doc("arrays"));
    Main().MakeMacro1->trigger();
    ASSERT_TRUE(MacroRecording);
    program->Equations()->Memo->SetText("x[1] = 1\r\nx[2] = x[1] + 1\r\nx[3] = x[2] + 1\r\n");
    bool asked = false;
    testing::WhenModal<TSaveAppendDlg>([&](TSaveAppendDlg& d) {
        asked = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Save Arrays Table Results in File"));
        EXPECT_EQ(d.FileEdit->text(), QString());
        clock.Advance(24000);  // the person thinks it over
        d.FileEdit->setText(qt::ToQString(Doc("arrays.txt")));
        d.accept();
    });
    Main().Solve1->trigger();
    EXPECT_TRUE(asked);
    ASSERT_TRUE(LastSolveSucceeded);
    EXPECT_LT(CalculationEndTick - CalculationStartTick, 1000u);
    const QString lines = MacroWindow->MacroMemo->toPlainText();
    EXPECT_TRUE(lines.contains(QStringLiteral("SaveArrays ") + qt::ToQString(Doc("arrays.txt")))) << qt::FromQString(lines);
    Preferences.SetFlag(PreferencesRec::kArraysWindow, false);
}

// A key typed before the question came up (it waits in the queue and goes
// to whatever has the focus when it is handled) is dropped, not typed.
TEST(RecorderQuestion, KeysTypedAheadAreDroppedBeforeItAsks)
{
    testing::App();
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QApplication::processEvents();
    struct Typist : QObject {
        bool event(QEvent* e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            if (QWidget* w = QApplication::focusWidget()) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
                QCoreApplication::sendEvent(w, &key);
            }
            return true;
        }
    } typist;
    QCoreApplication::postEvent(&typist, new QEvent(QEvent::User));
    DiscardTypedAheadKeys();
    QApplication::processEvents();
    EXPECT_EQ(edit.text(), QString());
    // Afterwards keys are typed again.
    QCoreApplication::postEvent(&typist, new QEvent(QEvent::User));
    QApplication::processEvents();
    EXPECT_EQ(edit.text(), QStringLiteral("z"));
}

TEST_F(MacroProgramTest, TheMacroWindowLoadsPlaysAndShowsAFailingLine)
{
    // An existing file: its lines come first, new ones after them.
    std::ofstream(Doc("old.kmf")) << "StopCrit It 33\nBogus\n";
    dialogs.Choose(Doc("old.kmf"));
    Main().MakeMacro1->trigger();
    ASSERT_NE(MacroWindow, nullptr);
    // An existing file is opened as it stands: the dialog asks nothing about replacing it.
    ASSERT_FALSE(dialogs.requests.empty());
    EXPECT_FALSE(dialogs.requests.back().overwritePrompt);
    EXPECT_EQ(qt::FromQString(MacroWindow->windowTitle()), "Building Macro Command List in " + PathParameter(Doc("old.kmf")));
    Main().Equations1Click();
    EXPECT_EQ(qt::FromQString(MacroWindow->MacroMemo->toPlainText()), "StopCrit It 33\nBogus\nShow EquationWindow");
    // The window lies along the bottom of the frame.
    Q_EMIT Main().File1->aboutToShow();
    EXPECT_EQ(qt::FromQString(Main().MakeMacro1->text()), "Close Mac&ro");
    // Every item of the File menu has its own key (Alt+F M is Merge, Alt+F R the macro item).
    std::map<QChar, QString> keys;
    for (QAction* a : Main().File1->actions()) {
        const QString text = a->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (a->isSeparator() || amp < 0 || amp + 1 >= text.size() || text[amp + 1].isDigit())
            continue;
        const QChar key = text[amp + 1].toLower();
        EXPECT_TRUE(keys.emplace(key, text).second) << qt::FromQString(text) << " and " << qt::FromQString(keys[key]);
    }
    EXPECT_EQ(keys[QLatin1Char('r')], QStringLiteral("Close Mac&ro"));

    // The Windows menu brings the Macro window to the front, also from
    // behind a maximised window.
    const auto macroItem = [this]() -> QAction* {
        Q_EMIT Main().Windows1->aboutToShow();
        for (QAction* a : Main().Windows1->actions())
            if (a->text() == QStringLiteral("&Macro Window"))
                return a;
        return nullptr;
    };
    ASSERT_NE(macroItem(), nullptr);
    EXPECT_TRUE(macroItem()->isVisible());
    program->Equations()->Refocus();
    program->Equations()->showMaximized();
    QCoreApplication::processEvents();
    macroItem()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(Main().MdiArea->activeSubWindow(), MacroWindow);
    program->Equations()->showNormal();

    // Play: the lines run (recording nothing), the failing line is selected and shown.
    Answer({QMessageBox::Ok});
    MacroWindow->PlayB->click();
    EXPECT_EQ(shown, (std::vector<std::string>{"Unrecognized command: Bogus."}));
    EXPECT_EQ(MacroWindow->MacroMemo->textCursor().selectedText(), QStringLiteral("Bogus"));
    EXPECT_TRUE(MacroRecording);
    EXPECT_FALSE(MacroWindowPlaying);
    EXPECT_EQ(MacroWindow->MacroMemo->document()->blockCount(), 3);
    MacroWindow->grab().save(ArtifactPath(QStringLiteral("macro_window_failing_line.png")));

    // Help opens the page on macros.
    EXPECT_TRUE(MacroWindow->HelpB->isEnabled());
    platform::testing::FakeDesktop desktop;
    platform::Desktop* savedDesktop = platform::Current().desktop;
    platform::Current().desktop = &desktop;
    MacroWindow->HelpB->click();
    platform::Current().desktop = savedDesktop;
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(desktop.opened[0]).filename(), "macros.html");

    // The Edit menu works on the memo when it is active.
    Main().MdiArea->setActiveSubWindow(MacroWindow);
    Main().Idle();
    MacroWindow->MacroMemo->selectAll();
    Main().Copy1Click();
    EXPECT_EQ(ClipboardText(), "StopCrit It 33\nBogus\nShow EquationWindow");

    // Closing unchanged asks nothing.
    MacroWindow->MacroMemo->document()->setModified(false);
    shown.clear();
    MacroWindow->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(MacroWindow, nullptr);
    EXPECT_FALSE(MacroRecording);
    // No Macro window, no item for it.
    ASSERT_NE(macroItem(), nullptr);
    EXPECT_FALSE(macroItem()->isVisible());

    // An empty window plays only the log's first and last lines.
    dialogs.Choose(Doc("empty.kmf"));
    Main().MakeMacro1->trigger();
    MacroWindow->PlayB->click();
    std::ifstream log(MacroLogPath());
    int lines = 0;
    for (std::string l; std::getline(log, l);)
        ++lines;
    EXPECT_EQ(lines, 2);
}

// A Quit played from the Macro window leaves the program running, as its
// lines are being tried out there, and says so in a box and in the log; the
// lines after it are played.
TEST_F(MacroProgramTest, AQuitPlayedFromTheMacroWindowSaysItIsNotCarriedOut)
{
    dialogs.Choose(Doc("quit.kmf"));
    Main().MakeMacro1->trigger();
    ASSERT_NE(MacroWindow, nullptr);
    MacroWindow->MacroMemo->setPlainText(QStringLiteral("Quit\nStopCrit It 44"));
    Answer({QMessageBox::Ok});
    MacroWindow->PlayB->click();
    QCoreApplication::processEvents();
    const std::string notDone = "Quit is not carried out when the Macro window plays its lines: KAV keeps running "
                                "and plays the lines after it.  Use File > Exit to end KAV.";
    EXPECT_EQ(shown, std::vector<std::string>{notDone});
    EXPECT_EQ(StopCriteria.MaxIterations(), 44);
    EXPECT_FALSE(Main().ExitingFlag);
    EXPECT_TRUE(Main().isVisible());
    const std::string log = ReadText(MacroLogPath());
    EXPECT_NE(log.find(notDone), std::string::npos) << log;
    EXPECT_EQ(log.find("Quitting"), std::string::npos) << log;
    StopCriteria = FactoryStopCriteria();
}

TEST_F(MacroProgramTest, WordCommandsBuildAReportWithTheSolutionPictureAndATable)
{
    const std::string odt = Doc("report.odt");
    const std::string html = Doc("report.html");
    const MacroRunResult r = Play("Open " + coupled + "\nSolve\nCOPY SolutionWindow\n"
                                  "WORD.FILENEW\nWORD.INSERT('Results of the coupled problem')\n"
                                  "WORD.PASTESPECIAL(ENHANCED)\n"
                                  "Open " + line + "\nNewTable 'Runs' Runs=3 x y\n"
                                  "AlterValues 'Runs' X Rows=1..3 First=1 Last=3\nSolveTable 'Runs' Rows=1..3\n"
                                  "Copy ParametricTable 'Runs' R1 C1:R3 C2\nWORD.PASTE\n"
                                  "WORD.FILESAVEAS('" + odt + "')\nWORD.FILESAVEAS('" + html + "')\n");
    ASSERT_FALSE(r.stoppedByError) << r.lastError;
    auto* report = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(report, nullptr);
    bool image = false;
    QTextTable* table = nullptr;
    for (QTextBlock b = report->Document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            image = image || it.fragment().charFormat().isImageFormat();
    for (QTextFrame* frame : report->Document()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(frame))
            table = t;
    EXPECT_TRUE(image);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("7"));
    // ODF text: a zip that carries the picture.
    const std::string bytes = ReadText(odt);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 2), "PK");
    EXPECT_NE(bytes.find("Pictures/"), std::string::npos);
    EXPECT_NE(bytes.find("content.xml"), std::string::npos);
    const std::string page = ReadText(html);
    EXPECT_NE(page.find("Results of the coupled problem"), std::string::npos);
    EXPECT_NE(page.find("<table"), std::string::npos);
    report->SetVisible(true);
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("KAV Report") && w->isVisible())
            w->grab().save(ArtifactPath(QStringLiteral("word_report.png")));
    Play("WORD.QUIT\n");
    EXPECT_EQ(WordServer, nullptr);
}

// The forms of a report: HTML with its pictures written beside it, plain
// text without the places of pictures, and the program's own ODF text, which
// WORD.FILEOPEN reopens so that a later macro appends to it.
TEST_F(MacroProgramTest, WordReportsKeepTheirPicturesAndReopenToBeAppendedTo)
{
    const auto html = Doc("report.html"), txt = Doc("report.txt"), odt = Doc("report.odt");
    MacroRunResult r = Play("Open " + coupled + "\nSolve\nCOPY SolutionWindow\n"
                            "WORD.FILENEW\nWORD.INSERT('Before the picture')\nWORD.PASTESPECIAL(ENHANCED)\n"
                            "WORD.INSERT('After the picture')\n"
                            "Open " + line + "\nNewTable 'Runs' Runs=3 x y\n"
                            "AlterValues 'Runs' X Rows=1..3 First=1 Last=3\nSolveTable 'Runs' Rows=1..3\n"
                            "Copy ParametricTable 'Runs' R1 C1:R3 C2\nWORD.PASTE\n"
                            "WORD.FILESAVEAS('" + html + "')\nWORD.FILESAVEAS('" + txt + "')\n"
                            "WORD.FILESAVEAS('" + odt + "')\nWORD.QUIT\n");
    ASSERT_FALSE(r.stoppedByError) << r.lastError;

    // The page names a picture of its own beside it, and the file is there.
    const std::string page = ReadText(html);
    EXPECT_NE(page.find("src=\"report-picture-1.png\""), std::string::npos) << page;
    EXPECT_EQ(page.find("kav-picture"), std::string::npos);
    const QImage picture(QString::fromStdString(Doc("report-picture-1.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 50);

    // Plain text: the paragraphs and the table, nothing where the picture was.
    const std::string text = ReadText(txt);
    EXPECT_EQ(text.find("\xEF\xBF\xBC"), std::string::npos);
    EXPECT_NE(text.find("Before the picture\nAfter the picture\n"), std::string::npos) << text;
    EXPECT_NE(text.find("3\t7"), std::string::npos) << text;

    // The ODF text opens again: text, picture and table, and takes more.
    const auto more = Doc("more.odt"), moreText = Doc("more.txt");
    r = Play("WORD.FILEOPEN('" + odt + "')\nWORD.INSERT('Appended later')\n"
             "WORD.FILESAVEAS('" + more + "')\nWORD.FILESAVEAS('" + moreText + "')\n");
    ASSERT_FALSE(r.stoppedByError) << r.lastError;
    auto* report = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(report, nullptr);
    int pictures = 0;
    for (QTextBlock b = report->Document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                ++pictures;
                const QVariant image = report->Document()->resource(
                    QTextDocument::ImageResource, QUrl(it.fragment().charFormat().toImageFormat().name()));
                EXPECT_FALSE(qvariant_cast<QImage>(image).isNull());
            }
    EXPECT_EQ(pictures, 1);
    const std::string again = ReadText(moreText);
    EXPECT_NE(again.find("Before the picture\nAfter the picture\n"), std::string::npos) << again;
    EXPECT_NE(again.find("3\t7"), std::string::npos) << again;
    EXPECT_NE(again.find("Appended later"), std::string::npos) << again;
    EXPECT_LT(again.find("3\t7"), again.find("Appended later"));

    // The HTML page opens again with its picture, which a new save writes anew.
    r = Play("WORD.FILEOPEN('" + html + "')\nWORD.FILESAVEAS('" + Doc("copy.html") + "')\nWORD.QUIT\n");
    ASSERT_FALSE(r.stoppedByError) << r.lastError;
    EXPECT_FALSE(QImage(QString::fromStdString(Doc("copy-picture-1.png"))).isNull());

    // A file that is no ODF text is refused with its name.
    std::ofstream(Doc("junk.odt"), std::ios::binary) << "PK not really";
    r = Play("WORD.FILEOPEN('" + Doc("junk.odt") + "')\n");
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_NE(r.lastError.find("junk.odt"), std::string::npos) << r.lastError;
}

// Reports made by someone else: one whose picture claims 256 MB from a
// single packed byte and is shown a hundred times opens at once, without the
// picture; one whose picture really unpacks to much stops at Escape.
TEST_F(MacroProgramTest, ACraftedReportOpensWithoutUnpackingWhatItClaimsAndEscapeStopsALongOne)
{
    std::string frames;
    for (int i = 0; i < 100; ++i)
        frames += "<draw:frame><draw:image xlink:href=\"Pictures/p.png\"/></draw:frame>";
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:text><text:p>Crafted " +
        frames + "</text:p></office:text></office:body></office:document-content>";
    const auto write = [&](const std::string& name, const testing::Member& picture) {
        const std::vector<std::uint8_t> bytes = testing::Archive(
            {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content, true}, picture});
        std::ofstream(Doc(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
        return Doc(name);
    };
    const std::string crafted = write("crafted.odt", {"Pictures/p.png", "", false, std::string(1, '\x03'), 256u << 20});
    TReportDocument report;
    std::string error;
    ASSERT_TRUE(report.FileOpen(crafted, error)) << error;
    EXPECT_TRUE(report.Document()->toPlainText().startsWith(QStringLiteral("Crafted"))) << error;
    int pictures = 0;
    for (QTextBlock b = report.Document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            pictures += it.fragment().charFormat().isImageFormat();
    EXPECT_EQ(pictures, 0);

    const std::string large = write("large.odt", {"Pictures/p.png", std::string(40u << 20, '\0'), true});
    {
        platform::testing::FakeServices fakes;
        fakes.host.keys = {platform::KeyMessage::EscapeDown};
        ResetUserBreakPoll();
        UserStopFlag = false;
        EXPECT_FALSE(report.FileOpen(large, error));
        EXPECT_EQ(error, "Calculations cancelled by user.");
        EXPECT_EQ(report.Document(), nullptr);
    }
    UserStopFlag = false;
    ErrorNumber = 0;
}

// WORD.FILESAVEAS saves as the program's other saves do: not through a link
// that another user planted in a folder everybody may write.
TEST_F(MacroProgramTest, AReportIsNotSavedThroughALinkAnotherUserPlanted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    const fs::path shared = docs / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    const std::string thesis = Doc("thesis.odt");
    std::ofstream(thesis, std::ios::binary) << "private thesis";
    const std::string report = (shared / "report.odt").string();
    fs::create_symlink(thesis, report);
    ASSERT_EQ(::lchown(report.c_str(), 4243, 4243), 0);
    TReportDocument writer;
    std::string error;
    ASSERT_TRUE(writer.FileNew("Normal", error));
    ASSERT_TRUE(writer.Insert("The report", error));
    EXPECT_FALSE(writer.FileSaveAs(report, error));
    EXPECT_EQ(error, kav::testing::LinkRefusal(report, report, true));
    EXPECT_EQ(ReadText(thesis), "private thesis");
}

TEST_F(MacroProgramTest, TheCommandServerTalksOnlyWithTheSameUser)
{
    TCommandServer* server = program->CommandServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Path(), CommandSocketPath("KAV"));
    // Sends a message and reads the reply up to its last line.
    const auto talk = [&](QLocalSocket& socket, const QByteArray& message, const QByteArray& last) {
        socket.write(message);
        socket.flush();
        QByteArray reply;
        (void)QTest::qWaitFor([&] {
            reply += socket.readAll();
            return reply.endsWith(last) || socket.state() != QLocalSocket::ConnectedState;
        }, 5000);
        return reply;
    };
    {
        QLocalSocket socket;
        testing::ConnectTo(socket, server->Path());
        ASSERT_TRUE(socket.waitForConnected(2000));
        EXPECT_EQ(talk(socket, "INITIATE KAV\tDDE\n", "\n"), QByteArray("ACK KAV\tDDE\n"));
        program->Equations()->Memo->SetText(kCoupled);
        EXPECT_EQ(talk(socket, "EXECUTE [Solve]\n", "DONE\n"), QByteArray("ACK 8000 CalcsDone\nDONE\n"));
        EXPECT_NEAR(static_cast<double>(Value("x")), 1.7920599684, 1e-7);
    }
    // Another user's peer (its credentials faked) is refused before anything is read.
    PeerUserId = [](int) { return static_cast<uid_t>(getuid() + 1); };
    QLocalSocket stranger;
    testing::ConnectTo(stranger, server->Path());
    stranger.waitForConnected(2000);
    EXPECT_TRUE(talk(stranger, "INITIATE KAV\tDDE\n", "\n").isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->Refused() == 1; }, 2000));
    EXPECT_NE(stranger.state(), QLocalSocket::ConnectedState);
}

TEST_F(MacroProgramTest, ALineLongerThanTheLimitIsRefusedAndItsRestNeverRuns)
{
    TCommandServer* server = program->CommandServer();
    ASSERT_NE(server, nullptr);
    UnitSystem.SetEnglishUnits(false);
    const auto converse = [&](const QByteArray& message) {
        QLocalSocket socket;
        testing::ConnectTo(socket, server->Path());
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.flush();
        QByteArray reply;
        (void)QTest::qWaitFor([&] {
            reply += socket.readAll();
            return socket.state() != QLocalSocket::ConnectedState;
        }, 5000);
        reply += socket.readAll();
        EXPECT_NE(socket.state(), QLocalSocket::ConnectedState) << "the connection stays open";
        return reply;
    };
    const QByteArray refused = QByteArray::fromStdString(CommandLineTooLongReply());
    EXPECT_EQ(refused, QByteArray("ERROR the line is longer than 4096 bytes\n"));
    // What stands past the limit would have run as a command of its own.
    QByteArray padded = "EXECUTE [Units K KPA]";
    padded += QByteArray(static_cast<int>(kCommandLineLimit) - 1 - padded.size(), ' ');
    const QByteArray tail = "EXECUTE [Units F PSIA]\n";
    EXPECT_EQ(converse("INITIATE KAV\tDDE\n" + padded + tail), QByteArray("ACK KAV\tDDE\n") + refused);
    EXPECT_FALSE(UnitSystem.EnglishUnits());
    // A peer that sends without a line end fills no memory: refused at the limit.
    EXPECT_EQ(converse("INITIATE KAV\tDDE\n" + QByteArray(3 * static_cast<int>(kCommandLineLimit), 'x')),
              QByteArray("ACK KAV\tDDE\n") + refused);
    // The server goes on serving, and a line of the limit itself is served.
    QLocalSocket socket;
    testing::ConnectTo(socket, server->Path());
    ASSERT_TRUE(socket.waitForConnected(2000));
    QByteArray exact = "EXECUTE [Units F PSIA]";
    exact += QByteArray(static_cast<int>(kCommandLineLimit) - exact.size(), ' ');
    ASSERT_EQ(exact.size(), 4096);
    socket.write("INITIATE KAV\tDDE\n" + exact + "\n");
    socket.flush();
    QByteArray reply;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        reply += socket.readAll();
        return reply.endsWith("DONE\n");
    }, 5000));
    EXPECT_TRUE(UnitSystem.EnglishUnits());
    // The same length ended by CR LF: the line end is not counted.
    QByteArray metric = "EXECUTE [Units K KPA]";
    metric += QByteArray(static_cast<int>(kCommandLineLimit) - metric.size(), ' ');
    QLocalSocket crlf;
    testing::ConnectTo(crlf, server->Path());
    ASSERT_TRUE(crlf.waitForConnected(2000));
    crlf.write("INITIATE KAV\tDDE\r\n" + metric + "\r\n");
    crlf.flush();
    reply.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        reply += crlf.readAll();
        return reply.endsWith("DONE\n") || crlf.state() != QLocalSocket::ConnectedState;
    }, 5000));
    EXPECT_EQ(reply, QByteArray("ACK KAV\tDDE\nACK 8000 CalcsDone\nDONE\n"));
    EXPECT_FALSE(UnitSystem.EnglishUnits());
    UnitSystem.SetEnglishUnits(false);
}

// The heap in use, counted by the allocator (the sanitizer's when it is
// built in): a deterministic measure, unlike the process's size.
std::size_t LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A fin of n nodes with comments, as the long working day's problem.
std::string FinWithComments(int n)
{
    std::string text = "{A pin fin: base at 400 K}\r\nT_1 = 400\r\n";
    const double dx2 = (0.1 / (n - 1)) * (0.1 / (n - 1));
    char line[200];
    for (int i = 2; i <= n; ++i) {
        if (i < n)
            std::snprintf(line, sizeof line, "(T_%d - 2*T_%d + T_%d)/%.10g = 100*(T_%d - 300)  \"node %d\"\r\n", i - 1, i,
                          i + 1, dx2, i, i);
        else
            std::snprintf(line, sizeof line, "2*(T_%d - T_%d)/%.10g = 100*(T_%d - 300)  {adiabatic tip}\r\n", i - 1, i,
                          dx2, i);
        text += line;
    }
    return text;
}

TEST_F(MacroProgramTest, SolvingAgainAndAgainThroughTheCommandInterfaceKeepsMemoryFlat)
{
    TEquationForm& equations = *program->Equations();
    equations.Memo->SetText(FinWithComments(200));
    CommandConversation conversation;
    ASSERT_TRUE(conversation.Initiate("KAV"));
    const auto solve = [&] {
        ASSERT_EQ(conversation.Execute("SOLVE").acknowledgement, std::optional<std::string>("CalcsDone"));
        QCoreApplication::processEvents();
        // What the program's event loop deletes later, deleted here too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The first solves make what stays: variables, compiled code, windows.
    for (int i = 0; i < 5; ++i)
        solve();
    ASSERT_NEAR(static_cast<double>(Value("T_1")), 400, 1e-9);
    const int undoSteps = equations.Memo->document()->availableUndoSteps();
    const auto commentLook = [&] {
        return equations.Memo->document()->firstBlock().begin().fragment().charFormat().foreground().color();
    };
    const QColor comment = commentLook();
    // The style's pixmap cache is Qt's, bounded (10 MB): left out of the count.
    QPixmapCache::clear();
    const std::size_t before = LiveHeapBytes();
    constexpr int kSolves = 40;
    for (int i = 0; i < kSolves; ++i)
        solve();
    QPixmapCache::clear();
    const std::size_t after = LiveHeapBytes();
    // Restyling the unchanged comments is no edit the user could undo.
    EXPECT_EQ(equations.Memo->document()->availableUndoSteps(), undoSteps);
    // The editor's undo history grew by tens of kilobytes per solve of this
    // problem, the style's scroll bar pictures by about one (each hide and
    // show of the selection gave the scroll bars a new palette).
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's count is exact: the solves leave nothing behind; the
    // room is for painting still under way.
    constexpr long long kAllowed = 16 * 1024;
#else
    // glibc counts what its per-thread caches hold as in use: about 100 KB
    // that comes whatever the program keeps.
    constexpr long long kAllowed = kSolves * 4096;
#endif
    const long long grown = static_cast<long long>(after) - static_cast<long long>(before);
    EXPECT_LT(grown, kAllowed) << "the heap grew by " << grown << " bytes over " << kSolves << " solves";
    // The comments keep their look.
    EXPECT_EQ(commentLook(), comment);
}

// RUN of a text document, then RUN of another: nothing was typed between,
// so the second is not refused. Opening, fitting and colouring the text,
// solving it, and the offer to save it as .KAV that the save question would
// make are no change of the user's.
TEST_F(MacroProgramTest, RunOfATextDocumentThenOfAnotherIsNotRefused)
{
    const std::string text = (docs / "a.txt").string();
    std::ofstream(text, std::ios::binary) << "{the first problem}\r\na = 1\r\nb = a + 1  \"a note\"\r\n";
    CommandConversation c;
    ASSERT_TRUE(c.Initiate("KAV"));
    const CommandConversation::Outcome first = c.Execute("RUN " + text);
    EXPECT_EQ(first.failure, "");
    EXPECT_EQ(first.acknowledgement, std::optional<std::string>("CalcsDone"));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(DocumentSaved);
    const CommandConversation::Outcome second = c.Execute("RUN " + coupled);
    EXPECT_EQ(second.failure, "");
    EXPECT_EQ(second.acknowledgement, std::optional<std::string>("CalcsDone"));
    EXPECT_EQ(DocumentName, coupled);
}

// In the program's window, a save over the open document's file that
// another program replaced asks, in a warning box with Yes and No; No keeps
// their version and the unsaved changes, Yes saves over it.
TEST_F(MacroProgramTest, SavingOverAFileAnotherProgramReplacedAsksInABox)
{
    ASSERT_TRUE(ReadaFile(line));
    std::ofstream(line + ".new", std::ios::binary) << "their version";
    fs::rename(line + ".new", line);
    program->Equations()->Memo->SetText("y = 5\r\n");
    ASSERT_FALSE(DocumentSaved);
    const auto read = [&] {
        std::ifstream in(line, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Answer({QMessageBox::No});
    SaveCommand();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(" was changed on disk since KAV opened or last saved it"), std::string::npos) << shown[0];
    EXPECT_EQ(read(), "their version");
    EXPECT_FALSE(DocumentSaved);
    Answer({QMessageBox::Yes});
    SaveCommand();
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(DocumentSaved);
    EXPECT_NE(read(), "their version");
}

TEST_F(MacroProgramTest, ACommandThatArrivesDuringACalculationWaitsForItsEnd)
{
    TCommandServer* server = program->CommandServer();
    ASSERT_NE(server, nullptr);
    program->Equations()->Memo->SetText(kCoupled);
    // Nobody presses Continue: the solve's summary waits and lets events through.
    continuer->stop();
    QLocalSocket socket;
    QByteArray reply;
    bool replyDuringSolve = false;
    // QUIT does not wait: it is served during the solve.
    static int quitsDuringSolve = 0;
    quitsDuringSolve = 0;
    QuitProgramNow = [] { quitsDuringSolve += ProgramBusy() ? 1 : 0; };
    QLocalSocket quit;
    QTimer::singleShot(50, [&] {
        testing::ConnectTo(socket, server->Path());
        socket.write("INITIATE KAV\tDDE\nEXECUTE SOLVE\n");
        socket.flush();
        testing::ConnectTo(quit, server->Path());
        quit.write("INITIATE KAV\tDDE\nEXECUTE QUIT\n");
        quit.flush();
    });
    // Continue is pressed once the summary waits for it and the command has
    // had time to be answered, had it been served during the solve.
    QElapsedTimer sinceSent;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (!sinceSent.isValid() && socket.state() == QLocalSocket::ConnectedState)
            sinceSent.start();
        reply += socket.readAll();
        if (!sinceSent.isValid() || sinceSent.elapsed() < 500)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = dynamic_cast<TProgressWindow*>(w); progress && progress->Continue->isVisible()) {
                replyDuringSolve = reply.contains("CalcsDone");
                presser.stop();
                progress->Continue->click();
                return;
            }
    });
    presser.start(20);
    Main().Solve1Click();
    presser.stop();
    continuer->start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        reply += socket.readAll();
        return reply.endsWith("DONE\n");
    }, 10000));
    // Queued while the first solve ran, then run and acknowledged.
    EXPECT_FALSE(replyDuringSolve);
    EXPECT_EQ(reply, QByteArray("ACK KAV\tDDE\nACK 8000 CalcsDone\nDONE\n"));
    EXPECT_NEAR(static_cast<double>(Value("x")), 1.7920599684, 1e-7);
    EXPECT_EQ(quitsDuringSolve, 1);
    QuitProgramNow = nullptr;
}


TEST_F(MacroProgramTest, ACommandThatArrivesWhileABoxIsUpWaitsForItButQuitEndsAtOnce)
{
    TCommandServer* server = program->CommandServer();
    ASSERT_NE(server, nullptr);
    std::ofstream(Doc("quit.kmf"), std::ios::binary) << "QUIT\r\n";
    // What the macro's QUIT and the command QUIT did, and whether a box was up then.
    std::vector<bool> exits, quits;
    MacroCommands.exit = [&] { exits.push_back(QApplication::activeModalWidget() != nullptr); };
    static std::vector<bool>* quitCalls = nullptr;
    quitCalls = &quits;
    QuitProgramNow = [] { quitCalls->push_back(QApplication::activeModalWidget() != nullptr); };

    QLocalSocket played, missing, quit;
    QByteArray playedReply, missingReply, quitReply;
    bool boxUp = false, servedUnderBox = false, finished = false;
    const auto open = [&](QLocalSocket& socket, const QByteArray& lines) {
        testing::ConnectTo(socket, server->Path());
        socket.write(lines);
        socket.flush();
    };
    // A box of the person's own is up (a command of the interface never
    // raises one). Steps taken as the program gets there, not by the clock,
    // so that a slow machine changes nothing: a PLAY of a macro that quits
    // and a PLAY of a missing macro arrive while the box is up and wait;
    // QUIT itself does not wait; then the box is closed.
    QTimer::singleShot(0, [] { ShowMessageBox("The person's own question", 0, false); });
    int step = 1;
    QElapsedTimer sinceStep;
    sinceStep.start();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        switch (step) {
        case 1:
            if (QApplication::activeModalWidget() != nullptr) {
                boxUp = true;
                open(played, QByteArray("INITIATE KAV\tDDE\nEXECUTE PLAY ") + QByteArray::fromStdString(Doc("quit.kmf")) +
                                 "\n");
                open(missing, "INITIATE KAV\tDDE\nEXECUTE PLAY nosuch.kmf\n");
                step = 2;
                sinceStep.start();
            } else if (sinceStep.elapsed() > 8000) {
                step = 5;
            }
            break;
        case 2:
            // The introductions are answered under the box; the PLAYs are
            // given the time they would need to run, and must not.
            playedReply += played.readAll();
            missingReply += missing.readAll();
            if (playedReply.startsWith("ACK KAV\tDDE\n") && missingReply.startsWith("ACK KAV\tDDE\n") &&
                sinceStep.elapsed() > 500) {
                servedUnderBox = playedReply.contains("DONE") || missingReply.contains("DONE") || !exits.empty();
                open(quit, "INITIATE KAV\tDDE\nEXECUTE QUIT\n");
                step = 3;
                sinceStep.start();
            } else if (sinceStep.elapsed() > 8000) {
                step = 5;
            }
            break;
        case 3:
            quitReply += quit.readAll();
            if ((!quits.empty() && quitReply.endsWith("DONE\n")) || sinceStep.elapsed() > 8000)
                step = 5;
            break;
        default:
            break;
        }
        if (step == 5) {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Ok)->click();
            finished = true;
            step = 6;
        }
    });
    driver.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    driver.stop();
    EXPECT_TRUE(boxUp);
    EXPECT_FALSE(servedUnderBox) << playedReply.toStdString();
    EXPECT_EQ(playedReply, QByteArray("ACK KAV\tDDE\n"));
    // QUIT was acknowledged before the program was told to end.
    EXPECT_EQ(quits, std::vector<bool>{true});
    EXPECT_EQ(quitReply, QByteArray("ACK KAV\tDDE\nACK 8000 CalcsDone\nDONE\n"));
    // Once the box is closed the waiting PLAYs run: the QUIT of one, and the
    // failure of the other answered at once, without a box.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        playedReply += played.readAll();
        missingReply += missing.readAll();
        return playedReply.endsWith("DONE\n") && missingReply.endsWith("DONE\n");
    }, 10000));
    EXPECT_EQ(exits, std::vector<bool>{false});
    EXPECT_EQ(missingReply, QByteArray("ACK KAV\tDDE\nFAIL nosuch.kmf was not found\nDONE\n"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QuitProgramNow = nullptr;
    quitCalls = nullptr;
}

TEST_F(MacroProgramTest, PropertyAndContourPlotLinesMakeTheSamePlotsAgain)
{
    // A property plot made by its dialog's OK, and its recorded line played
    // with nothing remembered of the dialog.
    struct Case {
        const char* fluid;
        std::uint8_t type;
    };
    for (const Case& c : {Case{"Steam_IAPWS", pptTh}, Case{"R134a", pptPh}, Case{"Water", pptTs}}) {
        SCOPED_TRACE(c.fluid);
        PlotWindow().DisposeAll();
        PropPlotLast = {};
        PropertyPlotDialog d;
        d.FormCreate();
        d.FormActivate();
        const std::int32_t row = FindSubstanceRow(SubstanceKey(c.fluid));
        ASSERT_GT(row, 0);
        d.ListIndex = SubstanceTable[static_cast<std::size_t>(row)].AlphaRank - 1;
        d.ListBox1Click();
        d.TypeClick(c.type);
        ASSERT_TRUE(d.OKBtnClick().plotMade);
        const std::string recorded = d.MacroLine();
        const TPlotRec made = PlotRecList.at(0);
        PlotWindow().DisposeAll();
        PropPlotLast = {};
        const MacroRunResult r = Play(recorded + "\n");
        EXPECT_FALSE(r.stoppedByError) << r.lastError << " in " << recorded;
        EXPECT_EQ(r.failedLines, 0) << recorded;
        ASSERT_EQ(PlotRecList.size(), 1u) << recorded;
        const TPlotRec& again = PlotRecList[0];
        EXPECT_EQ(again.Title, made.Title);
        EXPECT_EQ(PropPlotLast.Type, c.type);
        ASSERT_EQ(again.Curves.size(), made.Curves.size()) << recorded;
        for (std::size_t k = 0; k < made.Curves.size(); ++k) {
            EXPECT_EQ(again.Curves[k].XValues, made.Curves[k].XValues) << k;
            EXPECT_EQ(again.Curves[k].YValues, made.Curves[k].YValues) << k;
        }
    }
    // A type word it does not know stops the run; so does a group short of
    // a value, which makes no plot.
    PlotWindow().DisposeAll();
    MacroRunResult r = Play("PropPlot R134a XY 0 0\n");
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(r.lastError, "Unrecognized plot option: PropPlot R134a XY 0 0.");
    r = Play("PropPlot R134a PH 2 100\nUNITS K\n");
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_TRUE(PlotRecList.empty());
    EXPECT_FALSE(UnitSystem.AbsoluteTemperature()) << "the run went on";
    UnitSystem = FactoryUnitSystem();

    // A contour plot of z = x^2 - y^2 over a parametric table, made by the
    // contour setup's OK; its recorded line played makes the same lines.
    PlotWindow().DisposeAll();
    const std::string saddle = MakeDocument("saddle.kav", "z = x^2 - y^2\r\n");
    std::string lines = "Open " + saddle + "\nNewTable 'Grid' Runs=25 x y z\n";
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const int row = 5 * i + j + 1;
            lines += "Parametric['Grid'," + std::to_string(row) + ",1]=" + std::to_string(-1 + 0.5 * i) + "\n";
            lines += "Parametric['Grid'," + std::to_string(row) + ",2]=" + std::to_string(-1 + 0.5 * j) + "\n";
        }
    lines += "SolveTable 'Grid' Rows=1..25\n";
    r = Play(lines);
    ASSERT_FALSE(r.stoppedByError) << r.lastError;
    ContourSetup setup;
    setup.ChooseTable(tkParametric, 0);
    ContourSetupFields f = setup.ProposedFields();
    f.minZ = "-0.5";
    f.maxZ = "0.5";
    f.intervalZ = "0.5";
    f.title = "Saddle";
    ContourProgress progress;
    ASSERT_EQ(setup.OK(f, progress), ContourField::None);
    const std::string recorded = setup.MacroLine();
    ASSERT_EQ(recorded.rfind("NEWCONTOURPLOT", 0), 0u) << recorded;
    const TPlotRec made = PlotRecList.at(0);
    ASSERT_EQ(made.Curves.size(), 3u);
    PlotWindow().DisposeAll();
    r = Play(recorded + "\n");
    EXPECT_FALSE(r.stoppedByError) << r.lastError << " in " << recorded;
    ASSERT_EQ(PlotRecList.size(), 1u);
    EXPECT_EQ(PlotRecList[0].Title, "Saddle");
    ASSERT_EQ(PlotRecList[0].Curves.size(), made.Curves.size());
    for (std::size_t k = 0; k < made.Curves.size(); ++k)
        EXPECT_EQ(PlotRecList[0].Curves[k].XValues, made.Curves[k].XValues) << k;
    // A column the table lacks stops the run with its message.
    r = Play("NEWCONTOURPLOT  TABLE=PAR1  X=x  Y=q  Z=z\n");
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(PlotRecList.size(), 1u);
    PlotWindow().DisposeAll();
}

TEST_F(MacroProgramTest, ADiagramMacroButtonPlaysItsFileWithArguments)
{
    const std::string doc = MakeDocument("t1.kav", "T1 = 300\r\n");
    ASSERT_FALSE(Play("Open " + doc + "\nSolve\n").stoppedByError);
    std::ofstream(Doc("button.kmf"), std::ios::binary)
        << "VarInfo A GUESS=%%1\r\nVarInfo B GUESS=%%2\r\nSaveSolution " << Doc("button.txt") << "\r\n";
    AddIncludeDirectory(docs.string());
    TDiagramForm* diagram = TDiagramForm::MainDiagram();
    ASSERT_NE(diagram, nullptr);
    TDiagramTextRec link = NewProgramButton(1, 0);
    SetButtonTag(link, lkMacro);
    SetRecordTexts(link, "Play", "button.kmf 3.5 T1");
    DiagramButtonList.push_back(link);
    diagram->ProgramButtonAction(static_cast<int>(DiagramButtonList.size()) - 1);
    DiagramButtonList.pop_back();
    // "%%1" stood for 3.5, "%%2" for the value of T1; the run is over.
    CurrentModule = MainModule;
    ASSERT_GT(FindVariableByName("A"), 0);
    ASSERT_GT(FindVariableByName("B"), 0);
    EXPECT_EQ(MainModule->Variable(FindVariableByName("A"))->guess, 3.5L);
    EXPECT_EQ(MainModule->Variable(FindVariableByName("B"))->guess, 300);
    EXPECT_NE(ReadText(Doc("button.txt")).find("T1=300"), std::string::npos);
    EXPECT_FALSE(MacroRunning);
    EXPECT_FALSE(MacroArguments.has_value());
    // A button without arguments plays the file with "%%1" as written, which
    // the guess cannot be read from: the run stops there.
    SetRecordTexts(link, "Play", "button.kmf");
    DiagramButtonList.push_back(link);
    diagram->ProgramButtonAction(static_cast<int>(DiagramButtonList.size()) - 1);
    DiagramButtonList.pop_back();
    std::ifstream log(MacroLogPath());
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("*** Error *** Numerical conversion error in VarInfo statement: VarInfo A GUESS=%%1"),
              std::string::npos)
        << text;
    EXPECT_FALSE(MacroRunning);
}


// A macro button of a diagram whose macro ends in Quit, with work unsaved
// before the macro began: a person looking at the window is asked the save
// question (Cancel keeps the program and the work, Yes saves and quits);
// where nobody looks, the work is kept as an emergency document before the
// program ends. What the macro changed itself is no question.
TEST_F(MacroProgramTest, AQuitOfADiagramMacroKeepsTheWorkUnsavedBeforeItBegan)
{
    std::ofstream(Doc("quit.kmf"), std::ios::binary) << "StopCrit It 77\r\nQuit\r\n";
    AddIncludeDirectory(docs.string());
    TDiagramForm* diagram = TDiagramForm::MainDiagram();
    ASSERT_NE(diagram, nullptr);
    TDiagramTextRec link = NewProgramButton(1, 0);
    SetButtonTag(link, lkMacro);
    SetRecordTexts(link, "Quit", "quit.kmf");
    int exits = 0;
    MacroCommands.exit = [&] { ++exits; };
    const auto press = [&] {
        DiagramButtonList.push_back(link);
        diagram->ProgramButtonAction(static_cast<int>(DiagramButtonList.size()) - 1);
        DiagramButtonList.pop_back();
    };
    const auto edit = [&](const char* extra) {
        ASSERT_FALSE(Play("Open " + coupled + "\n").stoppedByError);
        program->Equations()->Memo->SetText(std::string(kCoupled) + extra);
        MarkEquationTextChanged();
    };
    const std::string question = "File " + PathParameter(coupled) + " has changed.  Save?";

    // A person looks.
    platform::testing::FakeMessages person;
    person.personPresent = true;
    {
        platform::Services asked;
        asked.messages = &person;
        const platform::ScopedServices looking(asked);
        edit("z = 1\r\n");
        person.answers = {platform::MsgButton::Cancel};
        press();
        ASSERT_EQ(person.boxes.size(), 1u);
        EXPECT_EQ(person.boxes[0].text, question);
        EXPECT_EQ(exits, 0);
        EXPECT_FALSE(DocumentSaved);
        EXPECT_EQ(program->Equations()->Memo->Text(), std::string(kCoupled) + "z = 1\r\n");
        person.boxes.clear();
        person.answers = {platform::MsgButton::Yes};
        press();
        ASSERT_EQ(person.boxes.size(), 1u);
        EXPECT_EQ(person.boxes[0].text, question);
        EXPECT_EQ(exits, 1);
        EXPECT_NE(ReadText(coupled).find("z = 1"), std::string::npos);
        // Saved before the macro: its own change ends with it unasked.
        edit("");
        MarkDocumentSaved();
        person.boxes.clear();
        press();
        EXPECT_TRUE(person.boxes.empty());
        EXPECT_EQ(exits, 2);
    }

    // Nobody looks (a hidden copy): kept where the emergency save keeps it.
    platform::testing::FakeMessages nobody;
    nobody.personPresent = false;
    platform::Services unseen;
    unseen.messages = &nobody;
    const platform::ScopedServices hidden(unseen);
    edit("z = 2\r\n");
    press();
    EXPECT_TRUE(nobody.boxes.empty());
    EXPECT_EQ(exits, 3);
    std::string kept;
    for (const auto& entry : fs::directory_iterator(UserStateFolder()))
        if (entry.path().extension() == ".KAV" && entry.path().filename().string().rfind("KAVERROR-", 0) == 0)
            kept = ReadText(entry.path().string());
    EXPECT_NE(kept.find("z = 2"), std::string::npos);
    EXPECT_FALSE(MacroRunning);
    MacroCommands.exit = nullptr;
}

// A client that leaves while its PLAY runs (the macro lets events through
// after every line, where the connection sees its client go): the PLAY runs
// to its end, nobody's answer is written, the connection goes afterwards,
// and the command of another client that waited is served after the PLAY.
TEST_F(MacroProgramTest, AClientThatLeavesWhileItsPlayRunsLeavesTheServerServing)
{
    TCommandServer* server = program->CommandServer();
    ASSERT_NE(server, nullptr);
    std::string lines;
    for (int i = 0; i < 3000; ++i)
        lines += "StopCrit It 5\r\n";
    std::ofstream(Doc("long.kmf"), std::ios::binary) << lines << "StopCrit It 6\r\n";
    QLocalSocket leaving, waiting;
    QByteArray waitingReply;
    bool left = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (left || !CommandTurnTaken())
            return;
        left = true;
        leaving.abort();
        testing::ConnectTo(waiting, server->Path());
        waiting.write("INITIATE KAV\tDDE\nEXECUTE [StopCrit It 55]\n");
        waiting.flush();
    });
    watcher.start(5);
    testing::ConnectTo(leaving, server->Path());
    ASSERT_TRUE(leaving.waitForConnected(2000));
    leaving.write(QByteArray("INITIATE KAV\tDDE\nEXECUTE PLAY ") + QByteArray::fromStdString(Doc("long.kmf")) + "\n");
    leaving.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        waitingReply += waiting.readAll();
        return waitingReply.endsWith("DONE\n");
    }, 120000));
    EXPECT_TRUE(left) << "the client did not leave during the PLAY";
    EXPECT_EQ(waitingReply, QByteArray("ACK KAV\tDDE\nACK 8000 CalcsDone\nDONE\n"));
    // After the whole PLAY (which ended at 6).
    EXPECT_EQ(StopCriteria.MaxIterations(), 55);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->Held() == 1; }, 5000)) << server->Held();
}

// Not a descriptor is left when connections come (the limit at what is open
// now): each is answered FAIL with the reason and closed, the server says
// so on stderr, and it goes on listening: once descriptors are there again,
// a connection is served.
TEST_F(MacroProgramTest, WithNoDescriptorLeftAConnectionIsAnsweredAndTheServerListensOn)
{
    TCommandServer* server = program->CommandServer();
    ASSERT_NE(server, nullptr);
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        testing::ConnectTo(*clients.back(), server->Path());
        ASSERT_TRUE(clients.back()->waitForConnected(2000));
        clients.back()->write("INITIATE KAV\tDDE\nEXECUTE [StopCrit It 9]\n");
        clients.back()->flush();
    }
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // No descriptor left below the limit: every free one below the highest
    // open (the server's spare among them, wherever the path of its socket
    // put it) is taken, and the limit is just above it.
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    std::vector<int> fillers;
    for (int d; (d = ::dup(0)) >= 0;) {
        if (d > highest) {
            ::close(d);
            break;
        }
        fillers.push_back(d);
    }
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(highest + 1);
    // The sanitizer build checks the dynamic type of a call the first time
    // it meets it through a pipe, which no descriptor left would refuse (a
    // false "invalid vptr" where the server rests its notifier): met here.
    {
        QSocketNotifier seen(static_cast<qintptr>(fillers.empty() ? 0 : fillers.front()), QSocketNotifier::Read);
        seen.setEnabled(false);
    }
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    std::vector<QByteArray> replies(clients.size());
    const bool answered = QTest::qWaitFor([&] {
        bool all = true;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            replies[i] += clients[i]->readAll();
            all = all && replies[i].endsWith("\n");
        }
        return all;
    }, 10000);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    for (int d : fillers)
        ::close(d);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answered);
    const QByteArray reason = "FAIL KAV has no file descriptor left for another connection (Too many open files); "
                              "nothing was run.  Try again later.\n";
    for (const QByteArray& reply : replies)
        EXPECT_EQ(reply, reason);
    EXPECT_EQ(server->TurnedAway(), 3);
    EXPECT_NE(StopCriteria.MaxIterations(), 9);
    EXPECT_NE(said.find("KAV: KAV has no file descriptor left for another connection (Too many open files): "
                        "connections of other programs are answered FAIL and closed until some of those held have "
                        "ended; KAV goes on listening at " + server->Path() + "."),
              std::string::npos)
        << said;
    QLocalSocket later;
    testing::ConnectTo(later, server->Path());
    ASSERT_TRUE(later.waitForConnected(2000));
    later.write("INITIATE KAV\tDDE\nEXECUTE [StopCrit It 9]\n");
    later.flush();
    QByteArray reply;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        reply += later.readAll();
        return reply.endsWith("DONE\n");
    }, 10000));
    EXPECT_EQ(reply, QByteArray("ACK KAV\tDDE\nACK 8000 CalcsDone\nDONE\n"));
    EXPECT_EQ(StopCriteria.MaxIterations(), 9);
}

TEST_F(MacroProgramTest, MinimizeAndMaximizeRunTheMinMaxSearchWithoutItsDialog)
{
    const std::string bowl = MakeDocument("bowl.kav", "f = (x - 2)^2 + (y + 1)^2 + 3\r\n");
    const std::string bounds = "Open " + bowl + "\nVarInfo x LOWER=-10 UPPER=10\nVarInfo y LOWER=-10 UPPER=10\n";
    MacroRunResult r = Play(bounds + "MINIMIZE f x y\n");
    EXPECT_FALSE(r.stoppedByError) << r.lastError;
    EXPECT_NEAR(static_cast<double>(Value("x")), 2, 1e-3);
    EXPECT_NEAR(static_cast<double>(Value("y")), -1, 1e-3);
    EXPECT_NEAR(static_cast<double>(Value("f")), 3, 1e-6);
    EXPECT_FALSE(MinMaxSettings.Maximize());
    EXPECT_EQ(MinMaxSettings.IndependentCount(), 2);
    // The dialog's own hook is back in place for the menu command.
    EXPECT_NE(RunMinMaxDialog, nullptr);

    // One independent variable, maximised.
    const std::string hill = MakeDocument("hill.kav", "g = 5 - (z - 1)^2\r\n");
    r = Play("Open " + hill + "\nVarInfo z LOWER=-10 UPPER=10\nMAXIMIZE g z\n");
    EXPECT_FALSE(r.stoppedByError) << r.lastError;
    EXPECT_NEAR(static_cast<double>(Value("z")), 1, 1e-3);
    EXPECT_NEAR(static_cast<double>(Value("g")), 5, 1e-6);
    EXPECT_TRUE(MinMaxSettings.Maximize());

    struct Case {
        std::string lines;
        std::string error;
    };
    const Case cases[] = {
        {bounds + "MINIMIZE f q\n", "Variable q does not exist."},
        {bounds + "MINIMIZE f\n", "MINIMIZE needs the variable to minimize and from 1 to 10 independent variables: "
                                  "MINIMIZE f"},
        {"Open " + bowl + "\nMINIMIZE f x y\n",
         "The lower and upper bounds of each independent variable must be set."},
    };
    for (const Case& c : cases) {
        r = Play(c.lines);
        EXPECT_TRUE(r.stoppedByError) << c.lines;
        EXPECT_EQ(r.lastError, c.error) << c.lines;
    }
    EXPECT_NE(RunMinMaxDialog, nullptr);
}


TEST_F(MacroProgramTest, PrintWritesTheNamedWindowsToAPdfAndPrintSetupChoosesThePrinter)
{
    const auto logText = [] {
        std::ifstream log(MacroLogPath());
        return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    };
    // The PDF printer, chosen by name in any case; a macro run needs no file dialog.
    MacroRunResult r = Play("PRINTSETUP PRINTER='print to pdf file' ORIENTATION=LANDSCAPE COPIES=2\n");
    EXPECT_FALSE(r.stoppedByError) << r.lastError;
    EXPECT_EQ(ThePrinter().Name(), "Print to PDF file");
    EXPECT_EQ(ThePrinter().printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(ThePrinter().printer.copyCount(), 2);
    r = Play("PRINTSETUP PRINTER='Print to PDF file' ORIENTATION=PORTRAIT COPIES=1\n");
    EXPECT_EQ(ThePrinter().printer.pageLayout().orientation(), QPageLayout::Portrait);

    const std::string pdf = Doc("coupled.pdf");
    r = Play("Open " + coupled + "\nSolve\nPRINT EQU SOL\n");
    EXPECT_FALSE(r.stoppedByError) << r.lastError;
    EXPECT_EQ(ReadText(pdf).substr(0, 5), "%PDF-");
    EXPECT_NE(logText().find("Printing  EQU SOL"), std::string::npos) << logText();

    // A table tab and a plot (PLOT12 reads only its first digit); the plot stays current.
    fs::remove(Doc("line.pdf"));
    r = Play("Open " + line + "\nNewTable 'Runs' Runs=3 x y\nAlterValues 'Runs' X Rows=1..3 First=1 Last=3\n"
             "SolveTable 'Runs' Rows=1..3\nNewPlot Table=PAR1 X=x Y=y\nNewPlot Table=PAR1 X=y Y=x\n"
             "PRINT PAR1 PLOT12 PAR7\n");
    // There is no table 7: the line fails there, and what came before it stays printed.
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(r.lastError, "PRINT: the Parametric table window has no table 7. The items before it were printed.");
    EXPECT_EQ(ReadText(Doc("line.pdf")).substr(0, 5), "%PDF-");
    EXPECT_NE(logText().find("Printing  PAR1 PLOT1\r"), std::string::npos) << logText();
    EXPECT_EQ(CurrentPlotNo, 1);

    // Results that do not exist end the line with 367; what was printed stays printed.
    DocumentSaved = true;
    NewCommand();
    r = Play("PRINT EQU SOL\n");
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(r.lastError,
              "Error encountered while attempting to print the Solution.  Perhaps the Solution does not exist.");
    EXPECT_FALSE(PrintMetrics.Printing);
    EXPECT_FALSE(PrintState.JobActive);
    EXPECT_NE(logText().find("Printing  EQU\r"), std::string::npos) << logText();
}

} // namespace
} // namespace kav
