// The classic families at the edges of their states: searches that find the
// state or fail with their message, negative pressures, the quality of a
// (T, P) state, the range texts of messages, and round trips through every
// input pair of the real fluids.
#include "properties/classic/ideal_gas.h"
#include "properties/classic/moist_air.h"
#include "properties/classic/refrigerant.h"
#include "properties/classic/refrigerant_solver.h"
#include "properties/classic/steam_nbs.h"
#include "properties/classic/steam_nbs_formulation.h"
#include "properties/classic/water.h"

#include "classic_families_fixture.h"
#include "platform/testing/fakes.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <set>

#include <cfenv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kav {
namespace {

using namespace kav::testing;

constexpr std::int32_t kAir = 1, kAirH2O = 2, kAmmonia = 3, kCO2 = 9, kR11 = 15, kR12 = 16, kR123 = 17, kR13 = 18,
                       kR134a = 19, kR14 = 20, kR22 = 21, kR114 = 22, kR500 = 23, kR502 = 24, kWater = 30,
                       kPropane = 32, kSteamNBS = 36, kR141b = 38, kR407C = 44, kR410A = 45, kR404A = 46,
                       kR507A = 63;

constexpr std::int32_t kRefrigerants[] = {kAmmonia, kR11,   kR12,   kR123,  kR13,   kR134a, kR14,   kR22,  kR114,
                                          kR500,    kR502,  kPropane, kR141b, kR407C, kR410A, kR404A, kR507A};
constexpr std::int32_t kBlends[] = {kR407C, kR410A, kR404A};

// The slot of the state property with this letter (T 6 ... x 12).
std::int32_t SlotOf(char letter)
{
    return 6 + static_cast<std::int32_t>(std::string_view("TPHUSVX").find(letter));
}

class ClassicEdges : public ClassicFamiliesTest {
protected:
    ClassicEdges() : ClassicFamiliesTest(Units(false, false, true)) {}  // SI, K, kPa

    // One property call on a fresh object of the row; the error is left.
    static real Call(std::int32_t row, std::int32_t slot, std::initializer_list<Arg> args)
    {
        auto s = MakeSubstance(row);
        return CallSlot(*s, slot, args);
    }
    static real Tcrit(std::int32_t row)
    {
        auto s = MakeSubstance(row);
        return s->T_crit();
    }
};

// A state of a fluid as (T, P) gives it: T, P, h, u, s, v and x.
struct State {
    real value[7]{};
    real operator[](char letter) const { return value[std::string_view("TPHUSVX").find(letter)]; }
};

State StateAt(std::int32_t row, real T, real P)
{
    State st;
    st.value[0] = T;
    st.value[1] = P;
    for (int k = 2; k < 7; ++k) {
        auto s = MakeSubstance(row);
        st.value[k] = CallSlot(*s, 6 + k, {{'T', T}, {'P', P}});
        EXPECT_EQ(ErrorNumber, 0) << "row " << row << " T " << static_cast<double>(T) << " P "
                                  << static_cast<double>(P) << " property " << "TPHUSVX"[k];
    }
    return st;
}

// A saturated or wet state as (T, x) gives it.
State WetStateAt(std::int32_t row, real T, real x)
{
    State st;
    st.value[0] = T;
    for (int k = 1; k < 6; ++k) {
        auto s = MakeSubstance(row);
        st.value[k] = CallSlot(*s, 6 + k, {{'T', T}, {'X', x}});
        EXPECT_EQ(ErrorNumber, 0) << "row " << row << " T " << static_cast<double>(T) << " property " << "TPHUSVX"[k];
    }
    st.value[6] = x;
    return st;
}

TEST_F(ClassicEdges, RefrigerantVapourFromEnergyAndVolumeReproducesItsInputs)
{
    // Vapour at 0.6 Tc and half its dew pressure: the Newton search on T and
    // P from 460 R and 10 psia ended at a negative pressure for (u, v) and
    // failed for (h, v); a search must find the state or fail.
    for (std::int32_t row : {kR134a, kR114, kR123, kR507A, kR404A, kR407C, kR410A, kR12}) {
        SCOPED_TRACE(row);
        const real T = 0.6L * Tcrit(row);
        const real P = 0.5L * Call(row, SlotOf('P'), {{'T', T}, {'X', 1}});
        const State st = StateAt(row, T, P);
        ASSERT_EQ(st['X'], 100);
        for (char energy : {'U', 'H'}) {
            SCOPED_TRACE(energy);
            EXPECT_NEAR(Call(row, SlotOf('T'), {{energy, st[energy]}, {'V', st['V']}}), T, 1e-6L * T);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(row, SlotOf('P'), {{energy, st[energy]}, {'V', st['V']}}), P, 1e-5L * P);
            EXPECT_EQ(ErrorNumber, 0);
        }
        EXPECT_NEAR(Call(row, SlotOf('P'), {{'S', st['S']}, {'V', st['V']}}), P, 1e-5L * P);
        EXPECT_EQ(ErrorNumber, 0);
    }
}

TEST_F(ClassicEdges, SupercriticalRefrigerantThroughEveryPair)
{
    // A transcritical cycle's discharge (R134a at 390 K and 5 MPa) and the
    // corners 1.5 Tc with 3 Pc and with 1 kPa: (T, u) and (T, s) took the
    // extrapolated vapour pressure above Tc for a two-phase line (210, or a
    // "wet" state at 111.8 MPa for R141b); (T, u) at 1 kPa ran to a negative
    // pressure; the (P, y) searches from near Tc met pressures without a
    // vapour root (210); (h, s) and (u, s) ran off to no number (6) or did
    // not converge (210); (s, v) of R500 ended as a liquid of quality -1.7 at
    // 444 K and 15.1 MPa.
    struct Case {
        std::int32_t row;
        real T, P;  // K, kPa; 0 for 1.5 Tc and 3 Pc
    };
    std::vector<Case> cases = {{kR134a, 390, 5000}};
    for (std::int32_t row : {kAmmonia, kR12, kR22, kR134a, kR500, kPropane, kR141b, kR407C, kR404A, kR507A}) {
        // The top of the record's range (1.5 Tc, Ammonia's 1.35 Tc,
        // Propane's 1.6 Tc), at 3 Pc or the highest pressure the record
        // holds there where that is lower.
        auto s = MakeSubstance(row);
        const real top = dynamic_cast<TRefrigerant&>(*s).Coefs->range.tmaxFactor * s->T_crit();
        real P = 3 * s->P_crit();
        Call(row, SlotOf('V'), {{'T', top}, {'P', P}});
        if (ErrorNumber == 140)
            P = 0.99L * std::stold(MessageParams[1].substr(4));
        cases.push_back({row, top, P});
        cases.push_back({row, top, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " T " + std::to_string(static_cast<double>(c.T)) + " P " +
                     std::to_string(static_cast<double>(c.P)));
        const State st = StateAt(c.row, c.T, c.P);
        ASSERT_EQ(st['X'], 100);
        for (auto [a, b] : {std::pair{'T', 'U'}, std::pair{'T', 'S'}, std::pair{'P', 'H'}, std::pair{'P', 'U'},
                            std::pair{'P', 'S'}, std::pair{'H', 'S'}, std::pair{'U', 'S'}, std::pair{'H', 'V'},
                            std::pair{'U', 'V'}, std::pair{'S', 'V'}}) {
            SCOPED_TRACE((std::string{a, b}));
            for (char wanted : {'T', 'P', 'X'}) {
                if (wanted == a || wanted == b)
                    continue;
                const real r = Call(c.row, SlotOf(wanted), {{a, st[a]}, {b, st[b]}});
                EXPECT_EQ(ErrorNumber, 0) << wanted;
                EXPECT_NEAR(r, st[wanted], 1e-5L * std::fabs(st[wanted])) << wanted;
            }
        }
    }
    // R410A's published equation of state gives negative pressures near the
    // critical density above Tc: at 1.2 Tc it has no vapour root of 2 Pc,
    // and the family refuses the state naming the pressure its gas branch
    // reaches there.
    auto r410a = MakeSubstance(kR410A);
    Call(kR410A, sVolume, {{'T', 1.2L * r410a->T_crit()}, {'P', 2 * r410a->P_crit()}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1].rfind("P < ", 0), 0u) << MessageParams[1];
}

TEST_F(ClassicEdges, WetBlendStateIsOneStateWhateverThePair)
{
    // A blend's wet state lies at the pressure its quality sets between
    // bubble and dew, its vapour end at that pressure. (T, v), (T, h),
    // (T, u) and (T, s) took the quality from the dew-point vapour, the
    // searches of the pairs without T or P took both at the bubble pressure:
    // near Tc the quality they gave back lay up to 5 % off the (T, x) it
    // came from (R407C's (h, s) 0.553 for 0.5).
    for (std::int32_t row : kBlends) {
        for (real fraction : {0.6L, 0.9L, 0.97L}) {
            SCOPED_TRACE(std::to_string(row) + " " + std::to_string(static_cast<double>(fraction)));
            const real T = fraction * Tcrit(row);
            const State wet = WetStateAt(row, T, 0.3L);
            for (auto [a, b] : {std::pair{'T', 'V'}, std::pair{'T', 'H'}, std::pair{'T', 'U'}, std::pair{'T', 'S'},
                                std::pair{'H', 'S'}, std::pair{'U', 'S'}, std::pair{'H', 'V'}, std::pair{'U', 'V'},
                                std::pair{'S', 'V'}}) {
                SCOPED_TRACE((std::string{a, b}));
                EXPECT_NEAR(Call(row, SlotOf('X'), {{a, wet[a]}, {b, wet[b]}}), 0.3L, 1e-7L);
                EXPECT_EQ(ErrorNumber, 0);
                EXPECT_NEAR(Call(row, SlotOf('P'), {{a, wet[a]}, {b, wet[b]}}), wet['P'], 1e-7L * wet['P']);
                if (a != 'T') {
                    EXPECT_NEAR(Call(row, SlotOf('T'), {{a, wet[a]}, {b, wet[b]}}), T, 1e-7L * T);
                }
            }
        }
    }
}

// A blend's wet state of low quality from (T, h) and (T, u): the lever rule
// at the pressure the quality sets between bubble and dew puts it a little
// above the bubble-point liquid's value, in the gap where the search for a
// liquid ran (R407C's 0.001 at 204 K came back the liquid, quality -100).
// The expected state is the (T, x) it came from.
TEST_F(ClassicEdges, WetBlendOfLowQualityNextToItsBubblePointFromTAndEnergy)
{
    struct Case {
        std::int32_t row;
        real T, x;
    } const cases[] = {{kR407C, 204, 0.001L}, {kR407C, 204, 0.0003L}, {kR407C, 250, 0.001L},
                       {kR404A, 210, 0.001L}, {kR410A, 210, 0.001L}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(static_cast<double>(c.T)) + " " +
                     std::to_string(static_cast<double>(c.x)));
        const State wet = WetStateAt(c.row, c.T, c.x);
        for (char y : {'H', 'U'}) {
            EXPECT_NEAR(Call(c.row, SlotOf('X'), {{'T', c.T}, {y, wet[y]}}), c.x, 1e-9L) << y;
            EXPECT_EQ(ErrorNumber, 0) << y;
            EXPECT_NEAR(Call(c.row, SlotOf('P'), {{'T', c.T}, {y, wet[y]}}), wet['P'], 1e-7L * wet['P']) << y;
        }
    }
}

TEST_F(ClassicEdges, CompressedBlendLiquidIsOneStateWhateverThePair)
{
    // A blend's liquid from (T, v) took its vapour reference at the dew
    // pressure and its enthalpy at the bubble pressure: its u lay about
    // 8 kJ/kg above the same liquid's from (T, P), and cv, differenced across
    // the two routines, gave isentropic indices below 1 (and below 0).
    for (std::int32_t row : kBlends) {
        SCOPED_TRACE(row);
        for (real fraction : {0.6L, 0.75L, 0.9L}) {
            const real T = fraction * Tcrit(row);
            const real Pbub = Call(row, SlotOf('P'), {{'T', T}, {'X', 0}});
            for (real factor : {1.05L, 1.5L}) {
                const real P = factor * Pbub;
                const State st = StateAt(row, T, P);
                ASSERT_EQ(st['X'], -100);
                EXPECT_NEAR(Call(row, SlotOf('U'), {{'T', T}, {'V', st['V']}}), st['U'], 1e-3L);
                EXPECT_NEAR(Call(row, SlotOf('U'), {{'T', T}, {'X', 0}}), st['U'], 1e-3L);
                const real k = Call(row, sIsentropicIndex, {{'T', T}, {'P', P}});
                EXPECT_EQ(ErrorNumber, 0);
                EXPECT_GT(k, 1) << static_cast<double>(fraction) << " " << static_cast<double>(factor);
                EXPECT_LT(k, 1.2L);
            }
        }
    }
}

TEST_F(ClassicEdges, WetBlendFromPressureOrEntropyAndInternalEnergy)
{
    // A blend's wet states are found at the bubble pressure of the searches,
    // within a few percent of the (T, x) they came from: (P, u) was refused
    // (210), and (u, s) of R407C at 216 K found a state at 51.6 K, where the
    // saturation pressure is 1e-19 psia.
    for (std::int32_t row : kBlends) {
        for (real fraction : {0.6L, 0.75L, 0.9L}) {
            SCOPED_TRACE(std::to_string(row) + " " + std::to_string(static_cast<double>(fraction)));
            const real T = fraction * Tcrit(row);
            const real P = Call(row, SlotOf('P'), {{'T', T}, {'X', 0.5L}});
            const real u = Call(row, SlotOf('U'), {{'T', T}, {'X', 0.5L}});
            const real s = Call(row, SlotOf('S'), {{'T', T}, {'X', 0.5L}});
            EXPECT_NEAR(Call(row, SlotOf('X'), {{'P', P}, {'U', u}}), 0.5L, 0.05L);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(row, SlotOf('T'), {{'U', u}, {'S', s}}), T, 0.05L * T);
            EXPECT_EQ(ErrorNumber, 0);
        }
    }
}

// A state found from P and another value is the family's own state of its
// T and quality (or T and P): a blend's passes between bubble and dew ended
// beside it (R407C's wet state of 187.171 K and quality 0.5 came back
// through (P, u) at 187.646 K and 0.486, through (P, s) at 187.800 K), and
// the liquid of (P, s) took the bubble point's volume at P (Propane's liquid
// of 351.326 K and 3179.36 kPa came back 2.4 % too large). Each pair gives
// T and x (the liquid's v and h) of the state it was taken from.
TEST_F(ClassicEdges, PairsWithPressureGiveTheFamilysOwnState)
{
    for (std::int32_t row : kBlends)
        for (real fraction : {0.45L, 187.171L / 359.345L, 0.75L, 0.9L})
            for (real x : {0.1L, 0.5L, 0.9L}) {
                const real T = row == kR407C && fraction < 0.6L && fraction > 0.5L ? 187.171L : fraction * Tcrit(row);
                const State st = WetStateAt(row, T, x);
                for (char letter : {'H', 'U', 'S', 'V'}) {
                    SCOPED_TRACE(::testing::Message() << row << " at " << static_cast<double>(T) << " K, x " << static_cast<double>(x)
                                                    << ", from P and " << letter);
                    const std::initializer_list<Arg> args = {{'P', st['P']}, {letter, st[letter]}};
                    EXPECT_NEAR(Call(row, SlotOf('T'), args), T, 1e-4L);
                    EXPECT_EQ(ErrorNumber, 0) << MessageParams[2];
                    EXPECT_NEAR(Call(row, SlotOf('X'), args), x, 1e-5L);
                }
            }
    for (std::int32_t row : {kPropane, kR134a, kR407C}) {
        const real T = row == kPropane ? 351.326L : 0.8L * Tcrit(row);
        const real P = row == kPropane ? 3179.36L : 1.05L * Call(row, SlotOf('P'), {{'T', T}, {'X', 0}});
        const State st = StateAt(row, T, P);
        ASSERT_EQ(st['X'], -100) << row;
        for (char letter : {'H', 'U', 'S'}) {
            SCOPED_TRACE(::testing::Message() << row << " liquid from P and " << letter);
            const std::initializer_list<Arg> args = {{'P', P}, {letter, st[letter]}};
            EXPECT_NEAR(Call(row, SlotOf('T'), args), T, 1e-4L);
            EXPECT_NEAR(Call(row, SlotOf('V'), args), st['V'], 1e-6L * st['V']);
            for (char other : {'H', 'U', 'S'})
                EXPECT_NEAR(Call(row, SlotOf(other), args), st[other], 1e-6L * (std::fabs(st[other]) + 1)) << other;
        }
    }
}

TEST_F(ClassicEdges, PureCompressedLiquidFromPressureAndEnthalpyKeepsItsTemperature)
{
    // The liquid's enthalpy is its saturated u plus P v; the temperature of
    // (P, h) came out up to a kelvin above the (T, P) it was made from.
    for (std::int32_t row : {kR134a, kR22, kAmmonia, kR123}) {
        SCOPED_TRACE(row);
        const real T = 0.9L * Tcrit(row);
        const real P = 1.5L * Call(row, SlotOf('P'), {{'T', T}, {'X', 0}});
        const State st = StateAt(row, T, P);
        ASSERT_EQ(st['X'], -100);
        EXPECT_NEAR(Call(row, SlotOf('T'), {{'P', P}, {'H', st['H']}}), T, 1e-4L * T);
        EXPECT_EQ(ErrorNumber, 0);
    }
}

TEST_F(ClassicEdges, NegativeAbsolutePressureIsRefusedByEveryFamily)
{
    struct Case {
        std::int32_t row;
        real T, P;
    };
    // Steam_NBS gave 1e5 m3/kg (the density iteration's floor) and the ideal
    // gases a negative volume; moist air took it for a vapour pressure above
    // the total one (132).
    for (const Case c : {Case{kAir, 400, -50}, Case{kCO2, 400, -50}, Case{kWater, 400, -50},
                         Case{kSteamNBS, 400, -99814}, Case{kSteamNBS, 400, -1e-6L}, Case{kR134a, 300, -50},
                         Case{kR407C, 300, -50}}) {
        SCOPED_TRACE(c.row);
        Call(c.row, sVolume, {{'T', c.T}, {'P', c.P}});
        EXPECT_EQ(ErrorNumber, 144);
    }
    Call(kAirH2O, sVolume, {{'T', 300}, {'P', -50}, {'R', 0.5L}});
    EXPECT_EQ(ErrorNumber, 144);
    Call(kAirH2O, sEnthalpy, {{'T', 300}, {'P', -50}, {'W', 0.01L}});
    EXPECT_EQ(ErrorNumber, 144);
    Call(kCO2, sEntropy, {{'T', 400}, {'P', -50}});
    EXPECT_EQ(ErrorNumber, 144);
    Call(kSteamNBS, sEnthalpy, {{'P', -50}, {'X', 0.5L}});
    EXPECT_EQ(ErrorNumber, 144);
    // A negative absolute temperature likewise.
    Call(kSteamNBS, sVolume, {{'T', -1}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 143);
}

TEST_F(ClassicEdges, WaterQualityOfTemperatureAndPressure)
{
    // The (T, P) rule: compressed liquid -100, vapour 100, and 204 only on
    // the saturation line; the compiler's trial accepts the pair.
    EXPECT_EQ(Call(kWater, sQuality, {{'T', 400}, {'P', 500}}), -100);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Call(kWater, sQuality, {{'P', 100}, {'T', 400}}), 100);
    EXPECT_EQ(ErrorNumber, 0);
    auto water = MakeSubstance(kWater);
    CallSlot(*water, sQuality, {{'T', 1}, {'P', 1}}, true);
    EXPECT_EQ(ErrorNumber, 0);
    UnitSystem = Units(true, false, false);  // F, psia: the saturation line of the correlations
    const real Psat = Call(kWater, sPressure, {{'T', 212}, {'X', 0}});
    Call(kWater, sQuality, {{'T', 212}, {'P', Psat}});
    EXPECT_EQ(ErrorNumber, 204);
}

TEST_F(ClassicEdges, SearchedPairsFindLowPressureVapour)
{
    // Vapour at 300 K and 1.77 kPa: Steam_NBS's searches from 100 kPa ended
    // with 213, Water's (h, s) with 137 of the ice correlations and its
    // (s, v) at 0.001 psia and 434 K without an error.
    for (std::int32_t row : {kSteamNBS, kWater}) {
        SCOPED_TRACE(row);
        const State st = StateAt(row, 300, 1.77L);
        ASSERT_EQ(st['X'], 100);
        for (auto [a, b] : {std::pair{'H', 'S'}, std::pair{'U', 'S'}, std::pair{'H', 'V'}, std::pair{'U', 'V'},
                            std::pair{'S', 'V'}}) {
            SCOPED_TRACE((std::string{a, b}));
            EXPECT_NEAR(Call(row, SlotOf('T'), {{a, st[a]}, {b, st[b]}}), 300, 1e-4L);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(row, SlotOf('P'), {{a, st[a]}, {b, st[b]}}), 1.77L, 1e-4L);
            EXPECT_EQ(ErrorNumber, 0);
        }
    }
    // Water's (u, s) of vapour at 400 K ended with 213.
    const State st = StateAt(kWater, 400, 122.787L);
    EXPECT_NEAR(Call(kWater, SlotOf('P'), {{'U', st['U']}, {'S', st['S']}}), 122.787L, 1e-3L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ClassicEdges, SteamNBSStatesAtTheCornersOfItsRange)
{
    // Vapour at 2e-6 kPa: (P, h), (P, s) and (P, u) failed (210) in the
    // sublimation temperature of that pressure and in the single-phase
    // routine below 240 K, (T, s) ran out of passes on P.
    const State vapour = StateAt(kSteamNBS, 280, 2e-6L);
    ASSERT_EQ(vapour['X'], 100);
    for (char given : {'H', 'S', 'U'}) {
        EXPECT_NEAR(Call(kSteamNBS, SlotOf('T'), {{'P', 2e-6L}, {given, vapour[given]}}), 280, 1e-5L) << given;
        EXPECT_EQ(ErrorNumber, 0) << given;
    }
    EXPECT_NEAR(Call(kSteamNBS, SlotOf('P'), {{'T', 280}, {'S', vapour['S']}}), 2e-6L, 1e-6L * 2e-6L);
    EXPECT_EQ(ErrorNumber, 0);
    // The liquid compressed to 99.9 MPa at the triple point, from (T, s).
    const State liquid = StateAt(kSteamNBS, 273.16L, 99900);
    ASSERT_EQ(liquid['X'], -100);
    EXPECT_NEAR(Call(kSteamNBS, SlotOf('P'), {{'T', 273.16L}, {'S', liquid['S']}}), 99900, 1e-3L * 99900);
    EXPECT_EQ(ErrorNumber, 0);
    // On the sublimation line the temperature of a pressure gives that
    // pressure back (the secant stopped within 1 Pa: 1 % off at 100 Pa,
    // failing below 1 Pa).
    for (real P : {0.5L, 0.1L, 0.001L, 2e-6L}) {
        const real T = Call(kSteamNBS, SlotOf('T'), {{'P', P}, {'X', 1}});
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(P);
        EXPECT_NEAR(SteamNBSSatPressure(T) * 1000, P, 1e-9L * P) << static_cast<double>(P);
    }
}

TEST_F(ClassicEdges, WetStateFromEnergyAndEntropyWhereTheSecantEndsElsewhere)
{
    // (h, s) and (u, s) of wet states: the secant search from its scanned
    // start settled on a crossing of the two quality estimates below the
    // liquid line (213: R11 at 18 C, R134a and R12 near 0.57 Tc), or near Tc
    // ran out of the dome where the vapour search then failed (210) or found
    // a vapour 1 to 20 K off; next to a blend's dew line the vapour search
    // ended on the metastable vapour inside the dome, at its dew pressure but
    // 0.4 K colder (R407C, R404A at x = 0.999).
    struct Case {
        std::int32_t row;
        real fraction, x;  // T / Tc, quality
    };
    const Case cases[] = {{kR11, 0.6185L, 0.3L},   {kR134a, 0.5774L, 0.3L},  {kR12, 0.5637L, 0.3L},
                          {kR141b, 0.6733L, 0.3L}, {kR13, 0.9917L, 0.0001L}, {kR114, 0.9917L, 0.0001L},
                          {kR407C, 0.6048L, 0.999L}, {kR404A, 0.6322L, 0.999L}, {kR410A, 0.7L, 0.9999L}};
    for (const Case& c : cases) {
        const real T = c.fraction * Tcrit(c.row);
        SCOPED_TRACE(std::to_string(c.row) + " T " + std::to_string(static_cast<double>(T)) + " x " +
                     std::to_string(static_cast<double>(c.x)));
        const State wet = WetStateAt(c.row, T, c.x);
        for (char e : {'H', 'U'}) {
            SCOPED_TRACE(e);
            EXPECT_NEAR(Call(c.row, SlotOf('T'), {{e, wet[e]}, {'S', wet['S']}}), T, 1e-5L * T);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(c.row, SlotOf('X'), {{e, wet[e]}, {'S', wet['S']}}), c.x, 1e-5L);
            EXPECT_NEAR(Call(c.row, SlotOf('P'), {{e, wet[e]}, {'S', wet['S']}}), wet['P'], 1e-4L * wet['P']);
        }
    }
}

TEST_F(ClassicEdges, SteamNBSAtItsTriplePointThroughThePairsWithoutTOrP)
{
    // The wet state: the searches on P took T from the correlation's
    // saturation temperature and kept the trial pressure, up to 0.1 % off
    // the saturation pressure of that T that (T, x) gives, with u = h - P v
    // taken at it ((u, v) then ended 2 mK and 3e-5 in x off); (s, x) ran
    // past the minimum of s along the line and met a logarithm of a
    // negative number (6).
    for (real T : {273.16L, 385.3522L, 609.7366L}) {
        SCOPED_TRACE(static_cast<double>(T));
        const State wet = WetStateAt(kSteamNBS, T, 0.5L);
        for (auto [a, b] : {std::pair{'H', 'S'}, std::pair{'U', 'S'}, std::pair{'H', 'V'}, std::pair{'U', 'V'},
                            std::pair{'S', 'V'}}) {
            SCOPED_TRACE((std::string{a, b}));
            EXPECT_NEAR(Call(kSteamNBS, SlotOf('T'), {{a, wet[a]}, {b, wet[b]}}), T, 1e-6L * T);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(kSteamNBS, SlotOf('P'), {{a, wet[a]}, {b, wet[b]}}), wet['P'], 1e-5L * wet['P']);
            EXPECT_NEAR(Call(kSteamNBS, SlotOf('X'), {{a, wet[a]}, {b, wet[b]}}), 0.5L, 1e-6L);
        }
    }
    const real sTriple = Call(kSteamNBS, SlotOf('S'), {{'T', 273.16L}, {'X', 0.5L}});
    EXPECT_NEAR(Call(kSteamNBS, SlotOf('T'), {{'S', sTriple}, {'X', 0.5L}}), 273.16L, 1e-6L);
    EXPECT_EQ(ErrorNumber, 0);
    // The liquid at 273.16 K: (h, v), (u, v) and (s, v) ended on the ice
    // branch or on the two-phase states that (P, v) takes near 4 C (213),
    // or on the liquid a few pascals below the saturation pressure marked as
    // a vapour; (T, u) of the liquid at 99.9 MPa, whose u first rises with P,
    // ran out of passes (210).
    for (real P : {0.9175975L, 0.6123434L, 99900.0L}) {
        SCOPED_TRACE(static_cast<double>(P));
        const State liquid = StateAt(kSteamNBS, 273.16L, P);
        ASSERT_EQ(liquid['X'], -100);
        for (char y : {'H', 'U', 'S'}) {
            SCOPED_TRACE(y);
            EXPECT_NEAR(Call(kSteamNBS, SlotOf('T'), {{y, liquid[y]}, {'V', liquid['V']}}), 273.16L, 1e-5L);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(kSteamNBS, SlotOf('P'), {{y, liquid[y]}, {'V', liquid['V']}}), P, 1e-3L * P + 2e-3L);
            EXPECT_EQ(Call(kSteamNBS, SlotOf('X'), {{y, liquid[y]}, {'V', liquid['V']}}), -100);
        }
    }
    const State compressed = StateAt(kSteamNBS, 273.16L, 99900);
    EXPECT_NEAR(Call(kSteamNBS, SlotOf('P'), {{'T', 273.16L}, {'U', compressed['U']}}), 99900, 1e-3L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ClassicEdges, WaterLiquidIsNotFoundFromItsVolume)
{
    // Water's liquid has the saturated liquid's volume at every pressure, so
    // v gives neither a liquid's temperature nor its pressure:
    // Temperature(Water, P=20000, v=0.00099472099), IAPWS-95's liquid of 300
    // K (tools/water_reference.py), gave 273.56 K; (h, v) of a liquid
    // likewise. Refused with 148 naming the saturated liquid's v. (T, v) at
    // that volume is the saturated liquid, the state every table lists.
    const State st = StateAt(kWater, 300, 200);
    ASSERT_EQ(st['X'], -100);
    EXPECT_EQ(Call(kWater, SlotOf('X'), {{'T', 300}, {'V', st['V']}}), 0);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(Call(kWater, SlotOf('P'), {{'T', 300}, {'V', st['V']}}),
                Call(kWater, SlotOf('P'), {{'T', 300}, {'X', 0}}), 1e-9L);
    for (const std::pair<Arg, char>& c :
         std::vector<std::pair<Arg, char>>{{{'H', st['H']}, 'T'}, {{'P', 20000}, 'T'}}) {
        const Arg v{'V', c.first.letter == 'P' ? 0.00099472099L : st['V']};
        Call(kWater, SlotOf(c.second), {c.first, v});
        EXPECT_EQ(ErrorNumber, 148) << c.first.letter;
        EXPECT_NE(MessageParams[2].find("its liquid's v is the saturated liquid's at every P"), std::string::npos)
            << MessageParams[2];
    }
    // The saturated liquid's own (h, v) and (P, v) are that state, judged as
    // the saturated states found from a pair are, against IAPWS-95's state
    // of the same values (tools/water_reference.py pair_errors): (h, v) at
    // 300 K and (P, v) at 400 K answer (0.34 K and 0.03 K off); (P, v) at
    // 300 K and 620 K are refused (137; 2.90 K and 3.32 K off, where 620 K
    // was answered).
    const State sat300 = WetStateAt(kWater, 300, 0), sat400 = WetStateAt(kWater, 400, 0),
                sat620 = WetStateAt(kWater, 620, 0);
    EXPECT_NEAR(Call(kWater, SlotOf('T'), {{'H', sat300['H']}, {'V', sat300['V']}}), 300, 1e-3L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Call(kWater, SlotOf('X'), {{'H', sat300['H']}, {'V', sat300['V']}}), 0);
    EXPECT_NEAR(Call(kWater, SlotOf('T'), {{'P', sat400['P']}, {'V', sat400['V']}}), 400, 1e-3L);
    EXPECT_EQ(ErrorNumber, 0);
    for (const State& st : {sat300, sat620}) {
        Call(kWater, SlotOf('T'), {{'P', st['P']}, {'V', st['V']}});
        EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(st['T']);
    }
    // A wet state's volume still gives its state.
    const real vWet = Call(kWater, SlotOf('V'), {{'T', 400}, {'X', 0.5L}});
    EXPECT_NEAR(Call(kWater, SlotOf('X'), {{'T', 400}, {'V', vWet}}), 0.5L, 1e-9L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ClassicEdges, RangeLimitsAreShownOnTheirAcceptingSide)
{
    // The automatic format shows four significant digits.
    struct Case {
        real limit;
        RangeLimit side;
        const char* text;
    };
    for (const Case c : {Case{273.15L, RangeLimit::Lower, "273.15"}, Case{273.16L, RangeLimit::Lower, "273.2"},
                         Case{647.096L, RangeLimit::Upper, "647.096"}, Case{647.05L, RangeLimit::Upper, "647"},
                         Case{100, RangeLimit::Lower, "100"}, Case{3500, RangeLimit::Upper, "3500"},
                         Case{374.1L, RangeLimit::Upper, "374.1"}, Case{169.96L, RangeLimit::Lower, "170"},
                         Case{170.04L, RangeLimit::Lower, "170.04"},
                         Case{0.0012345678L, RangeLimit::Upper, "0.0012345678"}}) {
        EXPECT_EQ(RangeLimitText(c.limit, c.side), c.text) << static_cast<double>(c.limit);
    }
}

TEST_F(ClassicEdges, IsentropicIndexKeepsTheRangeOfARefusal)
{
    // Below 100 K Water's ice correlations refuse the state with 137 and
    // their range; the isentropic index renames only a two-phase refusal.
    Call(kWater, sIsentropicIndex, {{'T', 90}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "100 K to 273.15 K for ice");
    Call(kWater, sIsentropicIndex, {{'T', 373.15L}, {'X', 0.5L}});
    EXPECT_EQ(ErrorNumber, 214);
    EXPECT_EQ(MessageParams[1], "IsentropicIndex");
}

TEST_F(ClassicEdges, NBSSteamConductivityHasTheCriticalEnhancement)
{
    // NBS steam's conductivity is the 1985 correlation with its critical
    // enhancement, from the formulation's own derivatives at the state: for
    // the compressed liquid at 600 K and 20 MPa 0.51855 W/m-K (0.50723
    // without it; IAPWS 2011 0.52514, tools/nbs_steam_range.py).
    EXPECT_NEAR(Call(kSteamNBS, sConductivity, {{'T', 600}, {'P', 20000}}), 0.51855L, 1e-4L);
    EXPECT_EQ(ErrorNumber, 0);
}

// A refusal of the conductivity advises a fluid only where that fluid's
// conductivity holds, within 5 % of IAPWS 2011's: Steam's of the saturated
// vapour above 625.21 K said "use Steam_IAPWS there", and Water's from
// 600.68 K "use Steam or Steam_IAPWS", while Steam_IAPWS's IAPS 1985
// conductivity lies 7 % below IAPWS 2011's at 643.15 K with no error. Each
// fluid the advice names gives a value within 5 % of IAPWS 2011's at
// IAPWS-95's saturated vapour density (tools/water_reference.py), and each
// it leaves out does not (or refuses); where it names none it says so.
class ConductivityAdvice : public ClassicFamiliesTest {
protected:
    ConductivityAdvice() : ClassicFamiliesTest(Units(false, false, true), true) {}  // SI, K, kPa
};

TEST_F(ConductivityAdvice, ARefusalNamesOnlyFluidsWhoseConductivityHoldsThere)
{
    constexpr std::int32_t kSteamIapws = 56;
    struct Case {
        std::int32_t row;
        real T, reference;  // K; IAPWS 2011 of the saturated vapour, W/m-K
    } const cases[] = {
        {kWater, 603, 0.0975349298L},     {kWater, 628, 0.1610398592L},     {kWater, 643.15L, 0.3494621480L},
        {kSteamNBS, 628, 0.1610398592L}, {kSteamNBS, 643.15L, 0.3494621480L},
    };
    for (const Case& c : cases) {
        {
            auto refusing = MakeSubstance(c.row);
            CallSlot(*refusing, sConductivity, {{'T', c.T}, {'X', 1}});
            const std::string what = std::to_string(c.row) + " at " + std::to_string(static_cast<double>(c.T)) + " K";
            ASSERT_EQ(ErrorNumber, 137) << what;
            const std::string text = MessageParams[2];
            const std::size_t at = text.find("; ");
            ASSERT_NE(at, std::string::npos) << text;
            std::istringstream words(text.substr(at + 2));
            std::set<std::string> named;
            for (std::string w; words >> w;)
                named.insert(w);
            bool anyNamed = false;
            for (std::int32_t fluid : {kSteamNBS, kSteamIapws}) {
                auto other = MakeSubstance(fluid);
                const real k = CallSlot(*other, sConductivity, {{'T', c.T}, {'X', 1}});
                const bool holds = ErrorNumber == 0 && std::fabs(k / c.reference - 1) <= 0.05L;
                const bool isNamed = named.count(fluid == kSteamNBS ? "Steam" : "Steam_IAPWS") > 0;
                anyNamed = anyNamed || isNamed;
                EXPECT_EQ(isNamed, holds) << what << ": " << text << " (" << static_cast<double>(k) << ")";
            }
            if (!anyNamed)
                EXPECT_NE(text.find("no KAV fluid's conductivity is within 5 % there"), std::string::npos) << text;
        }
    }
    // Other properties keep their advice: IAPWS-95's cp is Steam_IAPWS's own.
    auto water = MakeSubstance(kWater);
    CallSlot(*water, sEnthalpy, {{'T', 643.15L}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_NE(MessageParams[2].find("; use Steam or Steam_IAPWS there"), std::string::npos) << MessageParams[2];
}

TEST_F(ClassicEdges, WatersHelpSaysWhereItsCorrelationsLoseAccuracy)
{
    // Water keeps its correlations' values near the critical point; its help
    // says so and names the accurate family.
    auto read = [](const std::string& path) {
        std::ifstream in(std::string(KAV_SOURCE_DIR) + path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string html = read("/data/help/property_functions.html");
    auto section = [&](const char* id, const char* end) {
        const std::size_t at = html.find(std::string("id=\"") + id + "\"");
        return at == std::string::npos ? std::string() : html.substr(at, html.find(end, at) - at);
    };
    const std::string paragraph = section("water-accuracy", "</p>");
    ASSERT_FALSE(paragraph.empty());
    for (const char* words : {"critical point", "<code>Steam_IAPWS</code> is the accurate", "640 K", "350 atm"})
        EXPECT_NE(paragraph.find(words), std::string::npos) << words;
    // The limits the page gives are the ones the program holds: the
    // saturated vapour's highest temperature of data/water_range.tsv, and
    // every band of the water transport's ranges (data/iaps1985_water_
    // transport.tsv), which reach beyond the releases' own 1173.15 K and
    // 1073.15 K.
    auto rows = [&](const std::string& path, const std::string& name, std::size_t column) {
        std::vector<std::string> values;
        std::istringstream in(read(path));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');)
                fields.push_back(cell);
            if (fields.size() > column && fields[0] == name)
                values.push_back(fields[column]);
        }
        return values;
    };
    const std::string water = section("limits-water", "</dd>"), transport = section("limits-transport", "</dd>");
    const std::vector<std::string> vapourTop = rows("/data/water_range.tsv", "SatTmax_K", 2);
    ASSERT_EQ(vapourTop.size(), 1u);
    EXPECT_NE(water.find("saturated vapour above " + vapourTop[0] + " K"), std::string::npos) << vapourTop[0];
    EXPECT_NE(paragraph.find("saturated vapour up to " + vapourTop[0] + " K"), std::string::npos) << vapourTop[0];
    for (const char* band : {"Vrange", "Lrange"}) {
        const std::vector<std::string> tops = rows("/data/iaps1985_water_transport.tsv", band, 1);
        ASSERT_FALSE(tops.empty()) << band;
        for (const std::string& top : tops)
            EXPECT_NE(transport.find("to " + top + " K"), std::string::npos) << band << " " << top;
    }
}

// The real fluids of the classic families, through every input pair: from
// (T, P) of a vapour at half its dew pressure and of a liquid at 1.5 times
// its bubble pressure, at three temperatures below the critical one, each
// pair must give T and P back (a liquid's v, s and u depend on T alone, so
// P is not asked of the pairs that give only those); cp and the isentropic
// index are those of a stable state; the saturated vapour and the vapour
// just below its dew pressure agree.
TEST_F(ClassicEdges, RealFluidsRoundTripThroughEveryPair)
{
    std::vector<std::int32_t> rows(std::begin(kRefrigerants), std::end(kRefrigerants));
    rows.push_back(kWater);
    rows.push_back(kSteamNBS);
    const std::string letters = "TPHUSV";
    for (std::int32_t row : rows) {
        const bool water = row == kWater || row == kSteamNBS;
        const real Tc = Tcrit(row);
        for (real T : water ? std::vector<real>{300, 400, 0.75L * Tc, 0.9L * Tc}
                            : std::vector<real>{0.6L * Tc, 0.75L * Tc, 0.9L * Tc}) {
            const real Pbub = Call(row, SlotOf('P'), {{'T', T}, {'X', 0}});
            const real Pdew = Call(row, SlotOf('P'), {{'T', T}, {'X', 1}});
            for (bool liquid : {false, true}) {
                const real P = liquid ? 1.5L * Pbub : 0.5L * Pdew;
                SCOPED_TRACE(std::to_string(row) + " T " + std::to_string(static_cast<double>(T)) +
                             (liquid ? " liquid" : " vapour"));
                const State st = StateAt(row, T, P);
                for (std::size_t a = 0; a < letters.size(); ++a)
                    for (std::size_t b = a + 1; b < letters.size(); ++b) {
                        const char A = letters[a], B = letters[b];
                        if ((A == 'T' && B == 'P') || (A == 'H' && B == 'U'))
                            continue;
                        for (char wanted : {'T', 'P'}) {
                            if (wanted == A || wanted == B)
                                continue;
                            // A liquid's P is open in the pairs without P,
                            // and near its saturation line (T, h) and (T, u)
                            // name a wet state as well; its T is open in the
                            // pairs of v, s or u alone with h (the two-phase
                            // formulas of those searches).
                            if (liquid && (wanted == 'P' || B == 'V' || (A == 'U' && B == 'S')))
                                continue;
                            const real r = Call(row, SlotOf(wanted), {{A, st[A]}, {B, st[B]}});
                            // Water's liquid from h and s at 300 K: IAPWS-95's
                            // state of its values (1.5 Psat) is a wet state
                            // at 297.33 K of quality 0.0045, some 200 times
                            // its volume (tools/water_reference.py
                            // reference_state), refused naming the lowest
                            // pressure of that liquid.
                            if (row == kWater && liquid && T == 300 && A == 'H' && B == 'S') {
                                EXPECT_EQ(ErrorNumber, 140) << A << B << " -> " << wanted;
                                continue;
                            }
                            EXPECT_EQ(ErrorNumber, 0) << A << B << " -> " << wanted;
                            EXPECT_NEAR(r, st[wanted], 1e-4L * st[wanted]) << A << B << " -> " << wanted;
                        }
                    }
                const real cp = Call(row, sSpecHeat, {{'T', T}, {'P', P}});
                EXPECT_GT(cp, 0);
                const real k = Call(row, sIsentropicIndex, {{'T', T}, {'P', P}});
                EXPECT_EQ(ErrorNumber, 0);
                EXPECT_GT(k, 1);
            }
            // The saturated vapour against the vapour just below its dew
            // pressure (Water's correlations lose accuracy toward the
            // critical point: 1 % in hg at 0.9 Tc).
            const real tolerance = row == kWater ? 1.5e-2L : 2e-3L;
            for (char property : {'H', 'S', 'V'}) {
                const real saturated = Call(row, SlotOf(property), {{'T', T}, {'X', 1}});
                // Water's saturated vapour ends at 600.68 K, where its hg fit
                // leaves IAPWS-95 by 5 % of the latent heat
                // (tools/water_reference.py wet): 0.9 Tc (582.6 K) answers.
                if (row == kWater && T > 600.68L) {
                    EXPECT_EQ(ErrorNumber, 137) << property;
                    continue;
                }
                const real below = Call(row, SlotOf(property), {{'T', T}, {'P', Pdew * (1 - 1e-4L)}});
                EXPECT_NEAR(saturated, below, tolerance * std::fabs(below))
                    << row << " " << static_cast<double>(T) << " " << property;
            }
        }
    }
}

} // namespace
} // namespace kav

namespace kav {
namespace {

TEST_F(ClassicEdges, LiquidsBesideSaturationAndTheIceLine)
{
    // cp/cv of a liquid 1e-4 above its saturation pressure near Tc: cp over
    // 0.001 in the liquid, cv over a step taken the other way, gave ratios
    // just below 1 (0.9999 for every refrigerant and Water).
    for (std::int32_t row : {kR134a, kR22, kAmmonia, kR410A, kR404A, kWater}) {
        SCOPED_TRACE(row);
        const real T = 0.9L * Tcrit(row);
        const real P = Call(row, SlotOf('P'), {{'T', T}, {'X', 0}}) * (1 + 1e-4L);
        const real k = Call(row, sIsentropicIndex, {{'T', T}, {'P', P}});
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_GT(k, 1);
        EXPECT_LT(k, 1.1L);
    }
    // Water at its triple point: the downward steps of cv and cp landed on
    // ice (cp/cv 0.0013 of the liquid, 0.097 of the vapour), and a vapour at
    // 0.999 times the saturation pressure was refused (210): its saturation
    // temperature lay between the ice branch and the liquid's.
    const real Ptriple = Call(kWater, SlotOf('P'), {{'T', 273.16L}, {'X', 0}});
    for (real P : {0.5L * Ptriple, 0.999L * Ptriple, 1.5L * Ptriple, 1000.0L}) {
        SCOPED_TRACE(static_cast<double>(P));
        const real k = Call(kWater, sIsentropicIndex, {{'T', 273.16L}, {'P', P}});
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_GT(k, 1);
        EXPECT_LT(k, 1.4L);
        Call(kWater, SlotOf('H'), {{'T', 273.16L}, {'P', P}});
        EXPECT_EQ(ErrorNumber, 0);
    }
    Call(kWater, sSpecHeat, {{'T', 273.16L}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 0);
}

// Every "a < T [K] < b" a range message names: a below b, and T outside.
void ExpectRangesHoldNotT(const std::string& text, real T)
{
    std::size_t at = 0;
    int named = 0;
    while ((at = text.find(" < T [K] < ", at)) != std::string::npos) {
        const std::size_t start = text.rfind(' ', at - 1);
        const double a = std::stod(text.substr(start == std::string::npos ? 0 : start + 1, at));
        const double b = std::stod(text.substr(at + 11));
        EXPECT_LT(a, b) << text;
        EXPECT_FALSE(T > a && T < b) << text;
        at += 11;
        ++named;
    }
    EXPECT_GT(named, 0) << text;
}

TEST_F(ClassicEdges, SaturatedLiquidAtTheBottomOfItsRangeHasItsOwnSlopeOrNone)
{
    // Within 0.001 K of the range's lowest temperature the backward step of
    // SpecHeat is refused and its forward step at 1.0001 Psat crossed into
    // the vapour: the latent heat over 0.001 K (R134a at 149.7 K 252147
    // kJ/kg-K, Ammonia 1.55e6, cp/cv 3e5), or error 204 about a pressure
    // the user never gave (R11, R141b). Either the liquid's own slope (a
    // liquid's cp lies well below 10 kJ/kg-K, its cp/cv between 1 and 5) or
    // 137 naming ranges that exist and leave T out.
    for (std::int32_t row : kRefrigerants) {
        Call(row, sVolume, {{'T', 10}, {'X', 0}});
        ASSERT_EQ(ErrorNumber, 137) << row;
        const real shown = std::stod(MessageParams[1]);
        for (bool english : {false, true}) {
            UnitSystem = Units(english, false, true);
            for (real dT : {0.0002L, 0.0006L}) {
                SCOPED_TRACE(::testing::Message() << "row " << row << " T " << static_cast<double>(shown + dT)
                                                  << (english ? " R" : " K"));
                const real T = english ? (shown + dT) * 1.8L : shown + dT;
                for (std::int32_t slot : {sSpecHeat, sIsentropicIndex}) {
                    const real value = Call(row, slot, {{'T', T}, {'X', 0}});
                    if (ErrorNumber == 0) {
                        EXPECT_GT(value, slot == sSpecHeat ? 0 : 1);
                        EXPECT_LT(value, slot == sSpecHeat ? (english ? 10 / 4.1868L : 10) : 5);
                    } else {
                        EXPECT_EQ(ErrorNumber, 137) << slot;
                        ExpectRangesHoldNotT(MessageParams[1], shown + dT);
                    }
                }
            }
        }
    }
    UnitSystem = Units(false, false, true);
    // A narrow interval where the index is refused next to the bottom
    // named an empty range below it ("142.124 < T [K] < 142.1 or ...").
    for (std::int32_t row : {kR502, kR134a}) {
        const real T = 0.4L * Tcrit(row) + 0.005L;
        Call(row, sIsentropicIndex, {{'T', T}, {'X', 0}});
        if (ErrorNumber != 0) {
            EXPECT_EQ(ErrorNumber, 137);
            ExpectRangesHoldNotT(MessageParams[1], T);
        }
    }
}

TEST_F(ClassicEdges, SaturatedR14CompilesInCelsiusAndFahrenheit)
{
    // The compiler tries each call at arguments of 1 in the user's units:
    // 1 C and 1 F lie above R14's critical temperature (227.5 K), and
    // SpecHeat, which solves the trial state, refused it with 209 "above
    // the critical point", so SpecHeat(R14, T=..., x=...) never compiled in
    // those units. The state answers alike in every unit system.
    const real kelvin = 100;
    const real cp = Call(kR14, sSpecHeat, {{'T', kelvin}, {'X', 0}});
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_GT(cp, 0);
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "F" : "C");
        UnitSystem = Units(english, false, false);
        for (std::int32_t slot : {sSpecHeat, sIsentropicIndex, sVolExpCoef}) {
            auto s = MakeSubstance(kR14);
            CallSlot(*s, slot, {{'T', 1}, {'X', 1}}, true);
            EXPECT_EQ(ErrorNumber, 0) << slot;
        }
        const real T = english ? (kelvin - 273.15L) * 1.8L + 32 : kelvin - 273.15L;
        const real value = Call(kR14, sSpecHeat, {{'T', T}, {'X', 0}});
        EXPECT_EQ(ErrorNumber, 0);
        // (Its difference step is 0.001 of the user's unit: 1e-5 apart in F.)
        EXPECT_NEAR(english ? value * 4.1868L : value, cp, (english ? 1e-5L : 1e-9L) * cp);
    }
    UnitSystem = Units(false, false, true);
}

TEST_F(ClassicEdges, AValueNoSaturatedStateHasAtItsQualityNamesTheLinesRange)
{
    // (h, x), (u, x), (s, x), (v, x) beyond every saturated or wet state of
    // that quality ended with 209 "above the critical point" or 210 "did not
    // converge" (the refrigerants, NBS steam), naming neither the value nor
    // a limit. The range named must
    // hold the line's own value at 0.7 Tc and leave the given one out.
    struct Case {
        std::int32_t row;
        std::int32_t slot;
        char letter;
        real x, factor;
    };
    for (const Case& c : {Case{kAmmonia, sEnthalpy, 'H', 0.5L, 1.5L}, Case{kAmmonia, sEnthalpy, 'H', 1, 0.5L},
                          Case{kAmmonia, sIntEnergy, 'U', 1, 1.5L}, Case{kAmmonia, sVolume, 'V', 0, 0.5L},
                          Case{kR11, sEnthalpy, 'H', 1, 1.5L}, Case{kR134a, sEntropy, 'S', 0.5L, 1.5L},
                          Case{kR404A, sEnthalpy, 'H', 1, 1.5L}, Case{kR14, sIntEnergy, 'U', 1, 0.5L},
                          Case{kSteamNBS, sEnthalpy, 'H', 0.5L, 1.5L}, Case{kSteamNBS, sEntropy, 'S', 1, 0.5L},
                          Case{kSteamNBS, sVolume, 'V', 0, 0.5L}}) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " " << c.letter << " x " << static_cast<double>(c.x));
        const real onLine = Call(c.row, c.slot, {{'T', 0.7L * Tcrit(c.row)}, {'X', c.x}});
        ASSERT_EQ(ErrorNumber, 0);
        const real given = c.factor * onLine;
        Call(c.row, sTemperature, {{c.letter, given}, {'X', c.x}});
        ASSERT_EQ(ErrorNumber, 137);
        ExpectLineRangeHolds(MessageParams[1], onLine, given);
    }
}

TEST_F(ClassicEdges, ARefrigerantStateFoundIsNotRefusedForItsSearchsFlags)
{
    // R407C's vapour at 259.16 K and 136.45 kPa from (h, s) and (u, s): the
    // search's trial points raised arithmetic flags (the evaluator's 317 to
    // 319) though the state it found was right.
    const State st = StateAt(kR407C, 259.16L, 136.45372L);
    for (char y : {'H', 'U'}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const real T = Call(kR407C, SlotOf('T'), {{y, st[y]}, {'S', st['S']}});
        EXPECT_EQ(ErrorNumber, 0) << y;
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << y;
        EXPECT_NEAR(T, 259.16L, 0.05L) << y;
    }
}

} // namespace
} // namespace kav

namespace kav {
namespace {

TEST_F(ClassicEdges, SaturatedLiquidsDerivedPropertiesAnswerAlikeInEveryUnitSystem)
{
    // The saturated liquid's SpecHeat, IsentropicIndex, VolExpCoef and
    // Prandtl difference their states in steps of 0.001 (Cv 0.01) of the
    // user's temperature unit. In English units (0.001 R, not 0.001 K) they
    // answered where SI refused and the other way round: next to the range's
    // bottom (the kelvin step crossed into the vapour), at the top of the
    // index's range (R502's 280.137 K in SI, 293.5 K in English), and inside
    // it (R12 at 154.072 K: 137 in SI, 1.0000006 in English). Each state
    // answers in every unit system or in none; an answer lies within
    // physical bounds (cp > 0, cp/cv >= 1, a liquid's beta > 0, Pr > 0) and
    // agrees with SI's but for what the step's size moves.
    struct System {
        bool english, molar, absolute;
        const char* name;
    };
    const System systems[] = {{false, false, false, "C"},
                              {false, true, true, "K molar"},
                              {true, false, true, "R"},
                              {true, true, false, "F molar"}};
    auto inUnits = [](const System& u, real TK) {
        return u.english ? (u.absolute ? TK * 1.8L : TK * 1.8L - 459.67L) : (u.absolute ? TK : TK - 273.15L);
    };
    // SI's value in the system's units.
    auto fromSI = [](const System& u, std::int32_t slot, real value, real M) {
        if (slot == sSpecHeat)
            return (u.english ? value / 4.1868L : value) * (u.molar ? M : 1);
        if (slot == sVolExpCoef)
            return u.english ? value / 1.8L : value;
        return value;
    };
    const std::int32_t slots[] = {sSpecHeat, sIsentropicIndex, sVolExpCoef, sPrandtl};
    int answered = 0, refused = 0;
    for (std::int32_t row : kRefrigerants) {
        UnitSystem = Units(false, false, true);
        const real Tc = Tcrit(row);
        const real M = MakeSubstance(row)->MolarMass();
        Call(row, sVolume, {{'T', 10}, {'X', 0}});
        ASSERT_EQ(ErrorNumber, 137) << row;
        const real bottom = std::stod(MessageParams[1]);
        std::vector<real> temperatures;
        for (real dT : {0.0002L, 0.0006L, 0.0012L, 0.004L})
            temperatures.push_back(bottom + dT);
        for (real r : {0.5L, 0.75L, 0.9L, 0.97L})
            temperatures.push_back(r * Tc);
        // (Where the trial found English answering: R12's index at 154.072
        // K, R502's between its SI and English range tops.)
        if (row == kR12)
            temperatures.push_back(154.072L);
        if (row == kR502)
            temperatures.push_back(285);
        // Next to every limit the index's refusal names near Tc.
        Call(row, sIsentropicIndex, {{'T', 0.99L * Tc}, {'X', 0}});
        if (ErrorNumber == 137) {
            const std::string text = MessageParams[1];
            for (std::size_t at = 0; (at = text.find(" < T [K] < ", at)) != std::string::npos; at += 11) {
                const std::size_t start = text.rfind(' ', at - 1);
                const real a = std::stod(text.substr(start == std::string::npos ? 0 : start + 1));
                const real b = std::stod(text.substr(at + 11));
                for (real limit : {a, b})
                    for (real d : {-0.03L, -0.003L, 0.003L, 0.03L})
                        if (limit + d > bottom && limit + d < Tc)
                            temperatures.push_back(limit + d);
            }
        }
        for (real TK : temperatures) {
            for (std::int32_t slot : slots) {
                SCOPED_TRACE(::testing::Message() << "row " << row << " slot " << slot << " T "
                                                  << static_cast<double>(TK) << " K");
                UnitSystem = Units(false, false, true);
                const real si = Call(row, slot, {{'T', TK}, {'X', 0}});
                const std::int32_t siError = ErrorNumber;
                const std::string siText = MessageParams[1];
                (siError == 0 ? answered : refused) += 1;
                if (siError == 0) {
                    EXPECT_TRUE(std::isfinite(si));
                    EXPECT_GT(si, slot == sIsentropicIndex ? 1 : 0);
                }
                for (const System& u : systems) {
                    UnitSystem = Units(u.english, u.molar, u.absolute);
                    const real value = Call(row, slot, {{'T', inUnits(u, TK)}, {'X', 0}});
                    EXPECT_EQ(ErrorNumber == 0, siError == 0)
                        << u.name << ": " << (ErrorNumber == 0 ? "answers " + std::to_string(static_cast<double>(value))
                                                               : "refuses " + MessageParams[1])
                        << ", SI " << (siError == 0 ? "answers" : "refuses " + siText);
                    if (ErrorNumber != 0 || siError != 0)
                        continue;
                    EXPECT_GT(value, slot == sIsentropicIndex ? 1 : 0) << u.name;
                    const real expected = fromSI(u, slot, si, M);
                    EXPECT_NEAR(value, expected, 0.02L * std::fabs(expected)) << u.name;
                }
            }
        }
    }
    UnitSystem = Units(false, false, true);
    // Both kinds of state are in the table.
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0);
}

// Every refusal names its limit in the unit system the call was made in:
// Steam's messages named kPa and K under SI C and under English F and psia
// ("P [kPa] >= 101.41785 ... at 373.15 K"), Water's 137 and the
// refrigerants' 148 showed K under SI C. The same refusal asked in K and
// kPa gives the limits, which the other unit systems name converted.
TEST_F(ClassicEdges, RefusalsNameTheirLimitsInTheUnitsOfTheCall)
{
    // "low < T [U] < high" and the state's "value U" of a 137.
    struct Range {
        real low = 0, high = 0, state = 0;
    };
    auto range = [](const std::string& unit) {
        Range r;
        const std::string name = " < T [" + unit + "] < ";
        const std::size_t at = MessageParams[1].find(name);
        EXPECT_NE(at, std::string::npos) << MessageParams[1];
        if (at == std::string::npos)
            return r;
        r.low = std::stold(MessageParams[1].substr(0, at));
        r.high = std::stold(MessageParams[1].substr(at + name.size()));
        r.state = std::stold(MessageParams[2]);
        EXPECT_NE(MessageParams[2].find(" " + unit), std::string::npos) << MessageParams[2];
        if (unit != "K") {
            EXPECT_EQ(MessageParams[1].find("[K]"), std::string::npos) << MessageParams[1];
        }
        return r;
    };
    struct Case {
        std::int32_t row;
        real TK;
        Arg second;
    } const cases[] = {
        {kSteamNBS, 3773.15L, {'P', 100}},  // beyond the formulation's 3000 K
        {kWater, 633.15L, {'X', 0.5L}},     // Water's two-phase state beyond where it holds
        {kWater, 2000, {'P', 100}},         // beyond Water's highest temperature
    };
    for (const Case& c : cases) {
        UnitSystem = Units(false, false, true);
        Call(c.row, SlotOf('V'), {{'T', c.TK}, c.second});
        ASSERT_EQ(ErrorNumber, 137) << c.row;
        const Range kelvin = range("K");
        UnitSystem = Units(false, false, false);
        Call(c.row, SlotOf('V'), {{'T', c.TK - 273.15L}, c.second});
        ASSERT_EQ(ErrorNumber, 137) << c.row;
        const Range celsius = range("C");
        EXPECT_NEAR(celsius.low, kelvin.low - 273.15L, 1e-9L) << MessageParams[1];
        EXPECT_NEAR(celsius.high, kelvin.high - 273.15L, 1e-9L) << MessageParams[1];
        EXPECT_NEAR(celsius.state, c.TK - 273.15L, 1e-6L) << MessageParams[2];
        UnitSystem = Units(true, false, false);
        Call(c.row, SlotOf('V'), {{'T', c.TK * 1.8L - 459.67L}, c.second.letter == 'P' ? Arg{'P', c.second.value / 6.894757293168361L} : c.second});
        ASSERT_EQ(ErrorNumber, 137) << c.row;
        const Range fahrenheit = range("F");
        EXPECT_NEAR(fahrenheit.low, kelvin.low * 1.8L - 459.67L, 1e-3L) << MessageParams[1];
        EXPECT_NEAR(fahrenheit.high, kelvin.high * 1.8L - 459.67L, 1e-3L) << MessageParams[1];
    }
    // Steam's liquid between its vapour-pressure curve and IAPWS-95's (140):
    // the pressure of IAPWS-95's curve in kPa, then in psia, and the state's
    // temperature in C and F.
    UnitSystem = Units(false, false, true);
    Call(kSteamNBS, SlotOf('V'), {{'T', 373.16L}, {'P', 101.417997L}});
    ASSERT_EQ(ErrorNumber, 140);
    const std::string inKelvin = MessageParams[1];
    ASSERT_EQ(inKelvin.rfind("P [kPa] >= ", 0), 0u) << inKelvin;
    const real Pr = std::stold(inKelvin.substr(11));
    EXPECT_NE(inKelvin.find(" at 373.16 K;"), std::string::npos) << inKelvin;
    UnitSystem = Units(false, false, false);
    Call(kSteamNBS, SlotOf('V'), {{'T', 100.01L}, {'P', 101.417997L}});
    ASSERT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1].rfind("P [kPa] >= ", 0), 0u) << MessageParams[1];
    EXPECT_NE(MessageParams[1].find(" at 100.01 C;"), std::string::npos) << MessageParams[1];
    UnitSystem = Units(true, false, false);
    Call(kSteamNBS, SlotOf('V'), {{'T', 212.018L}, {'P', 101.417997L / 6.894757293168361L}});
    ASSERT_EQ(ErrorNumber, 140);
    ASSERT_EQ(MessageParams[1].rfind("P [psia] >= ", 0), 0u) << MessageParams[1];
    EXPECT_NEAR(std::stold(MessageParams[1].substr(12)), Pr / 6.894757293168361L, 1e-5L) << MessageParams[1];
    EXPECT_NE(MessageParams[1].find(" at 212.018 F;"), std::string::npos) << MessageParams[1];
}

} // namespace
} // namespace kav
