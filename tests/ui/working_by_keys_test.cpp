// Tasks finished by the keys alone: the Diagram window in run mode (Tab and
// Shift+Tab to its fields and buttons, Enter or Space on the button that has
// the keys), Print Preview's buttons (Return, Space, Escape, Tab to Zoom In,
// + and -), the objective of Min/Max
// among thousands of array variables, and Alt keys in the Replace form.
#include "started_program_test.h"
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_model.h"
#include "diagram/ui/diagram_dialogs.h"
#include "diagram/ui/diagram_form.h"
#include "shell/print_engine.h"
#include "shell/ui/main_window.h"
#include "shell/ui/preview_dlg.h"
#include "shell/ui/print_devices.h"
#include "shell/ui/print_dlg.h"
#include "shell/print_job.h"
#include "solver/analysis_settings.h"
#include "solver/ui/analysis_commands.h"
#include "solver/ui/minmax_dlg.h"
#include "tables/table_model.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/find_dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <string>

namespace kav {
namespace {

void Settle()
{
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
}

class WorkingByKeysTest : public testing::StartedProgramTest {
protected:
    WorkingByKeysTest() : StartedProgramTest(10) {}

    // The program's per-user folders (its locks among them) are the test's own.
    testing::TemporaryUserFolders folders;

    void SetUp() override
    {
        StartedProgramTest::SetUp();
        QApplication::setActiveWindow(main);
        main->activateWindow();
    }
    void TearDown() override
    {
        DiagramTextItems.clear();
        TPreviewDlg::PageShown = nullptr;
        StartedProgramTest::TearDown();
    }

    static TVariableRec* Var(const std::string& name) { return MainModule->Variable(Variable(name)); }
    // Where the keys go.
    static QWidget* Keys() { return QApplication::focusWidget(); }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_NE(Keys(), nullptr);
        QTest::keyClick(Keys(), key, modifiers);
        Settle();
    }
    // Windows > Diagram Window (Ctrl+D): shows the diagram, or, when it is
    // the active window, takes it to the other mode.
    void DiagramWindowCommand()
    {
        emit main->Windows1->aboutToShow();
        testing::MenuCommand(main->Windows1, QStringLiteral("Diagram Window"))->trigger();
        Settle();
    }
    // An item made through the text dialog, filled in as a person would.
    void AddItem(TDiagramForm& window, int kind, const std::string& variable)
    {
        testing::WhenModal<TDiagTextDlg>([=](TDiagTextDlg& dialog) {
            (kind == dtInput ? dialog.InputRB : dialog.OutputRB)->click();
            EXPECT_TRUE(dialog.ChooseVariable(variable)) << variable;
            dialog.OKBtn->click();
        });
        window.ToolBar->TextButton->click();
        Settle();
        // The frame is the active window again once the dialog is gone.
        QApplication::setActiveWindow(main);
        Settle();
    }
};

// A diagram made in design mode, then Ctrl+D to run mode: Tab reaches the
// input field, a typed value goes into it, Tab goes on to Calculate, and
// Enter (and Space) on it calculates, as a click does.
TEST_F(WorkingByKeysTest, TheDiagramInRunModeIsWorkedByTheKeys)
{
    Type("Q = 2*T_in + 1");
    main->CheckFormat1Click();
    DiagramWindowCommand();
    TDiagramForm* diagram = TDiagramForm::MainDiagram();
    ASSERT_TRUE(diagram->isVisible());
    if (!diagram->DesignMode())
        DiagramWindowCommand();
    ASSERT_TRUE(diagram->DesignMode());
    AddItem(*diagram, dtInput, "T_in");
    AddItem(*diagram, dtOutput, "Q");
    diagram->ToolBar->MakeCalcButton->click();
    ASSERT_TRUE(diagram->CalcButton->isVisibleTo(diagram));
    // The tool bar's first tool has the keys, as Tab left it.
    diagram->ToolBar->TextButton->setFocus(Qt::TabFocusReason);
    Settle();
    DiagramWindowCommand();
    ASSERT_FALSE(diagram->DesignMode());
    const auto start = [&](const char* where, QWidget* keys) {
        SCOPED_TRACE(where);
        if (keys)
            keys->setFocus(Qt::OtherFocusReason);
        Settle();
        Press(Qt::Key_Tab);
        EXPECT_EQ(Keys(), diagram->theEdit) << (Keys() ? Keys()->metaObject()->className() : "nothing");
        EXPECT_TRUE(diagram->theEdit->isVisible());
    };
    // As Ctrl+D left the keys, and wherever else in the window they may be:
    // the drawing's scroll area (where closing the tool bar leaves them), the
    // drawing, the window.
    start("after Ctrl+D", nullptr);
    for (QWidget* keys : std::initializer_list<QWidget*>{diagram->Scroller, diagram->Page, diagram}) {
        diagram->UnloadHide();
        start(keys->metaObject()->className(), keys);
    }
    ASSERT_EQ(Keys(), diagram->theEdit);
    diagram->theEdit->selectAll();
    QTest::keyClicks(Keys(), QStringLiteral("4"));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Keys(), diagram->CalcButton);
    shown.clear();
    Press(Qt::Key_Return);
    QTest::qWait(20);
    Settle();
    // (The frame active again once the calculation's progress window is gone.)
    QApplication::setActiveWindow(main);
    Settle();
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_TRUE(LastSolveSucceeded);
    EXPECT_EQ(Var("Q")->value, 9);

    // Space on the button does the same: 2*10 + 1.
    Press(Qt::Key_Tab);
    ASSERT_EQ(Keys(), diagram->theEdit);
    diagram->theEdit->selectAll();
    QTest::keyClicks(Keys(), QStringLiteral("10"));
    Press(Qt::Key_Tab);
    ASSERT_EQ(Keys(), diagram->CalcButton);
    Press(Qt::Key_Space);
    QTest::qWait(20);
    Settle();
    QApplication::setActiveWindow(main);
    Settle();
    EXPECT_TRUE(LastSolveSucceeded);
    EXPECT_EQ(Var("Q")->value, 21);
    // Tab from the last button goes round to the field.
    Press(Qt::Key_Tab);
    EXPECT_EQ(Keys(), diagram->theEdit);

    // A window with buttons and no field: Tab reaches the first button.
    DiagramTextItems.clear();
    diagram->RefreshWidgets();
    diagram->Scroller->setFocus();
    Settle();
    Press(Qt::Key_Tab);
    EXPECT_EQ(Keys(), diagram->CalcButton);
}

// Shift+Tab goes round the same fields and buttons as Tab, the other way:
// from wherever the keys are (the drawing after a calculation) to the last
// button, from a button to the field before it, from the first field back
// to the last button. A field's value is taken as the keys leave it; a value
// that is refused keeps them there. In design mode Shift+Tab goes round the
// tool bar backwards.
TEST_F(WorkingByKeysTest, ShiftTabGoesBackThroughTheDiagramsFieldsAndButtons)
{
    Type("Q = 2*T_in + S_in");
    main->CheckFormat1Click();
    DiagramWindowCommand();
    TDiagramForm* diagram = TDiagramForm::MainDiagram();
    ASSERT_TRUE(diagram->isVisible());
    if (!diagram->DesignMode())
        DiagramWindowCommand();
    ASSERT_TRUE(diagram->DesignMode());
    AddItem(*diagram, dtInput, "T_in");
    AddItem(*diagram, dtInput, "S_in");
    diagram->ToolBar->MakeCalcButton->click();
    ASSERT_TRUE(diagram->CalcButton->isVisibleTo(diagram));

    // Design mode: back from the first tool to the last one.
    const std::vector<QToolButton*> tools = diagram->ToolBar->TabOrder();
    ASSERT_GE(tools.size(), 2u);
    tools.front()->setFocus(Qt::TabFocusReason);
    Settle();
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Keys(), tools.back());
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Keys(), tools[tools.size() - 2]);

    DiagramWindowCommand();
    ASSERT_FALSE(diagram->DesignMode());
    // The field that has the keys: its input's variable.
    const auto field = [&]() -> std::string {
        if (Keys() != diagram->theEdit || !diagram->theEdit->isVisible() || diagram->CurrentItem < 0)
            return "no field";
        const TVariableRec* v =
            MainModule->Variable(DiagramTextItems[static_cast<std::size_t>(diagram->CurrentItem)].VariableNumber());
        return v ? v->name : std::string("no variable");
    };
    diagram->Page->setFocus(Qt::OtherFocusReason);
    Settle();
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Keys(), diagram->CalcButton);
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(field(), "S_in");
    diagram->theEdit->selectAll();
    QTest::keyClicks(Keys(), QStringLiteral("7"));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(field(), "T_in");
    EXPECT_EQ(Var("S_in")->value, 7);
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Keys(), diagram->CalcButton);
    // Tab goes on from there as before: the first field.
    Press(Qt::Key_Tab);
    EXPECT_EQ(field(), "T_in");

    // A value that is refused keeps the keys in its field (its box is
    // shown at most once a second).
    diagram->theEdit->selectAll();
    QTest::keyClicks(Keys(), QStringLiteral("abc"));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(field(), "T_in");
    EXPECT_EQ(diagram->theEdit->text(), QStringLiteral("abc"));
}

// Print Preview: Return presses the default button (Next, then Done on the
// last page) or the button that has the keys, Space likewise, Escape is
// Cancel; the preview never waits on keys it ignores.
TEST_F(WorkingByKeysTest, PrintPreviewTakesReturnSpaceAndEscape)
{
    SelectPrinter(PdfPrinterName());
    ResetPrintSelection();
    // A Parametric table of several pages.
    Type("a = 1\r\nb = 2*a");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 300, {Variable("a"), Variable("b")}));
    TTableWindow& table = *TableWindowOf(tkParametric);
    for (std::int32_t r = 1; r <= 300; ++r) {
        table.SetmyCell(0, 0, r, r, 1, 1);
        table.SetmyCell(0, 0, 2 * r, r, 2, 0);
    }
    table.Current().PrintFlag = 1;

    struct Shown {
        int page = 0;
        bool last = false;
        std::string cancelCaption;
    };
    // keyFor(n, preview) presses keys on the n-th page shown (0 first) and
    // says whether to go on.
    const auto preview = [&](const std::function<void(int, TPreviewDlg&)>& keyFor) {
        std::vector<Shown> pages;
        bool ignored = false;
        TPreviewDlg::PageShown = [&](TPreviewDlg& dlg) {
            QApplication::setActiveWindow(&dlg);
            QCoreApplication::processEvents();
            pages.push_back({PrintState.PageCount, !dlg.NextBtn->isEnabled(), qt::FromQString(dlg.CancelBtn->text())});
            if (pages.size() > 12) {
                dlg.CancelBtnClick();
                return;
            }
            keyFor(static_cast<int>(pages.size()) - 1, dlg);
            // A key that did nothing would leave the preview waiting.
            if (PrintState.PreviewResult == kPreviewWaiting) {
                ignored = true;
                dlg.CancelBtnClick();
            }
        };
        TPrintDlg dialog(main);
        dialog.show();
        QCoreApplication::processEvents();
        for (QCheckBox* box : dialog.Boxes())
            box->setCheckState(box == dialog.ParametricTbl ? Qt::Checked : Qt::Unchecked);
        dialog.PreviewButton->click();
        EXPECT_FALSE(ignored) << "a key was ignored on page " << pages.size();
        EXPECT_FALSE(PrintState.PrintPreview);
        dialog.CancelBtn->click();
        return pages;
    };
    const auto key = [](Qt::Key k) {
        return [k](int, TPreviewDlg& dlg) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dlg, k); };
    };

    // Return through every page: Next on each, Done on the last.
    std::vector<Shown> pages = preview(key(Qt::Key_Return));
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(static_cast<int>(pages.size()), pages.back().page);
    EXPECT_TRUE(pages.back().last);
    EXPECT_EQ(pages.back().cancelCaption, "Done");
    // Space likewise; Escape ends at once.
    EXPECT_EQ(preview(key(Qt::Key_Space)).size(), pages.size());
    EXPECT_EQ(preview(key(Qt::Key_Escape)).size(), 1u);
    // Enter on Back, which has the keys, goes back a page: 1, 2, 1, then Escape.
    pages = preview([](int n, TPreviewDlg& dlg) {
        if (n == 1) {
            dlg.BackBtn->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dlg.BackBtn, Qt::Key_Enter);
        } else {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dlg,
                            n == 0 ? Qt::Key_Enter : Qt::Key_Escape);
        }
    });
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].page, 1);
}

// Print Preview's Zoom In is reached by the keys: Tab goes from the default
// button (Done on a one-page job) to Zoom In, Space presses it; + and -
// (with or without Ctrl) zoom in and out; while zoomed, Page Down scrolls
// the page whichever button has the keys; Shift+Tab goes back to Done.
TEST_F(WorkingByKeysTest, PrintPreviewsZoomIsReachedByTheKeys)
{
    SelectPrinter(PdfPrinterName());
    ResetPrintSelection();
    Type("a = 1\r\nb = 2*a");
    CompileIfChanged(true);
    struct Step {
        std::string keys;  // who has them
        bool zoomed = false;
        std::string zoomCaption;
        int scrolled = 0;
    };
    std::vector<Step> steps;
    bool ended = false;
    TPreviewDlg::PageShown = [&](TPreviewDlg& dlg) {
        QApplication::setActiveWindow(&dlg);
        QCoreApplication::processEvents();
        const auto caption = [](QPushButton* b) { return b ? qt::FromQString(b->text().trimmed()) : "nothing"; };
        const auto note = [&] {
            steps.push_back({caption(qobject_cast<QPushButton*>(QApplication::focusWidget())), dlg.isZoomed,
                             caption(dlg.ZoomBtn), dlg.ScrollBox->verticalScrollBar()->value()});
        };
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dlg, key, modifiers);
            QCoreApplication::processEvents();
            note();
        };
        note();                                          // 0: Done has the keys
        press(Qt::Key_Tab);                              // 1: Zoom In
        press(Qt::Key_Space);                            // 2: zoomed
        press(Qt::Key_Minus);                            // 3: out
        press(Qt::Key_Plus);                             // 4: in
        press(Qt::Key_Minus, Qt::ControlModifier);       // 5: out
        press(Qt::Key_Plus, Qt::ControlModifier);        // 6: in
        press(Qt::Key_PageDown);                         // 7: scrolled
        press(Qt::Key_Backtab, Qt::ShiftModifier);       // 8: Done
        ended = PrintState.PreviewResult == kPreviewWaiting;
        if (ended)
            press(Qt::Key_Escape);
        else
            dlg.CancelBtnClick();
    };
    TPrintDlg dialog(main);
    dialog.show();
    QCoreApplication::processEvents();
    for (QCheckBox* box : dialog.Boxes())
        box->setCheckState(box == dialog.Equations ? Qt::Checked : Qt::Unchecked);
    dialog.PreviewButton->click();
    dialog.CancelBtn->click();
    EXPECT_TRUE(ended) << "a key ended the preview";
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[0].keys, "Done");
    EXPECT_FALSE(steps[0].zoomed);
    EXPECT_EQ(steps[1].keys, "Zoom In");
    const bool zoomedAfter[] = {false, false, true, false, true, false, true, true, true};
    for (std::size_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(steps[k].zoomed, zoomedAfter[k]);
        EXPECT_EQ(steps[k].zoomCaption, zoomedAfter[k] ? "Zoom Out" : "Zoom In");
    }
    EXPECT_EQ(steps[6].scrolled, 0);
    EXPECT_GT(steps[7].scrolled, 0);
    EXPECT_EQ(steps[7].keys, "Zoom Out");
    EXPECT_EQ(steps[8].keys, "Done");
}

// Min/Max in a problem of 3,600 array variables: Tab to the objective's
// list, its name typed, Tab to the independent variables, one chosen with
// Space, Enter: the search runs for the objective chosen by the keys.
TEST_F(WorkingByKeysTest, MinMaxsObjectiveIsChosenByKeysAmongThousandsOfArrayVariables)
{
    Type("DUPLICATE i=1,3600\r\n  X[i] = i*u\r\nEND\r\ncost = (u - 3)^2 + 1\r\nprice = 2*cost");
    CompileIfChanged(true);
    Var("u")->lowerLimit = -10;
    Var("u")->upperLimit = 10;
    bool opened = false;
    testing::WhenOpen<TMinMaxDlg>([&](TMinMaxDlg& d) {
        opened = true;
        QApplication::setActiveWindow(&d);
        QCoreApplication::processEvents();
        EXPECT_GE(d.ListBox1->count(), 3600);
        for (int k = 0; k < 8 && QApplication::focusWidget() != d.ListBox1; ++k)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), d.ListBox1);
        QTest::keyClicks(d.ListBox1, QStringLiteral("price"));
        EXPECT_EQ(d.ListBox1->currentItem()->text(), QStringLiteral("price"));
        QTest::keyClick(d.ListBox1, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), d.ListBox2);
        testing::TypeName(d.ListBox2, QStringLiteral("u"));
        QTest::keyClick(d.ListBox2, Qt::Key_Space);
        EXPECT_EQ(testing::Chosen(d.ListBox2), QStringList{QStringLiteral("u")});
        QTest::keyClick(d.ListBox2, Qt::Key_Return);
        if (d.isVisible())
            d.CancelBtn->click();
    });
    MinMax1Click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(MinMaxSettings.ObjectiveVariable(), Variable("price"));
    EXPECT_TRUE(LastSolveSucceeded);
    EXPECT_NEAR(static_cast<double>(Var("u")->value), 3, 1e-3);
    EXPECT_NEAR(static_cast<double>(Var("price")->value), 2, 1e-6);
}

// Alt with a letter no mnemonic of the form takes types nothing into the
// Find and Replace fields; the mnemonics still move the keys.
TEST_F(WorkingByKeysTest, AltKeysTypeNothingIntoFindAndReplace)
{
    TReplaceDialog replace(main);
    TFindDialog find(main);
    const struct {
        QDialog* dialog;
        std::vector<QLineEdit*> edits;
    } forms[] = {{&replace, {replace.FindWhat, replace.ReplaceWith}}, {&find, {find.FindWhat}}};
    for (const auto& form : forms) {
        form.dialog->show();
        QApplication::setActiveWindow(form.dialog);
        QCoreApplication::processEvents();  // (its activation fills the fields)
        for (QLineEdit* edit : form.edits) {
            edit->setText(QStringLiteral("x"));
            edit->setFocus();
            for (Qt::Key key : {Qt::Key_T, Qt::Key_Q, Qt::Key_5})
                QTest::keyClick(edit, key, Qt::AltModifier);
            EXPECT_EQ(edit->text(), QStringLiteral("x")) << qt::FromQString(form.dialog->windowTitle());
            QTest::keyClicks(edit, QStringLiteral("y"));
            EXPECT_EQ(edit->text(), QStringLiteral("xy"));
        }
        form.dialog->hide();
    }
    // Alt+P (Re&place with) still reaches its field.
    replace.show();
    QApplication::setActiveWindow(&replace);
    QCoreApplication::processEvents();
    replace.FindWhat->setText(QStringLiteral("x"));
    replace.FindWhat->setFocus();
    QTest::keyClick(replace.FindWhat, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), replace.ReplaceWith);
    EXPECT_EQ(replace.FindWhat->text(), QStringLiteral("x"));
}

} // namespace
} // namespace kav
