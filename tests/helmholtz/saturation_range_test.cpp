// The Helmholtz fluids' saturated and two-phase states against the phase
// equilibrium of each one's own equation of state: answered where their v
// lies within 10 % of the equilibrium's and their h within 5 % of its latent
// heat, refused with 137 naming where their quality holds beyond. The
// equilibria (P, rho', rho'') are tools/helmholtz_reference.py
// saturation-values, solved apart from the program for equal pressure and
// Gibbs energy (checked there against IAPWS-95's Table 8 and Span and
// Wagner's carbon dioxide); h at the equilibrium's densities is the type's
// own equation there. And states next to the saturation line that a search
// by (P, y) must give back.
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "tests/helmholtz/fluid_support.h"
#include "tests/helmholtz/slot_test_support.h"
#include "tests/properties/property_call_helpers.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace kav {
namespace {

using namespace kav::testing;

double D(real x)
{
    return static_cast<double>(x);
}

class HelmholtzSaturationRange : public HelmholtzSlotTest {
protected:
    struct Answer {
        real value;
        std::int32_t error;
        std::string range;
    };
    static Answer Get(THelmholtzFluid& f, std::int32_t slot, std::initializer_list<Arg> args)
    {
        MessageParams = {};
        const real value = CallSlot(f, slot, args);
        Answer a{value, ErrorNumber, ErrorNumber > 0 ? MessageParams[1] : ""};
        ErrorNumber = 0;
        return a;
    }
};

struct EquilibriumCase {
    const char* name;
    std::int32_t row;
    real T;                // K
    real P, rhoL, rhoV;    // the equation's phase equilibrium: kPa, kg/m3
    real x;
    bool holds;            // the state's v and h within the criterion
};

// tools/helmholtz_reference.py saturation-values. The ancillary saturation
// pressures of n-pentane, R22_ha and isopentane lie 28 %, 22 % and 46 % off
// their equations' near the triple point, and their vapours are iterated
// to it (v'' +38 %, -18 %, -32 %); next to Tc the ancillary densities of
// all of them leave the equations' phases (n-pentane's vapour at 460 K:
// v'' -9.8 %, h'' -8.2 % of the latent heat; Ammonia_ha's at 404.2 K: +3.1 %,
// +5.7 %; helium's at 5.14 K: -9.3 %, -16 %).
const EquilibriumCase kCases[] = {
    {"n-pentane", 35, 180, 0.0230310721717L, 721.523473207L, 0.00111014742237L, 0, true},
    {"n-pentane", 35, 180, 0.0230310721717L, 721.523473207L, 0.00111014742237L, 1, false},
    {"n-pentane", 35, 300, 72.4434541632L, 612.56940728L, 2.17157723946L, 0.5L, true},
    {"n-pentane", 35, 460, 2874.33713244L, 354.691377422L, 115.568377104L, 0, true},
    {"n-pentane", 35, 460, 2874.33713244L, 354.691377422L, 115.568377104L, 1, false},
    {"Ammonia_ha", 50, 403, 10868.8277956L, 314.377680031L, 155.117994563L, 1, true},
    {"Ammonia_ha", 50, 404.2L, 11102.2128741L, 293.98498525L, 170.972026741L, 0, true},
    {"Ammonia_ha", 50, 404.2L, 11102.2128741L, 293.98498525L, 170.972026741L, 1, false},
    {"R22_ha", 57, 120, 0.000967986397957L, 1710.05935115L, 8.38957139848e-05L, 0, true},
    {"R22_ha", 57, 120, 0.000967986397957L, 1710.05935115L, 8.38957139848e-05L, 1, false},
    {"Isopentane", 60, 205, 0.5562597178L, 702.700339469L, 0.0235703650449L, 0, true},
    {"Isopentane", 60, 205, 0.5562597178L, 702.700339469L, 0.0235703650449L, 1, false},
    {"Helium", 33, 5.14L, 216.842955675L, 89.1102632621L, 49.7559987567L, 0, true},
    {"Helium", 33, 5.14L, 216.842955675L, 89.1102632621L, 49.7559987567L, 1, false},
    // The hydrocarbons' fitted equations hold by the criterion beyond where
    // they were held to 1 % of the equation's phases (368.3 K, 423.6 K).
    {"Propane_ha", 52, 368.5L, 4144.87020667L, 281.313326738L, 161.369721159L, 0, true},
    {"Propane_ha", 52, 368.5L, 4144.87020667L, 281.313326738L, 161.369721159L, 0.5L, true},
    {"Propane_ha", 52, 368.5L, 4144.87020667L, 281.313326738L, 161.369721159L, 1, true},
    {"Propane_ha", 52, 369.5L, 4220.62582647L, 256.319272619L, 185.073869237L, 0, false},
    {"n-Butane", 54, 424, 3723.63174191L, 284.278390876L, 174.000491069L, 0, true},
    {"n-Butane", 54, 424, 3723.63174191L, 284.278390876L, 174.000491069L, 1, true},
    {"Isobutane", 53, 407, 3588.47132332L, 273.702879668L, 179.588041961L, 0, false},
    // 6 mK below Tc: IAPWS-95's liquid by the 1992 saturation equations
    // 6.5 % of the latent heat low, the vapour 7.7 % high; about the
    // critical density the two cancel.
    {"Steam_IAPWS", 56, 647.09L, 22062.4726164L, 333.958538244L, 309.904313446L, 0, false},
    {"Steam_IAPWS", 56, 647.09L, 22062.4726164L, 333.958538244L, 309.904313446L, 0.6L, true},
    {"Nitrogen", 28, 126.18L, 3395.64220553L, 332.497459118L, 293.953184852L, 0.3L, true},
    {"Nitrogen", 28, 126.18L, 3395.64220553L, 332.497459118L, 293.953184852L, 0.9L, false},
    {"CarbonDioxide", 29, 304.12L, 7375.7982647L, 494.713779073L, 443.087881745L, 0.5L, false},
};

TEST_F(HelmholtzSaturationRange, StatesBeyondTheirEquationsPhasesAreRefused)
{
    for (const EquilibriumCase& c : kCases) {
        auto f = MakeFluid(c.row);
        ASSERT_TRUE(f) << c.name;
        const std::string at = std::string(c.name) + " T " + std::to_string(D(c.T)) + " x " + std::to_string(D(c.x));
        // The equilibrium's mixture: v, and h with the type's own reference
        // state (u at each phase's density plus the equilibrium's P v).
        HelmholtzWorkingState w;
        HelmholtzPairSolver solver(*f, w);
        solver.SinglePhase(f->Tc / c.T, c.rhoL * f->vc);
        const real hL = w.u + c.P / c.rhoL;
        solver.SinglePhase(f->Tc / c.T, c.rhoV * f->vc);
        const real hV = w.u + c.P / c.rhoV;
        const real latent = hV - hL;
        const real v = 1 / c.rhoL + c.x * (1 / c.rhoV - 1 / c.rhoL), h = hL + c.x * latent;
        const Answer vx = Get(*f, sVolume, {{'T', c.T}, {'X', c.x}});
        const Answer hx = Get(*f, sEnthalpy, {{'T', c.T}, {'X', c.x}});
        if (c.holds) {
            ASSERT_EQ(vx.error, 0) << at;
            ASSERT_EQ(hx.error, 0) << at;
            EXPECT_LE(std::fabs(D(vx.value / v - 1)), 0.10) << at;
            EXPECT_LE(std::fabs(D((hx.value - h) / latent)), 0.05) << at;
            continue;
        }
        EXPECT_EQ(vx.error, 137) << at;
        EXPECT_EQ(hx.error, 137) << at;
        EXPECT_NE(vx.range.find(" for "), std::string::npos) << at << ": " << vx.range;
        // The state refused is one the type's saturation equations give
        // beyond the criterion: its pair routine's state, before the range.
        ErrorNumber = 0;
        solver.Run(hiT, hiX, c.T, c.x);
        ASSERT_EQ(ErrorNumber, 0) << at;
        const Answer ownV{w.v, 0, ""}, ownH{w.h, 0, ""};
        EXPECT_TRUE(std::fabs(D(ownV.value / v - 1)) > 0.10 || std::fabs(D((ownH.value - h) / latent)) > 0.05)
            << at << ": v " << D(ownV.value / v - 1) << ", h " << D((ownH.value - h) / latent);
    }
}

// The message names the temperatures at which the quality holds, and the
// pressures of the saturation line there when it has room for them; a
// state found from another pair is refused alike.
TEST_F(HelmholtzSaturationRange, RefusalNamesWhereTheQualityHolds)
{
    auto r22 = MakeFluid(57);
    const Answer vapour = Get(*r22, sVolume, {{'T', 120}, {'X', 1}});
    ASSERT_EQ(vapour.error, 137);
    EXPECT_EQ(vapour.range.rfind("132.", 0), 0u) << vapour.range;
    EXPECT_NE(vapour.range.find(" < T [K] < "), std::string::npos) << vapour.range;
    EXPECT_NE(vapour.range.find(" for the saturated vapour"), std::string::npos) << vapour.range;
    // The liquid there holds from the lowest temperature.
    const Answer liquid = Get(*r22, sVolume, {{'T', 120}, {'X', 0}});
    EXPECT_EQ(liquid.error, 0);
    // From its pressure: the same state, refused the same way.
    const real P = Get(*r22, sPressure, {{'T', 120}, {'X', 0}}).value;
    const Answer byPressure = Get(*r22, sVolume, {{'P', P}, {'X', 1}});
    EXPECT_EQ(byPressure.error, 137);
    EXPECT_EQ(byPressure.range, vapour.range);
    // And from its h at a given pressure.
    // (The refused state's own h, from its pair routine.)
    HelmholtzWorkingState w;
    HelmholtzPairSolver(*r22, w).Run(hiT, hiX, 120, 0.9L);
    ASSERT_EQ(ErrorNumber, 0);
    const real hV = w.h;
    const Answer wet = Get(*r22, sQuality, {{'P', P}, {'H', hV}});
    EXPECT_EQ(wet.error, 137) << D(wet.value);
    EXPECT_NE(wet.range.find("quality 0.9"), std::string::npos) << wet.range;

    // n-pentane's saturated vapour holds up to some 458 K, its liquid on.
    auto pentane = MakeFluid(35);
    const Answer top = Get(*pentane, sEnthalpy, {{'T', 460}, {'X', 1}});
    ASSERT_EQ(top.error, 137);
    EXPECT_NE(top.range.find(" < T [K] < 45"), std::string::npos) << top.range;
    EXPECT_EQ(Get(*pentane, sEnthalpy, {{'T', 460}, {'X', 0}}).error, 0);
}

// Every type reads its measured rows: temperatures within its range below
// Tc, qualities within 0..1; the saturated states hold at the lowest
// temperature where the rows begin above it, none above the top.
TEST_F(HelmholtzSaturationRange, EveryTypeReadsItsRows)
{
    for (std::int32_t row : {28, 29, 31, 33, 34, 35, 37, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
                             62, 64}) {
        auto f = MakeFluid(row);
        ASSERT_TRUE(f && f->SaturationRange) << row;
        ASSERT_FALSE(f->SaturationRange->Empty()) << row;
        EXPECT_GT(D(f->SaturationTmax), D(f->Tmin)) << row;
        EXPECT_LT(D(f->SaturationTmax), D(f->Tc)) << row;
        EXPECT_FALSE(f->SaturationRange->Holds(f->SaturationTmax * (1 + 1e-9L), 0.5L)) << row;
        const Answer above = Get(*f, sVolume, {{'T', f->SaturationTmax + 0.5L * (f->Tc - f->SaturationTmax)}, {'X', 0.5L}});
        EXPECT_EQ(above.error, 137) << row;
    }
}

// A vapour next to Isobutane's saturation line near its triple point: the
// ancillary saturated vapour's h (u + Psat v at its fitted density) lies
// some 0.6 kJ/kg above the equation's vapour at that pressure, so that its
// (P, h) lay inside the ancillary dome and came back a wet state 0.44 K
// colder. The single-phase state at P that has h is the answer; a wet state
// whose h no single phase has stays wet.
TEST_F(HelmholtzSaturationRange, VapourNextToSaturationComesBackFromItsPressure)
{
    auto isobutane = MakeFluid(53);
    const real T = 118.55L, P = 6.2685e-5L;
    const Answer h = Get(*isobutane, sEnthalpy, {{'T', T}, {'P', P}});
    ASSERT_EQ(h.error, 0);
    EXPECT_EQ(Get(*isobutane, sQuality, {{'T', T}, {'P', P}}).value, 100);
    const Answer back = Get(*isobutane, sTemperature, {{'P', P}, {'H', h.value}});
    ASSERT_EQ(back.error, 0);
    EXPECT_NEAR(D(back.value), D(T), 1e-6 * D(T));
    EXPECT_EQ(Get(*isobutane, sQuality, {{'P', P}, {'H', h.value}}).value, 100);
    // The same for u, s and v at that pressure, and for a liquid just above
    // its saturation pressure, along the line near the triple point.
    for (real TT : {114.0L, 118.55L, 125.0L, 140.0L}) {
        const real Psat = Get(*isobutane, sPressure, {{'T', TT}, {'X', 0}}).value;
        for (real ratio : {0.9L, 0.99L, 0.999L, 1.001L, 1.01L}) {
            const real PP = ratio * Psat;
            for (auto [letter, slot] : {std::pair{'H', sEnthalpy}, {'U', sIntEnergy}, {'S', sEntropy}, {'V', sVolume}}) {
                const Answer y = Get(*isobutane, slot, {{'T', TT}, {'P', PP}});
                ASSERT_EQ(y.error, 0);
                const Answer t = Get(*isobutane, sTemperature, {{'P', PP}, {letter, y.value}});
                ASSERT_EQ(t.error, 0) << D(TT) << " " << D(ratio) << " " << letter;
                EXPECT_NEAR(D(t.value), D(TT), 1e-5 * D(TT)) << D(TT) << " " << D(ratio) << " " << letter;
            }
        }
    }
    // A wet state well inside the dome comes back wet.
    const real Psat = Get(*isobutane, sPressure, {{'T', T}, {'X', 0}}).value;
    const real hWet = Get(*isobutane, sEnthalpy, {{'T', T}, {'X', 0.5L}}).value;
    EXPECT_NEAR(D(Get(*isobutane, sQuality, {{'P', Psat}, {'H', hWet}}).value), 0.5, 1e-6);
}

} // namespace
} // namespace kav
