// Every item of every menu of the main window, with a problem loaded: each
// menu is opened (its opening handler runs), and each item either is
// disabled or acts when chosen - it opens its window or dialog (closed again
// by the walk), asks for a file, opens a help page, changes a setting, the
// text or the windows. Items the opening handlers decide are checked against
// the handlers' rules for this state.
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_dialogs.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/ui/about_box.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "solver/ui/progress_window.h"
#include "tables/lookup_tables.h"
#include "tables/table_commands.h"
#include "tables/ui/table_form.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/find_dialogs.h"
#include "windows/ui/solution_form.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <map>
#include <set>

namespace kav {
namespace {

// What the program shows and holds that an item may change.
struct Observation {
    std::string text;
    int selStart = 0, selLength = 0;
    std::vector<std::string> windows;  // visible child windows with their places
    std::string active;
    std::string clipboard;
    std::string preferences;
    bool documentSaved = false;
    std::string menus;  // captions and states of the menu bar's items
    // Compares field by field, so one differing field is enough for Trigger to count an item as
    // having acted.
    bool operator==(const Observation&) const = default;
};

// Gives class name, colon and title, or an empty string for null. The test's search for
// "kav::TPrintSetupDlg:Print Setup" depends on this form.
std::string Describe(QWidget* w)
{
    return w ? qt::FromQString(w->metaObject()->className() + QStringLiteral(":") + w->windowTitle()) : std::string();
}

// Walk goes through a menu and, for each item, calls Prepare, runs the opening handler again and
// hands an enabled item to Trigger. Trigger compares two results of Observe and the growth of the
// lists that the fakes and hooks fill.
class MenuWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        program = std::make_unique<KavProgram>();
        program->askToStartAnotherCopy = [] { return true; };
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        // The start was made with /HIDE. The main window has to be on screen, because Observe
        // skips child windows that are not visible, and a child of a hidden window never is.
        main->showNormal();
        main->resize(1100, 750);
        // The two fakes are members of this fixture, so the former pointers are kept and put back
        // in TearDown; otherwise the platform would point at destroyed objects.
        savedDialogs = platform::Current().fileDialogs;
        platform::Current().fileDialogs = &dialogs;
        savedDesktop = platform::Current().desktop;
        platform::Current().desktop = &desktop;
        host = dynamic_cast<qt::QtHost*>(platform::Current().host);
        host->progressShown = [](TProgressWindow& window) {
            // isHidden tells whether the button itself was hidden, whatever the state of its
            // window. The button is also the timer's context, so the click is dropped if the
            // window is gone before the 20 ms are over.
            if (!window.Continue->isHidden())
                QTimer::singleShot(20, window.Continue, [&window] { window.Continue->click(); });
        };
        messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        messages->aboutToShow = [this](QMessageBox& box) {
            // Recorded before the box closes, so that a message box counts as an effect in
            // Trigger.
            shown.push_back("box:" + qt::FromQString(box.text()));
            // Closed without a button: the answer that changes nothing.
            QTimer::singleShot(0, &box, [&box] { box.close(); });
        };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must not outlive it.
        messages->aboutToShow = nullptr;
        host->progressShown = nullptr;
        platform::Current().fileDialogs = savedDialogs;
        platform::Current().desktop = savedDesktop;
        PlotWindow().DisposeAll();
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        // Objects given to deleteLater normally wait for the event loop. This deletes them now,
        // while the program still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DocumentName.clear();
        testing::ResetProgramState();
    }

    // A problem with its results, tables of every kind and its text selected.
    void LoadProblem()
    {
        // Solves to x = 2, y = 1 and z = 1, with B[0..2] = 0, 0.5 and 1. The array and the
        // $IntegralTable line are there for the Arrays and Integral Tables items, which the rules
        // expect to be enabled.
        program->Equations()->Memo->SetText(
            "x + y = a\r\nx - y = 1\r\na = 3\r\n$IntegralTable t:0.25 z\r\nDUPLICATE i=0,2\r\n  B[i] = i/2\r\nEND\r\n"
            "z = INTEGRAL(2*t, t, 0, 1, 0.05)\r\n");
        ProblemCompiled = false;
        Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
        main->Solve1Click();
        ASSERT_EQ(ErrorNumber, 0);
        CurrentModule = MainModule;
        ASSERT_TRUE(NewParametricTable("Runs", 3, {FindVariableByName("a"), FindVariableByName("x")}));
        ASSERT_TRUE(NewLookupTable("Steam", 3, 2));
        // A plot of the Parametric table, so that the plot commands act.
        TTableWindow& runs = *TableWindowOf(tkParametric);
        // Row r gets r in the first column and 2r in the second, so row 3 holds 3 and 6 and the
        // plot has a straight line to draw.
        for (std::int32_t r = 1; r <= 3; ++r) {
            runs.SetmyCell(0, 0, r, r, 1, 1);
            runs.SetmyCell(0, 0, 2 * r, r, 2, 0);
        }
        {
            // The dialog is never shown: its lists are set and its OK handler is called directly,
            // which must leave exactly one plot record.
            TPlotSetup setup(false, false, main);
            setup.ListBoxX->setCurrentRow(0);
            setup.ListBoxY->item(1)->setSelected(true);
            setup.OKBtnClick();
            ASSERT_EQ(PlotRecList.size(), 1u);
        }
        // The loaded text contains a "y", so a search that takes this text has something to find.
        main->FindDialog->FindText = "y";
        QGuiApplication::clipboard()->setText(QStringLiteral("q = 1"));
    }

    Observation Observe() const
    {
        Observation o;
        TEquationForm* equations = program->Equations();
        o.text = equations->Memo->Text();
        o.selStart = equations->Memo->SelStart();
        o.selLength = equations->Memo->SelLength();
        // The list comes in order of creation, so activating a window does not reorder it; that
        // change shows in the active field instead. Places and sizes are included so that
        // arranging or minimizing windows counts as a change.
        for (QMdiSubWindow* w : main->MdiArea->subWindowList())
            if (w->isVisible()) {
                const QRect g = w->geometry();
                o.windows.push_back(Describe(w) + "@" + std::to_string(g.x()) + "," + std::to_string(g.y()) + "," +
                                    std::to_string(g.width()) + "," + std::to_string(g.height()) +
                                    (w->isMinimized() ? "min" : ""));
            }
        o.active = Describe(main->MdiArea->activeSubWindow());
        o.clipboard = qt::FromQString(QGuiApplication::clipboard()->text());
        // The raw bytes are taken, so a change to any preference shows without naming it here.
        o.preferences.assign(Preferences.bytes.begin(), Preferences.bytes.end());
        o.documentSaved = DocumentSaved;
        // Goes one level deep: a submenu appears with its own caption and state, but its items do
        // not.
        for (QAction* top : main->menuBar()->actions())
            if (QMenu* m = top->menu())
                for (QAction* a : m->actions())
                    o.menus += qt::FromQString(a->text()) + (a->isEnabled() ? "+" : "-") + (a->isChecked() ? "v" : "") + "|";
        return o;
    }

    // Closes every window an item opens: modal dialogs, message boxes and
    // the About box, recording what it saw.
    void CloseWhatOpened()
    {
        // Trigger's timer calls this while a dialog's own event loop is running. One modal window
        // is closed per call; one beneath it is left to a later tick.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != main) {
            // Described first, since its title may not be readable once it is closed. The same
            // dialog may be recorded twice, which does no harm because Trigger looks for growth,
            // not for a number.
            shown.push_back(Describe(modal));
            // A QMessageBox is a QDialog too, so it has to be tested for first.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->close();
            else if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // An About box without a visible OK button is left alone and not recorded.
            if (auto* about = qobject_cast<TAboutBox*>(w); about && about->isVisible() && about->OKButton->isVisible()) {
                shown.push_back(Describe(about));
                about->OKButton->click();
            }
        }
    }

    // Opens a menu as a user does: its opening handler runs.
    static void Open(QMenu* menu) { emit menu->aboutToShow(); }

    void Walk(QMenu* menu, const std::string& path)
    {
        // Runs before the item list is read, so that changes the handler makes to the menu are
        // included.
        Open(menu);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            std::string caption = qt::FromQString(action->text());
            // Drops the mnemonic marks, so "&File" becomes "File" and names match those in Prepare
            // and the rules.
            caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
            const std::string name = path + " > " + caption;
            if (QMenu* sub = action->menu()) {
                if (action->isEnabled())
                    Walk(sub, name);
                continue;
            }
            Prepare(name);
            // Earlier items and Prepare may have changed the state, so the handler decides again
            // just before the item is read.
            Open(menu);
            enabled[name] = action->isEnabled();
            // Exit is noted in the map but not chosen, since it would end the program in the
            // middle of the walk.
            if (!action->isEnabled() || caption == "Exit")
                continue;
            Trigger(action, name);
        }
    }

    // Chooses an item and expects it to act.
    void Trigger(QAction* action, const std::string& name)
    {
        const Observation before = Observe();
        const std::size_t boxesBefore = shown.size();
        const std::size_t requests = dialogs.requests.size();
        const std::size_t opened = desktop.opened.size();
        // trigger() does not return while a modal dialog is open. The timer ticks inside that
        // dialog's loop and closes it; without it the test would hang.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, main, [this] { CloseWhatOpened(); });
        closer.start(5);
        action->trigger();
        // Lets effects that were queued rather than done at once take place before the second
        // observation.
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
        closer.stop();
        // Catches a window that opened after the last tick. It must come before the comparison,
        // because what it records counts as an effect.
        CloseWhatOpened();
        const bool acted = shown.size() > boxesBefore || dialogs.requests.size() > requests ||
                           desktop.opened.size() > opened || !(Observe() == before);
        // Not a fatal check, so one idle item is named and the walk goes on to the others.
        EXPECT_TRUE(acted) << name << " did nothing";
        ++triggered;
    }

    // Each item starts from a state where its effect shows.
    void Prepare(const std::string& name)
    {
        // Starting from false, an item that sets the flag to true shows as a change in Observe.
        DocumentSaved = false;
        TEquationForm* equations = program->Equations();
        static const std::set<std::string> windowButtons = {
            "Tool bar > Equations Window", "Tool bar > Formatted Equations", "Tool bar > Solution Window",
            "Tool bar > Arrays Table",     "Tool bar > Parametric Table",    "Tool bar > Integral Table",
            "Tool bar > Plot Window",      "Tool bar > Diagram Window"};
        // These items bring a window forward, which would change nothing if that window were
        // already active. They start from the Lookup table, the others from the Equations window;
        // Lookup Tables itself is excepted for the same reason.
        if ((name.rfind("Windows >", 0) == 0 && name != "Windows > Lookup Tables") || windowButtons.count(name)) {
            if (TTableForm* lookup = TableFormOf(tkLookup))
                lookup->Refocus();
        } else {
            equations->Refocus();
        }
        // Filled again because cutting or copying replaces the clipboard. After copying "x + y"
        // from the loaded text, pasting it over the same selection would leave the text as it was.
        if (name == "Edit > Paste" || name == "Tool bar > Paste")
            QGuiApplication::clipboard()->setText(QStringLiteral("q = 1"));
        if (name.rfind("Edit >", 0) == 0 || name.rfind("Search >", 0) == 0 || name.rfind("Tool bar >", 0) == 0)
            equations->Memo->SetSelection(0, 5);
        // Lets the change of focus take effect before Idle runs, so that Idle sees the right
        // active window.
        QCoreApplication::processEvents();
        main->Idle();
    }

    // Declared before the program and so destroyed after it.
    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    // Belongs to the program and is not valid after TearDown resets it.
    TKAV_D* main = nullptr;
    qt::QtHost* host = nullptr;
    qt::QtMessages* messages = nullptr;
    platform::testing::FakeFileDialogs dialogs;
    platform::testing::FakeDesktop desktop;
    platform::FileDialogs* savedDialogs = nullptr;
    platform::Desktop* savedDesktop = nullptr;
    // Grows through the whole test: Trigger compares its size before and after an item, and the
    // end of the test searches it.
    std::vector<std::string> shown;
    // States at the moment each item was reached, which may differ from the initial ones that the
    // rules are checked against.
    std::map<std::string, bool> enabled;
    int triggered = 0;
};

TEST_F(MenuWalkTest, EveryItemActsOrIsDisabledAsTheOpeningHandlersSay)
{
    LoadProblem();
    // The handlers' states for the loaded problem, before any item changes
    // it, with the Equations window active.
    program->Equations()->Refocus();
    QCoreApplication::processEvents();
    main->Idle();
    // Taken before the walk, because items such as Tables > Delete Lookup Table change what later
    // handlers see.
    std::map<std::string, bool> initial;
    for (QAction* top : main->menuBar()->actions()) {
        Open(top->menu());
        for (QAction* a : top->menu()->actions()) {
            std::string name = qt::FromQString(top->text() + QStringLiteral(" > ") + a->text());
            name.erase(std::remove(name.begin(), name.end(), '&'), name.end());
            initial[name] = a->isEnabled();
        }
    }
    for (QAction* top : main->menuBar()->actions()) {
        QMenu* menu = top->menu();
        ASSERT_NE(menu, nullptr);
        std::string caption = qt::FromQString(top->text());
        caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
        Walk(menu, caption);
    }
    // Keeps the test from passing when most items are disabled. The tool bar's buttons are not yet
    // counted here.
    EXPECT_GT(triggered, 45);

    // The tool bar's buttons act too, or are disabled.
    for (QAction* button : main->Speedbar->actions()) {
        if (button->isSeparator())
            continue;
        // Buttons are named by their tool tips, and Prepare's list of window buttons relies on
        // these names.
        const std::string name = "Tool bar > " + qt::FromQString(button->toolTip());
        Prepare(name);
        main->Idle();
        if (button->isEnabled() && button->isVisible())
            Trigger(button, name);
    }

    // The opening handlers' rules for this problem: results, the four table
    // windows, no Diagram window active, the Equations window active.
    const std::map<std::string, bool> rules = {
        {"File > Print", true},
        {"File > Print Setup", true},
        {"File > Load Textbook", true},
        {"Edit > Insert/Modify Array", true},
        {"Search > Find", true},
        {"Search > Replace", true},
        {"Options > Show Diagram Tool Bar", false},
        {"Calculate > Update Guesses", true},
        {"Tables > Store Parametric Table", true},
        {"Tables > Alter Values", true},
        {"Tables > Save Lookup Table", true},
        {"Tables > Delete Lookup Table", true},
        {"Windows > Solution", true},
        {"Windows > Residuals", true},
        {"Windows > Arrays", true},
        {"Windows > Integral Tables", true},
        {"Help > Help Index", true},
        {"Help > Using Help", true},
        {"Help > About KAV", true},
        // The manual is the help pages as one document, shipped with them.
        {"Help > KAV Manual", true},
    };
    for (const auto& [item, on] : rules) {
        // Checked before the lookup, since operator[] would add a missing name as false and a rule
        // expecting false would then pass.
        ASSERT_TRUE(initial.count(item)) << item << " is missing";
        EXPECT_EQ(initial[item], on) << item;
    }
    // Print Setup opens its dialog.
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), "kav::TPrintSetupDlg:Print Setup") != shown.end());
    // Help went to the help pages through the desktop.
    ASSERT_GE(desktop.opened.size(), 2u);
    // The size check above makes index 0 valid.
    EXPECT_NE(desktop.opened[0].find("help"), std::string::npos);
    EXPECT_TRUE(std::any_of(desktop.opened.begin(), desktop.opened.end(), [](const std::string& page) {
        // Compares the file name alone, so the folder of the help pages does not matter.
        return std::filesystem::path(page).filename() == "manual.html";
    }));

    // A report for the reader of the log; it fails nothing. It covers the menu items that Walk
    // reached, not the tool bar.
    std::string disabled;
    for (const auto& [item, on] : enabled)
        if (!on)
            disabled += item + "\n";
    std::cout << "Disabled in this state:\n" << disabled;
}

} // namespace
} // namespace kav
