// One Steam_IAPWS property call for each common input pair, as the evaluator
// makes it inside a Newton iteration: through the substance slot, in the
// user's units, with inputs that change from call to call so that the state
// cache never answers. Aims: (T, v) under 1 us, (T, P) under 5 us, (P, h)
// and (h, v) under 20 us (the counter aim_us), also for a wet state next to
// either saturated end (a turbine's exhaust, a condenser's outlet) as in the
// middle.
#include "properties/helmholtz/helmholtz_state.h"
#include "properties/helmholtz/steam_iapws.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using kav::real;

// Liquid, superheated vapour and supercritical states: T K, P kPa, and the
// v, h and s the benchmark gives as inputs.
struct State {
    real T, P, v, h, s;
};

std::array<State, 3> States(kav::THelmholtzSteam& steam)
{
    std::array<State, 3> states{{{300, 1000, 0, 0, 0}, {500, 100, 0, 0, 0}, {700, 30000, 0, 0, 0}}};
    for (State& st : states) {
        steam.ArgCount = 2;
        steam.Indicators = {kav::piT, kav::piP, 0};
        kav::TPropertyArgs a{st.T, st.P, 0};
        st.h = steam.Enthalpy(a);
        st.s = steam.Entropy(a);
        st.v = steam.Volume(a);
    }
    return states;
}

void Prepare()
{
    kav::UnitSystem = kav::FactoryUnitSystem();
    kav::UnitSystem.SetAbsoluteTemperature(true);
    kav::PropertyConversionOn = true;
    kav::ErrorNumber = 0;
}

template <class Call>
void Run(benchmark::State& state, double aimMicroseconds, Call call)
{
    Prepare();
    kav::THelmholtzSteam steam;
    const std::array<State, 3> states = States(steam);
    std::size_t i = 0;
    for (auto _ : state) {
        const State& st = states[i % 3];
        // A relative change of 1e-7 per call: a new state every time.
        const real nudge = 1 + 1e-7L * static_cast<real>(i % 1000);
        benchmark::DoNotOptimize(call(steam, st, nudge));
        ++i;
    }
    if (kav::ErrorNumber != 0)
        state.SkipWithError("a property call failed");
    state.counters["aim_us"] = aimMicroseconds;
}

real Enthalpy(kav::THelmholtzSteam& steam, std::int32_t i1, real v1, std::int32_t i2, real v2)
{
    steam.ArgCount = 2;
    steam.Indicators = {i1, i2, 0};
    kav::TPropertyArgs a{v1, v2, 0};
    return steam.Enthalpy(a);
}

void BM_SteamEnthalpyFromTv(benchmark::State& state)
{
    Run(state, 1, [](kav::THelmholtzSteam& s, const State& st, real nudge) {
        return Enthalpy(s, kav::piT, st.T * nudge, kav::piV, st.v);
    });
}
BENCHMARK(BM_SteamEnthalpyFromTv);

void BM_SteamEnthalpyFromTP(benchmark::State& state)
{
    Run(state, 5, [](kav::THelmholtzSteam& s, const State& st, real nudge) {
        return Enthalpy(s, kav::piT, st.T * nudge, kav::piP, st.P);
    });
}
BENCHMARK(BM_SteamEnthalpyFromTP);

void BM_SteamTemperatureFromPh(benchmark::State& state)
{
    Run(state, 20, [](kav::THelmholtzSteam& s, const State& st, real nudge) {
        s.ArgCount = 2;
        s.Indicators = {kav::piP, kav::piH, 0};
        kav::TPropertyArgs a{st.P, st.h * nudge, 0};
        return s.Temperature(a);
    });
}
BENCHMARK(BM_SteamTemperatureFromPh);

void BM_SteamTemperatureFromPs(benchmark::State& state)
{
    Run(state, 20, [](kav::THelmholtzSteam& s, const State& st, real nudge) {
        s.ArgCount = 2;
        s.Indicators = {kav::piP, kav::piS, 0};
        kav::TPropertyArgs a{st.P, st.s * nudge, 0};
        return s.Temperature(a);
    });
}
BENCHMARK(BM_SteamTemperatureFromPs);

// (h, v) of single-phase states: a search of T and v, then the check that a
// vapour's volume may not also be a wet state's.
void BM_SteamTemperatureFromHv(benchmark::State& state)
{
    Run(state, 20, [](kav::THelmholtzSteam& s, const State& st, real nudge) {
        s.ArgCount = 2;
        s.Indicators = {kav::piH, kav::piV, 0};
        kav::TPropertyArgs a{st.h * nudge, st.v, 0};
        return s.Temperature(a);
    });
}
BENCHMARK(BM_SteamTemperatureFromHv);

// The 56-term residual part alone, all six outputs at a new point each call.
void BM_SteamResidualAllOutputs(benchmark::State& state)
{
    kav::THelmholtzSteam steam;
    real delta = 2.6L;
    for (auto _ : state) {
        delta *= 1.0000001L;
        benchmark::DoNotOptimize(steam.ResidualTerms(1.2941L, delta, kav::kAlphaAll));
    }
}
BENCHMARK(BM_SteamResidualAllOutputs);

} // namespace

// A wet state at 450 K of the quality given in per cent, found from its P and h.
void BM_SteamTemperatureFromPhWet(benchmark::State& state)
{
    Prepare();
    kav::THelmholtzSteam steam;
    steam.ArgCount = 2;
    steam.Indicators = {kav::piT, kav::piX, 0};
    const real x = static_cast<real>(state.range(0)) / 100;
    kav::TPropertyArgs sat{450, x, 0};
    const real P = steam.Pressure(sat);
    const real h = steam.Enthalpy(sat);
    std::size_t i = 0;
    for (auto _ : state) {
        steam.ArgCount = 2;
        steam.Indicators = {kav::piP, kav::piH, 0};
        kav::TPropertyArgs a{P, h * (1 + 1e-7L * static_cast<real>(i % 1000)), 0};
        benchmark::DoNotOptimize(steam.Temperature(a));
        ++i;
    }
    if (kav::ErrorNumber != 0)
        state.SkipWithError("a property call failed");
    state.counters["aim_us"] = 20;
}
BENCHMARK(BM_SteamTemperatureFromPhWet)->Arg(5)->Arg(50)->Arg(95);
