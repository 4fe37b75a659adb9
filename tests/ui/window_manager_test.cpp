// The program under a real X server and window manager (Xvfb and openbox):
// what the window manager shows of the start, and where the keyboard goes,
// which the offscreen platform cannot tell. Keys are typed with xdotool.
#include "outside_programs.h"
#include "ui_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace kav {
namespace {

#ifdef KAV_PROGRAM_PATH

namespace fs = std::filesystem;

// A process the test started, ended by its own handle when the test ends.
struct Started {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Started()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
};

// Waits until the test holds, at most ms; whether it held.
bool WaitUntil(const std::function<bool()>& test, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (test())
            return true;
        QThread::msleep(50);
    }
    return test();
}

// An X server of our own with openbox managing it, and the program started
// on it with private user folders.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        // A display of our own: the first number whose lock no X server holds.
        for (int n = 63; n < 120 && display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            const QString candidate = QStringLiteral(":%1").arg(n);
            xvfb.process->start(QString::fromLatin1(testing::kXvfb.program),
                                {candidate, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x900x24"),
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!xvfb.process->waitForStarted(5000)) {
                FAIL() << testing::NotStartedText(testing::kXvfb);
            }
            for (int i = 0; i < 100 && xvfb.process->state() == QProcess::Running; ++i) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                    display = candidate;
                    break;
                }
                QThread::msleep(50);
            }
            if (display.isEmpty() && xvfb.process->state() == QProcess::Running) {
                xvfb.process->kill();
                xvfb.process->waitForFinished(3000);
            }
        }
        if (display.isEmpty())
            GTEST_SKIP() << "no X server could be started on this machine (Xvfb found no free display it may use)";

        QProcessEnvironment wmEnv = QProcessEnvironment::systemEnvironment();
        wmEnv.insert(QStringLiteral("DISPLAY"), display);
        wmEnv.insert(QStringLiteral("HOME"), QString::fromStdString(folders.root.string()));
        openbox.process->setProcessEnvironment(wmEnv);
        openbox.process->start(QString::fromLatin1(testing::kOpenbox.program), {});
        ASSERT_TRUE(openbox.process->waitForStarted(5000)) << testing::NotStartedText(testing::kOpenbox);
        ASSERT_TRUE(WaitUntil(
            [this] {
                return Run(testing::kXprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id"));
            },
            30000))
            << "openbox did not take the display";
    }

    // Starts the program with the parameters; its folder for files is folders.root.
    void StartProgram(const QStringList& parameters)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((folders.root / "config").string()));
        env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((folders.root / "state").string()));
        env.insert(QStringLiteral("KAV_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
        env.remove(QStringLiteral("KAV_DATA_DIR"));
        // Under a real X server Qt's D-Bus connection keeps a buffer that the
        // leak checker of a sanitized build counts at exit: not the program's.
        const fs::path suppressions = folders.root / "lsan-suppressions.txt";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        env.insert(QStringLiteral("LSAN_OPTIONS"), QString::fromStdString("suppressions=" + suppressions.string()));
        kav.process->setProcessEnvironment(env);
        kav.process->setProcessChannelMode(QProcess::MergedChannels);
        kav.process->start(QStringLiteral(KAV_PROGRAM_PATH), parameters);
        ASSERT_TRUE(kav.process->waitForStarted(10000));
    }
    // Start-up ends when the command interface listens.
    bool Listening() const { return fs::exists(folders.root / "run" / "kav" / "KAV.socket"); }

    // An outside program's output on the display; empty when it fails.
    QString Run(const testing::OutsideProgram& program, const QStringList& arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
        p.start(QString::fromLatin1(program.program), arguments);
        if (!p.waitForStarted(5000)) {
            ADD_FAILURE() << testing::NotStartedText(program);
            return {};
        }
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    QString Xprop(const QStringList& arguments) const { return Run(testing::kXprop, arguments); }
    QString Xdotool(const QStringList& arguments) const { return Run(testing::kXdotool, arguments); }

    // The windows the window manager manages, each with its caption and its
    // state ("Normal", "Iconic").
    struct Managed {
        QString id, caption, state;
    };
    std::vector<Managed> ManagedWindows() const
    {
        std::vector<Managed> out;
        const QString clients = Xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
        const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto m = id.globalMatch(clients.section(QLatin1Char('#'), 1)); m.hasNext();) {
            Managed w;
            w.id = m.next().captured();
            const QString props = Xprop({QStringLiteral("-id"), w.id, QStringLiteral("WM_NAME"), QStringLiteral("WM_STATE")});
            const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("WM_NAME\\([A-Z_0-9]+\\) = \"([^\"]*)\"")).match(props);
            const QRegularExpressionMatch state = QRegularExpression(QStringLiteral("window state: (\\w+)")).match(props);
            w.caption = name.hasMatch() ? name.captured(1) : QString();
            w.state = state.hasMatch() ? state.captured(1) : QString();
            out.push_back(w);
        }
        return out;
    }
    // The state of the program's main window (its caption begins with the
    // product label); empty while the window manager does not manage it.
    QString MainWindowState() const
    {
        for (const Managed& w : ManagedWindows())
            if (w.caption.startsWith(QStringLiteral("KAV")))
                return w.state;
        return {};
    }
    // The managed window whose caption is the text, or empty.
    QString WindowCalled(const QString& caption) const
    {
        for (const Managed& w : ManagedWindows())
            if (w.caption == caption)
                return w.id;
        return {};
    }
    // Whether the window manager gave the keyboard to the window with the
    // caption (a busy machine gives it some time after the window appears).
    bool Active(const QString& caption) const
    {
        const QString id = WindowCalled(caption);
        bool known = false, read = false;
        const qulonglong wanted = id.toULongLong(&known, 0);
        const qulonglong active = Xdotool({QStringLiteral("getactivewindow")}).trimmed().toULongLong(&read);
        return known && read && wanted == active;
    }
    // Every window the window manager showed (in the Normal state) while
    // the test waited, until it held; the captions seen.
    std::set<QString> ShownWhile(const std::function<bool()>& until, int ms) const
    {
        std::set<QString> shown;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && !until())
            for (const Managed& w : ManagedWindows())
                if (w.state == QStringLiteral("Normal"))
                    shown.insert(w.caption);
        return shown;
    }

    testing::TemporaryUserFolders folders;
    Started xvfb, openbox, kav;
    QString display;
};

// kav /HIDE under openbox: the window manager shows the main window
// minimised from the first, and start-up (the splash window, the Equations
// window, the start-up compile) shows no window at all, not even for a moment.
TEST_F(WindowManagerTest, HideStartsMinimisedAndShowsNothing)
{
    std::ofstream(folders.root / "pump.txt") << "x = 2*3\n";
    StartProgram({QStringLiteral("/HIDE")});
    // The socket is made right after the window is mapped, and a busy
    // window manager may take it under its management later: the watch
    // lasts until both have happened, and some time after.
    std::set<QString> shown =
        ShownWhile([this] { return Listening() && !MainWindowState().isEmpty(); }, 60000);
    const std::string output = kav.process->readAll().toStdString();
    ASSERT_TRUE(Listening()) << output;
    ASSERT_FALSE(MainWindowState().isEmpty()) << "the window manager never managed the main window; " << output;
    const std::set<QString> later = ShownWhile([] { return false; }, 1500);
    shown.insert(later.begin(), later.end());
    for (const QString& caption : shown)
        ADD_FAILURE() << "shown during a hidden start: '" << caption.toStdString() << "'; " << output;
    EXPECT_EQ(MainWindowState().toStdString(), "Iconic") << output;
    EXPECT_EQ(kav.process->state(), QProcess::Running) << output << kav.process->readAll().toStdString();
}

// A document and a macro file with a display: the run shows no window while
// it opens, compiles, runs the macro and ends.
TEST_F(WindowManagerTest, ADocumentAndAMacroRunWithoutShowingAWindow)
{
    const fs::path document = folders.root / "pump.txt";
    const fs::path solution = folders.root / "pump-solution.txt";
    std::ofstream(document) << "x = 2*3\ny = x + 1\n";
    std::ofstream(folders.root / "run.kmf") << "Solve\nSaveSolution " << solution.string() << "\nQuit\n";
    StartProgram({QString::fromStdString(document.string()), QString::fromStdString((folders.root / "run.kmf").string())});
    const std::set<QString> shown = ShownWhile([this] { return kav.process->waitForFinished(1); }, 60000);
    ASSERT_EQ(kav.process->state(), QProcess::NotRunning);
    EXPECT_EQ(kav.process->exitCode(), 0) << kav.process->readAll().toStdString();
    for (const QString& caption : shown)
        ADD_FAILURE() << "shown during a run of a macro file: '" << caption.toStdString() << "'";
    std::ifstream in(solution);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("y=7"), std::string::npos) << text.str();
}

// Printing to a PDF file (Ctrl+P, Print, a file name, Return) gives the
// keyboard back to the program: what is typed next lands in the Equations
// window. Four prints, as the focus was lost on some of them.
TEST_F(WindowManagerTest, AfterPrintingToAPdfFileTheKeysReachTheProgram)
{
    const fs::path document = folders.root / "pump.txt";
    std::ofstream(document) << "x = 2*3\n";
    StartProgram({QString::fromStdString(document.string())});
    // The splash window waits for a key.
    ASSERT_TRUE(WaitUntil([this] { return !WindowCalled(QStringLiteral("About KAV")).isEmpty(); }, 60000))
        << kav.process->readAll().toStdString();
    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), WindowCalled(QStringLiteral("About KAV")),
             QStringLiteral("key"), QStringLiteral("space")});
    ASSERT_TRUE(WaitUntil([this] { return Listening(); }, 60000));
    ASSERT_TRUE(WaitUntil([this] { return MainWindowState() == QStringLiteral("Normal"); }, 20000));
    QString main;
    for (const Managed& w : ManagedWindows())
        if (w.caption.startsWith(QStringLiteral("KAV")))
            main = w.id;
    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    QThread::msleep(500);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const fs::path pdf = folders.root / ("out" + std::to_string(k) + ".pdf");
        Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+p")});
        ASSERT_TRUE(WaitUntil([this] { return Active(QStringLiteral("Print")); }, 20000));
        QThread::msleep(500);
        Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(WaitUntil([this] { return Active(QStringLiteral("Print to PDF file")); }, 20000));
        QThread::msleep(500);
        // The dialog proposes a name; the whole path replaces it.
        Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromStdString(pdf.string())});
        Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(pdf) && WindowCalled(QStringLiteral("Print")).isEmpty(); }, 30000));
        QThread::msleep(700);
        Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("q")});
        QThread::msleep(300);
    }
    // The equations as the program holds them now, written by a macro line.
    const fs::path saved = folders.root / "typed.txt";
    QProcess send;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAV_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
    send.setProcessEnvironment(env);
    send.start(QStringLiteral(KAV_SEND_PATH), {QString::fromStdString("[Save " + saved.string() + "]")});
    ASSERT_TRUE(send.waitForFinished(30000));
    std::ifstream in(saved);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("qqqqx = 2*3"), std::string::npos) << text.str();
}

// The display goes away under a copy with unsaved work (a logout, a dropped
// ssh -X): the copy saves the problem as after a hang-up, says where, and
// ends with status 1; it neither ends with nothing saved nor lives on.
TEST_F(WindowManagerTest, WhenTheDisplayGoesAwayTheWorkIsSavedAndTheCopyEnds)
{
    const fs::path problem = folders.root / "pump.txt";
    std::ofstream(problem) << "x + exp(y) = 4\r\nx - y = 1\r\n";
    // A copy with windows: its splash window waits for a key, which the
    // first command ends as a key would.
    StartProgram({});
    ASSERT_TRUE(WaitUntil([this] { return Listening(); }, 60000)) << kav.process->readAll().toStdString();
    const auto send = [this](const std::string& command) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAV_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(KAV_SEND_PATH), {QStringLiteral("-t"), QStringLiteral("60"), QString::fromStdString(command)});
        EXPECT_TRUE(client.waitForFinished(90000)) << command;
        EXPECT_EQ(client.exitCode(), 0) << command << ": " << client.readAllStandardError().toStdString();
    };
    send("[Open " + problem.string() + "]");
    send("[VarInfo X Guess=2]");
    QThread::msleep(1000);
    const std::string pid = std::to_string(kav.process->processId());
    // The hard way: the server is killed, as an ssh connection drops.
    xvfb.process->kill();
    ASSERT_TRUE(kav.process->waitForFinished(60000)) << "the copy lives on without its display";
    const std::string said = kav.process->readAll().toStdString();
    EXPECT_EQ(kav.process->exitStatus(), QProcess::NormalExit) << said;
    EXPECT_EQ(kav.process->exitCode(), 1) << said;
    fs::path saved;
    for (const auto& entry : fs::directory_iterator(folders.root / "state" / "kav"))
        if (entry.path().extension() == ".KAV" && entry.path().stem().string().ends_with("-" + pid))
            saved = entry.path();
    ASSERT_FALSE(saved.empty()) << said;
    EXPECT_NE(said.find("KAV: the display went away"), std::string::npos) << said;
    EXPECT_NE(said.find("KAV: your file has been saved in " + saved.string()), std::string::npos) << said;
    std::ifstream in(saved, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("x + exp(y) = 4"), std::string::npos);
}

// The trial of a tester: a saved document y = 2*x with a Parametric table;
// Ctrl+T, Ctrl+Home, 5 typed into the first cell and not entered, then
// Alt+F4 to the window manager, which closes the main window. The program
// asks whether to save the changed file; Yes saves the 5 and the program
// ends. (5 as the file stores it: the 80-bit extended 1.25 * 2^2, mantissa
// A000000000000000 and exponent 16383 + 2, little-endian.)
TEST_F(WindowManagerTest, ClosingTheMainWindowAsksAboutAValueTypedIntoACell)
{
    const fs::path text = folders.root / "runs.txt";
    const fs::path document = folders.root / "runs.kav";
    std::ofstream(text) << "y = 2*x\n";
    StartProgram({});
    ASSERT_TRUE(WaitUntil([this] { return Listening(); }, 60000)) << kav.process->readAll().toStdString();
    const auto send = [this](const std::string& command) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAV_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(KAV_SEND_PATH), {QStringLiteral("-t"), QStringLiteral("60"), QString::fromStdString(command)});
        EXPECT_TRUE(client.waitForFinished(90000)) << command;
        EXPECT_EQ(client.exitCode(), 0) << command << ": " << client.readAllStandardError().toStdString();
    };
    send("[Open " + text.string() + "]");
    send("[NewTable Runs 3 x y]");
    send("[Save " + document.string() + "]");
    send("[Open " + document.string() + "]");
    const auto fives = [&document] {
        std::ifstream in(document, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string five("\x00\x00\x00\x00\x00\x00\x00\xA0\x01\x40", 10);
        int count = 0;
        for (std::size_t at = bytes.find(five); at != std::string::npos; at = bytes.find(five, at + 1))
            ++count;
        return count;
    };
    const int before = fives();
    ASSERT_TRUE(WaitUntil([this] { return MainWindowState() == QStringLiteral("Normal"); }, 20000));
    QString main;
    for (const Managed& w : ManagedWindows())
        if (w.caption.startsWith(QStringLiteral("KAV")))
            main = w.id;
    ASSERT_FALSE(main.isEmpty());
    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    QThread::msleep(500);
    Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")});
    QThread::msleep(700);
    Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home")});
    QThread::msleep(300);
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("5")});
    QThread::msleep(500);
    Xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(WaitUntil([this] { return Active(QStringLiteral("File Changed")); }, 20000))
        << "no save question; the program " << (kav.process->state() == QProcess::NotRunning ? "ended" : "runs")
        << ": " << kav.process->readAll().toStdString();
    QThread::msleep(300);
    Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(kav.process->waitForFinished(60000)) << "the program did not end after Yes";
    EXPECT_EQ(kav.process->exitCode(), 0) << kav.process->readAll().toStdString();
    EXPECT_EQ(fives(), before + 1);
}

#endif

} // namespace
} // namespace kav
