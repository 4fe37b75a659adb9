// Check of one equation that a SUM unrolls into n terms, in a fresh problem:
// the time must grow linearly with n up to the million-term limit.
// Reported: compile time per term (it stays flat when the growth is linear).
// Check of n DUPLICATE loops nested one in the other, each running once over
// the value of the loop around it, up to the nesting bound: the time must
// grow linearly with n. Reported: compile time per level.
#include "bench/headless_services.h"
#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "runtime/error_state.h"
#include "settings/preferences.h"
#include "shell/engine_parts.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace kav;

struct Engine : HeadlessServices {
    Engine()
    {
        InstallEngineParts();
        InitializeSeparators('.');
        if (!MainModule)
            NewModule();
        Preferences = FactoryPreferences();
        StopCriteria = FactoryStopCriteria();
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
    }
    ~Engine()
    {
        ResetForNewProblem();
        DisposeProblemModel();
    }
};

// Checks the text in a fresh problem each iteration; reports the time per
// one of its n units under the counter named.
void CheckEachIteration(benchmark::State& state, const std::string& text, std::int64_t n, const char* counter)
{
    Engine engine;
    for (auto _ : state) {
        ResetForNewProblem();
        engine.editor.SetText(text);
        CheckOnlyMode = true;
        CompileAndSolveEquations(false, false);
        if (ErrorNumber > 0)
            state.SkipWithError(("Check failed with error " + std::to_string(ErrorNumber)).c_str());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters[counter] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SumOfTerms(benchmark::State& state)
{
    const auto n = state.range(0);
    CheckEachIteration(state, "x = SUM(k, k=1, " + std::to_string(n) + ")\r\n", n, "time_per_term");
}

void NestedDuplicateLoops(benchmark::State& state)
{
    const auto n = state.range(0);
    std::string text = "DUPLICATE i1=1,1\r\n";
    for (std::int64_t k = 2; k <= n; ++k)
        text += "DUPLICATE i" + std::to_string(k) + "=i" + std::to_string(k - 1) + ",i" + std::to_string(k - 1) + "\r\n";
    text += "x = i1 + i" + std::to_string(n) + "\r\n";
    for (std::int64_t k = 1; k <= n; ++k)
        text += "END\r\n";
    CheckEachIteration(state, text, n, "time_per_level");
}

} // namespace

BENCHMARK(NestedDuplicateLoops)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SumOfTerms)->Arg(10000)->Arg(100000)->Arg(999999)->Unit(benchmark::kMillisecond)->UseRealTime();
