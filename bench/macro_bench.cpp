// A macro file of n lines of one kind run headless: remarks (copied into the
// log), blank lines, and UNITS K lines (a command that logs a line). The time
// must grow linearly with n, and remarks and blank lines pass at reading
// speed. Reported: time per line (it stays flat when the growth is linear).
#include "bench/headless_services.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "runtime/error_state.h"
#include "settings/shell_state.h"
#include "shell/engine_parts.h"
#include "shell/macro_language.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace kav;

struct Engine : HeadlessServices {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kav_macro_bench_" + std::to_string(::getpid()));
    Engine()
    {
        std::filesystem::create_directories(folder / "state");
        ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        InstallEngineParts();
        if (!MainModule)
            NewModule();
        MacroRunning = true;
    }
    ~Engine()
    {
        MacroRunning = false;
        ResetForNewProblem();
        DisposeProblemModel();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string Write(const std::string& line, std::int64_t n) const
    {
        const std::string path = (folder / "run.kmf").string();
        std::ofstream out(path, std::ios::binary);
        for (std::int64_t k = 0; k < n; ++k)
            out << line;
        return path;
    }
};

void RunLines(benchmark::State& state, const std::string& line)
{
    Engine engine;
    const auto n = state.range(0);
    const std::string path = engine.Write(line, n);
    for (auto _ : state) {
        const MacroRunResult r = RunMacroFile(path, false);
        if (r.failedLines > 0)
            state.SkipWithError(r.firstError.c_str());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["time_per_line"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RemarkLines(benchmark::State& state) { RunLines(state, "; a remark\n"); }
void BlankLines(benchmark::State& state) { RunLines(state, "\n"); }
void UnitsLines(benchmark::State& state) { RunLines(state, "UNITS K\n"); }

} // namespace

BENCHMARK(RemarkLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BlankLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnitsLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
