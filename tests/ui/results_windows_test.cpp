// The road of one request through the program: equations typed into the
// Equations window, Check and Solve from the menu, the progress dialog, the
// Solution, Residuals and Debug windows, the questions a solve asks and the
// guards that keep the problem whole while a calculation runs. Pictures of
// the windows go to test-artifacts beside the build's tests.
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/compile_summary.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_services.h"
#include "evaluator/math_runtime.h"
#include "evaluator/ui/add_help_dlg.h"
#include "evaluator/warnings.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "shell/command_hooks.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "solver/progress.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "solver/ui/debug_form.h"
#include "solver/ui/progress_window.h"
#include "variables/unit_system.h"
#include "windows/recording_canvas.h"
#include "windows/solution_view.h"
#include "windows/ui/text_area.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <deque>

namespace kav {
namespace {

// Where the pictures of the windows go: test-artifacts in the build folder.
QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

// Runs the whole program with its real Qt services and drives it as a user would: Type puts
// equations in, SolveFromTheMenu triggers the command, and the callbacks set in SetUp answer the
// boxes and end the progress summary. What a window draws is read back with Recorded.
class ResultsWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        testing::ResetProgramState();
        // The hooks and globals are cleared before Start, so whatever the program installs as it
        // starts is left standing.
        CommandHooks = ShellCommandHooks{};
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        UnitSystem = FactoryUnitSystem();
        LastSolveSucceeded = 0;
        UnitSettingsUsed = false;
        AssignAutomaticUnits = nullptr;
        UserLanguageName = "ENU";
        Warnings.lines.clear();
        program = std::make_unique<KavProgram>();
        // A failed ASSERT here skips the test body but not TearDown, which is why TearDown looks
        // at messages and host before using them.
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1000, 700);
        equations = program->Equations();
        messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        host = dynamic_cast<qt::QtHost*>(platform::Current().host);
        ASSERT_TRUE(messages && host);
        // Tests fill answers and clear shown after this line, so the script has to work on the
        // members themselves and not on copies.
        messages->aboutToShow = testing::AnswerFromScript(answers, shown);
        // The progress summary is ended by its Continue button.
        host->progressShown = [this](TProgressWindow& window) {
            ++progressRedraws;
            // A visible Continue button means the calculation is over and its summary waits. The
            // flag lets one click be scheduled however often the window is redrawn;
            // SolveFromTheMenu lowers it for the next solve.
            if (window.Continue->isVisible() && !continueScheduled) {
                continueScheduled = true;
                // The click comes from a timer, after this callback has returned and while the
                // solve waits at its summary. The button is the timer's context, so the timer is
                // dropped if the window goes first. duringSummary runs just before the click, with
                // the calculation still open.
                QTimer::singleShot(20, window.Continue, [this, &window] {
                    if (duringSummary)
                        duringSummary();
                    window.Continue->click();
                });
            }
        };
    }
    void TearDown() override
    {
        // The callbacks refer to members of this fixture, so they are taken away before the
        // program is destroyed. The windows then go before the problem model they draw.
        if (messages)
            messages->aboutToShow = nullptr;
        if (host) {
            host->progressShown = nullptr;
            host->warningsShown = nullptr;
        }
        program.reset();
        AssignAutomaticUnits = nullptr;
        CommandHooks = ShellCommandHooks{};
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        UnitSettingsUsed = false;
        testing::ResetProgramState();
    }

    // Replaces the whole text, so each call states a complete problem. The Equations window is
    // made active and one idle pass run, because the idle pass brings the program's record of the
    // active window up to date.
    void Type(const std::string& text)
    {
        equations->Memo->SetText(text);
        main->MdiArea->setActiveSubWindow(equations);
        main->Idle();
    }
    // The event loop waits for the next key, as between key strokes: the
    // program's idle pass runs.
    static void WaitForNextKey()
    {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Returns when the solve is over and its summary closed, so results can be checked on the next
    // line. Lowering the flag first is needed for a second solve in one test: without it no click
    // would be scheduled and the summary would stay open.
    void SolveFromTheMenu()
    {
        continueScheduled = false;
        main->Solve1->trigger();
    }
    std::string SelectedText() const
    {
        return qt::FromQString(equations->Memo->textCursor().selectedText());
    }
    // The lookup by name takes no module, so the main module is made current first. The equations
    // must have been compiled by Check or Solve, otherwise the name is not there yet.
    static TVariableRec* Var(const std::string& name)
    {
        CurrentModule = MainModule;
        return MainModule->Variable(FindVariableByName(name));
    }
    // What a form's view draws, read back from a recording.
    template <typename View>
    static RecordingCanvas Recorded(View& view)
    {
        // The view paints into a recording instead of a window, which gives the texts with their
        // positions. Find returns pointers into the canvas, so the caller must keep the canvas
        // alive while using them.
        RecordingCanvas canvas;
        view.Paint(canvas);
        return canvas;
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    TEquationForm* equations = nullptr;
    qt::QtMessages* messages = nullptr;
    qt::QtHost* host = nullptr;
    std::vector<std::string> shown;
    std::deque<QMessageBox::StandardButton> answers;
    int progressRedraws = 0;
    bool continueScheduled = false;
    // Work to do while the finished solve still waits at its summary; left empty when a test has
    // none.
    std::function<void()> duringSummary;
};

TEST_F(ResultsWindowsTest, ATypedProblemSolvedFromTheMenuShowsTheSolution)
{
    Type("x + y = 3\r\nx - y = 1\r\nangle = sin(30)\r\nalpha = 2\r\nT_1 = 300\r\nV_dot = 1.5\r\nDELTAp = 2");
    // Check compiles the equations, so the variables exist and can be given units before the
    // solve; the solve must keep those units.
    main->CheckFormat1->trigger();  // the summary box
    ASSERT_EQ(shown.size(), 1u);
    Var("x")->units = "m";
    Var("y")->units = "kg/s^2";
    shown.clear();

    // While the summary waits, the problem is not changed under the solver.
    bool refused = false;
    duringSummary = [&] {
        // ASSERT leaves the lambda and not the test; refused then stays false and the check after
        // the solve reports it.
        ASSERT_TRUE(CalculatingMark);  // the idle handler left the mark alone
        main->CheckFormat1->trigger();
        main->Exit1Click();
        main->Preferences1->trigger();
        // The three commands must have been ignored: the compiled equations are still there, the
        // program is not closing and no box came up to ask.
        refused = MainModule && MainModule->equationList && !main->ExitingFlag && shown.empty();
    };
    SolveFromTheMenu();
    EXPECT_TRUE(refused);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(LastSolveSucceeded);
    EXPECT_TRUE(shown.empty());
    EXPECT_GE(progressRedraws, 2);
    EXPECT_EQ(host->ProgressWindow(), nullptr);  // released with its calculation

    TSolutionForm* solution = main->SolutionForm;
    EXPECT_TRUE(solution->isVisible());
    EXPECT_EQ(ActiveChildWindow, solution);
    EXPECT_EQ(solution->windowTitle(), QStringLiteral("Solution"));
    RecordingCanvas canvas = Recorded(solution->view);
    const std::string all = canvas.All();
    EXPECT_NE(all.find("Unit Settings: [C]/[kPa]/[kg]/[degrees]"), std::string::npos) << all;
    EXPECT_NE(canvas.Row(canvas.Find("x")->y).find("x = 2 [m]"), std::string::npos) << all;
    // Units are drawn with their exponents raised.
    const int yRow = canvas.Find("y")->y;
    EXPECT_NE(canvas.Row(yRow).find("y = 1 [kg/s]"), std::string::npos) << all;
    // kg/s^2 is drawn as kg/s with the 2 as a text of its own, 2 pixels higher, so it makes a
    // separate row in the recording.
    EXPECT_EQ(canvas.Row(yRow - 2), "2");
    EXPECT_NE(canvas.Row(canvas.Find("angle")->y).find("angle = 0.5 "), std::string::npos) << all;
    // A larger x means a column further right: the results run down one column and go on in the
    // next.
    EXPECT_GT(canvas.Find("x")->x, canvas.Find("angle")->x);  // columns
    ASSERT_NE(all.find("Calculation time = "), std::string::npos);
    EXPECT_NE(all.find(" sec"), std::string::npos);

    main->Idle();
    EXPECT_GE(solution->x(), 0);  // inside the frame's area
    EXPECT_FALSE(CalculatingMark);
    solution->grab().save(ArtifactPath(QStringLiteral("solution_window.png")));
    main->grab().save(ArtifactPath(QStringLiteral("main_window_solved.png")));
    EXPECT_FALSE(solution->Picture().isNull());
    // The copied picture is no higher than the window shows.
    solution->resize(400, 90);
    EXPECT_EQ(solution->Picture().height(), solution->Area->viewport()->height());
}

// A dot accent is a round dot over the middle of its letter, clear of it
// (the capital Q included); found in the window's picture as a small dark
// blot standing apart from the letter below it.
TEST_F(ResultsWindowsTest, DotAccentsStandClearOverTheMiddleOfTheirLetters)
{
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    Type("m_dot = 2.5\r\nQ_dot_in = 3");
    SolveFromTheMenu();
    ASSERT_TRUE(LastSolveSucceeded);
    TSolutionForm* solution = main->SolutionForm;
    const QImage image = solution->Area->viewport()->grab().toImage();
    image.save(ArtifactPath(QStringLiteral("solution_dot_accents.png")));
    const RecordingCanvas canvas = Recorded(solution->view);
    const int lineTop = canvas.Find("m")->y;
    // Dark pixels of the first line of results, as connected blots.
    const int top = std::max(0, lineTop - 6), bottom = std::min(image.height(), lineTop + 20);
    const int width = std::min(image.width(), 260);
    // One label for each pixel of the band, row by row: 0 is not yet visited, otherwise the number
    // of its blot counted from 1. Pixel (x, y) has the index (y - top) * width + x.
    std::vector<int> blot(static_cast<std::size_t>(width * (bottom - top)), 0);
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 160; };
    struct Blot {
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, area = 0;
    };
    std::vector<Blot> blots;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y) || blot[static_cast<std::size_t>((y - top) * width + x)])
                continue;
            // A dark pixel without a label starts a new blot, filled with a stack of its own.
            // Pixels are labelled when they are pushed, not when they are popped, so none goes on
            // the stack twice.
            blots.push_back({});
            std::vector<QPoint> stack{{x, y}};
            blot[static_cast<std::size_t>((y - top) * width + x)] = static_cast<int>(blots.size());
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                Blot& b = blots.back();
                b.left = std::min(b.left, p.x());
                b.right = std::max(b.right, p.x());
                b.top = std::min(b.top, p.y());
                b.bottom = std::max(b.bottom, p.y());
                ++b.area;
                // Four neighbours, no diagonals: parts touching at a corner count as separate
                // blots.
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    // The bounds are tested before dark, which must not be asked for a pixel
                    // outside the picture.
                    if (q.x() < 0 || q.x() >= width || q.y() < top || q.y() >= bottom || !dark(q.x(), q.y()))
                        continue;
                    int& mark = blot[static_cast<std::size_t>((q.y() - top) * width + q.x())];
                    if (!mark) {
                        mark = static_cast<int>(blots.size());
                        stack.push_back(q);
                    }
                }
            }
        }
    // Each dot: a small blot with a letter under it whose middle it marks.
    int dots = 0;
    for (const Blot& d : blots) {
        if (d.area > 16)
            continue;
        for (const Blot& letter : blots) {
            // More than 16 pixels counts as a letter. It has to begin below the dot and close to
            // it: for a dot ending at row 10 the letter's top may lie at 11 to 14.
            if (&letter == &d || letter.area <= 16 || letter.top <= d.bottom || letter.top > d.bottom + 4)
                continue;
            // The letter's middle may miss the dot by 2 pixels on either side, so a dot from 20 to
            // 21 accepts a middle from 18 to 23.
            const int middle = (letter.left + letter.right) / 2;
            if (middle < d.left - 2 || middle > d.right + 2)
                continue;
            ++dots;
            EXPECT_GE(d.right - d.left, 1) << "a dot, not a point";
            EXPECT_LE(std::abs((d.right - d.left) - (d.bottom - d.top)), 1) << "round";
        }
    }
    EXPECT_EQ(dots, 2) << "m and Q each with a dot standing apart over its middle";
}

// A dot over a tall capital (W_dot_net) stays within its own line: the rows'
// boxes begin 2 pixels above their text, and nothing of the dot lies above
// that, under the text of the line before.
TEST_F(ResultsWindowsTest, AccentsStayWithinTheirOwnLine)
{
    Type("W_dot_net = 100000\r\nQ_dot_in = 3\r\nm_dot = 2\r\nh_1 = 191.8\r\nh_2 = 199.9\r\nq_in = 3200");
    SolveFromTheMenu();
    ASSERT_TRUE(LastSolveSucceeded);
    TSolutionForm* solution = main->SolutionForm;
    solution->Refocus();
    QApplication::processEvents();
    const QImage image = solution->Area->viewport()->grab().toImage();
    image.save(ArtifactPath(QStringLiteral("solution_accent_lines.png")));
    RecordingCanvas canvas;
    solution->view.Paint(canvas);
    int dots = 0;
    for (const RecordingCanvas::Shape& shape : canvas.shapes) {
        if (shape.kind != RecordingCanvas::Shape::EllipseShape)
            continue;
        const int cx = (shape.rect.left + shape.rect.right) / 2;
        // The base letter it stands over: the text under it at that place.
        const RecordingCanvas::Text* under = nullptr;
        // The width of a text is estimated at half the font height for each character. Of the
        // texts that reach under the dot's centre and begin no more than 8 pixels above its top,
        // the topmost is taken, which leaves out the lines further down.
        for (const RecordingCanvas::Text& t : canvas.texts)
            if (t.x <= cx && cx <= t.x + static_cast<int>(t.text.size()) * std::max(1, t.font.height / 2) &&
                t.y >= shape.rect.top - 8 &&
                (!under || t.y < under->y))
                under = &t;
        ASSERT_NE(under, nullptr);
        ++dots;
        const int rowTop = under->y - 2;
        EXPECT_GE(shape.rect.top, rowTop) << under->text;
        int above = 0;
        // The four pixel rows above the row's box are searched, a little wider than the dot: for a
        // text at y = 40 the box begins at 38 and rows 34 to 37 must be clear.
        for (int y = std::max(0, rowTop - 4); y < rowTop; ++y)
            for (int x = std::max(0, shape.rect.left - 1); x <= shape.rect.right + 1 && x < image.width(); ++x)
                above += qGray(image.pixel(x, y)) < 128;  // the edge's smoothing is no dot
        EXPECT_EQ(above, 0) << under->text << ": dark pixels above the row";
    }
    EXPECT_EQ(dots, 3);
}

// The partial-derivative signs of the uncertainty results have the size of
// the names beside them and stand on their line.
TEST_F(ResultsWindowsTest, PartialDerivativeSignsHaveTheSizeOfTheirText)
{
    Type("x = 10\r\ny = 5\r\nz = x*y");
    SolveFromTheMenu();
    ASSERT_TRUE(LastSolveSucceeded);
    // The results are filled in by hand to draw them without running an uncertainty calculation.
    // The numbers agree: dz/dx = y = 5, and 5 x 0.1 = 0.5 is the uncertainty of z.
    UncertaintyResults.shown = true;
    UncertaintyResults.calculated = FindVariableByName("z");
    UncertaintyResults.measured = {FindVariableByName("x")};
    UncertaintyResults.partials = {5};
    Var("x")->uncertainty = 0.1L;
    Var("z")->uncertainty = 0.5L;
    const RecordingCanvas canvas = Recorded(main->SolutionForm->view);
    // Emptied as soon as the drawing is recorded, since this global outlives the test and a
    // failing ASSERT below would skip a later reset.
    UncertaintyResults = {};
    const RecordingCanvas::Text* sign = canvas.Find("\xB6");
    const RecordingCanvas::Text* over = canvas.Find("z/");
    ASSERT_NE(sign, nullptr) << canvas.All();
    ASSERT_NE(over, nullptr) << canvas.All();
    EXPECT_EQ(sign->font.height, over->font.height);
    EXPECT_EQ(sign->y, over->y);
}

TEST_F(ResultsWindowsTest, AfterContinueTheSolutionWindowStaysInFront)
{
    main->activateWindow();
    Type("x + y = 3\r\nx - y = 1");
    equations->Memo->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(main->MdiArea->activeSubWindow(), equations);
    SolveFromTheMenu();
    ASSERT_TRUE(LastSolveSucceeded);
    // The frame takes the activation back from the closed summary box.
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
    main->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(main->MdiArea->activeSubWindow(), main->SolutionForm);
    // The last window of the stacking order is the topmost, so being active and lying in front are
    // both checked.
    EXPECT_EQ(main->MdiArea->subWindowList(QMdiArea::StackingOrder).last(), main->SolutionForm);
    main->grab().save(ArtifactPath(QStringLiteral("main_window_after_continue.png")));
}

TEST_F(ResultsWindowsTest, WindowShortcutsWorkWithoutOpeningTheirMenu)
{
    main->activateWindow();
    Type("x = 2");
    SolveFromTheMenu();
    ASSERT_TRUE(LastSolveSucceeded);
    struct Case {
        int key;
        QWidget* window;
    };
    // The shortcuts are tried without the Window1Click that other tests call first, so the
    // commands must be usable before the menu has been opened.
    const Case cases[] = {{Qt::Key_R, main->ResidualForm}, {Qt::Key_U, main->SolutionForm}};
    for (const Case& c : cases) {
        main->SolutionForm->Hide();
        main->ResidualForm->Hide();
        main->activateWindow();
        main->MdiArea->setActiveSubWindow(equations);
        equations->Memo->setFocus();
        WaitForNextKey();
        QTest::keyClick(equations->Memo, static_cast<Qt::Key>(c.key), Qt::ControlModifier);
        EXPECT_TRUE(c.window->isVisible()) << c.key;
        EXPECT_EQ(main->MdiArea->activeSubWindow(), c.window) << c.key;
    }
}

// Pixels of the window as the screen last showed them, and whether any is red.
bool ShowsRed(QWidget* window)
{
    // Taken from the screen and not from a fresh paint of the widget, so stale colours are seen as
    // the user would see them. The picture covers the whole top-level window; origin moves the
    // search to the part that belongs to this widget.
    const QImage shown = window->screen()->grabWindow(window->window()->winId()).toImage();
    const QPoint origin = window->mapTo(window->window(), QPoint(0, 0));
    for (int y = origin.y(); y < origin.y() + window->height() && y < shown.height(); ++y)
        for (int x = origin.x(); x < origin.x() + window->width() && x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    return false;
}

TEST_F(ResultsWindowsTest, TheResidualsWindowKeepsItsColoursWhenOpenedWithCtrlR)
{
    main->activateWindow();
    Type("x = 2");
    SolveFromTheMenu();
    ASSERT_TRUE(LastSolveSucceeded);
    main->activateWindow();
    WaitForNextKey();
    // Opened while Ctrl is held for the shortcut, then Ctrl let go.
    QTest::keyPress(main->SolutionForm->Area, Qt::Key_Control);
    QTest::keyClick(main->SolutionForm->Area, Qt::Key_R, Qt::ControlModifier);
    TResidualForm* residuals = main->ResidualForm;
    ASSERT_TRUE(residuals->isVisible());
    QApplication::processEvents();
    // The release goes to the Residuals window, which came to the front while the key was down; it
    // got no press of its own.
    QTest::keyRelease(residuals->Area, Qt::Key_Control);
    QApplication::processEvents();
    EXPECT_TRUE(residuals->view.ColoursOn);
    EXPECT_TRUE(ShowsRed(residuals->Area->viewport()));  // the red column headings
    residuals->screen()->grabWindow(main->winId()).save(ArtifactPath(QStringLiteral("residuals_after_ctrl_r.png")));
}

TEST_F(ResultsWindowsTest, PropertyFunctionsSolveWithTheirUnits)
{
    Type("T_1 = 25\r\nh_1 = Enthalpy(Air, T=T_1)\r\nh_2 = h_1 + 100\r\nT_2 = Temperature(Air, h=h_2)\r\n"
         "F$ = 'CO2'\r\nc_p = SpecHeat(F$, T=T_2)\r\nmu = Viscosity(Air, T=T_2)");
    SolveFromTheMenu();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? std::string() : shown[0]);
    EXPECT_NEAR(Var("T_2")->value, 124.194L, 0.001L);
    TSolutionForm* solution = main->SolutionForm;
    ASSERT_TRUE(solution->isVisible());
    const std::pair<const char*, const char*> units[] = {
        {"h_1", "kJ/kg"}, {"h_2", "kJ/kg"}, {"T_2", "C"}, {"c_p", "kJ/kg-K"}, {"mu", "kg/m-s"}};
    for (const auto& [name, text] : units)
        EXPECT_EQ(Var(name)->units, text) << name;
    // T_1 is a plain number in the equations: being an argument of property functions does not
    // give it a unit, while the results of those functions get theirs.
    EXPECT_EQ(Var("T_1")->units, "");
    solution->grab().save(ArtifactPath(QStringLiteral("solution_properties.png")));
}

TEST_F(ResultsWindowsTest, SteamAndNitrogenSolveWithTheirUnits)
{
    // The state at 8000 kPa and 480 C is expanded at constant entropy to 8 kPa, so the quality and
    // the temperature there both start from s_1.
    Type("P_1 = 8000\r\nT_1 = 480\r\nh_1 = Enthalpy(Steam_IAPWS, T=T_1, P=P_1)\r\n"
         "s_1 = Entropy(Steam_IAPWS, T=T_1, P=P_1)\r\nx_2 = Quality(Steam_IAPWS, P=8, s=s_1)\r\n"
         "T_2 = Temperature(Steam_IAPWS, P=8, s=s_1)\r\nmu_1 = Viscosity(Steam_IAPWS, T=T_1, P=P_1)\r\n"
         "sigma = SurfaceTension(Steam_IAPWS, T=25)\r\nrho_N2 = Density(Nitrogen, T=-196, x=0)");
    SolveFromTheMenu();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? std::string() : shown[0]);
    EXPECT_NEAR(Var("x_2")->value, 0.79488L, 0.00001L);
    const std::pair<const char*, const char*> units[] = {{"h_1", "kJ/kg"}, {"s_1", "kJ/kg-K"}, {"T_2", "C"},
                                                         {"mu_1", "kg/m-s"}, {"sigma", "N/m"}, {"rho_N2", "kg/m^3"}};
    for (const auto& [name, text] : units)
        EXPECT_EQ(Var(name)->units, text) << name;
    main->SolutionForm->grab().save(ArtifactPath(QStringLiteral("solution_steam_nitrogen.png")));
}

TEST_F(ResultsWindowsTest, TheOtherHelmholtzFluidsSolveWithTheirUnits)
{
    // CarbonDioxide and R744 stand for the same fluid, so both names have to be found. T_b is the
    // boiling point of propane at 101.325 kPa, expected at -42.09 C.
    Type("P_evap = Pressure(R134a_ha, T=-10, x=1)\r\nh_1 = Enthalpy(R134a_ha, T=-10, x=1)\r\n"
         "s_1 = Entropy(R134a_ha, T=-10, x=1)\r\nT_2 = Temperature(R134a_ha, P=1000, s=s_1)\r\n"
         "rho_CO2 = Density(CarbonDioxide, T=25, P=10000)\r\nk_CO2 = Conductivity(R744, T=25, P=10000)\r\n"
         "T_b = Temperature(Propane_ha, P=101.325, x=0)\r\nmu_MeOH = Viscosity(Methanol, T=25, P=101.325)\r\n"
         "c_p = SpecHeat(Argon, T=25, P=101.325)");
    SolveFromTheMenu();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? std::string() : shown[0]);
    EXPECT_NEAR(Var("h_1")->value, 392.68L, 0.02L);
    EXPECT_NEAR(Var("T_b")->value, -42.09L, 0.01L);
    const std::pair<const char*, const char*> units[] = {{"P_evap", "kPa"},  {"h_1", "kJ/kg"},    {"s_1", "kJ/kg-K"},
                                                         {"T_2", "C"},        {"rho_CO2", "kg/m^3"}, {"k_CO2", "W/m-K"},
                                                         {"mu_MeOH", "kg/m-s"}, {"c_p", "kJ/kg-K"}};
    for (const auto& [name, text] : units)
        EXPECT_EQ(Var(name)->units, text) << name;
    main->SolutionForm->grab().save(ArtifactPath(QStringLiteral("solution_helmholtz_fluids.png")));
}

TEST_F(ResultsWindowsTest, RefrigerantsSolveWithTheirUnits)
{
    // A refrigeration cycle: h_1 is saturated vapour from the evaporator, h_2 is reached at the
    // same entropy, h_3 is saturated liquid, and the COP is the cooling h_1 - h_3 over the work
    // h_2 - h_1.
    Type("T_evap = -10\r\nh_1 = Enthalpy(R134a, T=T_evap, x=1)\r\ns_1 = Entropy(R134a, T=T_evap, x=1)\r\n"
         "P_cond = 1000\r\nh_2 = Enthalpy(R134a, P=P_cond, s=s_1)\r\nh_3 = Enthalpy(R134a, P=P_cond, x=0)\r\n"
         "COP = (h_1 - h_3)/(h_2 - h_1)\r\nmu_3 = Viscosity(R134a, T=20, P=P_cond)\r\n"
         "sigma = SurfaceTension(R134a, T=25)\r\nglide = Temperature(R410A, P=800, x=1) - Temperature(R410A, P=800, x=0)\r\n"
         "rho_NH3 = Density(Ammonia, T=-33, x=0)");
    SolveFromTheMenu();
    EXPECT_EQ(ErrorNumber, 0);
    // The compressed liquid of the viscosity is estimated as incompressible:
    // the solve offers its warning.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], LoadMessageText(656));
    EXPECT_NEAR(Var("COP")->value, 4.1032L, 0.0001L);
    const std::pair<const char*, const char*> units[] = {{"h_1", "kJ/kg"}, {"s_1", "kJ/kg-K"}, {"mu_3", "kg/m-s"},
                                                         {"sigma", "N/m"}, {"rho_NH3", "kg/m^3"}};
    for (const auto& [name, text] : units)
        EXPECT_EQ(Var(name)->units, text) << name;
    main->SolutionForm->grab().save(ArtifactPath(QStringLiteral("solution_refrigerants.png")));
}

TEST_F(ResultsWindowsTest, WaterNBSSteamAndMoistAirSolveWithTheirUnits)
{
    // The same expansion as in the Steam_IAPWS test, from 8000 to 8 kPa, so the quality comes out
    // near the same 0.795.
    Type("P_1 = 8000\r\nT_1 = 480\r\nh_1 = Enthalpy(Steam_NBS, T=T_1, P=P_1)\r\n"
         "s_1 = Entropy(Steam_NBS, T=T_1, P=P_1)\r\nx_2 = Quality(Steam_NBS, P=8, s=s_1)\r\n"
         "h_2 = Enthalpy(Water, P=8, x=x_2)\r\nv_3 = Volume(Water, T=25, P=101.325)\r\n"
         "w_a = HumRat(AirH2O, T=25, P=101.325, R=0.5)\r\nT_wb = WetBulb(AirH2O, T=25, P=101.325, R=0.5)");
    SolveFromTheMenu();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? std::string() : shown[0]);
    EXPECT_NEAR(Var("x_2")->value, 0.7949L, 0.001L);
    EXPECT_NEAR(Var("T_wb")->value, 17.89L, 0.01L);
    const std::pair<const char*, const char*> units[] = {
        {"h_1", "kJ/kg"}, {"s_1", "kJ/kg-K"}, {"h_2", "kJ/kg"}, {"v_3", "m^3/kg"}, {"T_wb", "C"}};
    for (const auto& [name, text] : units)
        EXPECT_EQ(Var(name)->units, text) << name;
    main->SolutionForm->grab().save(ArtifactPath(QStringLiteral("solution_water_steam_moist_air.png")));
}

TEST_F(ResultsWindowsTest, AFailedSolveIsLastIterationValuesWithTheEquationSelected)
{
    // y is known to be 0, so 1/y divides by zero. The solve ends with one box, the results window
    // takes another caption but stays hidden, and the equation at fault is selected in the editor.
    Type("y = 0\r\nx = 1/y");
    SolveFromTheMenu();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], LoadMessageText(4));
    EXPECT_FALSE(LastSolveSucceeded);
    EXPECT_EQ(main->SolutionForm->windowTitle(), QStringLiteral("Last Iteration Values"));
    EXPECT_FALSE(main->SolutionForm->isVisible());
    EXPECT_EQ(SelectedText(), "x = 1/y");
    // Shown from the Windows menu, it keeps its caption.
    main->Window1Click();
    ASSERT_TRUE(main->Solution1->isEnabled());
    main->Solution1->trigger();
    EXPECT_EQ(main->SolutionForm->windowTitle(), QStringLiteral("Last Iteration Values"));
}

// The calculation time of a failed solve leaves out the time its error box
// stood open: the person's time, not the solve's.
TEST_F(ResultsWindowsTest, TheCalculationTimeLeavesOutTheErrorBox)
{
    Type("y = 0\r\nx = 1/y");
    // Replaces the fixture's script for this test, so it has to note the text in shown itself. The
    // box is left open for 800 ms and then closed with OK.
    messages->aboutToShow = [this](QMessageBox& box) {
        shown.push_back(qt::FromQString(box.text()));
        QTimer::singleShot(800, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
    };
    QElapsedTimer clock;
    clock.start();
    SolveFromTheMenu();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_GE(clock.elapsed(), 800);
    EXPECT_LT(CalculationEndTick - CalculationStartTick, 500u);
    main->Window1Click();
    main->Solution1->trigger();
    RecordingCanvas canvas;
    main->SolutionForm->view.Paint(canvas);
    // Under half a second: "0.0" to "0.4" seconds.
    bool listed = false;
    // The text before the first decimal is 21 characters long, so t.text[21] is that digit; below
    // 5 means less than half a second.
    for (const auto& t : canvas.texts)
        listed = listed || (t.text.rfind("Calculation time = 0.", 0) == 0 && t.text.size() > 21 && t.text[21] < '5');
    EXPECT_TRUE(listed);
}

TEST_F(ResultsWindowsTest, ASolveFromTheDiagramKeepsItInFrontOnlyWithFields)
{
    // A stand-in for the Diagram window, active when Solve starts.
    auto* diagram = new TGForm(wkDiagram);
    main->MdiArea->addSubWindow(diagram);
    Type("x = 2");
    struct Case {
        DiagramTextKind kind;
        bool solutionShown;
    };
    for (const Case c : {Case{dtLabel, true}, Case{dtOutput, false}}) {
        // One item on the diagram: a label leaves the results to the Solution window, an output
        // field makes the diagram the place where they are shown.
        DiagramTextItems.assign(1, TDiagramTextRec{});
        DiagramTextItems[0].SetKind(c.kind);
        main->SolutionForm->Hide();
        diagram->Show();
        main->MdiArea->setActiveSubWindow(diagram);
        // The idle pass makes the program notice the new active window. Type is not called again
        // in the loop, as it would activate the Equations window instead.
        main->Idle();
        ASSERT_EQ(ActiveChildWindow, diagram);
        SolveFromTheMenu();
        ASSERT_TRUE(LastSolveSucceeded);
        // Labels alone do not make a diagram the place of the results.
        EXPECT_EQ(main->SolutionForm->Shown(), c.solutionShown) << "item kind " << c.kind;
    }
    DiagramTextItems.clear();
    // The test made this window itself, so it is deleted here, before TearDown takes the program
    // and its main window down.
    delete diagram;
}

TEST_F(ResultsWindowsTest, TheResidualsWindowListsBlocksAndEquations)
{
    Type("x = 2");
    SolveFromTheMenu();
    ASSERT_TRUE(LastSolveSucceeded);
    // Opening the menu is simulated first, as a user does, which brings its items up to date
    // before one is triggered.
    main->Window1Click();
    main->Residuals1->trigger();
    TResidualForm* residuals = main->ResidualForm;
    ASSERT_TRUE(residuals->isVisible());
    EXPECT_EQ(ActiveChildWindow, residuals);
    QApplication::processEvents();
    RecordingCanvas canvas;
    residuals->view.PaintResiduals(canvas);
    EXPECT_EQ(canvas.texts.front().text, "There is a total of 1 equation in 1 block.");
    // The byte 1 on either side encloses a variable name; the copied text below has the name
    // without these marks.
    EXPECT_EQ(residuals->view.LineTexts.at(1), "\x01x\x01=2");
    residuals->grab().save(ArtifactPath(QStringLiteral("residuals_window.png")));

    // Copy puts the tab-separated lines on the clipboard; a double click on
    // the equation's line selects it in the Equations window.
    main->Copy1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0 \t0.0000E+00 \t0.0000E+00 \tx=2\n"));
    // A point 2 pixels into the third line of the window; JumptoEqns takes the line from this
    // height.
    residuals->view.ClickY = 2 * DefaultLineHeight + 2;
    residuals->JumptoEqns();
    EXPECT_EQ(SelectedText(), "x = 2");
}

TEST_F(ResultsWindowsTest, AnUnderspecifiedSetOpensTheDebugWindowOnYes)
{
    Type("x + y = 3");
    answers = {QMessageBox::Yes};
    SolveFromTheMenu();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(LoadMessageText(47)), std::string::npos);
    auto* debug = dynamic_cast<TDebugForm*>(ChildWindows[wkDebug]);
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Debug"));
    debug->view.active = true;
    RecordingCanvas canvas = Recorded(debug->view);
    EXPECT_NE(canvas.All().find("Your problem definition is missing one equation that likely involves one or more "),
              std::string::npos)
        << canvas.All();
    debug->grab().save(ArtifactPath(QStringLiteral("debug_window.png")));

    // The next command that calculates releases it.
    Type("x + y = 3\r\nx - y = 1");
    SolveFromTheMenu();
    EXPECT_EQ(ChildWindows[wkDebug], nullptr);
    EXPECT_TRUE(LastSolveSucceeded);
}

TEST_F(ResultsWindowsTest, AConstrainedEquationOffersMessage54)
{
    Type("x + y = 3\r\nx - y = 1");
    main->CheckFormat1->trigger();
    shown.clear();
    // The solution is x = 2 and y = 1; a limit of 1.5 keeps x from reaching it. Check ran first so
    // that x exists to take the limit.
    Var("x")->upperLimit = 1.5;
    answers = {QMessageBox::Yes};
    SolveFromTheMenu();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), LoadMessageText(54));
    auto* debug = dynamic_cast<TDebugForm*>(ChildWindows[wkDebug]);
    ASSERT_NE(debug, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Constrained Variable Information"));
    debug->grab().save(ArtifactPath(QStringLiteral("debug_constrained.png")));

    // Closing it under a running calculation is refused: its release would
    // free the problem under the solver.
    CalculatingMark = true;
    debug->close();
    // Closing may only schedule the deletion; handing out the deferred deletes here makes a
    // release take effect before the slot is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ChildWindows[wkDebug], debug);
    EXPECT_TRUE(MainModule->equationList != nullptr);
    // The mark was raised by hand, so it must be lowered by hand before the second close can be
    // allowed.
    CalculatingMark = false;
    // Closing it while no calculation runs releases it.
    debug->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ChildWindows[wkDebug], nullptr);
}

TEST_F(ResultsWindowsTest, CollectedWarningsAreOfferedWithMessage656)
{
    // A stand-in for a property function's range warning.
    AssignAutomaticUnits = [](HEquation, std::int32_t) { AddWarning("Temperature is outside the range of the correlation"); };
    std::string listed;
    // Called as the list of warnings opens. The text is read there, while the dialog still exists,
    // and the zero timer clicks OK once its event loop runs.
    host->warningsShown = [&](TAddHelpDlg& dialog) {
        listed = qt::FromQString(dialog.HelpMemo->toPlainText());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Warnings"));
        QTimer::singleShot(0, dialog.OKBtn, &QPushButton::click);
    };
    Type("y = 2*x\r\nx = 3");
    answers = {QMessageBox::Yes};
    SolveFromTheMenu();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], LoadMessageText(656));
    EXPECT_EQ(listed, "Temperature is outside the range of the correlation");
    EXPECT_TRUE(LastSolveSucceeded);
}

TEST_F(ResultsWindowsTest, EscapeStopsALongSolveWithoutABox)
{
    // So many iterations that the limit does not end the solve before the key does; the number
    // still fits a 32-bit integer. The equations have no real solution, since a sum of squares
    // cannot be -1.
    StopCriteria.SetMaxIterations(2000000000);
    Type("x^2 + y^2 = -1\r\nx - y = 0.5");
    // The timer fires while the solve runs, which works because Qt events are handled in between.
    // The key goes to the editor and not to the progress dialog.
    QTimer::singleShot(400, main, [this] {
        QCoreApplication::postEvent(equations->Memo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    QElapsedTimer clock;
    clock.start();
    SolveFromTheMenu();
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown[0]);
    EXPECT_FALSE(LastSolveSucceeded);
    EXPECT_EQ(main->SolutionForm->windowTitle(), QStringLiteral("Last Iteration Values"));
    EXPECT_GE(elapsed, 400);
    // At most one redraw each 250 ms, and the first one.
    EXPECT_GE(progressRedraws, 1);
    // The division is in whole numbers: 400 ms allow 400 / 250 + 2 = 3 redraws.
    EXPECT_LE(progressRedraws, elapsed / 250 + 2) << elapsed;
}

TEST_F(ResultsWindowsTest, CopyUndoAndSelectAllOfTheSolutionWindow)
{
    Type("a = 1\r\nb = 2");
    SolveFromTheMenu();
    ASSERT_TRUE(LastSolveSucceeded);
    TSolutionForm* solution = main->SolutionForm;
    main->Edit1Click();
    EXPECT_EQ(main->Copy1->text(), QStringLiteral("Copy Solution"));
    EXPECT_TRUE(main->Undo1->isEnabled());
    main->Copy1Click();
    // One copy puts three forms on the clipboard together: text, a picture and an SVG drawing.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a=1 \nb=2 \n"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
    const QByteArray svg = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml"));
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("a = 1") || svg.contains(">a<"));  // the values are drawn, not only a frame

    main->SelectAll1Click();
    EXPECT_LT(Var("a")->displayStyle, 0);
    EXPECT_LT(Var("b")->displayStyle, 0);
    // An undo entry names the module and the variable, then the style code and format to put back.
    // The code 3 is positive, so undoing also takes the selection mark from a.
    solution->view.FormatUndoList = {{MainModule->moduleNumber, FindVariableByName("a"), 3, {nfFixed, 2, 0}}};
    main->Undo1Click();
    EXPECT_EQ(Var("a")->displayStyle, 3);
    EXPECT_EQ(Var("a")->Format(), (NumberFormat{nfFixed, 2, 0}));
}

TEST_F(ResultsWindowsTest, CheckUnitsListsInconsistentEquationsInTheDebugWindow)
{
    EXPECT_TRUE(main->CheckUnits1->isEnabled());
    for (QAction* a : {main->VariableInformation1, main->UnitConversionInfo1, main->Constants1, main->UnitSystem1,
                       main->DefaultInfo1})
        EXPECT_TRUE(a->isEnabled()) << qt::FromQString(a->text());

    // 1 + y = x goes wrong once y is in m, as the bare 1 has no dimension. T_F = T_C agrees in
    // dimension but not in size: a Fahrenheit degree is 5/9 = 0.5556 of a Celsius one.
    Type("1 + y = x\r\nT_F = T_C\r\nx = 3\r\nT_C = 20");
    main->CheckFormat1Click();
    shown.clear();
    Var("x")->units = "m";
    Var("y")->units = "m";
    Var("T_F")->units = "F";
    Var("T_C")->units = "C";
    main->CheckUnits1->trigger();
    auto* debug = dynamic_cast<TDebugForm*>(ChildWindows[wkDebug]);
    ASSERT_NE(debug, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(debug->isVisible());
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Check Units"));
    RecordingCanvas canvas = Recorded(debug->view);
    EXPECT_NE(canvas.All().find("The dimensions of 1 [dimensionless] and y [m] are inconsistent."), std::string::npos)
        << canvas.All();
    EXPECT_NE(canvas.All().find("The units of T_F [F] and T_C [C] differ by a factor of 0.5556."), std::string::npos);
    EXPECT_NE(canvas.All().find(LoadMessageText(462)), std::string::npos);
    debug->grab().save(ArtifactPath(QStringLiteral("check_units_window.png")));

    Type("x = y + 1\r\ny = 2");
    main->CheckFormat1Click();
    shown.clear();
    Var("x")->units = "m";
    Var("y")->units = "m";
    main->CheckUnits1->trigger();
    // Fetched again because the window of the first check may have been replaced.
    debug = dynamic_cast<TDebugForm*>(ChildWindows[wkDebug]);
    ASSERT_NE(debug, nullptr);
    canvas = Recorded(debug->view);
    EXPECT_NE(canvas.All().find(LoadMessageText(461)), std::string::npos) << canvas.All();
    EXPECT_TRUE(shown.empty());
}

} // namespace
} // namespace kav

