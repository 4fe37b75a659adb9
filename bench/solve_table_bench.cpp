// Solve Table over 1,000 runs of a 50-equation problem: a pin fin of 51
// nodes (conduction with convection and radiation, one coupled Newton block
// of 50 equations) whose base temperature is the table's input, rising from
// 350 K to 450 K. Aim: the whole command under 200 ms, with the problem
// compiled once and blocked once. Reported: the time per command, the
// blockings, and the time per run.
//
// Solve Table of 3,000 and 12,000 runs whose $Export writes a line per run:
// the later runs add their line to the file, so the time per run stays the
// same however many runs came before (aim: at most 1.5 ms a run, 4.4 s for
// 3,000 runs; rewriting the whole file at every run took minutes).
#include "bench/headless_services.h"
#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "settings/preferences.h"
#include "shell/engine_parts.h"
#include "solver/solve_table.h"
#include "solver/tolerances.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "variables/default_var_info.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace kav;

constexpr int kNodes = 51;
constexpr int kRuns = 1000;

// The fin of the solve benchmark without its base equation: T_1 comes from the table.
std::string FinText()
{
    const double dx = 0.1 / (kNodes - 1);
    const double dx2 = dx * dx;
    const double m2 = 4 * 25.0 / (200 * 0.005);
    const double radiation = 4 * 0.8 * 5.67e-8 / (200 * 0.005);
    char line[256];
    std::string text;
    for (int i = 2; i <= kNodes; ++i) {
        if (i < kNodes)
            std::snprintf(line, sizeof line, "(T_%d - 2*T_%d + T_%d)/%.10g = %.10g*(T_%d - 300) + %.10g*(T_%d^4 - 8.1E9)\r\n",
                          i - 1, i, i + 1, dx2, m2, i, radiation, i);
        else
            std::snprintf(line, sizeof line, "2*(T_%d - T_%d)/%.10g = %.10g*(T_%d - 300) + %.10g*(T_%d^4 - 8.1E9)\r\n",
                          i - 1, i, dx2, m2, i, radiation, i);
        text += line;
    }
    return text;
}

// The engine with headless services, a fresh problem and the factory settings.
struct HeadlessEngine : HeadlessServices {
    HeadlessEngine()
    {
        InitializeSeparators('.');
        InstallEngineParts();
        ResetForNewProblem();
        if (!MainModule)
            NewModule();
        Preferences = FactoryPreferences();
        StopCriteria = FactoryStopCriteria();
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
    }
    ~HeadlessEngine() { ResetForNewProblem(); }
};

// The processor time of this thread grows far less with the machine's load than the wall time.
double CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_SolveTableFin(benchmark::State& state)
{
    HeadlessEngine engine;
    platform::MemoryEditor& editor = engine.editor;
    DefaultVarInfoTable.Entry(20).SetGuess(350);  // T: a temperature guess

    editor.SetText(FinText());
    CompileIfChanged(true);
    CurrentModule = MainModule;
    std::vector<std::int32_t> columns;
    for (const char* name : {"T_1", "T_26", "T_51"})
        columns.push_back(FindVariableByName(name));
    NewParametricTable("Fin", kRuns, columns);
    TTableWindow& table = *TableWindowOf(tkParametric);
    FillColumnCells(table, 1, 1, kRuns, false, 350, fkLastValue, 450);

    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const double c0 = CpuNow();
        auto t0 = std::chrono::steady_clock::now();
        SolveTables(1, 1, kRuns, "1", std::to_string(kRuns));
        auto t1 = std::chrono::steady_clock::now();
        cpu += CpuNow() - c0;
        if (ErrorNumber > 0)
            state.SkipWithError(("Solve Table failed with error " + std::to_string(ErrorNumber)).c_str());
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["runs"] = kRuns;
    state.counters["command_ms"] = 1000 * seconds / n;
    state.counters["command_cpu_ms"] = 1000 * cpu / n;
    state.counters["run_us"] = 1e6 * seconds / n / kRuns;
    state.counters["blockings"] = TableRunBlockings;
    state.counters["aim_ms"] = 200;
    state.counters["tip_K"] = static_cast<double>(table.Current().Column(3)->Value(kRuns));
}

BENCHMARK(BM_SolveTableFin)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SolveTableExport(benchmark::State& state)
{
    const std::int32_t runs = static_cast<std::int32_t>(state.range(0));
    HeadlessEngine engine;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kav_bench_export_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    SetDocumentFolder(folder.string());
    engine.editor.SetText("$Export 'runs.txt' x y\r\ny = 2*x + 1\r\n");
    CompileIfChanged(true);
    CurrentModule = MainModule;
    NewParametricTable("Runs", runs, {FindVariableByName("x"), FindVariableByName("y")});
    TTableWindow& table = *TableWindowOf(tkParametric);
    FillColumnCells(table, 1, 1, runs, false, 1, fkIncrement, 1);
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const double c0 = CpuNow();
        const auto t0 = std::chrono::steady_clock::now();
        SolveTables(1, 1, runs, "1", std::to_string(runs));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += CpuNow() - c0;
        if (ErrorNumber > 0)
            state.SkipWithError(("Solve Table failed with error " + std::to_string(ErrorNumber)).c_str());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["runs"] = runs;
    state.counters["command_ms"] = 1000 * seconds / n;
    state.counters["command_cpu_ms"] = 1000 * cpu / n;
    state.counters["run_us"] = 1e6 * seconds / n / runs;
    state.counters["aim_run_us"] = 1500;
    state.counters["file_kB"] = static_cast<double>(std::filesystem::file_size(folder / "runs.txt")) / 1024;
    SetDocumentFolder("");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

BENCHMARK(BM_SolveTableExport)->Arg(3000)->Arg(12000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
