// Where the keys go: a window that a command opens or brings forward takes
// the keyboard, the Diagram window's tool bar is reached by Tab in design
// mode, and Redo steps forward over what Undo took back.
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_model.h"
#include "diagram/ui/diagram_dialogs.h"
#include "diagram/ui/diagram_form.h"
#include "plots/ui/plot_dialogs.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "settings/preferences.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "solver/ui/debug_form.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"
#include "windows/compiled_text_state.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/formatted_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QFileDialog>
#include <QMdiArea>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <functional>

namespace kav {
namespace {

using testing::WhenOpen;

// Runs a whole program inside the test process, with its main window shown and active, since focus
// can only be judged there. SetUp starts from an empty problem and hooks scripted answers to the
// message boxes; TearDown takes the hooks off and ends the program. A test puts equations in with
// Type, triggers a menu item with Command and checks the outcome with ExpectKeysIn.
class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::BeforeProgramStart();
        // The problem model and StopCriteria are not members of the fixture, so both are put back
        // before the program is made; otherwise a test would depend on those run before it.
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        program = std::make_unique<KavProgram>();
        // A fatal failure in SetUp skips the test body, but TearDown still runs. That is why
        // TearDown tests messages for null before using it.
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        // The start was with /HIDE, so the window has to be shown and activated here before focus
        // in it means anything.
        main->showNormal();
        main->resize(1100, 750);
        QApplication::setActiveWindow(main);
        main->activateWindow();
        equations = program->Equations();
        messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        ASSERT_NE(messages, nullptr);
        messages->aboutToShow = testing::AnswerFromScript(answers, shown);
        if (auto* host = dynamic_cast<qt::QtHost*>(platform::Current().host))
            host->progressShown = testing::PressContinue(10);
    }
    void TearDown() override
    {
        // The hook was built from this fixture's members, so it comes off before the program ends
        // and before those members are destroyed.
        if (messages)
            messages->aboutToShow = nullptr;
        if (auto* host = dynamic_cast<qt::QtHost*>(platform::Current().host))
            host->progressShown = nullptr;
        DiagramTextItems.clear();
        // The program ends before the problem model is disposed, the reverse of SetUp, which
        // disposes the model before it makes the program.
        testing::EndTestProgram(program);
        DisposeProblemModel();
    }

    void Type(const std::string& text)
    {
        // Replaces the whole text without any key events, so the flags that typing would change
        // are cleared by hand on the next lines.
        equations->Memo->SetText(text);
        SetCompiledTextCurrent(false);
        ProblemCompiled = false;  // as typing leaves it for the next compile
    }
    static void Settle()
    {
        // Handling one event may post another, as activation does with focus changes. Four passes
        // give such chains room to finish, but do not wait for timers that are not yet due.
        for (int k = 0; k < 4; ++k)
            QCoreApplication::processEvents();
    }
    // The menu is not popped up, so its aboutToShow is emitted by hand: handlers of that signal
    // bring the items up to date before one is looked up.
    QAction* Command(QMenu* menu, const QString& caption)
    {
        emit menu->aboutToShow();
        return testing::MenuCommand(menu, caption);
    }
    // The window in front is the one named, and the keys go to it.
    void ExpectKeysIn(QWidget* window, const std::string& command)
    {
        Settle();
        // A fatal assertion in a helper leaves only the helper. The test body goes on, so in a
        // loop of commands one missing window does not stop the remaining checks.
        ASSERT_NE(window, nullptr) << command;
        EXPECT_EQ(main->MdiArea->activeSubWindow(), window) << command;
        // The keys go where the main window's focus is while it is active.
        QWidget* focus = main->focusWidget();
        // The focus may be on the window itself or on a child inside it, such as a grid. With no
        // focus widget at all the check fails and the message says "nothing".
        EXPECT_TRUE(focus && (focus == window || window->isAncestorOf(focus)))
            << command << ": the keys go to " << (focus ? focus->metaObject()->className() : "nothing");
    }
    // Asked anew at each use instead of kept, because commands in the tests create tables along
    // the way.
    static TTableForm* Table(int kind) { return TableFormOf(kind); }

    // Declared before program, so it is destroyed after it: the folders outlast the program that
    // uses them.
    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    // This pointer and the next two are borrowed from the running program and the platform
    // services; the fixture does not delete them.
    TKAV_D* main = nullptr;
    TEquationForm* equations = nullptr;
    qt::QtMessages* messages = nullptr;
    std::vector<std::string> shown;
    std::deque<QMessageBox::StandardButton> answers;
};

// The trial: the Parametric table active with its keys, then Tables > New
// Lookup Table. What is typed next lands in the new table, not in the
// Parametric table's solved values.
TEST_F(WindowKeysTest, TypingAfterNewLookupTableFillsTheNewTable)
{
    Type("w = 2*z");
    // The compile must come first, as the table below looks up z and w, which come from the
    // equations.
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {FindVariableByName("z"), FindVariableByName("w")}));
    ASSERT_NE(Table(tkParametric), nullptr);
    TTableWindow& parametric = *TableWindowOf(tkParametric);
    // Puts 1, 2 and 3 into column 1 (z), so solving the table gives 2, 4 and 6 in column 2 (w).
    for (int run = 1; run <= 3; ++run)
        parametric.SetmyCell(0, 1, run, run, 1, 1);
    // The answer is set up before the command is triggered, because the dialog opens during the
    // trigger and the result is read straight after it.
    WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
    Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    ASSERT_EQ(parametric.Current().Column(2)->Value(1), 2);
    ExpectKeysIn(Table(tkParametric), "Solve Table");

    WhenOpen<TNewLookupDlg>([](TNewLookupDlg& d) { d.OKBtn->click(); });
    Command(main->Tables1, QStringLiteral("New Lookup Table"))->trigger();
    ExpectKeysIn(Table(tkLookup), "New Lookup Table");
    // The keys are sent to whatever holds the focus, not to the lookup table by name; naming the
    // table would let the test pass with the focus elsewhere.
    QWidget* keys = main->focusWidget();
    ASSERT_NE(keys, nullptr);
    QTest::keyClicks(keys, QStringLiteral("7"));
    // The focus is asked for again, since the first key may have moved it, for instance into a
    // cell editor.
    QTest::keyClick(main->focusWidget(), Qt::Key_Return);
    Settle();
    ASSERT_TRUE(Table(tkLookup)->RegisterEdit());
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Column(1)->Value(1), 7);
    // The Parametric table's solved values stay computed, not inputs.
    for (int run = 1; run <= 3; ++run) {
        // Still 2, 4 and 6: a typed 7 in this column would mean the key went to the old table.
        EXPECT_EQ(parametric.Current().Column(2)->Value(run), 2 * run) << run;
        EXPECT_EQ(parametric.Current().Column(2)->Flag(run), 0) << run;
    }
}

// Every command that opens a window or brings one forward gives it the keys,
// whichever window had them.
TEST_F(WindowKeysTest, EveryCommandThatOpensAWindowGivesItTheKeys)
{
    // An array for the Arrays table, an integral for the Integral table.
    Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
    // Solves to x = 1, y = 3, B[1] = 1 and z = 1, the integral of 2*t from 0 to 1.
    Type("x = 1\r\ny = x + 2\r\nB[1] = x\r\n$IntegralTable t:0.5 z\r\nz = INTEGRAL(2*t, t, 0, 1)");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    ExpectKeysIn(main->SolutionForm, "Solve");
    ASSERT_TRUE(NewParametricTable("Runs", 2, {FindVariableByName("x"), FindVariableByName("y")}));
    // A lookup file of two columns for Open Lookup Table.
    const std::string lookup = (folders.root / "two.csv").string();
    {
        std::FILE* f = std::fopen(lookup.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("1,10\r\n2,20\r\n", f);
        std::fclose(f);
    }
    // Plots > New Plot Window > X-Y Plot: the first column of the Parametric
    // table against the second, given values in every run.
    auto newPlot = [this] {
        // Fetched on every call, because the New Parametric Table case runs between plots and may
        // change which table is current and how many runs it has.
        TTableWindow& runs = *TableWindowOf(tkParametric);
        for (int run = 1; run <= runs.Current().Rows; ++run) {
            // Run 1 gets 1 and 3, run 2 gets 2 and 4: the third argument is the value, the fourth
            // the run and the fifth the column.
            runs.SetmyCell(0, 1, run, run, 1, 1);
            runs.SetmyCell(0, 1, run + 2, run, 2, 1);
        }
        emit main->Plots1->aboutToShow();
        QMenu* kinds = Command(main->Plots1, QStringLiteral("New Plot Window"))->menu();
        WhenOpen<TPlotSetup>([](TPlotSetup& d) {
            // The table is found by its item data, not its position. The change handler is then
            // called before any column is picked from the lists.
            d.WhichTableBox->setCurrentIndex(d.WhichTableBox->findData(tkParametric));
            d.WhichTableBoxChange();
            d.ListBoxX->setCurrentRow(0);
            d.ListBoxY->item(1)->setSelected(true);
            d.OKBtnClick();
            // If OK did not close the dialog, Cancel does, so the command that opened it can
            // return.
            if (d.isVisible())
                d.CancelBtn->click();
        });
        Command(kinds, QStringLiteral("X-Y Plot"))->trigger();
    };
    // Each run returns its window after the command, since the command may be what creates it. The
    // order matters: New Plot Window comes before Plot Windows, and New Lookup Table before Lookup
    // Tables, so there is something to bring forward.
    const struct Case {
        const char* name;
        std::function<QWidget*()> run;
    } cases[] = {
        {"Windows > Equations",
         [this] {
             Command(main->Windows1, QStringLiteral("Equations"))->trigger();
             return static_cast<QWidget*>(equations);
         }},
        {"Windows > Formatted Equations",
         [this] {
             Command(main->Windows1, QStringLiteral("Formatted Equations"))->trigger();
             return static_cast<QWidget*>(main->FormattedForm);
         }},
        {"Windows > Solution",
         [this] {
             Command(main->Windows1, QStringLiteral("Solution"))->trigger();
             return static_cast<QWidget*>(main->SolutionForm);
         }},
        {"Windows > Residuals",
         [this] {
             Command(main->Windows1, QStringLiteral("Residuals"))->trigger();
             return static_cast<QWidget*>(main->ResidualForm);
         }},
        {"Windows > Parametric Tables",
         [this] {
             Command(main->Windows1, QStringLiteral("Parametric Tables"))->trigger();
             return static_cast<QWidget*>(Table(tkParametric));
         }},
        {"Windows > Diagram Window",
         [this] {
             Command(main->Windows1, QStringLiteral("Diagram Window"))->trigger();
             return static_cast<QWidget*>(TDiagramForm::MainDiagram());
         }},
        {"Solve",
         [this] {
             main->Solve1Click();
             return static_cast<QWidget*>(main->SolutionForm);
         }},
        {"Check Units",
         [this] {
             main->CheckUnitsClick();
             // The cast gives null when there is no such window, and ExpectKeysIn reports that as
             // a failure under the case's name.
             return dynamic_cast<QWidget*>(ChildWindows[wkDebug]);
         }},
        {"Windows > Arrays",
         [this] {
             Command(main->Windows1, QStringLiteral("Arrays"))->trigger();
             return static_cast<QWidget*>(Table(tkArrays));
         }},
        {"Windows > Integral Tables",
         [this] {
             Command(main->Windows1, QStringLiteral("Integral Tables"))->trigger();
             return static_cast<QWidget*>(Table(tkIntegral));
         }},
        {"Tables > New Parametric Table",
         [this] {
             testing::NewParametricTableOfEveryVariable(main->Tables1);
             return static_cast<QWidget*>(Table(tkParametric));
         }},
        {"Plots > New Plot Window",
         [&newPlot] {
             newPlot();
             return dynamic_cast<QWidget*>(ChildWindows[wkPlot]);
         }},
        {"Windows > Plot Windows",
         [this] {
             Command(main->Windows1, QStringLiteral("Plot Windows"))->trigger();
             return dynamic_cast<QWidget*>(ChildWindows[wkPlot]);
         }},
        {"Tables > New Lookup Table",
         [this] {
             WhenOpen<TNewLookupDlg>([](TNewLookupDlg& d) { d.OKBtn->click(); });
             Command(main->Tables1, QStringLiteral("New Lookup Table"))->trigger();
             return static_cast<QWidget*>(Table(tkLookup));
         }},
        {"Tables > Open Lookup Table",
         [this, &lookup] {
             WhenOpen<QFileDialog>([&lookup](QFileDialog& d) {
                 d.selectFile(QString::fromStdString(lookup));
                 // accept() is protected in QFileDialog, so it is invoked by name through the
                 // meta-object.
                 QMetaObject::invokeMethod(&d, "accept");
             });
             Command(main->Tables1, QStringLiteral("Open Lookup Table"))->trigger();
             return static_cast<QWidget*>(Table(tkLookup));
         }},
        {"Windows > Lookup Tables",
         [this] {
             Command(main->Windows1, QStringLiteral("Lookup Tables"))->trigger();
             return static_cast<QWidget*>(Table(tkLookup));
         }},
    };
    // Each case from each window that may hold the keys before it.
    const std::function<void()> before[] = {
        [this] { Command(main->Windows1, QStringLiteral("Equations"))->trigger(); },
        [this] { Command(main->Windows1, QStringLiteral("Parametric Tables"))->trigger(); },
        [this] { Command(main->Windows1, QStringLiteral("Solution"))->trigger(); },
    };
    // Three starting windows times sixteen commands make 48 checks. Nothing is reset between them,
    // so later rounds run with the tables and plots of earlier ones already there.
    for (const auto& start : before)
        for (const Case& c : cases) {
            start();
            Settle();
            QWidget* window = c.run();
            ExpectKeysIn(window, c.name);
        }
}

// In design mode Tab goes round the Diagram tool bar's buttons and Enter
// presses the one that has the keys: a text item is made without a mouse.
TEST_F(WindowKeysTest, TheDiagramToolBarIsReachedWithTab)
{
    Type("x = 1");
    main->Solve1Click();
    Command(main->Windows1, QStringLiteral("Diagram Window"))->trigger();
    TDiagramForm* diagram = TDiagramForm::MainDiagram();
    ExpectKeysIn(diagram, "Diagram Window");
    // HideorShowToolBar toggles, so it is called only when design mode is off; an unconditional
    // call could turn it off.
    if (!diagram->DesignMode())
        diagram->HideorShowToolBar();
    ASSERT_TRUE(diagram->DesignMode());
    Settle();
    QTest::keyClick(main->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(main->focusWidget(), diagram->ToolBar->TextButton);
    QTest::keyClick(main->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(main->focusWidget(), diagram->ToolBar->lineButton);
    // Round the buttons and back to the first.
    const std::size_t buttons = diagram->ToolBar->TabOrder().size();
    ASSERT_GE(buttons, 12u);
    // The focus is on the second button, so one Tab fewer than the number of buttons ends on the
    // first: with 12 buttons, ten Tabs reach the twelfth and the eleventh wraps round.
    for (std::size_t k = 1; k < buttons; ++k)
        QTest::keyClick(main->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(main->focusWidget(), diagram->ToolBar->TextButton);
    bool opened = false;
    // The dialog is rejected once seen, so the test proves that Return opened it without adding an
    // item to the diagram.
    WhenOpen<TDiagTextDlg>([&opened](TDiagTextDlg& d) {
        opened = true;
        d.reject();
    });
    QTest::keyClick(main->focusWidget(), Qt::Key_Return);
    // Runs the event loop for a while, so a dialog that opens only after the key has been handled
    // is still seen before the check.
    QTest::qWait(50);
    EXPECT_TRUE(opened);
}

// Redo is in the Edit menu and steps forward over what Undo took back.
TEST_F(WindowKeysTest, RedoPutsBackWhatUndoTookBack)
{
    Command(main->Windows1, QStringLiteral("Equations"))->trigger();
    Settle();
    // Typed as keys instead of through Type(), which sets the text directly, so that there is
    // typing for Undo to take back.
    QTest::keyClicks(equations->Memo, QStringLiteral("a = 1"));
    ASSERT_EQ(equations->Memo->Text(), "a = 1");
    QAction* undo = Command(main->Edit1, QStringLiteral("Undo"));
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    // A single Undo is expected to remove all five characters, not only the last.
    EXPECT_EQ(equations->Memo->Text(), "");
    QAction* redo = Command(main->Edit1, QStringLiteral("Redo"));
    ASSERT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redo->trigger();
    EXPECT_EQ(equations->Memo->Text(), "a = 1");
    // Refreshes the menu's state without looking the item up again. The one undone step has been
    // put back, so Redo must now be disabled.
    emit main->Edit1->aboutToShow();
    EXPECT_FALSE(redo->isEnabled());
}

} // namespace
} // namespace kav
