// Routines the solver and the property library call many thousands of times per solve.
#include "runtime/arithmetic.h"
#include "runtime/number_text.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CheckForUserBreakFastPath(benchmark::State& state)
{
    kav::CheckForUserBreak();
    for (auto _ : state)
        kav::CheckForUserBreak();  // within 250 ms of the last poll: one tick read
}
BENCHMARK(BM_CheckForUserBreakFastPath);

void BM_FormatValueTextAutomatic(benchmark::State& state)
{
    long double x = 1.2345678L;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kav::FormatValueText({kav::nfAutomatic, 4, 0}, x));
        x *= 1.0001L;
    }
}
BENCHMARK(BM_FormatValueTextAutomatic);

void BM_ParseNumberText(benchmark::State& state)
{
    bool ok = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(kav::ParseNumberText("-1.2345E+03", ok));
}
BENCHMARK(BM_ParseNumberText);

} // namespace
