#include "ui_test_support.h"

#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "settings/child_windows.h"
#include "shell/command_hooks.h"
#include "shell/help_topics.h"
#include "shell/instances.h"
#include "shell/ui/help_commands.h"
#include "shell/document_commands.h"
#include "shell/ui/main_window.h"
#include "shell/ui/preferences_dlg.h"
#include "evaluator/ui/func_info_dlg.h"
#include "solver/ui/stop_crit_dlg.h"
#include "shell/ui/startup.h"
#include "tables/table_commands.h"
#include "tables/ui/table_form.h"
#include "shell/user_folders.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/formatted_form.h"
#include "windows/ui/find_dialogs.h"
#include "windows/ui/gform.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"
#include "variables/ui/var_info_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QToolBar>
#include <QToolButton>
#include <QPainter>
#include <QTableWidget>

#include <filesystem>
#include <map>

namespace kav {
namespace {

// The program started as far as its message loop, with "/HIDE" so that the
// splash window does not wait for a key.
class StartedProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
    }
    void TearDown() override
    {
        UsualDesktop();
        // Table windows go with the program that made them.
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        testing::ResetProgramState();
    }
    bool Start(std::vector<std::string> parameters = {"/HIDE"})
    {
        program = std::make_unique<KavProgram>();
        program->askToStartAnotherCopy = [this] {
            ++asked;
            return answer;
        };
        return program->Start(parameters);
    }
    // The program started, shown and active, with a desktop that keeps the
    // pages it is asked to open (put back by UsualDesktop).
    TKAV_D& StartWithHelpDesktop()
    {
        EXPECT_TRUE(Start());
        TKAV_D& main = *program->MainWindow();
        main.show();
        main.activateWindow();
        savedDesktop = platform::Current().desktop;
        platform::Current().desktop = &desktop;
        return main;
    }
    void UsualDesktop()
    {
        if (savedDesktop)
            platform::Current().desktop = savedDesktop;
        savedDesktop = nullptr;
    }
    // The file name of the page opened last.
    std::string OpenedPage() const
    {
        return desktop.opened.empty() ? std::string() : std::filesystem::path(desktop.opened.back()).filename().string();
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    int asked = 0;
    bool answer = true;
    platform::testing::FakeDesktop desktop;
    platform::Desktop* savedDesktop = nullptr;
};

TEST_F(StartedProgramTest, StartsWithTheEquationsWindowReadyForTyping)
{
    ASSERT_TRUE(Start());
    TKAV_D* main = program->MainWindow();
    TEquationForm* equations = program->Equations();
    ASSERT_NE(equations, nullptr);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("KAV"));
    EXPECT_TRUE(main->isMinimized());  // "/HIDE"
    EXPECT_EQ(ChildWindows[wkEquations], equations);
    EXPECT_TRUE(equations->Shown());
    EXPECT_EQ(platform::Current().editor, equations->Memo);
    EXPECT_TRUE(DocumentSaved);
    EXPECT_EQ(equations->Memo->Text(), "");
    EXPECT_TRUE(ProgramFolderWritable);
    EXPECT_EQ(StopCriteria.MaxIterations(), 250);  // the shipped defaults

    main->Idle();
    EXPECT_EQ(ActiveChildWindow, equations);
    EXPECT_FALSE(main->CutButton->isEnabled());
    EXPECT_TRUE(main->Find1->isEnabled());
    EXPECT_TRUE(main->Replace1->isEnabled());
    EXPECT_TRUE(main->CheckFormat1->isEnabled());  // the compiler has joined

    // Edit commands go to the active window.
    QTest::keyClicks(equations->Memo, "x = 2");
    main->SelectAll1Click();
    main->Idle();
    EXPECT_TRUE(main->CutButton->isEnabled());
    EXPECT_TRUE(main->Copy1->isEnabled());
    main->Copy1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("x = 2"));
    main->Clear1Click();
    EXPECT_EQ(equations->Memo->Text(), "");
    main->Undo1Click();
    EXPECT_EQ(equations->Memo->Text(), "x = 2");
    EXPECT_FALSE(DocumentSaved);
}

TEST_F(StartedProgramTest, TheToolBarShowsPicturesWithTheirHints)
{
    ASSERT_TRUE(Start());
    TKAV_D* main = program->MainWindow();
    main->showNormal();
    main->resize(1000, 700);
    QApplication::processEvents();
    QToolBar* bar = main->Speedbar;
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    std::vector<QImage> pictures;
    int buttons = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        ++buttons;
        const std::string hint = qt::FromQString(a->toolTip());
        EXPECT_FALSE(hint.empty());
        ASSERT_FALSE(a->icon().isNull()) << hint;
        const QImage picture = a->icon().pixmap(QSize(16, 16)).toImage();
        // Something is drawn, and no two buttons look alike.
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qAlpha(picture.pixel(x, y)) > 0;
        EXPECT_GT(inked, 20) << hint;
        for (const QImage& other : pictures)
            EXPECT_NE(other, picture) << hint;
        pictures.push_back(picture);
        // The button shows the picture, not the label.
        if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            EXPECT_LE(tool->sizeHint().width(), 32) << hint;
    }
    EXPECT_EQ(buttons, 29);
    // Every button fits on the tool bar of a frame 1000 wide.
    EXPECT_LE(bar->sizeHint().width(), 1000);
    // Solve is found by its hint as before.
    EXPECT_EQ(main->SolveButton->toolTip(), QStringLiteral("Solve"));
    bar->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts/tool_bar.png"));
    // The pictures large, enabled and disabled, for a person to look at.
    QImage sheet(buttons * 36, 72, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int column = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        painter.drawPixmap(column * 36 + 2, 2, a->icon().pixmap(QSize(32, 32)));
        painter.drawPixmap(column * 36 + 2, 38, a->icon().pixmap(QSize(32, 32), QIcon::Disabled));
        ++column;
    }
    painter.end();
    sheet.save(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts/tool_pictures.png"));
}

TEST_F(StartedProgramTest, TheSecondRunningCopyIsTitledKav2)
{
    RunningCopyLocks first(UserRuntimeFolder());
    ASSERT_EQ(first.Acquire(), 1);
    ASSERT_TRUE(Start());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ApplicationTitle, "KAV(2)");
    EXPECT_EQ(program->MainWindow()->windowTitle(), QStringLiteral("KAV(2)"));
    // No display name: the window system would add it to every title.
    EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
}

// A dialog is as wide as its title needs, so that the window manager does
// not cut the title in the middle ("Linear Regres... cients").
TEST_F(StartedProgramTest, DialogsAreWideEnoughForTheirTitles)
{
    ASSERT_TRUE(Start());
    QFont bold = QApplication::font();
    bold.setBold(true);
    // A window manager's title font is often wider than the application's:
    // with one a fifth larger, and the icon and three buttons each as wide
    // as a title bar half again as high as that font, the title still fits.
    QFont managers = bold;
    managers.setPointSizeF(bold.pointSizeF() * 1.2);
    const QFontMetrics manager(managers);
    for (const char* title : {"Linear Regression Coefficients", "Calculations Completed",
                              "Save Solution Results in File"}) {
        QDialog dialog(program->MainWindow());
        dialog.setWindowTitle(QString::fromLatin1(title));
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("x"), &dialog));
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 60) << title;
        EXPECT_GE(dialog.width(), manager.horizontalAdvance(dialog.windowTitle()) + 4 * manager.height() * 3 / 2)
            << title;
        EXPECT_LE(dialog.width(), dialog.screen()->availableGeometry().width()) << title;
        dialog.hide();
    }
    // The main window shows the document's name once, after the label and one blank.
    program->MainWindow()->setCaption("/docs/pump.kav");
    EXPECT_EQ(program->MainWindow()->windowTitle(), QStringLiteral("KAV: /docs/pump.kav"));
    // A copy opened read-only says so, also after the idle handler has set the caption again.
    DocumentReadOnly = true;
    DocumentName = "/docs/pump.kav";
    program->MainWindow()->setCaption("/docs/pump.kav (read-only)");
    EXPECT_EQ(program->MainWindow()->windowTitle(), QStringLiteral("KAV: /docs/pump.kav (read-only)"));
    program->MainWindow()->Idle();
    EXPECT_EQ(program->MainWindow()->windowTitle(), QStringLiteral("KAV: /docs/pump.kav (read-only)"));
    DocumentReadOnly = false;
    program->MainWindow()->Idle();
    EXPECT_EQ(program->MainWindow()->windowTitle(), QStringLiteral("KAV: /docs/pump.kav"));
    DocumentName.clear();
}

TEST_F(StartedProgramTest, TheCopyWarningCanEndTheCopyOrBeSilenced)
{
    RunningCopyLocks first(UserRuntimeFolder());
    ASSERT_EQ(first.Acquire(), 1);
    answer = false;
    EXPECT_FALSE(Start());
    EXPECT_EQ(program->ExitCode(), 0);
    EXPECT_EQ(program->MainWindow(), nullptr);

    // The real warning: Yes with "Do not show this dialog next time" writes the marker file.
    // The refused program goes first: each one puts back the services it found.
    program.reset();
    program = std::make_unique<KavProgram>();
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Warning"));
        dialog->findChild<QCheckBox*>()->setChecked(true);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Yes"))
                b->click();
    });
    ASSERT_TRUE(program->Start({"/HIDE"}));
    EXPECT_TRUE(SuppressCopyWarning);
    EXPECT_TRUE(std::filesystem::exists(CopyWarningMarkerPath()));
    EXPECT_EQ(ApplicationTitle, "KAV(2)");  // the refused copy gave its number back
}

TEST_F(StartedProgramTest, CheckFromTheMenuSelectsTheErroneousEquation)
{
    ASSERT_TRUE(Start());
    TEquationForm* equations = program->Equations();
    CommandHooks.checkFormat = nullptr;  // the program's own Check: compile and report
    QTest::keyClicks(equations->Memo, "x = 2");
    QTest::keyClick(equations->Memo, Qt::Key_Return);
    QTest::keyClicks(equations->Memo, "y = 3*-x");
    program->MainWindow()->Idle();
    ASSERT_TRUE(program->MainWindow()->CheckFormat1->isEnabled());

    auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
    ASSERT_NE(messages, nullptr);
    QString shown;
    messages->aboutToShow = [&](QMessageBox& box) {
        shown = box.text();
        QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
    };
    program->MainWindow()->CheckFormat1->trigger();
    messages->aboutToShow = nullptr;
    EXPECT_EQ(shown, qt::ToQString(LoadMessageText(3)));
    EXPECT_EQ(equations->Memo->textCursor().selectedText(), QStringLiteral("y = 3*-x"));
    EXPECT_EQ(equations->Memo->SelStart(), 7);
}

TEST_F(StartedProgramTest, EscapeStopsOnlyARunningCalculation)
{
    ASSERT_TRUE(Start());
    TEquationForm* equations = program->Equations();
    ErrorNumber = 0;
    UserStopFlag = false;
    QTest::keyClick(equations->Memo, Qt::Key_Escape);
    EXPECT_EQ(ErrorNumber, 0);
    CalculatingMark = true;
    QTest::keyClick(equations->Memo, Qt::Key_Escape);
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_TRUE(UserStopFlag);
    CalculatingMark = false;
    ErrorNumber = 0;
    UserStopFlag = false;

    // The calculation's own poll takes keys out of the queue.
    QKeyEvent* press = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::postEvent(equations->Memo, press);
    QCoreApplication::postEvent(equations->Memo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    platform::CalculationHost& host = *platform::Current().host;
    EXPECT_EQ(host.TakeKeyboardMessage(), platform::KeyMessage::OtherKey);
    EXPECT_EQ(host.TakeKeyboardMessage(), platform::KeyMessage::EscapeDown);
    EXPECT_EQ(host.TakeKeyboardMessage(), platform::KeyMessage::None);
    EXPECT_EQ(equations->Memo->Text(), "");  // the keys never reached the editor
}

// Variable Information (F9) with fewer equations than unknowns, when a user
// opens it to set guesses: it opens with the variables of the equations on
// screen, also when they were typed after the last compile.
TEST_F(StartedProgramTest, VariableInformationOpensWithFewerEquationsThanUnknowns)
{
    ASSERT_TRUE(Start());
    TKAV_D& main = *program->MainWindow();
    auto open = [&main] {
        QStringList listed;
        int boxes = 0;
        auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        messages->aboutToShow = [&boxes](QMessageBox& box) {
            ++boxes;
            QTimer::singleShot(0, &box, [&box] { box.close(); });
        };
        testing::WhenModal<TVarInfoDlg>([&](TVarInfoDlg& dialog) {
            for (int row = 0; row < static_cast<int>(dialog.DisplayList.size()); ++row)
                listed << qt::ToQString(dialog.CellText(row, 0));
            dialog.CancelBtnClick();
        }, 100);
        main.VariableInformation1->trigger();
        messages->aboutToShow = nullptr;
        EXPECT_EQ(boxes, 0);
        return listed;
    };
    program->Equations()->Memo->SetText("x + y = 3\r\n");
    QStringList listed = open();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    // Typed after that compile: the equations on screen are compiled first.
    program->Equations()->Memo->SetText("a*b = c\r\nd = 1\r\n");
    listed = open();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

// F1 is the Help Index's key in the main window; on the highlighted item of
// an open menu it opens that item's page; without a browser the page shows in
// the program's own help window.
TEST_F(StartedProgramTest, F1OpensTheTopicsPageOrShowsItInTheHelpWindow)
{
    TKAV_D& main = StartWithHelpDesktop();
    auto page = [this] { return OpenedPage(); };
    QAction* index = nullptr;
    for (QAction* a : main.Help1->actions())
        if (a->text() == QStringLiteral("&Help Index"))
            index = a;
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->shortcut(), QKeySequence(Qt::Key_F1));
    index->trigger();
    EXPECT_EQ(page(), "index.html");

    QMenu* calculate = main.Calculate1;
    calculate->popup(QPoint(10, 10));
    QApplication::processEvents();
    calculate->setActiveAction(main.Solve1);
    QTest::keyClick(calculate, Qt::Key_F1);
    calculate->hide();
    EXPECT_EQ(page(), "calculate_menu.html");

    // No browser: the help window shows the topic's own page.
    desktop.accept = false;
    calculate->popup(QPoint(10, 10));
    QApplication::processEvents();
    calculate->setActiveAction(main.Solve1);
    QTest::keyClick(calculate, Qt::Key_F1);
    calculate->hide();
    UsualDesktop();
    THelpWindow* help = THelpWindow::Instance();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser->source().fileName(), QStringLiteral("calculate_menu.html"));
    EXPECT_FALSE(help->Browser->toPlainText().isEmpty());
    help->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts/help_window.png"));
    help->close();
}

// F1 in a child window opens that window's page, in a dialog the dialog's
// page (one that names none: its opener's); Help > KAV Manual without a
// browser shows the manual in the program's help window, which Escape closes.
TEST_F(StartedProgramTest, F1InAWindowOrDialogOpensItsOwnPage)
{
    TKAV_D& main = StartWithHelpDesktop();
    auto page = [this] { return OpenedPage(); };
    auto pressF1 = [](QWidget* window) {
        QApplication::processEvents();
        QWidget* target = QApplication::focusWidget();
        if (!target || (target != window && !window->isAncestorOf(target)))
            target = window;
        QTest::keyClick(target, Qt::Key_F1);
    };
    const struct {
        int kind;
        const char* page;
    } windows[] = {
        {wkEquations, "equations_window.html"}, {wkSolution, "solution_window.html"},
        {wkResiduals, "residuals_window.html"}, {wkFormattedEquations, "formatted_equations.html"},
        {wkDiagram, "diagram_window.html"},     {wkPlot, "plots.html"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.page);
        auto* form = dynamic_cast<TGForm*>(ChildWindows[static_cast<std::size_t>(w.kind)]);
        ASSERT_NE(form, nullptr);
        form->Refocus();
        desktop.opened.clear();
        pressF1(form);
        EXPECT_EQ(page(), w.page);
    }
    // A table window.
    CurrentModule = MainModule;
    ASSERT_TRUE(NewParametricTable("Table 1", 3, {AddVariable("x")}));
    TTableForm* table = TableFormOf(tkParametric);
    ASSERT_NE(table, nullptr);
    table->Refocus();
    desktop.opened.clear();
    pressF1(table);
    EXPECT_EQ(page(), "tables.html");

    // Dialogs: one with its own page, one that takes its opener's.
    {
        TReplaceDialog replace(&main);
        replace.show();
        replace.activateWindow();
        desktop.opened.clear();
        pressF1(&replace);
        EXPECT_EQ(page(), "find_replace.html");
    }
    {
        QDialog plain(table);
        auto* edit = new QLineEdit(&plain);
        plain.show();
        plain.activateWindow();
        edit->setFocus();
        desktop.opened.clear();
        pressF1(&plain);
        EXPECT_EQ(page(), "tables.html");
    }
    // Outside the child windows F1 is still the Help Index's key.
    desktop.opened.clear();
    main.MdiArea->setFocus();
    main.activateWindow();
    QApplication::processEvents();
    for (int kind = 1; kind <= 11; ++kind)
        if (platform::ChildWindow* w = ChildWindows[static_cast<std::size_t>(kind)])
            w->Hide();
    QApplication::processEvents();
    QTest::keyClick(&main, Qt::Key_F1);
    EXPECT_EQ(page(), "index.html");

    // The manual without a browser: the help window, closed by Escape.
    desktop.accept = false;
    main.Manual1->trigger();
    UsualDesktop();
    THelpWindow* help = THelpWindow::Instance();
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser->source().fileName(), QStringLiteral("manual.html"));
    help->activateWindow();
    help->Browser->setFocus();
    QApplication::processEvents();
    QTest::keyClick(help->Browser, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
}

// A click on the help window's text, counted where it arrives.
struct HelpTextClicks : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
    void Click(THelpWindow& help)
    {
        help.Browser->viewport()->installEventFilter(this);
        QTest::mouseClick(help.Browser->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        help.Browser->viewport()->removeEventFilter(this);
    }
};

// F1 in a modal dialog without a browser: the help window stands over the
// dialog and takes the mouse and keys while the dialog is open (its window
// belongs to the dialog), and stays open over the main window afterwards.
TEST_F(StartedProgramTest, HelpFromAModalDialogIsInFrontOfItAndUsable)
{
    TKAV_D& main = StartWithHelpDesktop();
    desktop.accept = false;
    THelpWindow* help = THelpWindow::Instance();
    help->close();
    HelpTextClicks clicks;
    bool seen = false;
    QPointer<QDialog> open;
    testing::WhenModal<TPreferencesDlg>([&](TPreferencesDlg& d) {
        seen = true;
        open = &d;
        d.activateWindow();
        QApplication::processEvents();
        QWidget* target = QApplication::focusWidget() && d.isAncestorOf(QApplication::focusWidget())
                              ? QApplication::focusWidget()
                              : static_cast<QWidget*>(&d);
        QTest::keyClick(target, Qt::Key_F1);
        QApplication::processEvents();
        EXPECT_TRUE(help->isVisible());
        const std::string page = HelpPageForContext(d.property("helpContext").toInt());
        EXPECT_EQ(qt::FromQString(help->Browser->source().fileName()), std::filesystem::path(page).filename().string());
        EXPECT_EQ(help->Owner(), &d);
        ASSERT_NE(help->windowHandle(), nullptr);
        EXPECT_EQ(help->windowHandle()->transientParent(), d.windowHandle());
        // Not blocked by the dialog: a click reaches the help text.
        clicks.Click(*help);
        EXPECT_EQ(clicks.presses, 1);
        d.reject();
    });
    main.Preferences1Click();
    ASSERT_TRUE(seen);
    QApplication::processEvents();
    // The dialog has gone; the help window is still there, the main window's.
    EXPECT_TRUE(open.isNull() || !open->isVisible());
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Owner(), nullptr);
    EXPECT_EQ(help->windowHandle()->transientParent(), main.windowHandle());
    clicks.Click(*help);
    EXPECT_EQ(clicks.presses, 2);
    UsualDesktop();
    help->close();
}

// The Help button of an error box without a browser: the box stands again
// and the help window stands over it and takes the mouse while the box waits
// for its answer; the box answered, the help stays open and usable.
TEST_F(StartedProgramTest, HelpFromAMessageBoxIsInFrontOfItAndUsable)
{
    StartWithHelpDesktop();
    desktop.accept = false;
    THelpWindow* help = THelpWindow::Instance();
    help->close();
    auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
    ASSERT_NE(messages, nullptr);
    HelpTextClicks clicks;
    int shows = 0;
    bool checked = false;
    messages->aboutToShow = [&](QMessageBox& box) {
        ++shows;
        if (shows == 1) {
            QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Help)->click(); });
            return;
        }
        // Shown again: the page opens once the box stands.
        QTimer::singleShot(50, &box, [&] {
            checked = true;
            EXPECT_TRUE(box.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &box);
            EXPECT_TRUE(help->isVisible());
            EXPECT_EQ(qt::FromQString(help->Browser->source().fileName()),
                      std::filesystem::path(HelpPageForContext(297)).filename().string());
            EXPECT_EQ(help->Owner(), &box);
            ASSERT_NE(help->windowHandle(), nullptr);
            EXPECT_EQ(help->windowHandle()->transientParent(), box.windowHandle());
            clicks.Click(*help);
            EXPECT_EQ(clicks.presses, 1);
            box.button(QMessageBox::Ok)->click();
        });
    };
    PendingHelpContext = 297;
    EXPECT_EQ(ShowMessageBox("Viscosity data are not available for this substance.", 0, true), platform::MsgButton::OK);
    messages->aboutToShow = nullptr;
    EXPECT_TRUE(checked);
    EXPECT_EQ(shows, 2);
    QApplication::processEvents();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Owner(), nullptr);
    clicks.Click(*help);
    EXPECT_EQ(clicks.presses, 2);
    UsualDesktop();
    help->close();
}

// An untouched document stays saved through the Options menu: opening it,
// Cancel in Preferences and Escape in Function Info change nothing, so Exit
// asks nothing; OK in Tolerances changes the document.
TEST_F(StartedProgramTest, TheOptionsMenuMarksTheDocumentChangedOnlyWhenADialogChangesIt)
{
    ASSERT_TRUE(Start());
    TKAV_D& main = *program->MainWindow();
    MarkDocumentSaved();
    emit main.Options1->aboutToShow();
    EXPECT_TRUE(DocumentSaved) << "opening the menu";
    bool seen = false;
    testing::WhenModal<TPreferencesDlg>([&](TPreferencesDlg& d) {
        seen = true;
        d.CancelBtn->click();
    });
    main.Preferences1Click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(DocumentSaved) << "Cancel in Preferences";
    seen = false;
    testing::WhenModal<TFuncInfoDlg>([&](TFuncInfoDlg& d) {
        seen = true;
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    main.FunctionInfo1Click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(DocumentSaved) << "Escape in Function Info";
    seen = false;
    testing::WhenModal<TStopCritDlg>([&](TStopCritDlg& d) {
        seen = true;
        d.OKBtn->click();
    });
    main.Tolerances1Click();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(DocumentSaved) << "OK in Tolerances";
}

// Alt and a letter reach one item in each menu: no two items of a menu share
// their underlined letter.
TEST_F(StartedProgramTest, EachMenuUnderlinesALetterOnlyOnce)
{
    ASSERT_TRUE(Start());
    TKAV_D& main = *program->MainWindow();
    const auto letter = [](const QString& caption) {
        for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != QLatin1Char('&'))
                continue;
            if (caption[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return caption[i + 1].toUpper();
        }
        return QChar();
    };
    std::map<QChar, QString> top;
    for (QAction* menuItem : main.menuBar()->actions()) {
        const QChar key = letter(menuItem->text());
        if (!key.isNull()) {
            EXPECT_FALSE(top.count(key)) << qt::FromQString(menuItem->text()) << " and " << qt::FromQString(top[key]);
            top[key] = menuItem->text();
        }
        QMenu* menu = menuItem->menu();
        if (!menu)
            continue;
        emit menu->aboutToShow();
        std::map<QChar, QString> seen;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QChar k = letter(a->text());
            if (k.isNull())
                continue;
            EXPECT_FALSE(seen.count(k)) << qt::FromQString(menuItem->text()) << ": " << qt::FromQString(a->text())
                                        << " and " << qt::FromQString(seen[k]);
            seen[k] = a->text();
        }
    }
}

TEST_F(StartedProgramTest, KeypadDecimalKeyTypesTheDecimalSeparator)
{
    ASSERT_TRUE(Start());
    TEquationForm* equations = program->Equations();
    LocaleDecimalSeparator = ',';
    QTest::keyClick(equations->Memo, Qt::Key_Period, Qt::KeypadModifier);
    LocaleDecimalSeparator = '.';
    QTest::keyClick(equations->Memo, Qt::Key_Period, Qt::KeypadModifier);
    EXPECT_EQ(equations->Memo->Text(), ",.");
}

TEST_F(StartedProgramTest, MessageBoxesHaveTheButtonsOfTheirKind)
{
    ASSERT_TRUE(Start());
    auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
    ASSERT_NE(messages, nullptr);
    struct Case {
        int kind;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press;
        platform::MsgButton result;
    };
    const Case cases[] = {
        {0, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, platform::MsgButton::OK},
        {1, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok, platform::MsgButton::OK},
        {2, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, QMessageBox::Cancel, platform::MsgButton::Cancel},
        {3, QMessageBox::Yes | QMessageBox::No, QMessageBox::Critical, QMessageBox::Yes, platform::MsgButton::Yes},
        {4, QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok, platform::MsgButton::OK},
        {5, QMessageBox::Yes | QMessageBox::No, QMessageBox::Information, QMessageBox::No, platform::MsgButton::No},
        {6, QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning, QMessageBox::Yes, platform::MsgButton::Yes},
        {7, QMessageBox::Yes | QMessageBox::No, QMessageBox::Information, QMessageBox::No, platform::MsgButton::No},
    };
    for (const Case& c : cases) {
        messages->aboutToShow = [&](QMessageBox& box) {
            EXPECT_EQ(box.standardButtons(), c.buttons) << c.kind;
            EXPECT_EQ(box.icon(), c.icon) << c.kind;
            EXPECT_EQ(box.windowTitle(), qt::MessageBoxCaption(c.kind));
            QTimer::singleShot(0, &box, [&box, &c] { box.button(c.press)->click(); });
        };
        EXPECT_EQ(ShowMessageBox("text", c.kind, false), c.result) << c.kind;
    }
    // Kind 7 has All too; a help context adds Help, which keeps the box up.
    int helpAsked = 0;
    messages->helpHandler = [&](int context) { helpAsked = context; };
    int shows = 0;
    messages->aboutToShow = [&](QMessageBox& box) {
        ++shows;
        QAbstractButton* press = nullptr;
        for (QAbstractButton* b : box.buttons())
            if (shows == 1 ? box.standardButton(b) == QMessageBox::Help : b->text() == QStringLiteral("All"))
                press = b;
        ASSERT_NE(press, nullptr);
        QTimer::singleShot(0, &box, [press] { press->click(); });
    };
    PendingHelpContext = 139;
    EXPECT_EQ(ShowMessageBox("text", 7, false), platform::MsgButton::All);
    EXPECT_EQ(helpAsked, 139);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(PendingHelpContext, 0);
    messages->aboutToShow = nullptr;
    messages->helpHandler = nullptr;
}

// An error box with a Help button, answered from the keyboard: F1 opens the
// message's own page as Help does (not the index) and leaves the box up;
// Escape then closes it as OK does.
TEST_F(StartedProgramTest, AnErrorBoxWithHelpTakesF1AndEscape)
{
    StartWithHelpDesktop();
    auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
    ASSERT_NE(messages, nullptr);
    const int context = 44;
    const std::string page = std::filesystem::path(HelpPageForContext(context)).filename().string();
    ASSERT_NE(page, "index.html");
    int shows = 0;
    bool hadHelp = false, escaped = false;
    std::string opened;
    messages->aboutToShow = [&](QMessageBox& box) {
        ++shows;
        hadHelp = box.button(QMessageBox::Help) != nullptr;
        QTimer::singleShot(0, &box, [&box, &opened, &escaped, this] {
            box.activateWindow();
            QApplication::processEvents();
            QWidget* target = QApplication::focusWidget();
            if (!target || !box.isAncestorOf(target))
                target = box.button(QMessageBox::Ok);
            desktop.opened.clear();
            QTest::keyClick(target, Qt::Key_F1);
            opened = OpenedPage();
            if (box.isVisible())
                QTest::keyClick(target, Qt::Key_Escape);
            escaped = !box.isVisible();
            if (box.isVisible())
                box.button(QMessageBox::Ok)->click();  // so that the test goes on
        });
    };
    PendingHelpContext = context;
    EXPECT_EQ(ShowMessageBox("text", 0, false), platform::MsgButton::OK);
    messages->aboutToShow = nullptr;
    EXPECT_TRUE(hadHelp);
    EXPECT_EQ(opened, page);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(shows, 1);  // F1 left the box standing
}

// Text from a document, a file or a command is shown as it stands: a box, a
// label or a tool tip never takes it for rich text (a picture named in it
// would be read and drawn).
TEST_F(StartedProgramTest, TextFromOutsideIsShownAsPlainText)
{
    ASSERT_TRUE(Start());
    const QString picture = QDir(QString::fromStdString(folders.root.string())).filePath(QStringLiteral("private.png"));
    QImage big(400, 400, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(picture));
    const QString text = QStringLiteral("<img src=\"") + picture + QStringLiteral("\">");
    // A few lines of text (a deep folder's path wraps), far below the
    // picture's 400 pixels.
    const int line = QFontMetrics(QApplication::font()).height() * 8;

    auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
    ASSERT_NE(messages, nullptr);
    Qt::TextFormat boxFormat = Qt::AutoText;
    int boxHeight = 0;
    QString boxText;
    messages->aboutToShow = [&](QMessageBox& box) {
        boxFormat = box.textFormat();
        QTimer::singleShot(0, &box, [&] {
            if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                boxHeight = label->sizeHint().height();
                boxText = label->text();
            }
            box.button(QMessageBox::Ok)->click();
        });
    };
    ShowMessageBox(qt::FromQString(text), 1, false);
    messages->aboutToShow = nullptr;
    EXPECT_EQ(boxFormat, Qt::PlainText);
    EXPECT_EQ(boxText, text);
    EXPECT_LT(boxHeight, line);

    // A label of a dialog, and a tool tip.
    QDialog dialog(program->MainWindow());
    auto* label = new QLabel(text, &dialog);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_LT(label->sizeHint().height(), line);
    QToolTip::showText(dialog.mapToGlobal(QPoint(5, 5)), text, &dialog);
    QLabel* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = qobject_cast<QLabel*>(w);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), text);
    EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    EXPECT_LT(tip->sizeHint().height(), line);
    QToolTip::hideText();
}

TEST_F(StartedProgramTest, ExitKeepsTheFolderListAndRecentFiles)
{
    ASSERT_TRUE(Start());
    FolderList = {"/docs", "/lib", "/macros"};
    program->MainWindow()->RecentFileList = {"/docs/a.kav", "/docs/b.kav"};
    program->MainWindow()->Exit1Click();
    EXPECT_TRUE(program->MainWindow()->ExitingFlag);
    EXPECT_FALSE(program->MainWindow()->isVisible());
    program.reset();
    FolderList = {"", "", ""};

    ASSERT_TRUE(Start());
    EXPECT_EQ(FolderList, (std::vector<std::string>{"/docs", "/lib", "/macros"}));
    EXPECT_EQ(program->MainWindow()->RecentFileList, (std::vector<std::string>{"/docs/a.kav", "/docs/b.kav"}));
}

TEST_F(StartedProgramTest, TheFactoryLayoutSharesTheFrameUntilAWindowIsPlaced)
{
    ASSERT_TRUE(Start());
    TKAV_D* main = program->MainWindow();
    TEquationForm* equations = program->Equations();
    main->showNormal();
    main->resize(1280, 900);
    QApplication::processEvents();
    const QSize area = main->MdiArea->viewport()->size();
    ASSERT_GT(area.width(), 1000);
    const int left = area.width() * 60 / 100;
    EXPECT_EQ(equations->geometry(), QRect(0, 0, left, area.height()));
    EXPECT_EQ(main->SolutionForm->geometry(), QRect(left, 0, area.width() - left, area.height()));
    EXPECT_EQ(main->ResidualForm->geometry(), main->SolutionForm->geometry());
    main->grab().save(QString::fromStdString((folders.root / "factory_layout.png").string()));

    // The shares follow the frame's size.
    main->resize(1000, 700);
    QApplication::processEvents();
    const QSize smaller = main->MdiArea->viewport()->size();
    EXPECT_EQ(equations->geometry(), QRect(0, 0, smaller.width() * 60 / 100, smaller.height()));

    // A window placed elsewhere stays where it was put.
    equations->setGeometry(20, 30, 400, 300);
    main->resize(1200, 800);
    QApplication::processEvents();
    EXPECT_FALSE(main->FollowsFactoryLayout());
    EXPECT_EQ(equations->geometry(), QRect(20, 30, 400, 300));
}

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

// Windows > Tile fills the frame: what a table window cannot take (it never
// grows beyond its grid) goes to the window beside it. Cascade keeps the
// windows large and the front window in front.
TEST_F(StartedProgramTest, TileFillsTheFrameAndCascadeKeepsUsefulSizes)
{
    ASSERT_TRUE(Start());
    TKAV_D* main = program->MainWindow();
    main->showNormal();
    main->resize(1200, 860);
    QApplication::processEvents();
    CurrentModule = MainModule;
    const std::int32_t x = AddVariable("x"), y = AddVariable("y");
    ASSERT_TRUE(NewParametricTable("Table 1", 2, {x, y}));
    TTableForm* table = TableFormOf(tkParametric);
    ASSERT_NE(table, nullptr);
    table->Show();
    main->SolutionForm->Show();
    main->FormattedForm->Show();
    program->Equations()->Show();
    main->MdiArea->setActiveSubWindow(program->Equations());
    QApplication::processEvents();
    QRect frame = main->MdiArea->viewport()->rect();
    ASSERT_LT(table->maximumWidth(), frame.width() / 2);
    ASSERT_LT(table->maximumHeight(), frame.height() / 2);
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* w : main->MdiArea->subWindowList())
        if (w->isVisible())
            shown << w;
    ASSERT_EQ(shown.size(), 4);

    QAction* tile = nullptr;
    QAction* cascade = nullptr;
    for (QAction* a : main->Windows1->actions()) {
        tile = a->text() == QStringLiteral("&Tile") ? a : tile;
        cascade = a->text() == QStringLiteral("&Cascade") ? a : cascade;
    }
    ASSERT_TRUE(tile && cascade);
    tile->trigger();
    QApplication::processEvents();
    // No scroll bar is left to take room.
    EXPECT_EQ(main->MdiArea->viewport()->size(), main->MdiArea->contentsRect().size());
    frame = main->MdiArea->viewport()->rect();
    main->grab().save(ArtifactPath(QStringLiteral("windows_tiled.png")));
    // The front window takes the first cell; every row reaches across the
    // frame and the rows reach down it; nothing overlaps.
    EXPECT_EQ(program->Equations()->geometry().topLeft(), frame.topLeft());
    long covered = 0;
    for (QMdiSubWindow* w : shown) {
        EXPECT_TRUE(frame.contains(w->geometry())) << w->windowTitle().toStdString();
        covered += static_cast<long>(w->width()) * w->height();
        for (QMdiSubWindow* other : shown)
            if (other != w)
                EXPECT_FALSE(w->geometry().intersects(other->geometry()));
    }
    // Only the part below the table, which cannot grow, stays empty.
    const long below = static_cast<long>(table->width()) * (frame.height() / 2 - table->height());
    EXPECT_GE(covered + below + frame.width() * 2, static_cast<long>(frame.width()) * frame.height());
    EXPECT_EQ(table->width(), table->maximumWidth());
    for (QMdiSubWindow* w : shown)
        if (w != table && w->y() == table->y())
            EXPECT_EQ(w->width(), frame.width() - table->width());
    EXPECT_EQ(main->MdiArea->activeSubWindow(), program->Equations());

    cascade->trigger();
    QApplication::processEvents();
    EXPECT_EQ(main->MdiArea->viewport()->size(), main->MdiArea->contentsRect().size());
    main->grab().save(ArtifactPath(QStringLiteral("windows_cascaded.png")));
    for (QMdiSubWindow* w : shown) {
        EXPECT_TRUE(frame.contains(w->geometry())) << w->windowTitle().toStdString();
        if (w != table) {
            EXPECT_GE(w->width(), frame.width() * 2 / 3);
            EXPECT_GE(w->height(), frame.height() * 2 / 3);
        }
    }
    // The Equations window stays in front and active, placed last.
    const QList<QMdiSubWindow*> order = main->MdiArea->subWindowList(QMdiArea::StackingOrder);
    EXPECT_EQ(order.back(), program->Equations());
    EXPECT_EQ(main->MdiArea->activeSubWindow(), program->Equations());
    for (QMdiSubWindow* w : shown)
        if (w != program->Equations())
            EXPECT_GT(program->Equations()->y(), w->y());
}

// Pixels of the editor's selection drawn in the highlight colour.
int HighlightedPixels(TOwnerDrawMemo* memo)
{
    const QImage shown = memo->viewport()->grab().toImage();
    QTextCursor start = memo->textCursor();
    start.setPosition(memo->textCursor().selectionStart());
    const QRect from = memo->cursorRect(start);
    const QRect to = memo->cursorRect();
    const QColor highlight = memo->palette().color(QPalette::Inactive, QPalette::Highlight);
    int count = 0;
    for (int y = from.top(); y <= from.bottom(); ++y)
        for (int x = from.left(); x <= to.right(); ++x)
            if (shown.rect().contains(x, y) && shown.pixelColor(x, y) == highlight)
                ++count;
    return count;
}

TEST_F(StartedProgramTest, FindShowsTheMatchAndGivesTheEditorTheFocusBack)
{
    ASSERT_TRUE(Start());
    TKAV_D* main = program->MainWindow();
    TEquationForm* equations = program->Equations();
    TOwnerDrawMemo* memo = equations->Memo;
    main->showNormal();
    main->resize(1000, 700);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    std::string text;
    for (int k = 1; k <= 80; ++k)
        text += "b" + std::to_string(k) + " = " + std::to_string(k) + "\r\n";
    memo->SetText(text + "target = 3");
    memo->SetSelection(0, 0);
    memo->setFocus();
    main->Idle();

    int highlighted = 0;
    bool inView = false;
    QTimer::singleShot(0, main, [&] {
        TFindDialog* find = main->FindDialog;
        find->FindWhat->setText(QStringLiteral("target"));
        find->FindNext->click();
        // While Find is open the match is selected, in sight and drawn as selected.
        EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("target"));
        inView = memo->viewport()->rect().contains(memo->cursorRect().center());
        highlighted = HighlightedPixels(memo);
        main->grab().save(QString::fromStdString((folders.root / "find_open.png").string()));
        QTest::keyClick(find, Qt::Key_Escape);
    });
    main->Find1Click();
    EXPECT_TRUE(inView);
    EXPECT_GT(highlighted, 20);

    // Escape closed Find: typing goes on in the editor.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), memo) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    QTest::keyClicks(QApplication::focusWidget(), "Q");
    EXPECT_EQ(memo->Line(80), "Q = 3");
}

} // namespace
} // namespace kav
