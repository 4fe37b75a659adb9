// Check and Solve from end to end on generated problems: a 1-D fin (one
// equation text line per node; conduction with convection and radiation to
// the surroundings) and a chain of N single unknowns written forward and
// reversed. Reported: compile time (Check of the text in a fresh problem),
// solve time (Solve of the same text, whose unchanged lines are taken over),
// and, from one solve of each problem, the Newton iterations, the residual
// evaluations and the fill-in of the sparse LU factors.
#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "platform/headless/headless.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "shell/preferences.h"
#include "solver/blocking.h"
#include "solver/newton.h"
#include "solver/single_unknown.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every residual evaluation of the solver passes through the interpreter's
// entry, which the link wraps to count it.
std::int64_t evaluationCount = 0;

} // namespace

extern "C" kav::real __real__ZN3kav16EvaluateEquationEPNS_12TEquationRecEi(kav::TEquationRec* e, std::int32_t f);
extern "C" kav::real __wrap__ZN3kav16EvaluateEquationEPNS_12TEquationRecEi(kav::TEquationRec* e, std::int32_t f)
{
    ++evaluationCount;
    return __real__ZN3kav16EvaluateEquationEPNS_12TEquationRecEi(e, f);
}

namespace {

using namespace kav;

// Base at 400 K, air at 300 K; pin fin of 5 mm diameter and 0.1 m length,
// k = 200 W/m-K, h = 25 W/m2-K, emissivity 0.8; adiabatic tip.
std::string FinText(int n)
{
    const double dx = 0.1 / (n - 1);
    const double dx2 = dx * dx;
    const double m2 = 4 * 25.0 / (200 * 0.005);                // h P / (k A)
    const double radiation = 4 * 0.8 * 5.67e-8 / (200 * 0.005);  // eps sigma P / (k A)
    char line[256];
    std::string text = "T_1 = 400\r\n";
    for (int i = 2; i <= n; ++i) {
        if (i < n)
            std::snprintf(line, sizeof line, "(T_%d - 2*T_%d + T_%d)/%.10g = %.10g*(T_%d - 300) + %.10g*(T_%d^4 - 8.1E9)\r\n",
                          i - 1, i, i + 1, dx2, m2, i, radiation, i);
        else
            std::snprintf(line, sizeof line, "2*(T_%d - T_%d)/%.10g = %.10g*(T_%d - 300) + %.10g*(T_%d^4 - 8.1E9)\r\n",
                          i - 1, i, dx2, m2, i, radiation, i);
        text += line;
    }
    return text;
}

std::string ChainText(int n, bool reversed)
{
    std::string text;
    auto line = [](int i) { return i == 1 ? std::string("x_1 = 1\r\n") : "x_" + std::to_string(i) + " = x_" + std::to_string(i - 1) + " + 1\r\n"; };
    if (reversed)
        for (int i = n; i >= 1; --i)
            text += line(i);
    else
        for (int i = 1; i <= n; ++i)
            text += line(i);
    return text;
}

struct Engine {
    platform::HeadlessMessages messages;
    platform::HeadlessHost host;
    platform::SystemClock clock;
    platform::HeadlessKeyboard keyboard;
    platform::StandardRandom random;
    platform::MemoryClipboard clipboard;
    platform::MemoryEditor editor;
    platform::ScopedServices scope{
        platform::Services{&messages, &host, &clock, &keyboard, &random, &clipboard, &editor, nullptr}};
    Engine()
    {
        random.Seed(1);
        InitializeSeparators('.');
        if (!MainModule)
            NewModule();
        Preferences = FactoryPreferences();
        StopCriteria = FactoryStopCriteria();
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
        DefaultVarInfoTable.Entry(20).SetGuess(350);  // T: a temperature guess
    }
    ~Engine()
    {
        ResetForNewProblem();
        DisposeProblemModel();
    }
    void Fresh(const std::string& text)
    {
        ResetForNewProblem();
        editor.SetText(text);
    }
    void Check()
    {
        CheckOnlyMode = true;
        CompileAndSolveEquations(false, false);
    }
    void Solve()
    {
        CheckOnlyMode = false;
        ModuleBalanceWaived = false;
        CompileAndSolveEquations(false, true);
    }
};

std::int64_t SparseElementCount()
{
    std::int64_t n = 0;
    for (std::size_t r = 1; r < MainModule->RowHeads.size(); ++r)
        for (TSparseElementRec* e = MainModule->RowHeads[r]; e; e = e->nextInRow)
            ++n;
    return n;
}

struct SolveStats {
    std::int64_t newtonIterations = 0;
    std::int64_t evaluations = 0;
    std::int64_t fillIn = 0;
    std::int32_t blocks = 0;
    bool ok = false;
};

// One solve taken step by step as the solve driver does, counting.
SolveStats MeasureSolve(Engine& engine, const std::string& text)
{
    SolveStats s;
    engine.Fresh(text);
    evaluationCount = 0;
    engine.Check();
    if (ErrorNumber > 0)
        return s;
    CurrentModule = MainModule;
    SolveOneUnknownPass();
    CheckGuessesInLimits();
    BlockAllEquationSets();
    s.blocks = MainModule->BlockCount;
    const std::int64_t before = SparseElementCount();
    // A table run keeps the factors in the sparse lists after the solve.
    CurrentTableRun = 1;
    StartSolveClock();
    for (std::int32_t b = 1; b <= MainModule->BlockCount && ErrorNumber <= 0; ++b) {
        SolveBlockRange(b, b);
        s.newtonIterations += MainModule->solver.iterationCount;
    }
    CurrentTableRun = 0;
    s.fillIn = SparseElementCount() - before;
    s.evaluations = evaluationCount;
    s.ok = ErrorNumber <= 0;
    FreeSparseLists();
    return s;
}

void Run(benchmark::State& state, const std::string& text)
{
    Engine engine;
    const SolveStats stats = MeasureSolve(engine, text);
    if (!stats.ok)
        state.SkipWithError(("solve failed with error " + std::to_string(ErrorNumber)).c_str());
    double compileSeconds = 0, solveSeconds = 0;
    for (auto _ : state) {
        engine.Fresh(text);
        auto t0 = std::chrono::steady_clock::now();
        engine.Check();
        auto t1 = std::chrono::steady_clock::now();
        engine.Solve();
        auto t2 = std::chrono::steady_clock::now();
        if (ErrorNumber > 0 || !LastSolveSucceeded)
            state.SkipWithError(("Solve failed with error " + std::to_string(ErrorNumber)).c_str());
        compileSeconds += std::chrono::duration<double>(t1 - t0).count();
        solveSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["compile_ms"] = 1000 * compileSeconds / n;
    state.counters["solve_ms"] = 1000 * solveSeconds / n;
    state.counters["newton_iterations"] = static_cast<double>(stats.newtonIterations);
    state.counters["residual_evaluations"] = static_cast<double>(stats.evaluations);
    state.counters["lu_fill_in"] = static_cast<double>(stats.fillIn);
    state.counters["blocks"] = stats.blocks;
}

void BM_Fin(benchmark::State& state) { Run(state, FinText(static_cast<int>(state.range(0)))); }
void BM_ChainForward(benchmark::State& state) { Run(state, ChainText(static_cast<int>(state.range(0)), false)); }
void BM_ChainReversed(benchmark::State& state) { Run(state, ChainText(static_cast<int>(state.range(0)), true)); }

BENCHMARK(BM_Fin)->Arg(100)->Arg(1000)->Arg(9998)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChainForward)->Arg(100)->Arg(1000)->Arg(9998)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChainReversed)->Arg(100)->Arg(1000)->Arg(9998)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
