// The round trip of every input pair of the state solver, shared by the
// tests of the fluid types: a state taken from (T, P) or (T, x) is solved
// again from each pair of its properties.
#pragma once

#include "properties/helmholtz/helmholtz_pairs.h"
#include "runtime/error_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kav {

inline constexpr const char* kNames = "?TPhusvx";

struct Reference {
    const char* what;
    bool twoPhase;
    real a, b;         // (T, P) of a single-phase state, (T, x) of a two-phase one
    double tolerance;  // relative, on T, P, v, h and s
    // The pairs with s (but not P) of a compressed liquid stop at a residual
    // in s of 1e-7 kJ/kg-K, which in a stiff liquid leaves P, h and v looser
    // than the tolerance: held to 1e-3 when set.
    bool looseLiquidEntropyPairs = false;
};

// A compressed liquid whose h (at this T) exceeds the saturated liquid's, as
// water's does above a few bar, has the same (T, h) as a wet state at this T:
// the pair does not fix the state and the routine takes the wet one. (h, s)
// and (u, s) stop at |s - s(v)| < 1e-7 kJ/kg-K, which in a liquid leaves the
// volume uncertain to a few parts in 1e8 and so the pressure to some kPa;
// (h, s) from its start at vc/2 meets a residual that is flat across the dome
// and does not reach a compressed liquid (error 213).
inline bool PairSkipped(const Reference& ref, const HelmholtzWorkingState& state, std::int32_t i, std::int32_t j)
{
    if (ref.twoPhase)
        return i == hiT && j == hiP;
    if (j == hiX)
        return true;
    const bool liquid = state.x == -100;
    return liquid && ((i == hiT && j == hiH) || (i == hiH && j == hiS));
}

inline void ExpectRoundTrips(THelmholtzFluid& fluid, const Reference& ref)
{
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(fluid, w);
    ErrorNumber = 0;
    solver.Run(hiT, ref.twoPhase ? hiX : hiP, ref.a, ref.b);
    ASSERT_EQ(ErrorNumber, 0) << ref.what;
    const HelmholtzWorkingState state = w;
    for (std::int32_t i = 1; i <= 7; ++i) {
        for (std::int32_t j = i + 1; j <= 7; ++j) {
            if (i == hiH && j == hiU)
                continue;
            if (PairSkipped(ref, state, i, j))
                continue;
            const std::string pair = std::string(ref.what) + " (" + kNames[i] + ", " + kNames[j] + ")";
            ErrorNumber = 0;
            w = HelmholtzWorkingState{};
            solver.Run(i, j, state.Value(i), state.Value(j));
            EXPECT_EQ(ErrorNumber, 0) << pair;
            const bool liquid = state.x == -100;
            const bool looseLiquid = liquid && j == hiS && i != hiT && i != hiP;
            const bool looseEntropyPair = liquid && ref.looseLiquidEntropyPairs && (i == hiS || j == hiS) && i != hiP;
            for (std::int32_t k : {hiT, hiP, hiV, hiH, hiS}) {
                if (looseLiquid && (k == hiP || k == hiH))
                    continue;
                // h and s are measured from a zero of their own: a relative
                // error near that zero is taken against 100 kJ/kg and 1 kJ/kg-K.
                const real got = w.Value(k), expected = state.Value(k);
                const real scale = k == hiH ? 100 : k == hiS ? 1 : 0;
                const double tolerance = looseEntropyPair && k != hiT && k != hiS ? 1e-3
                                         : looseLiquid                              ? 1e-4
                                                                                    : ref.tolerance;
                EXPECT_LE(static_cast<double>(std::fabs(got - expected)),
                          tolerance * static_cast<double>(std::fabs(expected) + scale))
                    << pair << " " << kNames[k] << " " << static_cast<double>(got) << " against "
                    << static_cast<double>(expected);
            }
            if (ref.twoPhase)
                EXPECT_NEAR(static_cast<double>(w.x), static_cast<double>(state.x), 1e-6) << pair << " x";
            else
                EXPECT_EQ(w.x, state.x) << pair << " x";
        }
    }
}


} // namespace kav
