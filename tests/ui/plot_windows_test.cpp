// The plot window in the running program, offscreen: a Parametric table
// solved and plotted through the setup dialog, an overlay on its own axis,
// items moved with the mouse and undone, the dialogs, the Edit commands,
// and pictures of plots as PNG, SVG and PDF under test-artifacts.
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "documents/document_io.h"
#include "platform/qt/qt_services.h"
#include "plots/plot_draw.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_dialogs.h"
#include "plots/ui/plot_form.h"
#include "plots/ui/plot_menus.h"
#include "plots/property_plot.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "solver/solve_table.h"
#include "tables/table_commands.h"
#include "tables/ui/table_form.h"
#include "windows/recording_canvas.h"
#include "windows/ui/equation_form.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace kav {
namespace {

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

class PlotWindowsTest : public ::testing::Test {
protected:
    // Every message box is noted in shown and answered OK.
    static qt::QtMessages* OkEveryBox(std::vector<std::string>& shown)
    {
        auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        if (messages)
            messages->aboutToShow = [&shown](QMessageBox& box) {
                shown.push_back(box.text().toStdString());
                QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
            };
        return messages;
    }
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
        main->resize(1100, 800);
        form = PlotFormWindow();
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override
    {
        PlotWindow().DisposeAll();
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        testing::ResetProgramState();
    }
    std::int32_t Variable(const std::string& name)
    {
        CurrentModule = MainModule;
        const std::int32_t n = FindVariableByName(name);
        return n != 0 ? n : AddVariable(name);
    }
    // y = x^2 and z = 10 sqrt(x) solved for x = 1 .. 10.
    void SolvedTable()
    {
        program->Equations()->Memo->SetText("y = x^2\r\nz = 10*sqrt(x)\r\n");
        ProblemCompiled = false;
        CompileIfChanged(true);
        ASSERT_TRUE(NewParametricTable("Table 1", 10, {Variable("x"), Variable("y"), Variable("z")}));
        FillColumnCells(*TableFormOf(tkParametric)->Table(), 1, 1, 10, false, 1, fkIncrement, 1);
        SolveTables(1, 1, 10, "1", "10");
        ASSERT_EQ(ErrorNumber, 0);
    }
    // A new plot made through the setup dialog: X the first column, Y the rows given.
    void PlotThroughDialog(const std::vector<int>& ys, bool overlay = false, bool right = false)
    {
        TPlotSetup dialog(overlay, false, main);
        dialog.ListBoxX->setCurrentRow(0);
        for (int y : ys)
            dialog.ListBoxY->item(y)->setSelected(true);
        if (overlay && right) {
            dialog.YScaleBox->setCurrentIndex(1);
            dialog.YScaleBoxChange();
        }
        dialog.OKBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    static std::vector<CanvasPoint> FirstPolyline(const RecordingCanvas& canvas)
    {
        for (const auto& s : canvas.shapes)
            if (s.polyline)
                return s.points;
        return {};
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    TPlotForm* form = nullptr;
};

TEST_F(PlotWindowsTest, ASolvedTableIsPlottedAndItsPointsLieWhereTheAxesSay)
{
    SolvedTable();
    PlotThroughDialog({1});
    ASSERT_EQ(PlotRecList.size(), 1u);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->PlotTabControl->count(), 1);
    TPlotRec& plot = PlotRecList[0];
    ASSERT_EQ(plot.Curves.size(), 1u);
    const TCurveRec& c = plot.Curves[0];
    // The curve holds the table's values.
    const TTableColumnRec* y = TableWindowOf(tkParametric)->Current().Column(2);
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(c.YValues[static_cast<std::size_t>(r - 1)], y->Value(r));
    // On the recording canvas the line's points are the values mapped through the axes.
    RecordingCanvas canvas;
    PlotWindow().Paint(canvas);
    const std::vector<CanvasPoint> points = FirstPolyline(canvas);
    ASSERT_EQ(points.size(), 10u);
    PlotRenderer r(canvas, plot, {});
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(points[i].x, r.ValueToPixel(c, 1, c.XValues[i]));
        EXPECT_EQ(points[i].y, r.ValueToPixel(c, 2, c.YValues[i]));
    }
    EXPECT_EQ(points.front().x, plot.FrameLeft + RoundInt((1 - c.XMin()) / (c.XMax() - c.XMin()) * (plot.FrameRight - plot.FrameLeft)));

    // An overlay of z on a right axis of its own.
    const real leftMax = c.YMax();
    PlotThroughDialog({2}, true, true);
    ASSERT_EQ(PlotRecList[0].Curves.size(), 2u);
    const TCurveRec& z = PlotRecList[0].Curves[1];
    EXPECT_EQ(z.YAxis(), 2);
    EXPECT_NE(z.YMax(), leftMax);
    RecordingCanvas both;
    PlotWindow().Paint(both);
    int polylines = 0;
    for (const auto& s : both.shapes)
        polylines += s.polyline && s.points.size() == 10;
    EXPECT_EQ(polylines, 2);
    QCoreApplication::processEvents();
    form->Picture().save(ArtifactPath(QStringLiteral("plot_window.png")));
    main->grab().save(ArtifactPath(QStringLiteral("main_window_plot.png")));
}

// Ctrl over a plot starts the cross-hair; a Ctrl shortcut (Ctrl+E brings the
// Equations window) ends it before the shortcut runs, and so does the focus
// leaving the plot: the caption comes back and no red lines stay.
TEST_F(PlotWindowsTest, AShortcutOrTheFocusLeavingEndsTheCrossHair)
{
    SolvedTable();
    PlotThroughDialog({1});
    QCoreApplication::processEvents();
    const QString caption = form->windowTitle();
    TPlotCanvas* canvas = form->Canvas;
    QApplication::setActiveWindow(main);
    const auto start = [&] {
        form->Refocus();
        canvas->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(canvas->hasFocus());
        QTest::keyPress(canvas, Qt::Key_Control, Qt::ControlModifier);
        QCoreApplication::processEvents();
        ASSERT_TRUE(PlotWindow().CrossHairActive());
        EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("X="))) << form->windowTitle().toStdString();
    };
    const auto redLines = [&] {
        RecordingCanvas drawn;
        PlotWindow().Paint(drawn);
        return std::count_if(drawn.shapes.begin(), drawn.shapes.end(),
                             [](const RecordingCanvas::Shape& s) { return s.color == kRed; });
    };

    start();
    const auto withLines = redLines();
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_E, Qt::ControlModifier, QStringLiteral("e"));
    QApplication::sendEvent(canvas, &override);
    EXPECT_FALSE(PlotWindow().CrossHairActive());
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(withLines, 2);
    EXPECT_EQ(redLines(), 0);
    // The shortcut itself still runs: the Equations window comes up.
    main->Equations1->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ActiveChildWindow, program->Equations());

    start();
    program->Equations()->Refocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(PlotWindow().CrossHairActive());
    EXPECT_EQ(form->windowTitle(), caption);
    // Ctrl is let go, so that the next test does not start with it held.
    QTest::keyRelease(main, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::processEvents();
}

TEST_F(PlotWindowsTest, ItemsMoveWithTheMouseAndUndoAndRedo)
{
    SolvedTable();
    PlotThroughDialog({1});
    form->Refocus();
    QCoreApplication::processEvents();
    form->Canvas->repaint();
    TPlotWindow& w = PlotWindow();
    // A line item drawn with the tool bar, moved by its body.
    w.LineButtonClick();
    QTest::mousePress(form->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(120, 320));
    QTest::mouseMove(form->Canvas, QPoint(200, 320));
    QTest::mouseRelease(form->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(200, 320));
    ASSERT_EQ(w.Current()->ObjectItemList.size(), 1u);
    EXPECT_EQ(w.Current()->ObjectItemList[0].Points(), (TSmallRect{120, 320, 200, 320}));
    QTest::mousePress(form->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(160, 320));
    QTest::mouseMove(form->Canvas, QPoint(170, 330));
    QTest::mouseRelease(form->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(170, 330));
    EXPECT_EQ(w.Current()->ObjectItemList[0].Points(), (TSmallRect{130, 330, 210, 330}));
    w.doUndo();
    EXPECT_EQ(w.Current()->ObjectItemList[0].Points(), (TSmallRect{120, 320, 200, 320}));
    w.doUndo();
    EXPECT_EQ(w.Current()->ObjectItemList[0].Points(), (TSmallRect{130, 330, 210, 330}));

    // The X label dragged 20 pixels right; the Edit menu's Undo puts it back.
    const TSmallRect label = w.Current()->TextItemList[0].Bounds();
    const QPoint grab(label.left + 3, label.top + 3);
    QTest::mousePress(form->Canvas, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(form->Canvas, grab + QPoint(20, 0));
    QTest::mouseRelease(form->Canvas, Qt::LeftButton, Qt::NoModifier, grab + QPoint(20, 0));
    EXPECT_EQ(w.Current()->TextItemList[0].Bounds().left, label.left + 20);
    ActiveChildWindow = form;
    main->Idle();
    main->Undo1Click();
    EXPECT_EQ(w.Current()->TextItemList[0].Bounds().left, label.left);

    // The frame resized from its corner.
    const TSmallRect f = w.Current()->Settings.Frame();
    QTest::mousePress(form->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(f.right, f.bottom));
    QTest::mouseMove(form->Canvas, QPoint(f.right + 60, f.bottom + 40));
    QTest::mouseRelease(form->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(f.right + 60, f.bottom + 40));
    EXPECT_EQ(w.Current()->Settings.Frame().right, f.right + 60);
    main->Undo1Click();
    EXPECT_EQ(w.Current()->Settings.Frame().right, f.right);
}

TEST_F(PlotWindowsTest, TheDialogsOpenOnThePlotAndApply)
{
    SolvedTable();
    // Pictures of the dialogs as a person sees them.
    auto picture = [](QDialog& dialog, const char* name) {
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(ArtifactPath(QString::fromLatin1(name)));
        dialog.hide();
    };
    {
        TPlotSetup setup(false, false, main);
        setup.ListBoxY->item(1)->setSelected(true);
        picture(setup, "dialog_plot_setup.png");
        setup.reject();
    }
    {
        // A column without values has no bounds to propose.
        TTableColumnRec* z = TableWindowOf(tkParametric)->Current().Column(3);
        const std::vector<real> kept = z->Values;
        std::fill(z->Values.begin(), z->Values.end(), NotSetValue);
        TPlotSetup setup(false, false, main);
        setup.ListBoxY->item(2)->setSelected(true);
        EXPECT_EQ(setup.MinYV->text(), QStringLiteral("No data"));
        EXPECT_TRUE(setup.MaxYV->text().isEmpty());
        EXPECT_TRUE(setup.IntervalVY->text().isEmpty());
        setup.reject();
        EXPECT_TRUE(PlotRecList.empty());
        z->Values = kept;
    }
    PlotThroughDialog({1});
    {
        TModAxisDlg axis(paLeftY, main);
        picture(axis, "dialog_modify_axis.png");
        axis.reject();
        TModPlot modify(main);
        picture(modify, "dialog_modify_plot.png");
        modify.reject();
        TPlotTextDlg text(true, -1, main);
        text.TextEdit->setText(QStringLiteral("T_sat = 100 \\sa\\"));
        picture(text, "dialog_text_item.png");
        text.reject();
    }
    {
        TModAxisDlg axis(paLowerX, main);
        EXPECT_EQ(axis.MinVE->text(), QStringLiteral("1"));
        axis.GridBox->setChecked(true);
        axis.OKBtnClick();
        EXPECT_EQ(axis.result(), QDialog::Accepted);
        EXPECT_TRUE(PlotRecList[0].Curves[0].GridLines(0));
    }
    {
        TModPlot modify(main);
        EXPECT_EQ(modify.PlotListBox->count(), 1);
        EXPECT_EQ(modify.PlotListBox->item(0)->text(), QStringLiteral("1.  y vs x"));
        modify.WhiteBG->setChecked(true);
        modify.TitleEdit->setText(QStringLiteral("Squares"));
        modify.OKBtnClick();
        EXPECT_EQ(PlotRecList[0].Title, "Squares");
        EXPECT_EQ(form->PlotTabControl->tabText(0), QStringLiteral("Squares"));
        EXPECT_EQ(PlotRecList[0].Settings.WhiteBackground(), 1);
    }
    {
        TPlotTextDlg text(true, -1, main);
        text.TextEdit->setText(QStringLiteral("y = x\\u2\\"));
        text.OKBtnClick();
        EXPECT_EQ(text.result(), QDialog::Accepted);
        EXPECT_EQ(PlotRecList[0].TextItemList.back().Text(), "y = x\\u2\\");
    }
    {
        TDeletePlotDlg del(main);
        ASSERT_EQ(del.PlotListBox->count(), 1);
        EXPECT_TRUE(del.PlotListBox->item(0)->isSelected());
        del.DeleteClick();
        EXPECT_TRUE(PlotRecList.empty());
        EXPECT_FALSE(form->isVisible());
    }
}

// Linear and Log are one choice, the axis another: one click on Log gives a
// log axis, on X and on Y.
TEST_F(PlotWindowsTest, OneClickOnLogMakesTheAxisLogarithmic)
{
    SolvedTable();
    PlotThroughDialog({1});
    for (const int axis : {paLowerX, paLeftY}) {
        SCOPED_TRACE(axis);
        TModAxisDlg dialog(axis, main);
        dialog.show();
        ASSERT_TRUE(dialog.LinearBox->isChecked());
        QTest::mouseClick(dialog.LogBox, Qt::LeftButton);
        // The automatic range of y starts at 0, which no log axis takes.
        dialog.AutoRescaleCB->setChecked(false);
        dialog.MinVE->setText(QStringLiteral("1"));
        dialog.MinVE->setModified(true);
        EXPECT_TRUE(dialog.LogBox->isChecked());
        EXPECT_FALSE(dialog.LinearBox->isChecked());
        EXPECT_TRUE(dialog.AxisButtons[static_cast<std::size_t>(axis)]->isChecked());
        dialog.OKBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(PlotRecList[0].Curves[0].LogScale(axis == paLowerX ? 0 : 1));
    }
    TModAxisDlg dialog(paLowerX, main);
    testing::ExpectRadioChoicesIndependent(dialog, {dialog.LinearBox, dialog.LogBox, dialog.LinearBox});
    dialog.reject();
}

// Copy of a whole plot puts its picture on the clipboard, and a bitmap beside
// it only when the preferences ask for one.
TEST_F(PlotWindowsTest, CopyAsBitmapFollowsThePreferences)
{
    SolvedTable();
    PlotThroughDialog({1});
    form->Refocus();
    for (const bool bitmap : {false, true}) {
        SCOPED_TRACE(bitmap);
        Preferences.SetFlag(PreferencesRec::kCopyPlotAsBitmap, bitmap);
        QGuiApplication::clipboard()->clear();
        PlotWindow().CopytoClip();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->hasFormat(QStringLiteral("image/svg+xml")));
        EXPECT_EQ(data->hasFormat(QStringLiteral("image/png")), bitmap);
        EXPECT_EQ(data->hasImage(), bitmap);
    }
}

// Log with a minimum of 0 is refused with the reason, and the minimum is
// open for typing even where automatic scaling chose it.
TEST_F(PlotWindowsTest, ALogAxisWithAMinimumOfZeroSaysWhy)
{
    SolvedTable();
    PlotThroughDialog({1});
    std::vector<std::string> shown;
    qt::QtMessages* messages = OkEveryBox(shown);
    ASSERT_NE(messages, nullptr);
    TModAxisDlg dialog(paLeftY, main);
    dialog.show();
    // The range of y as automatic scaling chose it starts at 0.
    if (!dialog.AutoRescaleCB->isChecked())
        dialog.AutoRescaleCB->click();
    ASSERT_FALSE(dialog.MinVE->isEnabled());
    QTest::mouseClick(dialog.LogBox, Qt::LeftButton);
    dialog.OKBtnClick();
    messages->aboutToShow = nullptr;
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "A logarithmic axis needs a minimum above 0.  Enter a Minimum above 0, or choose Linear.");
    EXPECT_TRUE(dialog.MinVE->isEnabled());
    EXPECT_FALSE(dialog.AutoRescaleCB->isChecked());
    dialog.MinVE->setText(QStringLiteral("1"));
    dialog.MinVE->setModified(true);
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(PlotRecList[0].Curves[0].LogScale(1));
}

// New Plot Setup for a column of one value proposes its value as minimum
// and maximum (the axis autoscaling's rule) and refuses that range: it says
// what is wrong each time, and takes a range the person then gives.
TEST_F(PlotWindowsTest, NewPlotSetupSaysWhyItRefusesARange)
{
    program->Equations()->Memo->SetText("y = 5 + 0*x\r\n");
    ProblemCompiled = false;
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 3, {Variable("x"), Variable("y")}));
    FillColumnCells(*TableFormOf(tkParametric)->Table(), 1, 1, 3, false, 1, fkIncrement, 1);
    SolveTables(1, 1, 3, "1", "3");
    ASSERT_EQ(ErrorNumber, 0);
    std::vector<std::string> shown;
    qt::QtMessages* messages = OkEveryBox(shown);
    ASSERT_NE(messages, nullptr);
    TPlotSetup setup(false, false, main);
    setup.ListBoxX->setCurrentRow(0);
    setup.ListBoxY->item(1)->setSelected(true);
    setup.ListBoxYClick();
    EXPECT_EQ(setup.MinYV->text(), setup.MaxYV->text());
    setup.OKBtnClick();
    EXPECT_NE(setup.result(), QDialog::Accepted);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The maximum of the Y axis must be a number greater than its minimum, 5.  "
                        "The data hold a single value: give the axis a range around it.");
    setup.MinYV->setText(QStringLiteral("4"));
    setup.MaxYV->setText(QStringLiteral("6"));
    setup.OKBtnClick();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].rfind("The interval of the Y axis must be a number greater than 0", 0), 0u) << shown[1];
    setup.IntervalVY->setText(QStringLiteral("0.5"));
    setup.OKBtnClick();
    messages->aboutToShow = nullptr;
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(setup.result(), QDialog::Accepted);
}

// A new plot's tool bar stands where it covers nothing: not the frame, the
// scale numbers, the axis titles or the legend.
TEST_F(PlotWindowsTest, ANewPlotsToolBarCoversNothing)
{
    // An X-Y plot has the room above its frame; a property plot's title
    // stands there, so its bar must find another place in sight.
    auto check = [this](const char* what, const char* picture) {
        form->show();
        form->grab();
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->ToolBarVisible()) << what;
        const CanvasRect bar = form->ToolBarRect();
        EXPECT_TRUE(PlotWindow().ClearOfPlot(bar)) << what << ": " << bar.left << "," << bar.top;
        // And where it can be seen without scrolling.
        const QRect seen = form->Area->viewport()->rect().translated(-form->Canvas->pos());
        EXPECT_TRUE(seen.contains(QRect(QPoint(bar.left, bar.top), QPoint(bar.right - 1, bar.bottom - 1))))
            << what << ": " << bar.left << "," << bar.top << " in " << seen.width() << "x" << seen.height();
        // Where it went is kept with the plot.
        PlotWindow().MPRFreshen(CurrentPlotNo);
        const TPlotRec& plot = PlotRecList[static_cast<std::size_t>(CurrentPlotNo - 1)];
        EXPECT_EQ(plot.Settings.ToolBarLeft(), bar.left) << what;
        EXPECT_EQ(plot.Settings.ToolBarTop(), bar.top) << what;
        form->grab().save(ArtifactPath(QString::fromLatin1(picture)));
    };
    SolvedTable();
    PlotThroughDialog({1});
    check("X-Y plot", "plot_tool_bar_placed.png");
    struct Case {
        const char* fluid;
        std::uint8_t type;
        const char* picture;
    };
    const Case cases[] = {
        {"Steam_IAPWS", pptTs, "plot_tool_bar_placed_ts.png"},
        {"R134a", pptPh, "plot_tool_bar_placed_ph.png"},
    };
    for (const Case& c : cases) {
        PropertyPlotDialog d;
        d.FormCreate();
        d.FormActivate();
        const std::int32_t row = FindSubstanceRow(SubstanceKey(c.fluid));
        ASSERT_GT(row, 0) << c.fluid;
        d.ListIndex = SubstanceTable[static_cast<std::size_t>(row)].AlphaRank - 1;
        d.ListBox1Click();
        d.TypeClick(c.type);
        ASSERT_TRUE(d.OKBtnClick().plotMade) << c.fluid;
        check(c.fluid, c.picture);
    }
}

// The picture of a plot takes in its scale numbers whole: the last number
// under the frame's right corner is not cut.
TEST_F(PlotWindowsTest, ThePictureOfAPlotHoldsItsScaleNumbersWhole)
{
    SolvedTable();
    PlotThroughDialog({1});
    PlotRecList[0].Settings.SetAxisFontSize(paLowerX, 20);
    PlotWindow().PlotTabControlChange(0);
    RecordingCanvas canvas;
    PlotDrawState state;
    state.CopyingPlot = true;
    const CanvasRect picture = PlotWindow().DrawPicture(canvas, state);
    // The scale numbers are the texts in the lower axis's font.
    int right = 0, bottom = 0, numbers = 0;
    for (const RecordingCanvas::Text& t : canvas.texts)
        if (t.font.height >= 20 && !t.text.empty() && std::isdigit(static_cast<unsigned char>(t.text[0]))) {
            right = std::max(right, t.x + static_cast<int>(t.text.size()) * canvas.CharWidth(t.font));
            bottom = std::max(bottom, t.y + t.font.height);
            ++numbers;
        }
    ASSERT_GT(numbers, 0);
    EXPECT_GE(picture.right, right);
    EXPECT_GE(picture.bottom, bottom);
}

TEST_F(PlotWindowsTest, APlotSavedInADocumentComesBackAsATab)
{
    SolvedTable();
    PlotThroughDialog({1});
    TPlotWindow& w = PlotWindow();
    w.NewText(0, "saved note", 0, 0, 0, 10, 0, 0, false).SetBounds({200, 100, 999, 999});
    const std::string path = (folders.root / "plotted.kav").string();
    ASSERT_TRUE(SaveDocument(path, false, false, false));
    ResetForNewProblem();
    EXPECT_TRUE(PlotRecList.empty());
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(ReadDocument(false, path));
    ASSERT_EQ(PlotRecList.size(), 1u);
    form->Refocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->PlotTabControl->count(), 1);
    EXPECT_EQ(form->PlotTabControl->tabText(0), QStringLiteral("Plot 1"));
    EXPECT_EQ(PlotRecList[0].TextItemList.back().Text(), "saved note");
    // The curve finds its table again by number: the automatic update reads it.
    PlotRecList[0].Curves[0].SetAutoUpdate(true);
    TableWindowOf(tkParametric)->Current().Column(2)->Values[0] = 7;
    w.CheckHotWire();
    EXPECT_EQ(PlotRecList[0].Curves[0].YValues[0], 7);
}

TEST_F(PlotWindowsTest, TheDataDialogChecksArrayIndexesAgainstTheTable)
{
    // An Arrays table of 8 rows shown as indexes 0..7.
    ArraysFirstIndex = 0;
    TableRowCounts[tkArrays] = 8;
    TableColumnCounts[tkArrays] = 2;
    CurrentTableKind = tkArrays;
    TTableWindow* arrays = CreateTableWindow();
    ASSERT_NE(arrays, nullptr);
    for (std::int32_t r = 1; r <= 8; ++r) {
        arrays->Current().Column(1)->Values[static_cast<std::size_t>(r - 1)] = r;
        arrays->Current().Column(2)->Values[static_cast<std::size_t>(r - 1)] = 2 * r;
    }
    CurveSource source;
    source.tableKind = tkArrays;
    source.firstRow = 1;
    source.lastRow = 5;
    source.xColumn = arrays->Current().Column(1)->VarIndex;
    source.yColumn = arrays->Current().Column(2)->VarIndex;
    THotWirePropDlg dialog(source, main);
    EXPECT_EQ(dialog.SpinFirst->value(), 0);
    EXPECT_EQ(dialog.SpinLast->value(), 4);
    // Index 8 is row 9, beyond the table: refused, the dialog stays open.
    dialog.SpinLast->setValue(8);
    dialog.OKBtnClick();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.SpinLast->setValue(7);
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.source.firstRow, 1);
    EXPECT_EQ(dialog.source.lastRow, 8);
    ArraysFirstIndex = 1;
}

// The pictures a person looks at: each plot as PNG, SVG and PDF.
TEST_F(PlotWindowsTest, PicturesOfPlotsAsPngSvgAndPdf)
{
    SolvedTable();
    PlotThroughDialog({1});
    struct Picture {
        const char* name;
        std::function<void()> prepare;
    };
    TPlotWindow& w = PlotWindow();
    const std::vector<Picture> pictures = {
        {"plot_xy", [] {}},
        {"plot_log",
         [&w] {
             TCurveRec& c = w.Current()->Curves[0];
             c.SetLogScale(1, true);
             c.SetYMin(1);
             c.SetYMax(1000);
             c.SetLogTicks(1, true);
             c.SetScaleFormat(1, 0);
             c.SetScaleDigits(1, 0);
         }},
        {"plot_overlay",
         [&] {
             w.Current()->Curves[0].SetLogScale(1, false);
             w.Current()->Curves[0].SetYMin(0);
             w.Current()->Curves[0].SetYMax(100);
             w.Current()->Curves[0].SetScaleFormat(1, 3);
             PlotThroughDialog({2}, true, true);
         }},
        {"plot_error_bars",
         [&w] {
             TCurveRec& c = w.Current()->Curves[0];
             c.HasYErrors = true;
             c.YErrors.assign(c.YValues.size(), 6);
             c.SetErrorBars(1, true);
             c.SetSymbol(8);
             w.NewText(0, "T_sat = 100\\sa\\", 0, 0, 2, 12, 1, 2, true).SetBounds({140, 80, 999, 999});
             TPlotTextRec& legend = w.NewText(0, "y", 0, 1, 0, 10, 0, 0, true);
             legend.SetBounds({140, 110, 999, 999});
             legend.SetFramed(true);
         }},
    };
    for (const Picture& p : pictures) {
        p.prepare();
        RecordingCanvas measure;
        w.Paint(measure);
        const QString base = ArtifactPath(QString::fromLatin1(p.name));
        const QImage png = form->PlotImage(1);
        ASSERT_FALSE(png.isNull()) << p.name;
        ASSERT_TRUE(png.save(base + QStringLiteral(".png"))) << p.name;
        QFile svg(base + QStringLiteral(".svg"));
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write(form->PlotSvg());
        svg.close();
        ASSERT_TRUE(form->SavePlotPdf(base + QStringLiteral(".pdf"))) << p.name;
        for (const QString& ext : {QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".pdf")})
            EXPECT_GT(QFileInfo(base + ext).size(), 500) << p.name << ext.toStdString();
        // The frame lies where the picture's layout puts it: the screen's place, 5 pixels lower.
        const TSmallRect f = w.Current()->Settings.Frame();
        const int left = f.left, right = f.right, top = f.top + 5, bottom = f.bottom + 5;
        auto dark = [&](int x, int y) { return qGray(png.pixel(x, y)) < 128; };
        int onEdges = 0;
        for (int x = left + 10; x < right - 10; x += 7)
            onEdges += dark(x, top) + dark(x, bottom);
        for (int y = top + 10; y < bottom - 10; y += 7)
            onEdges += dark(left, y);
        EXPECT_GT(onEdges, 2 * ((right - left - 20) / 7) + (bottom - top - 20) / 7 - 4) << p.name;
        EXPECT_FALSE(dark(left - 3, (top + bottom) / 2 + 3)) << p.name;
    }
    form->Refocus();
    QCoreApplication::processEvents();
    form->Picture().save(ArtifactPath(QStringLiteral("plot_window_items.png")));
}

} // namespace
} // namespace kav
