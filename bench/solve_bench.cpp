// Check and Solve from end to end on generated problems: a 1-D fin (one
// equation text line per node; conduction with convection and radiation to
// the surroundings), chains of N single unknowns written forward, reversed and
// shuffled, one block of N equations with 10 random couplings each, and a
// chain of N small blocks of two equations each.
// Reported, each time the median of the iterations: compile time (Check of
// the text in a fresh problem), solve time (Solve of the same text, whose
// unchanged lines are taken over), and, from one solve of each problem, the
// Newton iterations, the residual evaluations and the fill-in of the sparse
// LU factors. BM_FinTextToAnswer times the Solve command on a fresh problem
// (compile and solve, as a running program takes a new text), BM_FinNewton
// the block Newton iteration alone (after the compile, the single-unknown
// pass and blocking). BM_Blocking times the blocking of a compiled set
// alone; peak_rss_mb is the process's peak resident memory when the
// benchmark ends (meaningful when that benchmark runs alone).
#include "bench/headless_services.h"
#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/heap_pages.h"
#include "settings/preferences.h"
#include "solver/blocking.h"
#include "solver/newton.h"
#include "solver/sparse_lu.h"
#include "solver/single_unknown.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"

#include "bench/grid_text.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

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

// Every factorisation and solve of the sparse LU passes through its entry,
// which the link wraps to time it (processor time of the thread) while
// timedSolves collects.
std::vector<double>* timedSolves = nullptr;
double ThreadCpuSeconds();

} // namespace

extern "C" void __real__ZN3kav17SolveSparseLinearERSt6vectorIeSaIeEE(std::vector<kav::real>& v);
extern "C" void __wrap__ZN3kav17SolveSparseLinearERSt6vectorIeSaIeEE(std::vector<kav::real>& v)
{
    if (!timedSolves) {
        __real__ZN3kav17SolveSparseLinearERSt6vectorIeSaIeEE(v);
        return;
    }
    const double t0 = ThreadCpuSeconds();
    __real__ZN3kav17SolveSparseLinearERSt6vectorIeSaIeEE(v);
    timedSolves->push_back(ThreadCpuSeconds() - t0);
}

namespace {

using namespace kav;

// The heap set up as the program and the fixture runner set theirs up, before
// the first large allocation: otherwise a solve's first factorisation pays
// for every fresh 4 KB page its fill-in touches, which the program does not.
const bool heapSetUp = [] {
    UseLargePagesForTheHeap();
    return true;
}();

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

enum class Order { Forward, Reversed, Shuffled };

// splitmix64, so that every run generates the same problems.
struct Numbers {
    std::uint64_t s;
    std::uint64_t Next()
    {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    double Uniform(double a, double b) { return a + (b - a) * static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

std::string ChainText(int n, Order order)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i)
        lines.push_back(i == 1 ? std::string("x_1 = 1\r\n")
                               : "x_" + std::to_string(i) + " = x_" + std::to_string(i - 1) + " + 1\r\n");
    if (order == Order::Reversed)
        std::reverse(lines.begin(), lines.end());
    if (order == Order::Shuffled) {
        Numbers r{12345};
        for (std::size_t i = lines.size(); i > 1; --i)
            std::swap(lines[i - 1], lines[static_cast<std::size_t>(r.Below(static_cast<int>(i)))]);
    }
    std::string text;
    for (const std::string& l : lines)
        text += l;
    return text;
}

// One block: each equation holds its own unknown with a dominant coefficient,
// 10 others chosen at random and a mild nonlinear term; the right-hand sides
// come from a chosen solution between 0.5 and 3.
std::string RandomBlockText(int n)
{
    Numbers r{424242};
    std::vector<double> solution(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i)
        solution[i] = r.Uniform(0.5, 3);
    std::string text;
    char term[64];
    for (int i = 1; i <= n; ++i) {
        const double a = r.Uniform(4, 8) * 11;
        std::snprintf(term, sizeof term, "%.8g*x_%d", a, i);
        std::string line = term;
        double value = a * solution[i];
        for (int k = 0; k < 10; ++k) {
            int j = 1 + r.Below(n);
            if (j == i)
                j = j % n + 1;
            const double c = r.Uniform(-1, 1);
            std::snprintf(term, sizeof term, " + %.8g*x_%d", c, j);
            line += term;
            value += c * solution[j];
        }
        const int j = 1 + r.Below(n);
        std::snprintf(term, sizeof term, " + 0.1*x_%d^2", j);
        line += term;
        value += 0.1 * solution[j] * solution[j];
        std::snprintf(term, sizeof term, " = %.17g\r\n", value);
        text += line + term;
    }
    return text;
}

// N blocks of two equations, each block needing the one before it: x_i and
// y_i appear together in both of their equations, so nothing is solved
// singly and blocking finds N blocks of two rows in chain order.
std::string SmallBlocksText(int n)
{
    Numbers r{777};
    std::string text;
    char line[160];
    double previous = 0;
    for (int i = 1; i <= n; ++i) {
        const double x = r.Uniform(1, 2), y = r.Uniform(1, 2);
        if (i == 1)
            std::snprintf(line, sizeof line, "x_%d^2 + y_%d = %.17g\r\n", i, i, x * x + y);
        else
            std::snprintf(line, sizeof line, "x_%d^2 + y_%d + 0.1*x_%d = %.17g\r\n", i, i, i - 1, x * x + y + 0.1 * previous);
        text += line;
        std::snprintf(line, sizeof line, "x_%d + y_%d^2 = %.17g\r\n", i, i, x + y * y);
        text += line;
        previous = x;
    }
    return text;
}

// A square plate of n x n nodes, 0.5 m wide and 2 mm thick (k = 15 W/m-K,
// emissivity 0.9 on both faces), with its edges held at 500 K (west) and
// 300 K (the others) and surroundings at 300 K: at each node
// T_W + T_E + T_N + T_S - 4*T_P - C*(T_P^4 - Tinf^4) = 0, where
// C = 2 eps sigma dx^2 / (k t). The edge temperatures stand as numbers in
// the equations of the nodes beside them, so that the n^2 node temperatures
// are one block. Rows run west to east, from south to north.
std::string PlateText(int n)
{
    const double dx = 0.5 / (n + 1);
    const double c = 2 * 0.9 * 5.67e-8 * dx * dx / (15 * 0.002);
    auto node = [n](int i, int j) -> std::string {
        if (i < 1)
            return "500";
        if (i > n || j < 1 || j > n)
            return "300";
        return "T_" + std::to_string(i) + "_" + std::to_string(j);
    };
    std::string text;
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.10g", c);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            const std::string p = node(i, j);
            text += node(i - 1, j) + " + " + node(i + 1, j) + " + " + node(i, j + 1) + " + " + node(i, j - 1) + " - 4*" + p +
                    " - " + scale + "*(" + p + "^4 - 8.1E9) = 0\r\n";
        }
    return text;
}

// The processor time of this thread: on a shared machine it grows far less
// with the load than the wall time does.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The times of a benchmark's iterations; its figure is their median, as the
// peers report theirs: a slow spell of the machine or the first round of a
// fresh process (which touches its memory for the first time) then moves it
// no more than it moves theirs.
struct Times {
    std::vector<double> seconds;
    void Add(double s) { seconds.push_back(s); }
    double MedianMs()
    {
        if (seconds.empty())
            return 0;
        std::sort(seconds.begin(), seconds.end());
        const std::size_t n = seconds.size();
        const double middle = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
        return 1000 * middle;
    }
};

struct Engine : HeadlessServices {
    explicit Engine(long double guess = 350)
    {
        random.Seed(1);
        InitializeSeparators('.');
        if (!MainModule)
            NewModule();
        Preferences = FactoryPreferences();
        StopCriteria = FactoryStopCriteria();
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
        DefaultVarInfoTable.Entry(20).SetGuess(guess);  // T: a temperature guess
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
    // The sparse LU's calls (a factorisation and a solve each), in
    // processor ms: the first, the second and the median of the later ones
    // (of the benchmark's first solve, which makes its memory; the first of
    // its later solves, on memory an earlier solve made, is lu_first_warm).
    std::int64_t luCalls = 0;
    double luFirstMs = 0, luSecondMs = 0, luSteadyMs = 0;
    // Multiply-adds of the last factorisation (a block alone): for each
    // step, the rows it updates times the pivot row's other entries.
    std::int64_t multiplyAdds = 0;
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
    std::vector<double> solves;
    timedSolves = &solves;
    for (std::int32_t b = 1; b <= MainModule->BlockCount && ErrorNumber <= 0; ++b) {
        SolveBlockRange(b, b);
        s.newtonIterations += MainModule->solver.iterationCount;
    }
    timedSolves = nullptr;
    CurrentTableRun = 0;
    s.fillIn = SparseElementCount() - before;
    s.evaluations = evaluationCount;
    s.ok = ErrorNumber <= 0;
    s.luCalls = static_cast<std::int64_t>(solves.size());
    if (!solves.empty())
        s.luFirstMs = 1000 * solves[0];
    if (solves.size() > 1)
        s.luSecondMs = 1000 * solves[1];
    if (solves.size() > 2) {
        Times later;
        for (std::size_t i = 2; i < solves.size(); ++i)
            later.Add(solves[i]);
        s.luSteadyMs = later.MedianMs();
    }
    s.multiplyAdds = SparseLastFactorisation.multiplyAdds;
    FreeSparseLists();
    return s;
}

void Run(benchmark::State& state, const std::string& text, long double guess = 350)
{
    Engine engine(guess);
    const SolveStats stats = MeasureSolve(engine, text);
    if (!stats.ok)
        state.SkipWithError(("solve failed with error " + std::to_string(ErrorNumber)).c_str());
    Times compileSeconds, solveSeconds, compileCpu, solveCpu, firstFactorCpu;
    for (auto _ : state) {
        engine.Fresh(text);
        std::vector<double> solves;
        const double c0 = ThreadCpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        engine.Check();
        auto t1 = std::chrono::steady_clock::now();
        const double c1 = ThreadCpuSeconds();
        timedSolves = &solves;
        engine.Solve();
        timedSolves = nullptr;
        auto t2 = std::chrono::steady_clock::now();
        const double c2 = ThreadCpuSeconds();
        if (!solves.empty())
            firstFactorCpu.Add(solves[0]);
        if (ErrorNumber > 0 || !LastSolveSucceeded)
            state.SkipWithError(("Solve failed with error " + std::to_string(ErrorNumber)).c_str());
        compileSeconds.Add(std::chrono::duration<double>(t1 - t0).count());
        solveSeconds.Add(std::chrono::duration<double>(t2 - t1).count());
        compileCpu.Add(c1 - c0);
        solveCpu.Add(c2 - c1);
    }
    state.counters["compile_ms"] = compileSeconds.MedianMs();
    state.counters["solve_ms"] = solveSeconds.MedianMs();
    state.counters["compile_cpu_ms"] = compileCpu.MedianMs();
    state.counters["solve_cpu_ms"] = solveCpu.MedianMs();
    state.counters["newton_iterations"] = static_cast<double>(stats.newtonIterations);
    state.counters["residual_evaluations"] = static_cast<double>(stats.evaluations);
    state.counters["lu_fill_in"] = static_cast<double>(stats.fillIn);
    state.counters["blocks"] = stats.blocks;
    if (stats.blocks == 1) {
        state.counters["lu_calls"] = static_cast<double>(stats.luCalls);
        state.counters["lu_first_cpu_ms"] = stats.luFirstMs;
        state.counters["lu_first_warm_cpu_ms"] = firstFactorCpu.MedianMs();
        state.counters["lu_second_cpu_ms"] = stats.luSecondMs;
        state.counters["lu_steady_cpu_ms"] = stats.luSteadyMs;
        state.counters["lu_multiply_adds"] = static_cast<double>(stats.multiplyAdds);
    }
}

// Blocking alone: the set compiled and its single unknowns solved once, then
// blocked again and again.
void BM_Blocking(benchmark::State& state, const std::string& text)
{
    Engine engine;
    engine.Fresh(text);
    engine.Check();
    if (ErrorNumber > 0) {
        state.SkipWithError(("check failed with error " + std::to_string(ErrorNumber)).c_str());
        return;
    }
    CurrentModule = MainModule;
    SolveOneUnknownPass();
    CheckGuessesInLimits();
    for (auto _ : state) {
        BlockAllEquationSets();
        state.PauseTiming();
        FreeSparseLists();
        state.ResumeTiming();
    }
    state.counters["blocks"] = MainModule->BlockCount;
    state.counters["rows"] = UnknownCount(*MainModule);
}

// The Solve command on a new text in a running program: compile and solve.
void BM_FinTextToAnswer(benchmark::State& state)
{
    const std::string text = FinText(static_cast<int>(state.range(0)));
    Engine engine;
    Times seconds, cpu;
    for (auto _ : state) {
        engine.Fresh(text);
        const double c0 = ThreadCpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        engine.Solve();
        auto t1 = std::chrono::steady_clock::now();
        cpu.Add(ThreadCpuSeconds() - c0);
        if (ErrorNumber > 0 || !LastSolveSucceeded)
            state.SkipWithError(("Solve failed with error " + std::to_string(ErrorNumber)).c_str());
        seconds.Add(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["text_to_answer_ms"] = seconds.MedianMs();
    state.counters["text_to_answer_cpu_ms"] = cpu.MedianMs();
}

// The block Newton iteration alone, as the solve driver runs it after the
// single-unknown pass, the guess check and blocking.
void BM_FinNewton(benchmark::State& state)
{
    const std::string text = FinText(static_cast<int>(state.range(0)));
    Engine engine;
    Times seconds, cpu;
    for (auto _ : state) {
        engine.Fresh(text);
        engine.Check();
        CurrentModule = MainModule;
        SolveOneUnknownPass();
        CheckGuessesInLimits();
        BlockAllEquationSets();
        StartSolveClock();
        const double c0 = ThreadCpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        SolveEquationBlocks();
        auto t1 = std::chrono::steady_clock::now();
        cpu.Add(ThreadCpuSeconds() - c0);
        if (ErrorNumber > 0 || !LastSolveSucceeded)
            state.SkipWithError(("Newton failed with error " + std::to_string(ErrorNumber)).c_str());
        seconds.Add(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["newton_ms"] = seconds.MedianMs();
    state.counters["newton_cpu_ms"] = cpu.MedianMs();
}

void BM_Fin(benchmark::State& state)
{
    Run(state, FinText(static_cast<int>(state.range(0))));
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
}
void BM_ChainForward(benchmark::State& state) { Run(state, ChainText(static_cast<int>(state.range(0)), Order::Forward)); }
void BM_ChainReversed(benchmark::State& state) { Run(state, ChainText(static_cast<int>(state.range(0)), Order::Reversed)); }
void BM_ChainShuffled(benchmark::State& state) { Run(state, ChainText(static_cast<int>(state.range(0)), Order::Shuffled)); }
void BM_RandomBlock(benchmark::State& state) { Run(state, RandomBlockText(static_cast<int>(state.range(0)))); }
void BM_SmallBlocks(benchmark::State& state) { Run(state, SmallBlocksText(static_cast<int>(state.range(0)))); }
void BM_Plate(benchmark::State& state)
{
    Run(state, PlateText(static_cast<int>(state.range(0))));
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
}
// The plate in one of the four term orders, and the cube of n^3 nodes
// (seven-point stencil, the same physics, its west face at 500 K), both
// from a guess of 1 K for every temperature.
void RunFromOneKelvin(benchmark::State& state, const std::string& text)
{
    Run(state, text, 1);
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
}
void BM_PlateOrder(benchmark::State& state)
{
    const std::string order = bench::kPlateOrders[state.range(1)];
    state.SetLabel(order);
    RunFromOneKelvin(state, bench::GridText(static_cast<int>(state.range(0)), 2, order));
}
void BM_Cube(benchmark::State& state) { RunFromOneKelvin(state, bench::GridText(static_cast<int>(state.range(0)), 3, bench::kCubeOrder)); }
// The factorisation alone: the grid solved once from 1 K (its lists then
// hold the fill-in of every factorisation of the solve), its Jacobian at the
// solution made, and that Jacobian factored and solved again and again. In
// the steady mode each factorisation takes the kept steps of the one before;
// in the searching mode each searches its pivots afresh on the same
// structure.
// Reported: the median and the least processor time of a factorisation and
// its solve, the multiply-adds, and the time per multiply-add.
void GridFactor(benchmark::State& state, const std::string& text)
{
    const bool steady = state.range(2) == 0;
    Engine engine(1);
    engine.Fresh(text);
    engine.Check();
    CurrentModule = MainModule;
    SolveOneUnknownPass();
    CheckGuessesInLimits();
    BlockAllEquationSets();
    if (ErrorNumber > 0 || MainModule->BlockCount != 1) {
        state.SkipWithError("the grid is not one block");
        return;
    }
    CurrentTableRun = 1;  // the factors and fill-in stay in the lists
    StartSolveClock();
    SolveBlockRange(1, 1);
    CurrentTableRun = 0;
    if (ErrorNumber > 0 || !LastSolveSucceeded) {
        state.SkipWithError("the solve failed");
        return;
    }
    FillBlockJacobian();
    EvaluateBlockResiduals(true);
    std::vector<TSparseElementRec*> elements;
    std::vector<real> jacobian;
    const TModuleRec& m = *MainModule;
    for (std::int32_t r = m.BlockFirstRow; r <= m.BlockLastRow; ++r)
        for (TSparseElementRec* e = m.RowHeads[r]; e; e = e->nextInRow) {
            elements.push_back(e);
            jacobian.push_back(e->value);
        }
    const std::vector<real> rhs = MainModule->solver.stepVector;
    Times cpu;
    std::int64_t multiplyAdds = 0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        for (int k = 0; k < 10; ++k) {
            for (std::size_t i = 0; i < elements.size(); ++i)
                elements[i]->value = jacobian[i];
            std::vector<real> v = rhs;
            const double c0 = ThreadCpuSeconds();
            SparseReplayKeptSteps = steady;
            SolveSparseLinear(v);
            const double c1 = ThreadCpuSeconds();
            SparseReplayKeptSteps = true;
            if (ErrorNumber > 0) {
                state.SkipWithError("the factorisation failed");
                return;
            }
            // (A block whose replays failed in its solve tries them again
            // only after some factorisations.)
            if (SparseLastFactorisation.onPlan == steady) {
                cpu.Add(c1 - c0);
                multiplyAdds = SparseLastFactorisation.multiplyAdds;
            }
            ++calls;
        }
    }
    double least = 1e300;
    for (const double s : cpu.seconds)
        least = std::min(least, s);
    const double median = cpu.MedianMs();
    state.counters["factor_cpu_ms"] = median;
    state.counters["factor_least_cpu_ms"] = 1000 * least;
    state.counters["multiply_adds"] = static_cast<double>(multiplyAdds);
    state.counters["ns_per_multiply_add"] = multiplyAdds > 0 ? 1e6 * median / static_cast<double>(multiplyAdds) : 0;
    state.counters["factorisations"] = static_cast<double>(cpu.seconds.size());
    FreeSparseLists();
}
// The plate (100 x 100 in its worst term order, or 50 x 50) or the cube of
// 12^3 or 20^3; mode 0 steady, 1 searching.
void BM_GridFactor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(1));
    const bool cube = state.range(0) == 3;
    state.SetLabel(cube ? "cube" : std::string("plate ") + bench::kPlateOrders[1]);
    GridFactor(state, cube ? bench::GridText(n, 3, bench::kCubeOrder) : bench::GridText(n, 2, bench::kPlateOrders[1]));
}
void BM_BlockingFin(benchmark::State& state) { BM_Blocking(state, FinText(static_cast<int>(state.range(0)))); }

BENCHMARK(BM_Fin)->Arg(100)->Arg(1000)->Arg(9998)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FinTextToAnswer)->Arg(9998)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FinNewton)->Arg(9998)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChainForward)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChainReversed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChainShuffled)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RandomBlock)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallBlocks)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Plate)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlateOrder)->ArgsProduct({{50, 100}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Cube)->Arg(12)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GridFactor)->ArgsProduct({{2}, {50, 100}, {0, 1}})->ArgsProduct({{3}, {12, 20}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BlockingFin)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
