// The built program itself, started as a user would start it.
#include "ui_test_support.h"

#include "documents/document_file.h"
#include "shell/document_lock.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <linux/capability.h>
#include <spawn.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
    env.insert(QStringLiteral("KAV_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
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

// Starts a copy with /HIDE; true once its command interface listens.
bool StartHiddenCopy(QProcess& kav, const testing::TemporaryUserFolders& folders)
{
    kav.setProcessEnvironment(ProgramEnvironment(folders));
    kav.start(QStringLiteral(KAV_PROGRAM_PATH), {QStringLiteral("/HIDE")});
    if (!kav.waitForStarted(5000))
        return false;
    // The socket appears once the main window stands.
    const std::filesystem::path socket = folders.root / "run" / "kav" / "KAV.socket";
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
        QThread::msleep(50);
    return std::filesystem::exists(socket);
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
    env.insert(QStringLiteral("KAV_RUNTIME_DIR"), QString::fromStdString((folders.root / "run").string()));
    env.remove(QStringLiteral("KAV_DATA_DIR"));

    // Without parameters the splash window waits for the user; with /HIDE
    // start-up runs through to the message loop. Either way the command
    // interface comes up: a command that arrives while the splash window
    // waits ends the wait as a key does, and is served.
    const std::filesystem::path socket = folders.root / "run" / "kav" / "KAV.socket";
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("/HIDE")}}) {
        QProcess kav;
        kav.setProcessEnvironment(env);
        kav.setProcessChannelMode(QProcess::MergedChannels);
        kav.start(QStringLiteral(KAV_PROGRAM_PATH), arguments);
        ASSERT_TRUE(kav.waitForStarted(5000));
        EXPECT_FALSE(kav.waitForFinished(1500)) << "ended with " << kav.exitCode() << ": "
                                                << kav.readAll().toStdString();
        EXPECT_EQ(kav.state(), QProcess::Running);
        // However long a loaded machine takes to start it: the socket is
        // waited for while the program runs, the answer while it is
        // connected.
        while (!std::filesystem::exists(socket) && kav.state() == QProcess::Running)
            kav.waitForFinished(50);
        QLocalSocket client;
        testing::ConnectTo(client, socket.string());
        ASSERT_TRUE(client.waitForConnected(5000)) << arguments.join(' ').toStdString();
        client.write("INITIATE KAV\tDDE\nEXECUTE SOLVE\n");
        client.flush();
        QByteArray reply;
        while (!reply.endsWith("DONE\n") && client.state() == QLocalSocket::ConnectedState) {
            client.waitForReadyRead(100);
            reply += client.readAll();
        }
        EXPECT_EQ(reply, QByteArray("ACK KAV\tDDE\nACK 8000 CalcsDone\nDONE\n")) << arguments.join(' ').toStdString();
        kav.kill();
        kav.waitForFinished(5000);
        std::filesystem::remove(socket);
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

// A run whose document did not open stops before its macro, with status 1
// and the reason on stderr: the macro would run on an empty problem and
// write empty results.
TEST(Program, ABatchRunWhoseDocumentDoesNotOpenEndsBeforeItsMacro)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    const std::filesystem::path solution = dir / "solution.txt";
    const std::string macro = Write(dir / "run.kmf", "Solve\nSaveSolution " + solution.string() + "\nQuit\n");
    // A document of a later version of the program.
    std::filesystem::copy_file(std::filesystem::path(KAV_SOURCE_DIR) / "examples" / "fin_length.kav", dir / "later.kav");
    {
        std::fstream later(dir / "later.kav", std::ios::binary | std::ios::in | std::ios::out);
        const auto header = EncodeDocumentHeader("X9.9");
        later.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    }
    std::string longText;
    while (longText.size() < 800 * 1024)
        longText += "x = 1 {a long comment that fills the line up to the end of it}\r\n";
    const std::string locked = Write(dir / "locked.txt", "x = 1\r\n");
    struct Case {
        std::string document;
        const char* reason;
    };
    const Case cases[] = {
        {(dir / "later.kav").string(), "This file was saved with KAV version 9.9"},
        {Write(dir / "long.txt", longText), "maximum character limit of the editor"},
        {Write(dir / "odd.txt", "x = 1\r\n\xe2\x9c\x93 = 2\r\n"), "holds the character U+2713"},
        {locked, "is open in another copy of KAV; it was not opened."},
    };
    // Another copy of the user has locked.txt open.
    DocumentLock otherCopy;
    ASSERT_TRUE(otherCopy.Acquire(locked));
    for (const Case& c : cases) {
        QProcess kav;
        kav.setProcessEnvironment(ProgramEnvironment(folders));
        kav.start(QStringLiteral(KAV_PROGRAM_PATH), {QString::fromStdString(c.document), QString::fromStdString(macro)});
        ASSERT_TRUE(kav.waitForFinished(60000)) << c.document;
        EXPECT_EQ(kav.exitCode(), 1) << c.document;
        const QByteArray said = kav.readAllStandardError();
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();
        EXPECT_TRUE(said.contains(QByteArray::fromStdString("The document " + c.document + " was not opened; the macro " +
                                                            macro + " did not run.")))
            << said.toStdString();
        EXPECT_FALSE(std::filesystem::exists(solution)) << c.document;
    }
}

TEST(Program, AFatalSignalEndsTheProgramWithItsProblemSavedInTheStateFolder)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    const std::string problem = Write(dir / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\n");
    QProcess kav;
    kav.setWorkingDirectory(QString::fromStdString(dir.string()));
    // Up once the command interface listens; the problem opens through it.
    ASSERT_TRUE(StartHiddenCopy(kav, folders));
    const std::filesystem::path socket = dir / "run" / "kav" / "KAV.socket";
    {
        QLocalSocket client;
        testing::ConnectTo(client, socket.string());
        ASSERT_TRUE(client.waitForConnected(5000));
        // Opened and changed: the problem holds unsaved work.
        client.write("INITIATE KAV\tDDE\n");
        for (const std::string command : {"[Open " + problem + "]", std::string("[VarInfo X Guess=2]")}) {
            client.write(QByteArray::fromStdString("EXECUTE " + command + "\n"));
            client.flush();
            QByteArray reply;
            while (!reply.endsWith("DONE\n") && client.waitForReadyRead(10000))
                reply += client.readAll();
            EXPECT_TRUE(reply.endsWith("DONE\n")) << command << ": " << reply.toStdString();
        }
    }
    // The signal is sent once the program has settled after the Open: one
    // that lands inside the allocator leaves its lock held in the saving
    // child too, and that save can only end with "could not be saved".
    QThread::msleep(1500);
    const std::string pid = std::to_string(kav.processId());
    ::kill(static_cast<pid_t>(kav.processId()), SIGSEGV);
    // The program ends: no box waits in the handler, no command is served.
    EXPECT_TRUE(kav.waitForFinished(30000));
    EXPECT_NE(kav.exitStatus() == QProcess::NormalExit ? kav.exitCode() : -1, 0);
    const QByteArray said = kav.readAllStandardError();
    // Its own name: the time of the failure and the process.
    const std::filesystem::path state = dir / "state" / "kav";
    std::filesystem::path saved;
    for (const auto& entry : std::filesystem::directory_iterator(state))
        if (entry.path().extension() == ".KAV")
            saved = entry.path();
    EXPECT_TRUE(saved.filename().string().starts_with("KAVERROR-") &&
                saved.filename().string().ends_with("-" + pid + ".KAV"))
        << saved;
    EXPECT_TRUE(said.contains(QByteArray::fromStdString("your file has been saved in " + saved.string())))
        << said.toStdString();
    EXPECT_TRUE(ReadAll(saved).contains("x + exp(y) = 4"));
    EXPECT_FALSE(std::filesystem::exists(dir / "KAVERROR.KAV"));
    // The next start is told where the file is.
    std::filesystem::path note = saved;
    note.replace_extension(".note");
    EXPECT_TRUE(ReadAll(note).contains(QByteArray::fromStdString(saved.string())));
}

// A process of the user's (a picture decoder that a picture took over among
// them) could take an open file of the program (pidfd_getfd) or trace it.
// The program is not dumpable: a process of the same user that has not the
// system's leave to trace others (CAP_SYS_PTRACE, which a test run as root
// gives up here, for itself and the programs it starts) can take no file of
// it, while it can take one of a process that is dumpable. The process that
// tries started both, so that a rule that lets a process trace only its own
// children changes nothing.
TEST(Program, NoOtherProcessOfTheUserTakesTheProgramsFiles)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    // Everything the child needs is made before it is forked: it makes
    // system calls only.
    std::vector<std::string> environment;
    for (const QString& entry : ProgramEnvironment(folders).toStringList())
        environment.push_back(entry.toStdString());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = KAV_PROGRAM_PATH, hide = "/HIDE", sleep = "/bin/sleep", minute = "60";
    char* programArgv[] = {program.data(), hide.data(), nullptr};
    char* sleepArgv[] = {sleep.data(), minute.data(), nullptr};
    const std::string socket = (folders.root / "run" / "kav" / "KAV.socket").string();
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    const pid_t prober = ::fork();
    ASSERT_GE(prober, 0);
    if (prober == 0) {
        ::close(results[0]);
        // As root: the programs it starts get no capabilities either (a
        // process with fewer than another may not take its files whatever
        // else holds).
        ::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED, 0, 0, 0);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
        ::syscall(SYS_capget, &header, caps);
        for (__user_cap_data_struct& c : caps)
            c.effective = c.permitted = c.inheritable = 0;
        ::syscall(SYS_capset, &header, caps);
        pid_t kav = 0, sleeper = 0;
        long said[5] = {-1, -1, -1, -1, 0};
        if (::posix_spawn(&kav, programArgv[0], nullptr, nullptr, programArgv, envp.data()) == 0 &&
            ::posix_spawn(&sleeper, sleepArgv[0], nullptr, nullptr, sleepArgv, envp.data()) == 0) {
            for (int k = 0; k < 6000 && ::access(socket.c_str(), F_OK) != 0; ++k)
                ::usleep(20000);
            said[4] = ::access(socket.c_str(), F_OK) == 0;
            const long kavPid = ::syscall(SYS_pidfd_open, kav, 0);
            said[0] = ::syscall(SYS_pidfd_getfd, kavPid, 0, 0);
            said[1] = said[0] < 0 ? errno : 0;
            const long sleeperPid = ::syscall(SYS_pidfd_open, sleeper, 0);
            said[2] = ::syscall(SYS_pidfd_getfd, sleeperPid, 0, 0);
            said[3] = said[2] < 0 ? errno : 0;
        }
        for (const pid_t child : {kav, sleeper})
            if (child > 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        [[maybe_unused]] const ssize_t written = ::write(results[1], said, sizeof said);
        ::_exit(0);
    }
    ::close(results[1]);
    long said[5] = {};
    ASSERT_EQ(::read(results[0], said, sizeof said), static_cast<ssize_t>(sizeof said));
    ::close(results[0]);
    ::waitpid(prober, nullptr, 0);
    ASSERT_EQ(said[4], 1) << "the program did not come up";
    EXPECT_EQ(said[0], -1);
    EXPECT_EQ(said[1], EPERM) << std::strerror(static_cast<int>(said[1]));
    EXPECT_GE(said[2], 0) << std::strerror(static_cast<int>(said[3]));
}

#ifdef KAV_SEND_PATH
// kav-send run from the test's folder (its relative names are its own):
// the exit code, what it printed and what it said on stderr.
struct Sent {
    int code = -1;
    QByteArray printed, said;
};
Sent KavSend(const testing::TemporaryUserFolders& folders, const QStringList& arguments)
{
    QProcess client;
    client.setProcessEnvironment(ProgramEnvironment(folders));
    client.setWorkingDirectory(QString::fromStdString(folders.root.string()));
    client.start(QStringLiteral(KAV_SEND_PATH), arguments);
    EXPECT_TRUE(client.waitForFinished(90000)) << arguments.join(QLatin1Char(' ')).toStdString();
    return {client.exitCode(), client.readAllStandardOutput(), client.readAllStandardError()};
}

TEST(Program, KavSendSolvesOnARunningCopyAndWaitsForTheAcknowledgement)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    const std::string problem = Write(dir / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\n");
    QProcess kav;
    ASSERT_TRUE(StartHiddenCopy(kav, folders));
    // RUN opens and solves the document and writes its solution beside it.
    Sent sent = KavSend(folders, {QStringLiteral("-r"), QStringLiteral("run"), QString::fromStdString(problem)});
    EXPECT_EQ(sent.printed, QByteArray("CalcsDone\n"));
    EXPECT_EQ(sent.code, 0);
    EXPECT_TRUE(ReadAll(dir / "problem.txt.TXT").startsWith("x=1.792")) << ReadAll(dir / "problem.txt.TXT").toStdString();
    sent = KavSend(folders, {QStringLiteral("SOLVE")});
    EXPECT_EQ(sent.printed, QByteArray("CalcsDone\n"));
    EXPECT_EQ(sent.code, 0);
    // A word nobody knows: no acknowledgement.
    EXPECT_EQ(KavSend(folders, {QStringLiteral("SOLVER")}).code, 1);
    // QUIT is acknowledged and ends the program at once.
    sent = KavSend(folders, {QStringLiteral("QUIT")});
    EXPECT_EQ(sent.printed, QByteArray("CalcsDone\n"));
    EXPECT_EQ(sent.code, 0);
    EXPECT_TRUE(kav.waitForFinished(10000));
    EXPECT_EQ(kav.exitCode(), 0) << kav.readAllStandardError().toStdString();
    EXPECT_EQ(KavSend(folders, {QStringLiteral("SOLVE")}).code, 2);
}

// A script's RUN of a problem with arrays computes the Arrays table: no
// change of the user's. The next RUN opens its document, and QUIT, with
// nothing unsaved, saves nothing.
TEST(Program, AScriptsRunOfAProblemWithArraysLeavesNoUnsavedWork)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    Write(dir / "a.txt", "x[1] = 2\r\ny = 3*x[1]\r\n");
    Write(dir / "b.txt", "z = 4\r\n");
    QProcess kav;
    ASSERT_TRUE(StartHiddenCopy(kav, folders));
    for (const char* command : {"RUN a.txt", "RUN b.txt", "RUN a.txt"}) {
        const Sent sent = KavSend(folders, {QStringLiteral("-t"), QStringLiteral("60"), QString::fromLatin1(command)});
        EXPECT_EQ(sent.code, 0) << command << ": " << sent.said.toStdString();
    }
    EXPECT_TRUE(ReadAll(dir / "b.txt.TXT").startsWith("z=4")) << ReadAll(dir / "b.txt.TXT").toStdString();
    EXPECT_EQ(KavSend(folders, {QStringLiteral("QUIT")}).code, 0);
    EXPECT_TRUE(kav.waitForFinished(10000));
    EXPECT_EQ(kav.exitCode(), 0);
    const QByteArray said = kav.readAllStandardError();
    EXPECT_FALSE(said.contains("has been saved")) << said.toStdString();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "state" / "kav", ec))
        EXPECT_EQ(entry.path().filename().string().rfind("KAVERROR", 0), std::string::npos) << entry.path();
}

// A hidden copy driven by another program: a command that fails answers
// with its failure at once (kav-send 1, the reason on its stderr), no box
// nobody sees ever blocks the copy, and QUIT ends it.
TEST(Program, AHiddenCopyAnswersEveryFailedCommandAndNeverFreezes)
{
    testing::App();
    testing::TemporaryUserFolders folders;
    const std::filesystem::path dir = folders.root;
    std::filesystem::create_directory(dir / "blocked.csv");
    Write(dir / "doc.txt", "$Export 'blocked.csv' x\r\nx = 2\r\n");
    Write(dir / "good.txt", "y = 3\r\n");
    ASSERT_EQ(::mkfifo((dir / "fifo.kav").c_str(), 0600), 0);
    QProcess kav;
    ASSERT_TRUE(StartHiddenCopy(kav, folders));
    struct Case {
        const char* command;
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {"RUN doc.txt", 1, "blocked.csv is a folder, not a file."},
        {"[Solve]", 1, "blocked.csv is a folder, not a file."},
        {"RUN nosuch.kav", 1, "nosuch.kav was not found."},
        {"RUN fifo.kav", 1, "fifo.kav is not a regular file (a pipe, a device or a socket) and is not read."},
        {"RUN /dev/zero", 1, "/dev/zero"},
        {"PLAY nosuch.kmf", 1, "nosuch.kmf was not found"},
        {"RUN good.txt", 0, ""},
        {"[NoSuchCommand]", 1, "Unrecognized command: NoSuchCommand."},
    };
    for (const Case& c : cases) {
        const Sent sent = KavSend(folders, {QStringLiteral("-t"), QStringLiteral("60"), QString::fromLatin1(c.command)});
        EXPECT_EQ(sent.code, c.code) << c.command << ": " << sent.said.toStdString();
        EXPECT_TRUE(sent.said.contains(c.reason)) << c.command << ": " << sent.said.toStdString();
    }
    EXPECT_TRUE(ReadAll(dir / "good.txt.TXT").startsWith("y=3")) << ReadAll(dir / "good.txt.TXT").toStdString();
    EXPECT_EQ(KavSend(folders, {QStringLiteral("QUIT")}).code, 0);
    EXPECT_TRUE(kav.waitForFinished(10000));
    EXPECT_EQ(kav.exitCode(), 0);
}
#endif
#endif

} // namespace
} // namespace kav
