#include "fuzz_support.h"

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "platform/headless/headless.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "shell/engine_parts.h"
#include "settings/preferences.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace kav::fuzz {
namespace {

namespace fs = std::filesystem;

// Presses Escape once the input has had its time.
class DeadlineHost : public platform::HeadlessHost {
public:
    std::uint32_t deadline = 0;
    bool armed = false;
    platform::KeyMessage TakeKeyboardMessage() override
    {
        if (armed && static_cast<std::int32_t>(clock.TickCount() - deadline) >= 0)
            return platform::KeyMessage::EscapeDown;
        return platform::KeyMessage::None;
    }
    platform::SystemClock clock;
};

// Nothing an input names is ever opened by another program.
class NoDesktop : public platform::Desktop {
public:
    bool OpenDocument(const std::string&) override { return true; }
};

struct Parts {
    platform::HeadlessMessages messages;
    DeadlineHost host;
    platform::SystemClock clock;
    platform::HeadlessKeyboard keyboard;
    platform::StandardRandom random;
    platform::MemoryClipboard clipboard;
    platform::MemoryEditor editor;
    NoDesktop desktop;
    platform::HeadlessFileDialogs fileDialogs;
};

Parts& TheParts()
{
    static Parts* parts = new Parts;  // lives to the end of the process
    return *parts;
}

void RemoveSandbox()
{
    std::error_code ec;
    fs::remove_all(Sandbox(), ec);
}

} // namespace

const fs::path& Sandbox()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "kav-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit(RemoveSandbox);
        return fs::path(pattern);
    }();
    return folder;
}

void ClearSandbox()
{
    std::error_code ec;
    for (fs::directory_iterator it(Sandbox(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

std::string WriteSandboxFile(const std::string& name, std::string_view bytes)
{
    const fs::path path = Sandbox() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

InSandbox::InSandbox() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (previous_ < 0 || ::chdir(Sandbox().c_str()) != 0)
        std::abort();
}

InSandbox::~InSandbox()
{
    if (::fchdir(previous_) != 0)
        std::abort();
    ::close(previous_);
}

void InitializeOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The per-user folders lie in the sandbox.
    const std::string home = Sandbox().string();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(variable, home.c_str(), 1);
#ifdef KAV_SOURCE_DATA_DIR
    ::setenv("KAV_DATA_DIR", KAV_SOURCE_DATA_DIR, 0);
#endif
#ifdef KAV_PICTURE_DECODER_PATH
    // The picture decoder of this build lies beside the program, not here.
    ::setenv("KAV_PICTURE_DECODER", KAV_PICTURE_DECODER_PATH, 0);
#endif
    Parts& p = TheParts();
    p.random.Seed(20240601);
    platform::Services& s = platform::Current();
    s.messages = &p.messages;
    s.host = &p.host;
    s.clock = &p.clock;
    s.keyboard = &p.keyboard;
    s.random = &p.random;
    s.clipboard = &p.clipboard;
    s.editor = &p.editor;
    s.desktop = &p.desktop;
    s.fileDialogs = &p.fileDialogs;
    InitializeSeparators('.');
    InstallEngineParts();
    if (!MainModule)
        NewModule();
    // The Modules of the last input hang from a global list that static
    // destruction frees before the leak check at exit: let them go first.
    std::atexit([] { DisposeProblemModel(); });
}

void FreshProblem(std::int32_t maxIterations, std::uint32_t milliseconds)
{
    Parts& p = TheParts();
    p.host.armed = false;
    ResetForNewProblem();
    StopCriteria = FactoryStopCriteria();
    StopCriteria.SetMaxIterations(maxIterations);
    StopCriteria.SetMaxSeconds(static_cast<std::int32_t>(milliseconds / 1000 + 1));
    DefaultStopCriteria = StopCriteria;
    IntegrationSettings = TIntegrationSettings{};
    DefaultIntegrationSettings = TIntegrationSettings{};
    DefaultVarInfoTable = FactoryDefaultVarInfoTable();
    Preferences = FactoryPreferences();
    if (MainModule)
        MainModule->complexMode = 0;
    UnitSystem = FactoryUnitSystem();
    DefaultUnitSystem = FactoryUnitSystem();
    UserStopFlag = false;
    ErrorNumber = 0;
    ResetUserBreakPoll();
    IncludePathList.clear();
    AddIncludeDirectory(Sandbox().string());
    p.random.Seed(20240601);
    p.host.deadline = p.clock.TickCount() + milliseconds;
    p.host.armed = true;
}

void Solve(const std::string& text)
{
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            crlf += '\r';
        crlf += text[i];
    }
    platform::Current().editor->SetText(crlf);
    CheckOnlyMode = false;
    MinMaxRequested = false;
    UncertaintyRun = false;
    UncertaintyTableRun = false;
    ModuleBalanceWaived = false;
    CompileAndSolveEquations(false, true);
    UserStopFlag = false;
}

} // namespace kav::fuzz
