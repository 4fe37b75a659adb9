// The built program as a cron job, a script and another user meet it: a
// start that cannot show windows ends with its reason, a hidden copy that a
// script drives is told of earlier failures on stderr and keeps serving, a
// kill saves unsaved work, kav-send talks to nobody it cannot trust, and a
// copy that cannot keep its locks does not start.
#include "shell/document_commands.h"
#include "runtime/local_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kav {
namespace {

#if defined(KAV_PROGRAM_PATH) && defined(KAV_SEND_PATH)

namespace fs = std::filesystem;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// A resource limit a program is started under (setrlimit, as ulimit or
// limits.conf sets it): the resource and its soft limit.
struct Limit {
    int resource;
    rlim_t soft;
};

// A program started with an environment of its own, its standard error
// stream gathered while it runs; the signals named are ignored from its start
// on, as a shell script's "kav &" or nohup starts it, and the limits are set.
class Process {
public:
    Process(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
            const std::vector<int>& ignored = {}, const std::vector<Limit>& limits = {})
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> env;
        for (const auto& [name, value] : environment)
            env.push_back(name + "=" + value);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeFds[1], STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            for (const int signal : ignored)
                ::signal(signal, SIG_IGN);
            for (const Limit& limit : limits) {
                rlimit r {};
                ::getrlimit(limit.resource, &r);
                r.rlim_cur = limit.soft;
                ::setrlimit(limit.resource, &r);
            }
            std::vector<char*> argv, envp;
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            for (const std::string& e : env)
                envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(pipeFds[1]);
        err_ = pipeFds[0];
    }
    ~Process()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0)
            ::close(err_);
    }
    pid_t Pid() const { return pid_; }
    // Waits at most seconds for the end; false when it did not end.
    bool Wait(int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!ended_) {
            Gather(50);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                status_ = status;
            } else if (std::chrono::steady_clock::now() > until) {
                return false;
            }
        }
        while (Gather(0)) {
        }
        return true;
    }
    // The exit status, or 128 and the signal that ended it.
    int Status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }
    // What it said on stderr so far.
    const std::string& Said()
    {
        while (Gather(0)) {
        }
        return said_;
    }

private:
    bool Gather(int waitMs)
    {
        pollfd p{err_, POLLIN, 0};
        if (err_ < 0 || ::poll(&p, 1, waitMs) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::read(err_, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        said_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int err_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string said_;
};

class UnattendedTest : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kav-batch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "home");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A run from cron: no display, per-user folders of its own.
    std::map<std::string, std::string> Environment(bool display = false) const
    {
        std::map<std::string, std::string> env = {
            {"HOME", (root / "home").string()},
            {"PATH", "/usr/bin:/bin"},
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_STATE_HOME", (root / "state").string()},
            {"KAV_RUNTIME_DIR", (root / "run").string()},
        };
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(keep))
                env[keep] = value;
        if (display)
            env["QT_QPA_PLATFORM"] = "offscreen";
        return env;
    }
    // kav-send run with the test's folders: status and what it said.
    std::pair<int, std::string> Send(const std::vector<std::string>& arguments,
                                     std::map<std::string, std::string> env = {})
    {
        if (env.empty())
            env = Environment();
        std::vector<std::string> all = {KAV_SEND_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Process send(all, env);
        EXPECT_TRUE(send.Wait(120));
        return {send.Status(), send.Said()};
    }
    // A hidden copy, up once its socket listens (copy n's socket, KAV(n).socket).
    bool StartHidden(Process*& copy, const std::vector<std::string>& more = {}, const std::vector<int>& ignored = {},
                     std::map<std::string, std::string> env = {}, const std::vector<Limit>& limits = {}, int n = 1)
    {
        // The socket a killed copy left is not this one's.
        const fs::path socket =
            root / "run" / "kav" / (n == 1 ? std::string("KAV.socket") : "KAV(" + std::to_string(n) + ").socket");
        std::error_code ec;
        fs::remove(socket, ec);
        std::vector<std::string> arguments = {KAV_PROGRAM_PATH, "/HIDE"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        copy = new Process(arguments, env.empty() ? Environment(true) : env, ignored, limits);
        // Up once a connection is taken.
        for (int i = 0; i < 600; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Reached through its folder where the path is longer than an address holds.
            const LocalSocketAddress address(socket);
            const bool up = ::connect(fd, address.Address(), address.Length()) == 0;
            ::close(fd);
            if (up)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// Without a display only a document with a macro file runs: any other start
// ends at once with status 1 and says why, naming a second parameter that is
// a folder or no macro file, instead of the platform's abort.
TEST_F(UnattendedTest, AStartThatCannotRunItsMacroEndsWithItsReason)
{
    const std::string doc = Write(root / "doc.txt", "x = 2\r\n");
    const std::string mac = Write(root / "run.mac", "Solve\nQuit\n");
    fs::create_directory(root / "jobs");
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const Case cases[] = {
        {{doc, mac}, mac + " is not a macro file: a macro that runs on a document ends in .KMF.  Nothing ran"},
        {{doc, (root / "jobs").string()}, (root / "jobs").string() + " is a folder, not a macro file (.KMF).  Nothing ran"},
        {{doc}, "there is no display to show the windows on.  Nothing ran"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {KAV_PROGRAM_PATH};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Process kav(arguments, Environment());
        ASSERT_TRUE(kav.Wait(60)) << c.reason;
        EXPECT_EQ(kav.Status(), 1) << kav.Said();
        EXPECT_NE(kav.Said().find("KAV: " + c.reason), std::string::npos) << kav.Said();
        EXPECT_EQ(kav.Said().find("could not connect"), std::string::npos) << kav.Said();
    }
}

// An earlier run ended on a fatal error and left its note. A hidden copy
// that a script drives says it on stderr and serves every command at once
// (nothing waits on a box); the note stays, since no person saw it. A
// batch run says it too. PLAY of a folder says it is a folder.
TEST_F(UnattendedTest, AHiddenCopyTellsOfAnEmergencyDocumentOnStderrAndGoesOnServing)
{
    const fs::path state = root / "state" / "kav";
    fs::create_directories(state);
    const std::string saved = (state / "KAVERROR-20240305-140709-11.KAV").string();
    const std::string note = EmergencyNotePath(saved);
    Write(note, "Unexpected fatal error #139\r\n\rYour file has been saved in " + saved + "\r\n");
    const std::string told = "Unexpected fatal error #139: Your file has been saved in " + saved;

    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started));
    std::unique_ptr<Process> copy(started);
    const auto [solved, solveSaid] = Send({"-t", "30", "SOLVE"});
    EXPECT_EQ(solved, 0) << solveSaid;
    fs::create_directory(root / "macros");
    const auto [played, playSaid] = Send({"-t", "30", "PLAY " + (root / "macros").string()});
    EXPECT_EQ(played, 1);
    EXPECT_NE(playSaid.find((root / "macros").string() + " is a folder, not a macro file"), std::string::npos)
        << playSaid;
    EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
    ASSERT_TRUE(copy->Wait(30));
    EXPECT_NE(copy->Said().find(told), std::string::npos) << copy->Said();
    EXPECT_TRUE(fs::exists(note));

    // A batch run: the note on stderr, the run as ever.
    const std::string doc = Write(root / "doc.txt", "x = 2\r\n");
    const std::string macro = Write(root / "run.kmf", "Solve\nQuit\n");
    Process batch({KAV_PROGRAM_PATH, doc, macro}, Environment());
    ASSERT_TRUE(batch.Wait(60));
    EXPECT_EQ(batch.Status(), 0) << batch.Said();
    EXPECT_NE(batch.Said().find(told), std::string::npos) << batch.Said();
    EXPECT_TRUE(fs::exists(note));
}

// A kill (SIGTERM) and a hang-up (SIGHUP) of a copy with unsaved changes
// save the problem in the state folder, say where, and end the copy.
TEST_F(UnattendedTest, AKillOrAHangUpSavesUnsavedWork)
{
    const std::string problem = Write(root / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\n");
    const fs::path state = root / "state" / "kav";
    for (const int signal : {SIGTERM, SIGHUP}) {
        Process* started = nullptr;
        ASSERT_TRUE(StartHidden(started));
        std::unique_ptr<Process> copy(started);
        const auto opened = Send({"[Open " + problem + "]"});
        EXPECT_EQ(opened.first, 0) << opened.second;
        EXPECT_EQ(Send({"[VarInfo X Guess=2]"}).first, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(copy->Pid(), signal);
        ASSERT_TRUE(copy->Wait(60));
        EXPECT_EQ(copy->Status(), 128 + signal) << copy->Said();
        EXPECT_NE(copy->Said().find("KAV: ended by signal " + std::to_string(signal) + "\n"), std::string::npos)
            << copy->Said();
        const std::string pid = std::to_string(copy->Pid());
        fs::path saved;
        for (const auto& entry : fs::directory_iterator(state))
            if (entry.path().extension() == ".KAV" && entry.path().stem().string().ends_with("-" + pid))
                saved = entry.path();
        ASSERT_FALSE(saved.empty()) << copy->Said();
        EXPECT_NE(copy->Said().find("your file has been saved in " + saved.string()), std::string::npos);
        EXPECT_NE(Read(saved).find("x + exp(y) = 4"), std::string::npos);
        // The note the next start shows names the signal, not a fatal error.
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        EXPECT_EQ(Read(EmergencyNotePath(saved.string())).rfind("Ended by signal " + std::to_string(signal) + " (" + name + ")\r\n", 0), 0u)
            << Read(EmergencyNotePath(saved.string()));
    }
}

// A document that includes a library that includes itself (61 bytes of
// it): the copy that kav-send drives answers the RUN with the chain that
// was refused and goes on serving; before, the nested compiles overflowed
// its stack and the copy died.
TEST_F(UnattendedTest, ALibraryThatIncludesItselfFailsTheRunAndTheCopyGoesOn)
{
    const std::string library = (root / "self.lib").string();
    Write(library, "$INCLUDE " + library + "\r\n");
    const std::string problem = Write(root / "p.txt", "$INCLUDE " + library + "\r\nx = 1\r\n");
    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started));
    std::unique_ptr<Process> copy(started);
    const auto [ran, said] = Send({"-t", "60", "RUN " + problem});
    EXPECT_EQ(ran, 1) << said;
    EXPECT_NE(said.find("self.lib includes itself (self.lib > self.lib): " + library + " is not included again."),
              std::string::npos)
        << said;
    EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
    ASSERT_TRUE(copy->Wait(60));
    EXPECT_EQ(copy->Status(), 0) << copy->Said();
}

// Another user made the runtime folder: kav-send finds a socket there and
// refuses to talk to it (status 2, the reason); a batch run cannot keep its
// locks there and does not start (status 1), unless /MULT asks for it.
TEST_F(UnattendedTest, NothingRunsThroughARuntimeFolderOfAnotherUser)
{
    const fs::path runtime = root / "run" / "kav";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0777);
    // Another program's socket (no listener needed: nothing may be sent).
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const std::string socket = (runtime / "KAV.socket").string();
    // Reached through its folder where the path is longer than an address holds.
    const LocalSocketAddress address(socket);
    ASSERT_EQ(::bind(fd, address.Address(), address.Length()), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    const auto [sent, said] = Send({"RUN /home/v/secret-project.kav"});
    EXPECT_EQ(sent, 2);
    EXPECT_NE(said.find("refused to talk to " + socket + ": the folder " + runtime.string() +
                        " can be written by others; nothing was sent"),
              std::string::npos)
        << said;
    ::close(fd);

    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user can be made only as root here";
    ASSERT_EQ(::chown(runtime.c_str(), 4243, 4243), 0);
    ::chmod(runtime.c_str(), 0755);
    const std::string doc = Write(root / "doc.txt", "x = 2\r\n");
    const std::string macro = Write(root / "run.kmf", "Solve\nSaveSolution " + (root / "out.txt").string() + "\nQuit\n");
    Process refused({KAV_PROGRAM_PATH, doc, macro}, Environment());
    ASSERT_TRUE(refused.Wait(60));
    EXPECT_EQ(refused.Status(), 1);
    EXPECT_NE(refused.Said().find("KAV cannot keep its locks in the folder " + runtime.string() +
                                  ": it belongs to another user.  Nobody can tell whether another copy"),
              std::string::npos)
        << refused.Said();
    EXPECT_FALSE(fs::exists(root / "out.txt"));
    Process multiple({KAV_PROGRAM_PATH, doc, macro, "/MULT"}, Environment());
    ASSERT_TRUE(multiple.Wait(60));
    EXPECT_EQ(multiple.Status(), 0) << multiple.Said();
    EXPECT_TRUE(fs::exists(root / "out.txt"));
}

// Nothing at the start of a copy that nobody looks at waits on a box: a
// line of the user's Constants.txt that does not read (a value of 1e5000),
// a data folder without UNITS.TXT, another copy that runs (the copy
// warning) and a document named after /HIDE are each said on stderr; the
// run goes on, or ends with status 1 where the copy does not start.
TEST_F(UnattendedTest, TheStartOfAnUnseenCopyAsksNobody)
{
    const std::string doc = Write(root / "doc.txt", "x = 2\r\n");
    const std::string macro = Write(root / "run.kmf", "Solve\nSaveSolution " + (root / "out.txt").string() + "\nQuit\n");
    fs::create_directories(root / "config" / "kav");
    Write(root / "config" / "kav" / "Constants.txt", "Big#\tA big one\t1e5000\tm\t?\tft\r\n");
    const std::string badLine =
        "Format error encountered while reading the Constants.Txt file.  The offending line is Big#";
    const fs::path data = root / "data";
    fs::copy(fs::path(KAV_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
    fs::remove(data / "UNITS.TXT");
    std::map<std::string, std::string> noUnits = Environment();
    noUnits["KAV_DATA_DIR"] = data.string();

    Process batch({KAV_PROGRAM_PATH, doc, macro}, noUnits);
    ASSERT_TRUE(batch.Wait(60)) << "the run waits on a box: " << batch.Said();
    EXPECT_EQ(batch.Status(), 0) << batch.Said();
    EXPECT_NE(batch.Said().find("KAV: Warning: " + badLine), std::string::npos) << batch.Said();
    EXPECT_NE(batch.Said().find("KAV: Error: The UNITS.TXT file was not found."), std::string::npos) << batch.Said();
    EXPECT_TRUE(fs::exists(root / "out.txt"));

    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started, {doc}));
    std::unique_ptr<Process> copy(started);
    EXPECT_EQ(Send({"-t", "30", "SOLVE"}).first, 0);
    Process second({KAV_PROGRAM_PATH, "/HIDE"}, Environment(true));
    ASSERT_TRUE(second.Wait(60)) << "the copy waits on the copy warning: " << second.Said();
    EXPECT_EQ(second.Status(), 1);
    EXPECT_NE(second.Said().find("KAV: KAV is currently running.  Start up another copy?  A hidden copy answers No: "
                                 "it did not start.  Add /MULT"),
              std::string::npos)
        << second.Said();
    EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
    ASSERT_TRUE(copy->Wait(30));
    EXPECT_NE(copy->Said().find("KAV: Warning: " + badLine), std::string::npos) << copy->Said();
    EXPECT_NE(copy->Said().find("KAV: " + doc + " was not opened: a copy started with /HIDE opens no document (only "
                                "the first parameter can name one).  Send it to the copy with kav-send \"[Open " + doc +
                                "]\"."),
              std::string::npos)
        << copy->Said();
}

// A copy started with Ctrl+C, Ctrl+\ and the hang-up ignored (a script's
// "kav &", nohup) keeps them ignored: it goes on serving, says nothing,
// and keeps its emergency save for the kill that ends it.
TEST_F(UnattendedTest, SignalsIgnoredFromTheStartStayIgnored)
{
    const std::string problem = Write(root / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\n");
    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started, {}, {SIGINT, SIGQUIT, SIGHUP}));
    std::unique_ptr<Process> copy(started);
    EXPECT_EQ(Send({"[Open " + problem + "]"}).first, 0);
    EXPECT_EQ(Send({"[VarInfo X Guess=2]"}).first, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP})
        ::kill(copy->Pid(), signal);
    EXPECT_FALSE(copy->Wait(2)) << copy->Said();
    EXPECT_EQ(copy->Said().find("ended by signal"), std::string::npos) << copy->Said();
    EXPECT_EQ(Send({"-t", "30", "SOLVE"}).first, 0);
    ::kill(copy->Pid(), SIGTERM);
    ASSERT_TRUE(copy->Wait(60));
    EXPECT_EQ(copy->Status(), 128 + SIGTERM) << copy->Said();
    EXPECT_NE(copy->Said().find("KAV: ended by signal 15\n"), std::string::npos) << copy->Said();
    EXPECT_NE(copy->Said().find("your file has been saved in " + (root / "state" / "kav").string() + "/KAVERROR-"),
              std::string::npos)
        << copy->Said();
}

// Equations whose solve keeps the copy busy for some seconds (a loop inside
// a Function): long enough for another client's command to arrive meanwhile.
std::string BusyProblem(int loops)
{
    return "FUNCTION Busy(n)\r\n  s := 0\r\n  i := 0\r\n  REPEAT\r\n    i := i + 1\r\n    s := s + sin(i)\r\n"
           "  UNTIL i >= n\r\n  Busy := s\r\nEND\r\ny = Busy(" +
           std::to_string(loops) + ")\r\n";
}
constexpr int kBusyLoops = 1000000;

// Waits until the file holds text; false after the seconds given.
bool WaitForText(const fs::path& file, const std::string& text, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Read(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The emergency document a copy (by its process number) saved in the state folder.
fs::path EmergencyDocumentOf(const fs::path& state, pid_t pid)
{
    std::error_code ec;
    for (fs::directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".KAV" && it->path().stem().string().ends_with("-" + std::to_string(pid)))
            return it->path();
    return {};
}

// Another program tells a copy holding unsaved work to quit: QUIT, a Quit
// line, and the README's macro that ends in Quit. The work is saved as an
// emergency save keeps it, the copy's stderr and kav-send's say where, and
// the copy ends. What a macro changed in its own run on a saved document
// ends with it.
TEST_F(UnattendedTest, AQuitFromAnotherProgramKeepsUnsavedWork)
{
    const std::string problem = Write(root / "problem.txt", "x + exp(y) = 4\r\nx - y = 1\r\n");
    const std::string solution = (root / "solution.txt").string();
    const std::string macro =
        Write(root / "run.kmf", "; solve and write the solution as text\nSolve\nSaveSolution " + solution + "\nQuit\n");
    const fs::path state = root / "state" / "kav";
    for (const std::string& quit : {std::string("QUIT"), std::string("[Quit]"), "PLAY " + macro}) {
        SCOPED_TRACE(quit);
        Process* started = nullptr;
        ASSERT_TRUE(StartHidden(started));
        std::unique_ptr<Process> copy(started);
        EXPECT_EQ(Send({"[Open " + problem + "]"}).first, 0);
        EXPECT_EQ(Send({"[VarInfo X Guess=2]"}).first, 0);
        const auto [status, said] = Send({"-t", "60", quit});
        EXPECT_EQ(status, 0) << said;
        ASSERT_TRUE(copy->Wait(60));
        EXPECT_EQ(copy->Status(), 0) << copy->Said();
        const fs::path saved = EmergencyDocumentOf(state, copy->Pid());
        ASSERT_FALSE(saved.empty()) << copy->Said();
        EXPECT_NE(said.find("kav-send: The unsaved changes of " + problem + " were saved in " + saved.string() +
                            " before KAV ended."),
                  std::string::npos)
            << said;
        EXPECT_NE(copy->Said().find("your file has been saved in " + saved.string()), std::string::npos)
            << copy->Said();
        EXPECT_NE(Read(saved).find("x + exp(y) = 4"), std::string::npos);
        EXPECT_EQ(Read(EmergencyNotePath(saved.string())).rfind("Ended by a Quit from another program\r\n", 0), 0u);
        fs::remove(saved);
        fs::remove(EmergencyNotePath(saved.string()));
    }
    EXPECT_TRUE(fs::exists(solution));

    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started));
    std::unique_ptr<Process> copy(started);
    EXPECT_EQ(Send({"[Open " + problem + "]"}).first, 0);
    const std::string own = Write(root / "own.kmf", "VarInfo X Guess=3\nQuit\n");
    EXPECT_EQ(Send({"-t", "60", "PLAY " + own}).first, 0);
    ASSERT_TRUE(copy->Wait(60));
    EXPECT_EQ(copy->Status(), 0) << copy->Said();
    EXPECT_TRUE(EmergencyDocumentOf(state, copy->Pid()).empty());
}

// Two programs drive one copy at once. A PLAY opens a.txt, solves it (for
// some seconds) and saves it; another client's [Open b.txt] arrives during
// the solve and waits for the whole PLAY, so that a.txt keeps a's equations
// and b opens afterwards. A client whose time runs out while it waits has
// its command dropped, not run behind its back.
TEST_F(UnattendedTest, CommandsOfTwoClientsTakeTurns)
{
    const std::string a = Write(root / "a.txt", BusyProblem(kBusyLoops));
    const std::string b = Write(root / "b.txt", "b = 2\r\n");
    const std::string c = Write(root / "c.txt", "c = 3\r\n");
    const std::string macro = Write(root / "run.kmf", "Open " + a + "\nSolve\nSave " + a + "\n");
    const fs::path log = root / "state" / "kav" / "KAVMacro.log";
    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started));
    std::unique_ptr<Process> copy(started);

    Process play({KAV_SEND_PATH, "-t", "300", "PLAY " + macro}, Environment());
    ASSERT_TRUE(WaitForText(log, "Solving " + a, 120)) << Read(log);
    const auto [opened, openSaid] = Send({"-t", "300", "[Open " + b + "]"});
    ASSERT_TRUE(play.Wait(300));
    EXPECT_EQ(play.Status(), 0) << play.Said();
    EXPECT_EQ(opened, 0) << openSaid;
    EXPECT_EQ(Read(a), BusyProblem(kBusyLoops));
    const std::string run = Read(log);
    ASSERT_NE(run.find("Stopping at"), std::string::npos) << run;
    ASSERT_NE(run.find("[Open " + b + "]"), std::string::npos) << run;
    EXPECT_LT(run.find("Stopping at"), run.find("[Open " + b + "]")) << run;

    // The same PLAY again; a client that gives up after a second.
    fs::remove(log);
    Process again({KAV_SEND_PATH, "-t", "300", "PLAY " + macro}, Environment());
    ASSERT_TRUE(WaitForText(log, "Solving " + a, 120)) << Read(log);
    const auto [gaveUp, gaveUpSaid] = Send({"-t", "1", "[Open " + c + "]"});
    EXPECT_EQ(gaveUp, 2) << gaveUpSaid;
    EXPECT_NE(gaveUpSaid.find("no answer within the time allowed"), std::string::npos) << gaveUpSaid;
    ASSERT_TRUE(again.Wait(300));
    EXPECT_EQ(again.Status(), 0) << again.Said();
    const std::string check = (root / "check.txt").string();
    EXPECT_EQ(Send({"-t", "60", "[SAVE " + check + "]"}).first, 0);
    EXPECT_NE(Read(check).find("FUNCTION Busy"), std::string::npos) << Read(check);
    EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
    ASSERT_TRUE(copy->Wait(60));
}

// Another program re-points a link under the open document, the link of
// the file itself or of its folder: the copy never read the file the name
// now leads to, so a save under the name is refused and that file stays.
TEST_F(UnattendedTest, ASaveDoesNotReplaceTheFileARePointedLinkLeadsTo)
{
    for (const bool folderLink : {false, true}) {
        SCOPED_TRACE(folderLink ? "the folder's link" : "the file's link");
        const fs::path base = root / (folderLink ? "folder" : "file");
        fs::create_directories(base / "v1");
        fs::create_directories(base / "v2");
        Write(base / "v1" / "calc.txt", "x = 1\r\n");
        const std::string theirs = "x = 2 {the other version}\r\n";
        Write(base / "v2" / "calc.txt", theirs);
        const fs::path link = folderLink ? base / "proj" : base / "calc.txt";
        fs::create_symlink(folderLink ? base / "v1" : base / "v1" / "calc.txt", link);
        const std::string doc = (folderLink ? base / "proj" / "calc.txt" : base / "calc.txt").string();

        Process* started = nullptr;
        ASSERT_TRUE(StartHidden(started));
        std::unique_ptr<Process> copy(started);
        EXPECT_EQ(Send({"[Open " + doc + "]"}).first, 0);
        fs::remove(link);
        fs::create_symlink(folderLink ? base / "v2" : base / "v2" / "calc.txt", link);
        const auto [status, said] = Send({"-t", "30", "[SAVE " + doc + "]"});
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find(doc + " was changed on disk since KAV opened or last saved it"), std::string::npos)
            << said;
        EXPECT_EQ(Read(base / "v2" / "calc.txt"), theirs);
        EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
        ASSERT_TRUE(copy->Wait(60));
    }
}

// A copy under a file-size limit (ulimit -f): a save that would pass it
// fails with "File too large" as a full disk fails, leaves no temporary file
// behind, and the copy goes on. A copy past its soft limit of processor time
// (ulimit -t) ends as a kill ends it, its unsaved work saved.
TEST_F(UnattendedTest, AResourceLimitFailsASaveOrEndsTheCopyWithItsWorkSaved)
{
    fs::create_directories(root / "docs");
    const std::string big = Write(root / "docs" / "big.txt", "x = 1\r\n{" + std::string(150000, 'c') + "}\r\n");
    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started, {}, {}, {}, {{RLIMIT_FSIZE, 64 * 1024}}));
    std::unique_ptr<Process> copy(started);
    EXPECT_EQ(Send({"[Open " + big + "]"}).first, 0);
    const std::string saved = (root / "docs" / "big.kav").string();
    const auto [status, said] = Send({"-t", "60", "[SAVE " + saved + "]"});
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(root / "docs"))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"big.txt"});
    EXPECT_EQ(Send({"-t", "60", "SOLVE"}).first, 0);
    EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
    ASSERT_TRUE(copy->Wait(60));
    EXPECT_EQ(copy->Status(), 0) << copy->Said();

    const std::string busy = Write(root / "busy.txt", BusyProblem(2 * kBusyLoops));
    ASSERT_TRUE(StartHidden(started));
    copy.reset(started);
    EXPECT_EQ(Send({"[Open " + busy + "]"}).first, 0);
    EXPECT_EQ(Send({"[VarInfo Y Guess=2]"}).first, 0);
    // The processor time used so far, and one second more allowed.
    std::ifstream stat("/proc/" + std::to_string(copy->Pid()) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    std::istringstream after(fields.substr(fields.rfind(')') + 2));
    std::vector<std::string> field(std::istream_iterator<std::string>(after), {});
    ASSERT_GT(field.size(), 13u);
    const long ticks = std::stol(field[11]) + std::stol(field[12]);
    const rlimit cpu{static_cast<rlim_t>(ticks / ::sysconf(_SC_CLK_TCK) + 2), RLIM_INFINITY};
    ASSERT_EQ(::prlimit(copy->Pid(), RLIMIT_CPU, &cpu, nullptr), 0);
    Send({"-t", "300", "[Solve]"});
    ASSERT_TRUE(copy->Wait(300));
    EXPECT_EQ(copy->Status(), 128 + SIGXCPU) << copy->Said();
    EXPECT_NE(copy->Said().find("KAV: ended by signal " + std::to_string(SIGXCPU) + "\n"), std::string::npos)
        << copy->Said();
    const fs::path emergency = EmergencyDocumentOf(root / "state" / "kav", copy->Pid());
    ASSERT_FALSE(emergency.empty()) << copy->Said();
    EXPECT_NE(Read(emergency).find("FUNCTION Busy"), std::string::npos);
}

// Every copy has its own number and socket: a hidden copy beside another
// one (/MULT) is number 2, says so, and kav-send -c 2 reaches it, not the
// first copy. A hidden copy that cannot listen at its socket says why and
// ends with status 1.
TEST_F(UnattendedTest, EveryCopyHasItsOwnNumberAndSocket)
{
    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started));
    std::unique_ptr<Process> first(started);
    ASSERT_TRUE(StartHidden(started, {"/MULT"}, {}, {}, {}, 2));
    std::unique_ptr<Process> second(started);
    EXPECT_EQ(Send({"-t", "30", "-c", "2", "QUIT"}).first, 0);
    ASSERT_TRUE(second->Wait(60));
    EXPECT_EQ(second->Status(), 0) << second->Said();
    EXPECT_NE(second->Said().find("KAV: this copy is number 2 (kav-send -c 2 reaches it).\n"), std::string::npos)
        << second->Said();
    EXPECT_FALSE(first->Wait(1));
    EXPECT_EQ(Send({"-t", "30", "SOLVE"}).first, 0);
    EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
    ASSERT_TRUE(first->Wait(60));
    EXPECT_NE(first->Said().find("KAV: this copy is number 1 (kav-send -c 1 reaches it).\n"), std::string::npos)
        << first->Said();

    // Another program listens where the copy's socket would be.
    const fs::path runtime = root / "run" / "kav";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const std::string socket = (runtime / "KAV.socket").string();
    fs::remove(socket);
    // Reached through its folder where the path is longer than an address holds.
    const LocalSocketAddress address(socket);
    ASSERT_EQ(::bind(fd, address.Address(), address.Length()), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    Process deaf({KAV_PROGRAM_PATH, "/HIDE"}, Environment(true));
    ASSERT_TRUE(deaf.Wait(60));
    ::close(fd);
    EXPECT_EQ(deaf.Status(), 1) << deaf.Said();
    EXPECT_NE(deaf.Said().find("KAV: Warning: KAV cannot listen at its command socket " + socket +
                               ": another running program answers there."),
              std::string::npos)
        << deaf.Said();
}

// A client that leaves before its command ends, its time run out (-t) or
// killed, while its PLAY, [Solve] or RUN runs: the copy finishes the
// command, drops the answer nobody takes, and goes on serving; a second
// client's command that waited behind it is served. Before, the
// connection's conversation was freed by the events the command let
// through, and the copy died when the command ended.
TEST_F(UnattendedTest, AClientThatLeavesDuringItsCommandDoesNotTakeTheCopyDown)
{
    const std::string busy = Write(root / "busy.txt", BusyProblem(kBusyLoops));
    const std::string play = Write(root / "long.kmf", "Open " + busy + "\nSolve\nSolve\n");
    const fs::path log = root / "state" / "kav" / "KAVMacro.log";
    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started));
    std::unique_ptr<Process> copy(started);
    int n = 0;
    // Each command, and what its log says once it runs.
    const std::pair<std::string, std::string> commands[] = {
        {"PLAY " + play, "Solving " + busy},
        {"[Solve]", ": [Solve]"},
        {"RUN " + busy, ": RUN " + busy},
    };
    for (const auto& [command, running] : commands) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(command + (killed ? ", its client killed" : ", its client's time run out"));
            std::error_code ec;
            fs::remove(log, ec);
            std::vector<std::string> client = {KAV_SEND_PATH};
            if (!killed)
                client.insert(client.end(), {"-t", "2"});
            client.push_back(command);
            Process leaving(client, Environment());
            // The command runs (its solve lets events through) when the
            // client goes, and another client's command waits behind it.
            ASSERT_TRUE(WaitForText(log, running, 60)) << Read(log);
            const fs::path solution = root / ("after-" + std::to_string(++n) + ".txt");
            Process waiting({KAV_SEND_PATH, "-t", "300", "[SaveSolution " + solution.string() + "]"}, Environment());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (killed)
                ::kill(leaving.Pid(), SIGKILL);
            ASSERT_TRUE(leaving.Wait(60));
            if (killed) {
                EXPECT_EQ(leaving.Status(), 128 + SIGKILL);
            } else {
                EXPECT_EQ(leaving.Status(), 2) << leaving.Said();
                EXPECT_NE(leaving.Said().find("no answer within the time allowed"), std::string::npos) << leaving.Said();
            }
            ASSERT_TRUE(waiting.Wait(300));
            EXPECT_EQ(waiting.Status(), 0) << waiting.Said() << copy->Said();
            EXPECT_TRUE(fs::exists(solution));
            ASSERT_FALSE(copy->Wait(0)) << "the copy ended: " << copy->Said();
        }
    }
    EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
    ASSERT_TRUE(copy->Wait(60));
    EXPECT_EQ(copy->Status(), 0) << copy->Said();
    EXPECT_EQ(copy->Said().find("AddressSanitizer"), std::string::npos) << copy->Said();
}

// More connections at once than the copy has descriptors (its limit set
// low, as a cron or runuser start has it, a fan-out of kav-send reaches
// it): every connection is answered, served or turned away with FAIL at
// once, the copy says so on stderr, and it goes on listening: a later
// command and QUIT are served. Before, the failed accept closed the
// command socket for good.
TEST_F(UnattendedTest, ABurstOfConnectionsPastTheDescriptorLimitIsAnsweredAndTheCopyGoesOnListening)
{
    // The test itself holds every connection at once.
    rlimit own {};
    ::getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = own.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &own);
    constexpr rlim_t kLimit = 128;
    constexpr int kConnections = 300;
    Process* started = nullptr;
    ASSERT_TRUE(StartHidden(started, {}, {}, {}, {{RLIMIT_NOFILE, kLimit}}));
    std::unique_ptr<Process> copy(started);
    const std::string socket = (root / "run" / "kav" / "KAV.socket").string();
    std::vector<int> connections;
    for (int i = 0; i < kConnections; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0) << i;
        // Reached through its folder where the path is longer than an address holds.
        const LocalSocketAddress address(socket);
        ASSERT_EQ(::connect(fd, address.Address(), address.Length()), 0) << i << " " << std::strerror(errno);
        const std::string message = "INITIATE KAV\tDDE\nEXECUTE [StopCrit It 7]\n";
        (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        connections.push_back(fd);
    }
    int served = 0, turnedAway = 0;
    std::string unanswered;
    for (const int fd : connections) {
        std::string answer;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (answer.find("DONE\n") == std::string::npos && answer.rfind("FAIL ", 0) != 0 &&
               std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            char chunk[512];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                break;
            answer.append(chunk, static_cast<std::size_t>(got));
        }
        if (answer.rfind("FAIL KAV holds ", 0) == 0 || answer.rfind("FAIL KAV has no file descriptor left", 0) == 0)
            ++turnedAway;
        else if (answer == "ACK KAV\tDDE\nACK 8000 CalcsDone\nDONE\n")
            ++served;
        else if (unanswered.empty())
            unanswered = answer.empty() ? std::string("(nothing)") : answer;
        ::close(fd);
    }
    EXPECT_EQ(served + turnedAway, kConnections) << "first unanswered: " << unanswered;
    EXPECT_GT(served, 0);
    EXPECT_GT(turnedAway, 0);
    EXPECT_NE(copy->Said().find("are answered FAIL and closed until some of those held have ended; KAV goes on "
                                "listening at " + socket),
              std::string::npos)
        << copy->Said();
    // The door stays open.
    const auto [status, said] = Send({"-t", "30", "[StopCrit It 8]"});
    EXPECT_EQ(status, 0) << said << copy->Said();
    EXPECT_EQ(Send({"-t", "30", "QUIT"}).first, 0);
    ASSERT_TRUE(copy->Wait(60));
    EXPECT_EQ(copy->Status(), 0) << copy->Said();
}

// Ten copies run (their locks held here, copy 2's socket answered here):
// an eleventh shares number 2, and says that all ten numbers are in use,
// not that copy 2's socket is taken by another program.
TEST_F(UnattendedTest, TheEleventhCopySaysAllTenCopyNumbersAreInUse)
{
    const fs::path runtime = root / "run" / "kav";
    fs::create_directories(runtime);
    ::chmod((root / "run").c_str(), 0700);
    ::chmod(runtime.c_str(), 0700);
    std::vector<int> held;
    const auto lock = [&](const std::string& name, int how) {
        const int fd = ::open((runtime / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, how | LOCK_NB), 0);
        held.push_back(fd);
    };
    lock("KAVApp.lock", LOCK_SH);
    for (int n = 2; n <= 10; ++n)
        lock("KAVApp(" + std::to_string(n) + ").lock", LOCK_EX);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const std::string second = (runtime / "KAV(2).socket").string();
    // Reached through its folder where the path is longer than an address holds.
    const LocalSocketAddress address(second);
    ASSERT_EQ(::bind(fd, address.Address(), address.Length()), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    Process eleventh({KAV_PROGRAM_PATH, "/HIDE", "/MULT"}, Environment(true));
    ASSERT_TRUE(eleventh.Wait(60));
    ::close(fd);
    for (const int h : held)
        ::close(h);
    EXPECT_EQ(eleventh.Status(), 1) << eleventh.Said();
    EXPECT_NE(eleventh.Said().find("KAV: Warning: KAV cannot listen at a command socket of its own: all ten copy "
                                   "numbers are in use (ten copies of KAV run), so this copy shares number 2, and the "
                                   "socket " + second + ", with the running copy 2."),
              std::string::npos)
        << eleventh.Said();
    EXPECT_EQ(eleventh.Said().find("another running program answers there"), std::string::npos) << eleventh.Said();
}

// A run of a document and a macro file that is killed half way: its macro
// log ends saying so.
TEST_F(UnattendedTest, TheLogOfARunKilledHalfWaySaysSo)
{
    const std::string doc = Write(root / "busy.txt", BusyProblem(2 * kBusyLoops));
    const std::string macro = Write(root / "run.kmf", "Solve\nQuit\n");
    const fs::path log = root / "state" / "kav" / "KAVMacro.log";
    Process batch({KAV_PROGRAM_PATH, doc, macro}, Environment());
    ASSERT_TRUE(WaitForText(log, "Solving " + doc, 300)) << batch.Said();
    ::kill(batch.Pid(), SIGTERM);
    ASSERT_TRUE(batch.Wait(60));
    EXPECT_EQ(batch.Status(), 128 + SIGTERM) << batch.Said();
    const std::string run = Read(log);
    EXPECT_NE(run.find("*** Error *** Ended by signal 15 (SIGTERM): the run was ended here.\r\nStopping at: "),
              std::string::npos)
        << run;
}

// The start-up pass of a run of a document and a macro file (the compile
// that solves the equations of one unknown, only to show their values) is
// held to 5 seconds of processor time of its own (a busy machine does not
// cut it shorter), whatever time limit the document holds
// (3,600 s here): a Procedure that never ends (83 bytes) no longer keeps
// the run from its macro, and a macro of one Quit ends it; the run says
// where its pass stopped. Where the macro solves, its own Stop Criteria
// hold the solve.
TEST_F(UnattendedTest, ARunReachesItsMacroWhateverTheDocumentHolds)
{
    const std::string doc = Write(root / "startup_loop.txt", "PROCEDURE p(a : b)\r\nb := 0\r\nREPEAT\r\nb := b + 1\r\n"
                                                             "UNTIL (b < 0)\r\nEND\r\nCALL p(1 : y)\r\n");
    const fs::path log = root / "state" / "kav" / "KAVMacro.log";
    {
        Process batch({KAV_PROGRAM_PATH, doc, Write(root / "quit.kmf", "Quit\n")}, Environment());
        ASSERT_TRUE(batch.Wait(120)) << batch.Said();
        EXPECT_EQ(batch.Status(), 0) << batch.Said();
        EXPECT_NE(Read(log).find("Quitting"), std::string::npos) << Read(log);
        EXPECT_NE(batch.Said().find("KAV: the start-up pass over the equations of " + doc +
                                    " stopped after 5 seconds of processor time, its limit in a run of a macro "
                                    "file; the macro runs on the document as it stands."),
                  std::string::npos)
            << batch.Said();
    }
    Process batch({KAV_PROGRAM_PATH, doc, Write(root / "solve.kmf", "StopCrit Time 2\nSolve\nQuit\n")}, Environment());
    ASSERT_TRUE(batch.Wait(120)) << batch.Said();
    EXPECT_EQ(batch.Status(), 1) << batch.Said();
    EXPECT_NE(batch.Said().find("The maximum time specified in the Stop Criteria has been exceeded."), std::string::npos)
        << batch.Said();
}

#endif

} // namespace
} // namespace kav
