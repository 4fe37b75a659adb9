// Tasks finished by the keys alone: the Diagram window in run mode (Tab to
// its fields and buttons, Enter or Space on the button that has the keys),
// Print Preview's buttons (Return, Space, Escape), the objective of Min/Max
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
