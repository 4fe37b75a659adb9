// The macro language's fuzz entry point: any bytes as a macro file, run
// headless as a macro named on the command line runs, on a small problem
// that also stands in the file p.txt. Its solves are bounded (50 Newton
// iterations, Escape pressed after three seconds). Every file it names lies
// in the fuzzer's own folder: texts with "/" or "\" are left alone.
#include "fuzz_support.h"

#include "compiler/check_solve.h"
#include "compiler/compiler_state.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "shell/macro_language.h"
#include "settings/shell_state.h"

#include <cstdint>
#include <string>

namespace {

constexpr const char* kProblem =
    "\"A small problem for the macros to work on\"\r\n"
    "T = 300 [K]\r\nP = 2*T + x\r\nx^2 = 4 + y\r\ny = Lookup('Lookup 1', 1, 1)\r\n"
    "s$ = 'text'\r\nh = Enthalpy(Air, T=T)\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    fuzz::InitializeOnce();
    const fuzz::InSandbox inSandbox;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos)
        return 0;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        MacroCommands.solve = [] {
            CheckOnlyMode = false;
            CompileAndSolveEquations(false, true);
        };
    }
    fuzz::ClearSandbox();
    fuzz::FreshProblem(50, 3000);
    platform::Current().editor->SetText(kProblem);
    fuzz::WriteSandboxFile("p.txt", kProblem);
    const std::string macro = fuzz::WriteSandboxFile("fuzz.kmf", text);
    MacroRunning = true;
    RunMacroFile(macro, false);
    MacroRunning = false;
    MacroWindowPlaying = false;
    UserStopFlag = false;
    ErrorNumber = 0;
    return 0;
}
