// The Helmholtz fluids at the edges of their states, through their property
// slots as an equation calls them: a vapour a hair below its saturation
// pressure, a saturated phase's heat capacity, the lowest temperature, the
// corners of the range, compressed liquids given by (h, s), negative
// pressures, and the range messages.
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "tests/helmholtz/fluid_support.h"
#include "tests/helmholtz/slot_test_support.h"
#include "tests/properties/property_call_helpers.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <tuple>

namespace kav {
namespace {

using namespace kav::testing;

class HelmholtzEdgeStates : public HelmholtzSlotTest {
protected:
    // A slot's value, with the error and whether the call raised an
    // arithmetic fault (the evaluator's 317 to 319).
    struct Answer {
        real value;
        std::int32_t error;
        bool fault;
    };
    static Answer Get(THelmholtzFluid& f, std::int32_t slot, std::initializer_list<Arg> args)
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        const real value = CallSlot(f, slot, args);
        Answer a{value, ErrorNumber, std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0};
        ErrorNumber = 0;
        return a;
    }
};

double D(real x)
{
    return static_cast<double>(x);
}

TEST_F(HelmholtzEdgeStates, AVapourJustBelowSaturationIsAVapourForItsTransportAndHeatCapacity)
{
    // P = Psat(1 - 1e-4): the equation's vapour there is denser than the
    // ancillary saturated vapour of some fluids; it is still a vapour, with
    // the saturated vapour's transport and cp beside it.
    struct Case {
        const char* what;
        std::int32_t row;
        real T;
    };
    const Case cases[] = {
        {"Oxygen", 31, 144.6L},        {"R134a_ha", 47, 300},   {"R32", 37, 244},
        {"CarbonDioxide", 29, 295.5L}, {"Helium", 33, 2.5L},    {"Helium", 33, 3.69L},
        {"Helium", 33, 4.9L},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        const std::string what = std::string(c.what) + " at " + std::to_string(D(c.T)) + " K";
        const real P = f->SatPressure(c.T) * (1 - 1e-4L);
        EXPECT_EQ(Get(*f, sQuality, {{'T', c.T}, {'P', P}}).value, 100) << what;
        for (std::int32_t slot : {sViscosity, sConductivity, sSpecHeat}) {
            const Answer near = Get(*f, slot, {{'T', c.T}, {'P', P}});
            const Answer saturated = Get(*f, slot, {{'T', c.T}, {'X', 1}});
            // Helium's gas fits begin above 2.5 K: both refuse alike.
            EXPECT_EQ(near.error, saturated.error) << what << " slot " << slot;
            if (near.error != 0)
                continue;
            // Helium's ancillary equations stand up to 4 % off its
            // equation's phase equilibrium (cp near its critical point moves
            // some 10 % with that); the others' a few parts in 10^4.
            const double tolerance = c.row == 33 ? 0.15 : 0.01;
            EXPECT_NEAR(D(near.value / saturated.value), 1, tolerance) << what << " slot " << slot;
        }
    }
}

TEST_F(HelmholtzEdgeStates, ASaturatedPhasesHeatCapacityIsTheEquationsAtItsOwnDensity)
{
    // Tillner-Roth, Harms-Watzenberg and Baehr's ammonia at 384.41 K:
    // saturated vapour cp 10.975 kJ/kg-K (the single-phase cp at 0.99 Psat
    // was 10.35).
    auto ammonia = MakeFluid(50);
    EXPECT_NEAR(D(Get(*ammonia, sSpecHeat, {{'T', 384.41L}, {'X', 1}}).value), 10.975, 0.002);
    // Every fluid at 0.9 of its way to Tc: cp at x = 0 and 1 is the
    // equation's at the densities of its own phase equilibrium (argon's
    // derivatives are central differences of its equation, which the
    // exact ones of its coefficient file meet to some 1e-5).
    for (std::int32_t row : {28, 29, 31, 34, 37, 47, 48, 50, 51, 55, 57, 58, 59}) {
        auto f = MakeFluid(row);
        auto* e = dynamic_cast<THelmholtzEquationFluid*>(f.get());
        ASSERT_NE(e, nullptr);
        const real T = f->Tmin + 0.9L * (f->Tc - f->Tmin);
        real P = 0, rhoL = f->SatLiquidDensity(T), rhoV = f->SatVaporDensity(T);
        ASSERT_TRUE(EquationSaturation(*f, T, P, rhoL, rhoV)) << row;
        EXPECT_NEAR(D(Get(*f, sSpecHeat, {{'T', T}, {'X', 0}}).value / DerivedAt(*e, T, rhoL).cp), 1, 3e-5) << row;
        EXPECT_NEAR(D(Get(*f, sSpecHeat, {{'T', T}, {'X', 1}}).value / DerivedAt(*e, T, rhoV).cp), 1, 3e-5) << row;
    }
    // At 0.999 Tc, where cp changes fastest with density and a step of the
    // sweep's beside the saturation line stands far from the saturated
    // phase: the densities of the phase equilibrium, checked here by equal
    // pressure and Gibbs energy from the exact terms of the coefficient
    // file.
    auto gibbs = [](THelmholtzEquationFluid& e, real T, real rho) {
        const real tau = e.Tc / T, delta = rho * e.vc;
        const HelmholtzDerivatives ar = e.ResidualTerms(tau, delta, kAlphaAll);
        return e.IdealTerms(tau, delta, kAlphaAll).alpha + ar.alpha + 1 + delta * ar.delta;  // g/RT
    };
    // (Ammonia_ha's saturated vapour holds to 404.065 K, 0.9967 Tc.)
    for (const auto& [row, t] : {std::pair<std::int32_t, real>{47, 0.999L}, {58, 0.999L}, {50, 0.996L}}) {
        auto f = MakeFluid(row);
        auto* e = dynamic_cast<THelmholtzEquationFluid*>(f.get());
        ASSERT_NE(e, nullptr);
        const real T = t * f->Tc;
        real P = 0, rhoL = f->SatLiquidDensity(T), rhoV = f->SatVaporDensity(T);
        ASSERT_TRUE(EquationSaturation(*f, T, P, rhoL, rhoV)) << row;
        ASSERT_GT(D(rhoL / rhoV), 1.05) << row;
        EXPECT_NEAR(D(PressureAt(*e, T, rhoL) / PressureAt(*e, T, rhoV)), 1, 1e-9) << row;
        EXPECT_NEAR(D(gibbs(*e, T, rhoL) - gibbs(*e, T, rhoV)), 0, 1e-9) << row;
        for (real x : {0.0L, 1.0L}) {
            const Answer cp = Get(*f, sSpecHeat, {{'T', T}, {'X', x}});
            ASSERT_EQ(cp.error, 0) << row << " x " << D(x);
            EXPECT_NEAR(D(cp.value / DerivedAt(*e, T, x == 0 ? rhoL : rhoV).cp), 1, 1e-6) << row << " x " << D(x);
        }
    }
    // n-pentane, whose type takes central differences for its derivatives:
    // Span and Wagner's equation evaluated apart from the program
    // (tools/helmholtz_reference.py, its own phase equilibrium: the liquid
    // at 466.8 K, 311.854885 kg/m3, the vapour at 456 K, 102.017034 kg/m3,
    // where they hold); the type's differences and its gas constant stand
    // some 4e-4 off. At 0.999 Tc (469.22031 K) its saturated states are
    // refused: its ancillary densities leave the equation's phases there.
    auto pentane = MakeFluid(35);
    for (const auto& [x, T, cp] : {std::tuple<real, real, real>{0, 466.8L, 12.1573298694L}, {1, 456, 5.21449846162L}}) {
        const Answer a = Get(*pentane, sSpecHeat, {{'T', T}, {'X', x}});
        ASSERT_EQ(a.error, 0) << D(x);
        EXPECT_NEAR(D(a.value), D(cp), 1e-3 * D(cp)) << D(x);
        MessageParams = {};
        const Answer beyond = Get(*pentane, sSpecHeat, {{'T', 469.22031L}, {'X', x}});
        EXPECT_EQ(beyond.error, 137) << D(x);
        EXPECT_NE(MessageParams[1].find(x == 0 ? " for the saturated liquid" : " for the saturated vapour"),
                  std::string::npos)
            << MessageParams[1];
    }
    // Where a type's ancillary densities lie more than 10 % off its
    // equation's own phases (helium's vapour 11 % at 0.99 Tc, neon's 10 %
    // at 0.999 Tc, ammonia's, n-pentane's and methanol's near Tc): cp is
    // still the equation's at the densities of its phase equilibrium. It
    // was taken at the ancillary densities (helium 82.44 and 906.99 kJ/kg-K,
    // n-pentane's vapour at 0.98 Tc 10.80, ammonia's at 0.9999 Tc 1785.3
    // and 185.96) or refused (helium's at 0.995 Tc, methanol's vapour from
    // 0.998 Tc, ammonia's liquid and R23's vapour at 0.99999 Tc). The equations evaluated apart from the program,
    // their equilibrium found without start values (tools/helmholtz_
    // reference.py: equal Gibbs energy of the stable roots on either side of
    // the spinodals); n-pentane's and methanol's types take central
    // differences for their derivatives.
    struct Equilibrium {
        std::int32_t row;  // 33 Helium, 49 R23, 55 Neon, 50 Ammonia_ha, 35 n-pentane, 64 Methanol
        real reduced, cpLiquid, cpVapour, tolerance;
    };
    for (const Equilibrium& c : {Equilibrium{33, 0.99L, 74.2098114291L, 97.8169945778L, 1e-7L},
                                 Equilibrium{33, 0.995L, 141.935535725L, 179.434645039L, 1e-7L},
                                 Equilibrium{49, 0.99999L, 53.9675927294L, 65.7058087846L, 1e-7L},
                                 Equilibrium{55, 0.995L, 46.6264329753L, 59.2286333742L, 1e-7L},
                                 Equilibrium{55, 0.999L, 259.92861303L, 296.446168562L, 1e-7L},
                                 Equilibrium{50, 0.9999L, 1413.30579936L, 1309.74850865L, 1e-7L},
                                 Equilibrium{50, 0.99999L, 1925.44582308L, 1783.96004724L, 1e-7L},
                                 Equilibrium{35, 0.98L, 5.64230847569L, 6.69386736817L, 1e-5L},
                                 Equilibrium{64, 0.999L, 48.6611128L, 59.3391311872L, 1e-4L}}) {
        auto f = MakeFluid(c.row);
        for (real x : {0.0L, 1.0L}) {
            const real expected = x == 0 ? c.cpLiquid : c.cpVapour;
            const Answer a = Get(*f, sSpecHeat, {{'T', c.reduced * f->Tc}, {'X', x}});
            // Where the saturated phase itself no longer holds against the
            // equation's phases (its measured rows), it is refused first.
            if (!f->SaturationRange->Holds(c.reduced * f->Tc, x)) {
                EXPECT_EQ(a.error, 137) << c.row << " " << D(c.reduced) << " x " << D(x);
                continue;
            }
            ASSERT_EQ(a.error, 0) << c.row << " " << D(c.reduced) << " x " << D(x);
            EXPECT_NEAR(D(a.value), D(expected), D(c.tolerance * expected)) << c.row << " " << D(c.reduced) << " x " << D(x);
        }
    }
}

TEST_F(HelmholtzEdgeStates, NegativeAbsolutePressuresAreRefusedWith144)
{
    for (std::int32_t row : {28, 29, 31, 33, 34, 35, 37, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
                             62, 64}) {
        auto f = MakeFluid(row);
        EXPECT_EQ(Get(*f, sVolume, {{'T', f->Tc}, {'P', -99814}}).error, 144) << row;
        EXPECT_EQ(Get(*f, sTemperature, {{'P', -10}, {'H', 100}}).error, 144) << row;
        EXPECT_EQ(Get(*f, sTemperature, {{'P', 0}, {'X', 0.5L}}).error, 144) << row;
    }
}

TEST_F(HelmholtzEdgeStates, DerivedPropertiesAtTheLowestTemperatureStepInward)
{
    // cv's step of 0.1 K, cp's and the expansion coefficient's of 0.001 K
    // went below the range (137, and a division by zero after it).
    for (std::int32_t row : {28, 29, 31, 33, 34, 35, 37, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
                             62, 64}) {
        auto f = MakeFluid(row);
        for (real above : {0.0L, 0.05L}) {
            const real T = f->Tmin + above;
            const real P = std::max<real>(2 * f->SatPressure(T), 1000);
            const Answer k = Get(*f, sIsentropicIndex, {{'T', T}, {'P', P}});
            EXPECT_EQ(k.error, 0) << row << " " << D(T);
            EXPECT_FALSE(k.fault) << row << " " << D(T);
            EXPECT_GT(k.value, 1) << row << " " << D(T);
            const Answer cp = Get(*f, sSpecHeat, {{'T', T}, {'P', P}});
            EXPECT_EQ(cp.error, 0) << row;
            EXPECT_GT(cp.value, 0) << row;
            EXPECT_EQ(Get(*f, sVolExpCoef, {{'T', T}, {'P', P}}).error, 0) << row;
        }
    }
}

TEST_F(HelmholtzEdgeStates, CompressedLiquidsComeBackFromHAndS)
{
    // Nitrogen at 94.8 K, 798.86 kPa, and a compressed liquid of every fluid
    // halfway to its critical temperature at 1.5 times its saturation
    // pressure: (h, s) and (u, s) give T and P back.
    // A liquid's h and s tell its temperature and pressure only loosely
    // (both change with P a thousand times less than with T), so each
    // state found is held to giving back h and s, its volume to 1e-4 and its
    // temperature to 0.02 K.
    auto nitrogen = MakeFluid(28);
    EXPECT_NEAR(D(Get(*nitrogen, sTemperature, {{'H', -394.409L}, {'S', -3.58095L}}).value), 94.8, 2e-3);
    EXPECT_NEAR(D(Get(*nitrogen, sPressure, {{'H', -394.409L}, {'S', -3.58095L}}).value), 798.86, 30);
    for (std::int32_t row : {28, 29, 31, 33, 34, 35, 37, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
                             62, 64}) {
        auto f = MakeFluid(row);
        const real T = (f->Tmin + f->Tc) / 2, P = 1.5L * f->SatPressure(T);
        const real h = Get(*f, sEnthalpy, {{'T', T}, {'P', P}}).value;
        const real u = Get(*f, sIntEnergy, {{'T', T}, {'P', P}}).value;
        const real s = Get(*f, sEntropy, {{'T', T}, {'P', P}}).value;
        const real v = Get(*f, sVolume, {{'T', T}, {'P', P}}).value;
        for (char y : {'H', 'U'}) {
            const real value = y == 'H' ? h : u;
            const Answer back = Get(*f, sTemperature, {{y, value}, {'S', s}});
            ASSERT_EQ(back.error, 0) << row << " " << y;
            EXPECT_FALSE(back.fault) << row << " " << y;
            EXPECT_NEAR(D(back.value), D(T), 0.02) << row << " " << y;
            EXPECT_NEAR(D(Get(*f, sVolume, {{y, value}, {'S', s}}).value / v), 1, 1e-4) << row << " " << y;
            EXPECT_EQ(Get(*f, sQuality, {{y, value}, {'S', s}}).value, -100) << row << " " << y;
            const real Pback = Get(*f, sPressure, {{y, value}, {'S', s}}).value;
            const std::int32_t slot = y == 'H' ? sEnthalpy : sIntEnergy;
            EXPECT_NEAR(D(Get(*f, slot, {{'T', back.value}, {'P', Pback}}).value - value), 0, 1e-6) << row << " " << y;
            EXPECT_NEAR(D(Get(*f, sEntropy, {{'T', back.value}, {'P', Pback}}).value - s), 0, 1e-6) << row << " " << y;
        }
    }
}

TEST_F(HelmholtzEdgeStates, CornersOfTheRangeAreStatesOfEveryPair)
{
    struct Case {
        const char* what;
        std::int32_t row;
        real T, P;  // P < 0: that many times the saturation pressure at T
        char a, b;
    };
    const Case cases[] = {
        // (P, s) at (Tmin, 0.999 Pmax) ran its temperature below zero (143).
        {"Oxygen", 31, 54.36L, 0.999L * 82000, 'P', 'S'},
        {"Ethylene", 34, 104, 0.999L * 260000, 'P', 'S'},
        {"Ethane", 48, 90.348L, 0.999L * 69000, 'P', 'S'},
        {"Propane_ha", 52, 85.47L, 0.999L * 100000, 'P', 'S'},
        {"R22_ha", 57, 116, 0.999L * 60000, 'P', 'S'},
        {"Propylene", 61, 100, 0.999L * 200000, 'P', 'S'},
        // (P, v) of the liquid at Tmin, 1.001 Psat (210).
        {"CarbonDioxide", 29, 216.591L, -1.001L, 'P', 'V'},
        {"Ethylene", 34, 104, -1.001L, 'P', 'V'},
        {"n-pentane", 35, 177, -1.001L, 'P', 'V'},
        {"Ammonia_ha", 50, 195.495L, -1.001L, 'P', 'V'},
        {"n-Butane", 54, 134.86L, -1.001L, 'P', 'V'},
        {"R22_ha", 57, 116, -1.001L, 'P', 'V'},
        {"RC318", 62, 233.5L, -1.001L, 'P', 'V'},
        {"Methanol", 64, 175.61L, -1.001L, 'P', 'V'},
        {"Propane_ha", 52, 170, -1.001L, 'P', 'V'},
        // (P, h) and (P, s) at 2e-6 kPa (317, 318).
        {"Neon", 55, 100, 2e-6L, 'P', 'H'},
        {"Neon", 55, 100, 2e-6L, 'P', 'S'},
        {"R152a", 58, 400, 2e-6L, 'P', 'H'},
        {"R152a", 58, 400, 2e-6L, 'P', 'S'},
        {"Isopentane", 60, 500, 2e-6L, 'P', 'H'},
        {"Isopentane", 60, 500, 2e-6L, 'P', 'S'},
        // Helium at (Tmax, Pmax) (210).
        {"Helium", 33, 1500, 0.999L * 100000, 'P', 'H'},
        {"Helium", 33, 1500, 0.999L * 100000, 'P', 'S'},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        const real P = c.P < 0 ? -c.P * f->SatPressure(c.T) : c.P;
        const std::string what = std::string(c.what) + " (" + c.a + ", " + c.b + ")";
        const std::int32_t slot = c.b == 'H' ? sEnthalpy : c.b == 'S' ? sEntropy : sVolume;
        const real value = Get(*f, slot, {{'T', c.T}, {'P', P}}).value;
        const Answer T = Get(*f, sTemperature, {{c.a, P}, {c.b, value}});
        EXPECT_EQ(T.error, 0) << what;
        EXPECT_FALSE(T.fault) << what;
        EXPECT_NEAR(D(T.value / c.T), 1, 1e-5) << what;
    }
}

TEST_F(HelmholtzEdgeStates, ASaturationWindowBelowOneKilopascalIsRelative)
{
    // Propane_ha at 113.9 K: Psat 8.3e-4 kPa, of which 1e-7 kPa is 1.2e-4.
    auto propane = MakeFluid(52);
    const real Psat = propane->SatPressure(113.9L);
    EXPECT_EQ(Get(*propane, sQuality, {{'T', 113.9L}, {'P', Psat * (1 + 1e-4L)}}).value, -100);
    EXPECT_EQ(Get(*propane, sQuality, {{'T', 113.9L}, {'P', Psat * (1 - 1e-4L)}}).value, 100);
    EXPECT_EQ(Get(*propane, sQuality, {{'T', 113.9L}, {'P', Psat * (1 + 1e-8L)}}).error, 204);
    // Above 1 kPa the window stays 1e-7 kPa.
    auto steam = MakeFluid(56);
    EXPECT_EQ(Get(*steam, sVolume, {{'T', 400}, {'P', steam->SatPressure(400) + 5e-8L}}).error, 204);
    EXPECT_EQ(Get(*steam, sVolume, {{'T', 400}, {'P', steam->SatPressure(400) + 2e-7L}}).error, 0);
}

TEST_F(HelmholtzEdgeStates, RangeMessagesAllowNothingTheyRefuse)
{
    // Below the lowest temperature of Steam_IAPWS (273.15 K) and R32
    // (136.34 K): the message's range, rounded to four digits, said
    // "273.1 < T" and refused 273.127 K.
    struct Case {
        std::int32_t row;
        real T;
        const char* range;
    };
    for (const Case c : {Case{56, 273.127L, "273.15 < T [K] < 5000"}, Case{37, 136.3L, "136.34 < T [K] < 435"}}) {
        auto f = MakeFluid(c.row);
        MessageParams = {};
        EXPECT_EQ(Get(*f, sEnthalpy, {{'T', c.T}, {'P', 100}}).error, 137);
        EXPECT_EQ(MessageParams[1], c.range);
        // IsentropicIndex keeps that range; it named itself in its place.
        MessageParams = {};
        EXPECT_EQ(Get(*f, sIsentropicIndex, {{'T', c.T}, {'P', 100}}).error, 137);
        EXPECT_EQ(MessageParams[1], c.range);
    }
    // A two-phase refusal still names IsentropicIndex.
    auto steam = MakeFluid(56);
    EXPECT_EQ(Get(*steam, sIsentropicIndex, {{'T', 400}, {'X', 0.5L}}).error, 214);
    EXPECT_EQ(MessageParams[1], "IsentropicIndex");
    auto n2 = MakeFluid(28);
    EXPECT_EQ(Get(*n2, sIsentropicIndex, {{'T', 100}, {'X', 0.5L}}).error, 214);
    EXPECT_EQ(MessageParams[1], "IsentropicIndex");
}

TEST_F(HelmholtzEdgeStates, MethanolsViscosityHasNoValueWhereItsPressureFactorHasNone)
{
    // Below about 246 K the correlation's pressure factor ((d + P) / (d +
    // 101.3)) turns negative beyond P = -d (41 MPa at 220 K). (At 175.63 K
    // and 799.2 MPa, where it gave 0 with no error, the state itself is now
    // refused: the equation's cv is negative there.)
    auto methanol = MakeFluid(64);
    const Answer mu = Get(*methanol, sViscosity, {{'T', 220}, {'P', 100000}});
    EXPECT_EQ(mu.error, 142);
    EXPECT_EQ(MessageParams[1], "Viscosity");
    EXPECT_EQ(Get(*methanol, sViscosity, {{'T', 175.63L}, {'P', 799200}}).error, 140);
    // Where the factor is positive the correlation stands.
    const Answer low = Get(*methanol, sViscosity, {{'T', 175.63L}, {'P', 100}});
    EXPECT_EQ(low.error, 0);
    EXPECT_GT(low.value, 0.005);
}

} // namespace
} // namespace kav
