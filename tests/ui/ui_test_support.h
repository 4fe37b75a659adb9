// What the window tests share: the application object (offscreen), per-user
// folders in a temporary folder, and the program state put back afterwards.
#pragma once

#include "runtime/files.h"
#include "runtime/local_socket.h"

#include "documents/defaults_file.h"
#include "platform/qt/qt_text.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/ui/startup.h"
#include "solver/ui/progress_window.h"
#include "tables/table_model.h"
#include "tables/ui/table_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QButtonGroup>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace kav::testing {

// Connects the socket to the local server at path, however deep the path
// lies (an address holds 107 bytes; a long TMPDIR makes more): a refused or
// missing server leaves it unconnected.
inline void ConnectTo(QLocalSocket& socket, const std::string& path)
{
    const LocalSocketAddress address(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (!address.Valid() || ::connect(fd, address.Address(), address.Length()) != 0 ||
        !socket.setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite))
        ::close(fd);
}

// The application object that the test program's main made.
inline QApplication& App()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// The texts of a list's selected items, in the list's order.
inline QStringList Chosen(const QListWidget* list)
{
    QStringList out;
    for (int k = 0; k < list->count(); ++k)
        if (list->item(k)->isSelected())
            out << list->item(k)->text();
    return out;
}

// The menu's command of that caption (without its '&'); a missing one fails
// the test and gives an action that does nothing.
inline QAction* MenuCommand(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions()) {
        QString text = a->text();
        text.remove(QLatin1Char('&'));
        if (text == caption)
            return a;
    }
    ADD_FAILURE() << caption.toStdString();
    static QAction none;
    return &none;
}

// Types a name into a list as a new type-ahead search, however soon after
// the last one.
inline void TypeName(QListWidget* list, const QString& name)
{
    list->keyboardSearch(QString());
    QTest::keyClicks(list, name);
}

// XDG config, state and runtime folders in a fresh temporary folder.
class TemporaryUserFolders {
public:
    TemporaryUserFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kav-ui-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root = pattern;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("KAV_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("KAV_DATA_DIR", (std::filesystem::path(KAV_SOURCE_DIR) / "data").c_str(), 1);
    }
    ~TemporaryUserFolders()
    {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
        unsetenv("KAV_RUNTIME_DIR");
        unsetenv("KAV_DATA_DIR");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

// Puts the program-wide state the windows change back to its start.
inline void ResetProgramState()
{
    Preferences = FactoryPreferences();
    DefaultPreferences = FactoryPreferences();
    ActiveChildWindow = nullptr;
    ChildWindows.fill(nullptr);
    CalculatingMark = false;
    DocumentSaved = true;
    MacroRunning = false;
    ApplicationTitle = "KAV";
    SuppressCopyWarning = false;
    DistributableMode = false;
    UnseenCopy = false;
    FolderList = {"", "", ""};
    SetDocumentFolder("");
}

// Before a test starts a program: the application object, and the
// program-wide state and the shell's hooks as at a start.
inline void BeforeProgramStart()
{
    App();
    ResetProgramState();
    CommandHooks = ShellCommandHooks{};
}

// Ends the program a test started: the table windows it made, the windows
// whose deletion waits, the program itself, then its hooks and state.
inline void EndTestProgram(std::unique_ptr<KavProgram>& program)
{
    for (int k = tkParametric; k <= tkIntegral; ++k)
        DestroyTableWindow(k);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    program.reset();
    CommandHooks = ShellCommandHooks{};
    ResetProgramState();
}

// Acts on the modal dialog of type D once it is open (a command may let
// events run before it shows it), trying for a few seconds.
template <typename D>
void WhenModal(std::function<void(D&)> act, int tries = 500)
{
    QTimer::singleShot(10, [act, tries] {
        if (auto* d = dynamic_cast<D*>(QApplication::activeModalWidget()))
            act(*d);
        else if (tries > 0)
            WhenModal<D>(act, tries - 1);
    });
}

// Answers every message box as a script says and keeps its text: the next
// answer of the script, or where the script is spent or names a button the
// box lacks, OK where the box has it and No where it does not.
inline std::function<void(QMessageBox&)> AnswerFromScript(std::deque<QMessageBox::StandardButton>& answers,
                                                          std::vector<std::string>& shown)
{
    return [&answers, &shown](QMessageBox& box) {
        shown.push_back(qt::FromQString(box.text()));
        QMessageBox::StandardButton press = QMessageBox::NoButton;
        if (!answers.empty()) {
            press = answers.front();
            answers.pop_front();
        }
        if (press == QMessageBox::NoButton || !box.button(press))
            press = box.standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::No;
        QTimer::singleShot(0, &box, [&box, press] {
            if (QAbstractButton* b = box.button(press))
                b->click();
        });
    };
}

// Ends a calculation's summary as a person does, by its Continue button a
// moment after it shows.
inline std::function<void(TProgressWindow&)> PressContinue(int afterMs)
{
    return [afterMs](TProgressWindow& window) {
        if (window.Continue->isVisible())
            QTimer::singleShot(afterMs, window.Continue, [&window] { window.Continue->click(); });
    };
}

// Runs what a person does in the modal dialog of type D once it is open;
// a long calculation may come before it.
template <typename D>
void WhenOpen(std::function<void(D&)> act)
{
    WhenModal<D>(std::move(act), 1000);
}

// Tables > New Parametric Table with every variable the dialog lists (its
// Cancel where OK leaves it up).
inline void NewParametricTableOfEveryVariable(QMenu* tablesMenu)
{
    WhenOpen<TNewTableDlg>([](TNewTableDlg& d) {
        d.VarList->selectAll();
        d.IncludeBtnClick();
        d.OKBtn->click();
        if (d.isVisible())
            d.CancelBtn->click();
    });
    // (As the menu opening does: its commands are enabled for the problem.)
    emit tablesMenu->aboutToShow();
    MenuCommand(tablesMenu, QStringLiteral("New Parametric Table"))->trigger();
}

// Clicks the item of the list with this text, choosing it as a click does.
inline void Pick(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << qt::FromQString(text);
    list->setCurrentItem(found.first(), QItemSelectionModel::NoUpdate);
    found.first()->setSelected(true);
    emit list->itemClicked(found.first());
}

// Clicks every enabled radio button of the dialog and checks that only the
// choice it belongs to changes: the buttons of its button group, or, without
// one, the radio buttons that share its parent. Qt makes the radio buttons of
// a parent exclusive together with those of every box inside it, so a pair
// placed beside a box of other choices needs a group of its own.
// Only the buttons given are clicked when some are (a choice whose handler
// rightly sets others, such as the axis of Modify Axis, is left out).
inline void ExpectRadioChoicesIndependent(QWidget& dialog, const QList<QRadioButton*>& toClick = {})
{
    const QList<QRadioButton*> buttons = dialog.findChildren<QRadioButton*>();
    auto choiceOf = [](QRadioButton* b) -> const QObject* {
        if (b->group())
            return b->group();
        return b->parentWidget();
    };
    for (QRadioButton* clicked : toClick.isEmpty() ? buttons : toClick) {
        if (!clicked->isEnabled())
            continue;
        std::vector<bool> before;
        for (QRadioButton* b : buttons)
            before.push_back(b->isChecked());
        clicked->click();
        EXPECT_TRUE(clicked->isChecked()) << clicked->text().toStdString();
        for (qsizetype k = 0; k < buttons.size(); ++k) {
            QRadioButton* b = buttons[k];
            if (b == clicked)
                continue;
            if (choiceOf(b) == choiceOf(clicked))
                EXPECT_FALSE(b->isChecked()) << b->text().toStdString() << " beside " << clicked->text().toStdString();
            else
                EXPECT_EQ(b->isChecked(), before[static_cast<std::size_t>(k)])
                    << "a click on " << clicked->text().toStdString() << " changed " << b->text().toStdString();
        }
    }
}

} // namespace kav::testing
