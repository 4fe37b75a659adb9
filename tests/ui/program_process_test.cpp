// The built program itself, started as a user would start it.
#include "ui_test_support.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <fstream>
#include <sys/stat.h>

namespace kav {
namespace {

#ifdef KAV_PROGRAM_PATH
// The program's environment in fresh per-user folders, offscreen.
QProcessEnvironment ProgramEnvironment(const testing::TemporaryUserFolders& folders)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((folders.root / "config").string()));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((folders.root / "state").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
    env.remove(QStringLiteral("KAV_DATA_DIR"));
    return env;
}

std::string Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

QByteArray ReadAll(const std::filesystem::path& path)
{
    QFile f(QString::fromStdString(path.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
#endif

#ifdef KAV_PROGRAM_PATH
TEST(Program, StartsOffscreenAndStaysUp)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((folders.root / "config").string()));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((folders.root / "state").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
    env.remove(QStringLiteral("KAV_DATA_DIR"));

    // Without parameters the splash window waits for the user; with /HIDE
    // start-up runs through to the message loop.
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("/HIDE")}}) {
        QProcess kav;
        kav.setProcessEnvironment(env);
        kav.setProcessChannelMode(QProcess::MergedChannels);
        kav.start(QStringLiteral(KAV_PROGRAM_PATH), arguments);
        ASSERT_TRUE(kav.waitForStarted(5000));
        EXPECT_FALSE(kav.waitForFinished(1500)) << "ended with " << kav.exitCode() << ": "
                                                << kav.readAll().toStdString();
        EXPECT_EQ(kav.state(), QProcess::Running);
        kav.kill();
        kav.waitForFinished(5000);
    }
}

TEST(Program, AMacroOnTheCommandLineSolvesSavesAndEndsWithItsStatus)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    // A problem as a text document, and a macro that solves it, tabulates and saves.
    const std::string problem = Write(dir / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\nz = 2*w\r\n");
    const std::string good = Write(dir / "run.kmf", "; solved from the shell\n"
                                                    "NewTable 'Runs' Runs=3 w z\n"
                                                    "AlterValues 'Runs' w Rows=1..3 First=1 Inc=1\n"
                                                    "SolveTable 'Runs' Rows=1..3\n"
                                                    "SaveTable 'Runs' " + (dir / "runs.txt").string() + "\n");
    const std::string bad = Write(dir / "bad.kmf", "SolveTable 'Runs' 1..2\nSaveTable 'Runs' never.txt\n");
    struct Case {
        std::string macro;
        int exitCode;
        QByteArray error;
    };
    const Case cases[] = {
        {good, 0, ""},
        {bad, 1, "ALTERVAL macro command cannot be processed;  Parametric table does not exist"},
    };
    for (const Case& c : cases) {
        QProcess kav;
        kav.setProcessEnvironment(ProgramEnvironment(folders));
        kav.start(QStringLiteral(KAV_PROGRAM_PATH), {QString::fromStdString(problem), QString::fromStdString(c.macro)});
        ASSERT_TRUE(kav.waitForFinished(60000)) << c.macro;
        EXPECT_EQ(kav.exitStatus(), QProcess::NormalExit) << c.macro;
        EXPECT_EQ(kav.exitCode(), c.exitCode) << c.macro;
        const QByteArray stderrText = kav.readAllStandardError();
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(stderrText.contains(c.error)) << stderrText.toStdString();
        }
    }
    const QByteArray table = ReadAll(dir / "runs.txt");
    EXPECT_TRUE(table.startsWith("w\tz\n")) << table.toStdString();
    EXPECT_TRUE(table.contains(" 6.00000E+0000")) << table.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "never.txt"));
    // The log of the last run, in the per-user state folder.
    EXPECT_TRUE(ReadAll(dir / "state" / "kav" / "KAVMacro.log").contains("*** Error *** ALTERVAL"));
}

TEST(Program, ABatchRunNeedsNoDisplayAndNeverWaitsOnAQuestion)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    const std::string problem = Write(dir / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\n");
    const std::string macro =
        Write(dir / "run.kmf", "Solve\nSaveSolution " + (dir / "solution.txt").string() + "\nQuit\n");
    // No display at all, and no platform named: the run goes without windows.
    QProcessEnvironment bare = ProgramEnvironment(folders);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        bare.remove(QString::fromLatin1(name));
    const auto batch = [&](const QProcessEnvironment& env, const QStringList& arguments, int& code) {
        QProcess kav;
        kav.setProcessEnvironment(env);
        kav.start(QStringLiteral(KAV_PROGRAM_PATH), arguments);
        const bool ended = kav.waitForFinished(60000);
        EXPECT_TRUE(ended) << "the run did not end";
        if (!ended) {
            kav.kill();
            kav.waitForFinished(5000);
        }
        code = kav.exitStatus() == QProcess::NormalExit ? kav.exitCode() : -1;
        return kav.readAllStandardError();
    };
    int code = -1;
    const QByteArray quiet = batch(bare, {QString::fromStdString(problem), QString::fromStdString(macro)}, code);
    EXPECT_EQ(code, 0) << quiet.toStdString();
    EXPECT_TRUE(ReadAll(dir / "solution.txt").startsWith("x=1.792")) << ReadAll(dir / "solution.txt").toStdString();

    // A path longer than 255 characters is taken whole, and the message names it alone.
    const std::filesystem::path deep = dir / std::string(150, 'd') / std::string(150, 'p');
    std::filesystem::create_directories(deep);
    const std::string missing = (deep / "missing.kav").string();
    const QByteArray notFound = batch(bare, {QString::fromStdString(missing), QString::fromStdString(macro)}, code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(notFound.contains(QByteArray::fromStdString("File " + missing + " was not found.\n")))
        << notFound.toStdString();

    // A named pipe in place of the document never blocks the run.
    const std::string fifo = (dir / "fifo.kav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QByteArray pipe = batch(bare, {QString::fromStdString(fifo), QString::fromStdString(macro)}, code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(pipe.contains(QByteArray::fromStdString(fifo + " is not a regular file"))) << pipe.toStdString();

    // Another copy of the same user is open: the run asks nobody, says why on
    // stderr and ends; with /MULT it runs beside the other copy.
    QProcess other;
    other.setProcessEnvironment(ProgramEnvironment(folders));
    other.start(QStringLiteral(KAV_PROGRAM_PATH), {QStringLiteral("/HIDE")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const std::filesystem::path socket = dir / "run" / "kav" / "KAV.socket";
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
        QThread::msleep(50);
    const QByteArray refused = batch(bare, {QString::fromStdString(problem), QString::fromStdString(macro)}, code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(refused.contains("KAV is currently running.  Start up another copy?  A run of a macro file answers No"))
        << refused.toStdString();
    std::filesystem::remove(dir / "solution.txt");
    batch(bare, {QString::fromStdString(problem), QString::fromStdString(macro), QStringLiteral("/MULT")}, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ReadAll(dir / "solution.txt").startsWith("x=1.792"));
    other.kill();
    other.waitForFinished(5000);
}

TEST(Program, AFatalSignalEndsTheProgramWithItsProblemSavedInTheStateFolder)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    const std::string problem = Write(dir / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\n");
    QProcess kav;
    kav.setProcessEnvironment(ProgramEnvironment(folders));
    kav.setWorkingDirectory(QString::fromStdString(dir.string()));
    kav.start(QStringLiteral(KAV_PROGRAM_PATH), {QStringLiteral("/HIDE")});
    ASSERT_TRUE(kav.waitForStarted(5000));
    // Up once the command interface listens; the problem opens through it.
    const std::filesystem::path socket = dir / "run" / "kav" / "KAV.socket";
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(std::filesystem::exists(socket));
    {
        QLocalSocket client;
        client.connectToServer(QString::fromStdString(socket.string()));
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(QByteArray::fromStdString("INITIATE KAV\tDDE\nEXECUTE [Open " + problem + "]\n"));
        client.flush();
        QByteArray reply;
        while (!reply.endsWith("DONE\n") && client.waitForReadyRead(10000))
            reply += client.readAll();
        EXPECT_TRUE(reply.endsWith("DONE\n")) << reply.toStdString();
    }
    // The signal is sent once the program has settled after the Open: one
    // that lands inside the allocator leaves its lock held in the saving
    // child too, and that save can only end with "could not be saved".
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(kav.processId()), SIGSEGV);
    // The program ends: no box waits in the handler, no command is served.
    EXPECT_TRUE(kav.waitForFinished(30000));
    EXPECT_NE(kav.exitStatus() == QProcess::NormalExit ? kav.exitCode() : -1, 0);
    const QByteArray said = kav.readAllStandardError();
    const std::filesystem::path saved = dir / "state" / "kav" / "KAVERROR.KAV";
    EXPECT_TRUE(said.contains(QByteArray::fromStdString("your file has been saved in " + saved.string())))
        << said.toStdString();
    EXPECT_TRUE(ReadAll(saved).contains("x + exp(y) = 4"));
    EXPECT_FALSE(std::filesystem::exists(dir / "KAVERROR.KAV"));
    // The next start is told where the file is.
    EXPECT_TRUE(ReadAll(dir / "state" / "kav" / "KAVERROR.note").contains(QByteArray::fromStdString(saved.string())));
}

#ifdef KAV_SEND_PATH
TEST(Program, KavSendSolvesOnARunningCopyAndWaitsForTheAcknowledgement)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    const std::string problem = Write(dir / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\n");
    QProcess kav;
    kav.setProcessEnvironment(ProgramEnvironment(folders));
    kav.start(QStringLiteral(KAV_PROGRAM_PATH), {QStringLiteral("/HIDE")});
    ASSERT_TRUE(kav.waitForStarted(5000));
    // The socket appears once the main window stands.
    const std::filesystem::path socket = dir / "run" / "kav" / "KAV.socket";
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(std::filesystem::exists(socket));

    const auto send = [&](const QStringList& arguments, int& exitCode) {
        QProcess client;
        client.setProcessEnvironment(ProgramEnvironment(folders));
        client.start(QStringLiteral(KAV_SEND_PATH), arguments);
        EXPECT_TRUE(client.waitForFinished(60000));
        exitCode = client.exitCode();
        return client.readAllStandardOutput();
    };
    int code = -1;
    // RUN opens and solves the document and writes its solution beside it.
    EXPECT_EQ(send({QStringLiteral("-r"), QStringLiteral("run"), QString::fromStdString(problem)}, code),
              QByteArray("CalcsDone\n"));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ReadAll(dir / "problem.txt.TXT").startsWith("x=1.792")) << ReadAll(dir / "problem.txt.TXT").toStdString();
    EXPECT_EQ(send({QStringLiteral("SOLVE")}, code), QByteArray("CalcsDone\n"));
    EXPECT_EQ(code, 0);
    // A word nobody knows: no acknowledgement.
    send({QStringLiteral("SOLVER")}, code);
    EXPECT_EQ(code, 1);
    // QUIT ends the program at once.
    send({QStringLiteral("QUIT")}, code);
    EXPECT_TRUE(kav.waitForFinished(10000));
    EXPECT_EQ(kav.exitCode(), 0) << kav.readAllStandardError().toStdString();
    send({QStringLiteral("SOLVE")}, code);
    EXPECT_EQ(code, 2);
}
#endif
#endif

} // namespace
} // namespace kav
