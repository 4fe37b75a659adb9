// A fresh process from start to answer: the fixture runner (kav_fixtures)
// started on the 10k-node pin fin written as a fixture (the solve benchmark's
// text with the guesses in its {expect} block), and on a trivial fixture for
// the cost of starting the program alone. Each is started several times; the
// best wall time counts (other work on the machine only adds to it).
// Reported: the best wall time of each, the fin's time beyond the trivial
// problem's, and the peak resident memory of the fin's process. The same
// runs are made again, alternately, with large pages disabled for the
// started processes (PR_SET_THP_DISABLE, inherited from this one, as a system
// set to "never" gives them): the fin's time there and its ratio to the time
// with them (median of the runs, which alternate), in wall time and in
// processor time (user and system: on a loaded machine the wall times of a
// short process scatter far more). BM_GridProcess: the grids (below).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/grid_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The pin fin of the solve benchmark with the guesses of its unknowns and
// the expected tip temperature.
std::string FinFixture(int n)
{
    const double dx = 0.1 / (n - 1);
    const double dx2 = dx * dx;
    const double m2 = 4 * 25.0 / (200 * 0.005);
    const double radiation = 4 * 0.8 * 5.67e-8 / (200 * 0.005);
    char line[256];
    std::string text = "T_1 = 400\n";
    for (int i = 2; i <= n; ++i) {
        if (i < n)
            std::snprintf(line, sizeof line, "(T_%d - 2*T_%d + T_%d)/%.10g = %.10g*(T_%d - 300) + %.10g*(T_%d^4 - 8.1E9)\n",
                          i - 1, i, i + 1, dx2, m2, i, radiation, i);
        else
            std::snprintf(line, sizeof line, "2*(T_%d - T_%d)/%.10g = %.10g*(T_%d - 300) + %.10g*(T_%d^4 - 8.1E9)\n",
                          i - 1, i, dx2, m2, i, radiation, i);
        text += line;
    }
    text += "{expect\nT_1 = 400\n";
    for (int i = 2; i <= n; ++i)
        text += "guess T_" + std::to_string(i) + " = 350\n";
    text += "}\n";
    return text;
}

struct ProcessRun {
    double milliseconds = 0;
    double cpuMilliseconds = 0;  // user and system time: it grows far less with the machine's load
    double peakMegabytes = 0;
    bool ok = false;
};

// Runs program with these arguments, its output thrown away.
ProcessRun RunProgram(const std::vector<std::string>& arguments)
{
    ProcessRun run;
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto t1 = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    run.milliseconds = std::chrono::duration<double, std::milli>(t1 - t0).count();
    run.cpuMilliseconds = 1e3 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          1e-3 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

ProcessRun RunFixture(const fs::path& fixture)
{
    return RunProgram({KAV_FIXTURES_PROGRAM, fixture.string()});
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the program once per iteration; reports the median wall and
// processor times and the peak resident memory of the runs.
void ReportRuns(benchmark::State& state, const std::vector<std::string>& arguments, const char* failure)
{
    std::vector<double> wall, cpu;
    double peak = 0;
    for (auto _ : state) {
        const ProcessRun run = RunProgram(arguments);
        if (!run.ok) {
            state.SkipWithError(failure);
            break;
        }
        wall.push_back(run.milliseconds);
        cpu.push_back(run.cpuMilliseconds);
        peak = std::max(peak, run.peakMegabytes);
    }
    state.counters["process_ms"] = Median(wall);
    state.counters["process_cpu_ms"] = Median(cpu);
    state.counters["peak_rss_mb"] = peak;
}

void BM_FixtureProcess(benchmark::State& state)
{
    setenv("KAV_DATA_DIR", KAV_DATA_FOLDER, 0);
    const fs::path folder = fs::temp_directory_path() / ("kav_bench_process_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path fin = folder / "fin_9998.txt", trivial = folder / "trivial.txt";
    std::ofstream(fin, std::ios::binary) << FinFixture(9998);
    std::ofstream(trivial, std::ios::binary) << "x = 1\n{expect\nx = 1\n}\n";

    ProcessRun bestFin, bestTrivial;
    bestFin.milliseconds = bestTrivial.milliseconds = 1e300;
    double leastFinCpu = 1e300, leastTrivialCpu = 1e300;
    std::vector<double> finLarge, finSmall;  // the fin's wall times with large pages and without
    std::vector<double> finLargeCpu, finSmallCpu;  // and their processor times (a fault's cost is the system's time)
    for (auto _ : state) {
        // Without large pages first in every other round.
        const bool smallFirst = finLarge.size() % 2 == 1;
        auto smallPages = [&] {
            prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
            const ProcessRun run = RunFixture(fin);
            prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
            return run;
        };
        const ProcessRun small0 = smallFirst ? smallPages() : ProcessRun{};
        const ProcessRun a = RunFixture(trivial);
        const ProcessRun b = RunFixture(fin);
        const ProcessRun small = smallFirst ? small0 : smallPages();
        if (!a.ok || !b.ok || !small.ok) {
            state.SkipWithError("the fixture runner failed");
            break;
        }
        finLarge.push_back(b.milliseconds);
        finSmall.push_back(small.milliseconds);
        finLargeCpu.push_back(b.cpuMilliseconds);
        finSmallCpu.push_back(small.cpuMilliseconds);
        leastTrivialCpu = std::min(leastTrivialCpu, a.cpuMilliseconds);
        leastFinCpu = std::min(leastFinCpu, b.cpuMilliseconds);
        if (a.milliseconds < bestTrivial.milliseconds)
            bestTrivial = a;
        if (b.milliseconds < bestFin.milliseconds)
            bestFin = b;
        bestFin.peakMegabytes = std::max(bestFin.peakMegabytes, b.peakMegabytes);
    }
    fs::remove_all(folder);
    const double large = Median(finLarge), small = Median(finSmall);
    state.counters["fin_median_ms"] = large;
    state.counters["fin_small_pages_median_ms"] = small;
    state.counters["fin_small_pages_ratio"] = large > 0 ? small / large : 0;
    const double largeCpu = Median(finLargeCpu), smallCpu = Median(finSmallCpu);
    state.counters["fin_cpu_median_ms"] = largeCpu;
    state.counters["fin_small_pages_cpu_median_ms"] = smallCpu;
    state.counters["fin_small_pages_cpu_ratio"] = largeCpu > 0 ? smallCpu / largeCpu : 0;
    state.counters["trivial_ms"] = bestTrivial.milliseconds;
    state.counters["fin_ms"] = bestFin.milliseconds;
    state.counters["fin_beyond_trivial_ms"] = bestFin.milliseconds - bestTrivial.milliseconds;
    state.counters["fin_peak_rss_mb"] = bestFin.peakMegabytes;
    state.counters["trivial_cpu_ms"] = leastTrivialCpu;
    state.counters["fin_cpu_ms"] = leastFinCpu;
    state.counters["fin_beyond_trivial_cpu_ms"] = leastFinCpu - leastTrivialCpu;
}

// The grids of the solve benchmark (bench/grid_text.h) as users meet them: a
// fresh kav_fixtures process on the plate of n x n nodes written in one of
// the four term orders, or on the cube of n^3 nodes, solved from the factory
// guess of 1 K and checked at the middle node against the peers' solution.
// Reported: the process's processor time (user and system) and wall time,
// the median of the runs, and its peak resident memory. Arguments:
// dimensions, nodes per side, term order (the plate's, 0 to 3).
void BM_GridProcess(benchmark::State& state)
{
    setenv("KAV_DATA_DIR", KAV_DATA_FOLDER, 0);
    const int dimensions = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const std::string order = dimensions == 3 ? kav::bench::kCubeOrder : kav::bench::kPlateOrders[state.range(2)];
    const auto guess = state.range(3);  // K: 1 is the factory guess, which needs no line
    state.SetLabel((dimensions == 3 ? "cube " : "plate ") + order + " from " + std::to_string(guess) + " K");
    const fs::path folder = fs::temp_directory_path() / ("kav_bench_grid_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "grid.txt";
    char expect[128];
    std::snprintf(expect, sizeof expect, "{expect\n%s = %.10g tol 1e-6\n", kav::bench::MiddleName(n, dimensions).c_str(),
                  kav::bench::MiddleTemperature(n, dimensions));
    std::string guesses;
    if (guess != 1)
        for (const std::string& name : kav::bench::GridNames(n, dimensions))
            guesses += "guess " + name + " = " + std::to_string(guess) + "\n";
    std::ofstream(file, std::ios::binary) << kav::bench::GridText(n, dimensions, order, "\n") << expect << guesses << "}\n";
    ReportRuns(state, {KAV_FIXTURES_PROGRAM, file.string()}, "the fixture runner failed");
    fs::remove_all(folder);
}

#ifdef KAV_PROGRAM
// The program itself, offscreen, on a macro as a user writes one: n lines
// of NewLookup, each a table of one row and 1,000 columns, which the table
// window shows as one tab more. Each line is followed by the window's
// update, as a macro run shows it. Reported: wall and processor time and
// the peak resident memory. 245 such tables fit in what the tables may
// hold; 200 is the largest case run.
void BM_MacroProcess(benchmark::State& state)
{
    setenv("KAV_DATA_DIR", KAV_DATA_FOLDER, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int n = static_cast<int>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("kav_bench_macro_" + std::to_string(getpid()));
    fs::create_directories(folder);
    // A user's folders of its own, so that the runs neither meet a copy the
    // user has open nor leave settings behind.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "KAV_RUNTIME_DIR"})
        setenv(name, (folder / name).c_str(), 1);
    const fs::path macro = folder / "tables.kmf";
    {
        std::ofstream out(macro, std::ios::binary);
        for (int i = 0; i < n; ++i)
            out << "NewLookup 'L" << i << "' Rows=1 Cols=1000\n";
        out << "Quit\n";
    }
    ReportRuns(state, {KAV_PROGRAM, macro.string(), "/MULT"}, "the program failed");
    fs::remove_all(folder);
}
BENCHMARK(BM_MacroProcess)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

BENCHMARK(BM_FixtureProcess)->Unit(benchmark::kMillisecond)->Iterations(7);
// The plates in every order from the factory guess and the large one also
// from 350 K; the cubes from the factory guess.
BENCHMARK(BM_GridProcess)
    ->ArgsProduct({{2}, {50, 100}, {0, 1, 2, 3}, {1}})
    ->ArgsProduct({{2}, {100}, {0, 1, 2, 3}, {350}})
    ->Args({3, 12, 0, 1})
    ->Args({3, 20, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
