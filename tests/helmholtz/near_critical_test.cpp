// The Helmholtz fluids near their critical points, above Pc and at the ends
// of their ranges, through their property slots as an equation calls them:
// every state either gives back what it was given or is refused with a
// message that names the range its formula holds in.
#include "properties/helmholtz/helmholtz_state.h"
#include "runtime/error_state.h"
#include "tests/helmholtz/fluid_support.h"
#include "tests/helmholtz/slot_test_support.h"
#include "tests/properties/property_call_helpers.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <utility>

namespace kav {
namespace {

using namespace kav::testing;

class HelmholtzNearCritical : public HelmholtzSlotTest {
protected:
    struct Answer {
        real value;
        std::int32_t error;
        std::string range;  // MessageParams[1] of an error
        bool fault;
    };
    static Answer Get(THelmholtzFluid& f, std::int32_t slot, std::initializer_list<Arg> args)
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        MessageParams = {};
        const real value = CallSlot(f, slot, args);
        Answer a{value, ErrorNumber, ErrorNumber > 0 ? MessageParams[1] : "",
                 std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0};
        ErrorNumber = 0;
        return a;
    }
};

double D(real x)
{
    return static_cast<double>(x);
}

TEST_F(HelmholtzNearCritical, NPentaneTakesItsOwnConstants)
{
    auto f = MakeFluid(35);
    EXPECT_EQ(D(Get(*f, sTcrit, {}).value), 469.69);
    EXPECT_EQ(D(Get(*f, sPcrit, {}).value), 3364);
    EXPECT_NEAR(D(Get(*f, sVcrit, {}).value * 3.182524394L * 72.147L), 1, 1e-15);
    EXPECT_EQ(D(Get(*f, sMolarMass, {}).value), 72.147);
    EXPECT_EQ(D(f->R), 8.315952424);
}

TEST_F(HelmholtzNearCritical, NPentaneNearItsCriticalPoint)
{
    auto f = MakeFluid(35);
    // 465.003 K, 3150 kPa lies above the saturation pressure: a liquid of
    // positive cp (it was the unstable middle root, cp -26, labelled vapour).
    const Answer v = Get(*f, sVolume, {{'T', 465.003L}, {'P', 3150}});
    ASSERT_EQ(v.error, 0);
    EXPECT_EQ(Get(*f, sQuality, {{'T', 465.003L}, {'P', 3150}}).value, -100);
    EXPECT_GT(D(Get(*f, sSpecHeat, {{'T', 465.003L}, {'P', 3150}}).value), 0);
    EXPECT_NEAR(D(Get(*f, sPressure, {{'T', 465.003L}, {'V', v.value}}).value), 3150, 1e-6);
    // The saturated liquid's cp is positive up to where the liquid holds
    // (it was negative from 463 to 468 K), and rises toward it; from
    // 467.003 K, where the ancillary liquid leaves the equation's (h' 6.3 %
    // of the latent heat low at 467.5 K), it is refused.
    real last = 0;
    for (real T = 463; T <= 469; T += 1) {
        const Answer cp = Get(*f, sSpecHeat, {{'T', T}, {'X', 0}});
        if (T > 467.003L) {
            EXPECT_EQ(cp.error, 137) << D(T);
            continue;
        }
        ASSERT_EQ(cp.error, 0) << D(T);
        EXPECT_GT(D(cp.value), D(last)) << D(T);
        last = cp.value;
    }
    // From 3170 to 3180 kPa at 465 and 466 K every state is answered, or
    // refused with the pressures its isotherm has states at (the vapour's
    // branch of the equation ends below the ancillary saturation pressure
    // there); never 210.
    for (real T : {465.0L, 466.0L}) {
        for (real P = 3170; P <= 3180; P += 2.5L) {
            const Answer a = Get(*f, sEnthalpy, {{'T', T}, {'P', P}});
            if (a.error == 0)
                continue;
            EXPECT_EQ(a.error, 140) << D(T) << " " << D(P);
            EXPECT_NE(a.range.find(" or P [kPa] > "), std::string::npos) << a.range;
        }
    }
}

TEST_F(HelmholtzNearCritical, DensityRootsOfTheirPhase)
{
    // Propane_ha at 99 MPa just below Tc: the liquid of 561 kg/m3, not the
    // unstable root at 1281 kg/m3 beyond the isotherm's pressure maximum.
    auto propane = MakeFluid(52);
    for (real T : {369.0L, 369.32L, 369.47L, 369.6L, 369.84L}) {
        const Answer v = Get(*propane, sVolume, {{'T', T}, {'P', 99000}});
        ASSERT_EQ(v.error, 0) << D(T);
        EXPECT_NEAR(D(1 / v.value), 561, 1.5) << D(T);
    }
    // Methanol above Tc and Pc: the secant does not converge beside the
    // loop its equation still has there; the state is found on the branch.
    auto methanol = MakeFluid(64);
    const Answer a = Get(*methanol, sVolume, {{'T', 513.89338L}, {'P', 8111.6035L}});
    const Answer b = Get(*methanol, sVolume, {{'T', 513.893L}, {'P', 8111.603L}});
    ASSERT_EQ(a.error, 0);
    ASSERT_EQ(b.error, 0);
    EXPECT_NEAR(D(a.value / b.value), 1, 1e-4);
    EXPECT_NEAR(D(Get(*methanol, sPressure, {{'T', 513.89338L}, {'V', a.value}}).value), 8111.6035, 1e-6);
}

TEST_F(HelmholtzNearCritical, PressuresWithoutAStateOfTheirPhaseNameTheirRange)
{
    struct Case {
        const char* what;
        std::int32_t row;
        real T, P;
        const char* range;
    };
    const Case cases[] = {
        // 1e-5 below the dew pressure, where the equation's vapour branch
        // ends 0.2 kPa (3.4 kPa) lower.
        {"R134a_ha", 47, 373.8057201L, 4028.12697L, "0.000001 < P [kPa] < 4027.9 or P [kPa] > 4028.2 at 373.806 K"},
        {"Propane_ha", 52, 368.00075L, 4128.36229L, "0.000001 < P [kPa] < 4125 or P [kPa] > 4128.404 at 368.001 K"},
        {"Isobutane", 53, 407.44215L, 3617.8085L, "0.000001 < P [kPa] < 3616.69 or P [kPa] > 3621.43 at 407.442 K"},
        // Helium's isotherms below some 10 K reach a greatest pressure.
        {"Helium", 33, 2.177L, 50000, "0.000001 < P [kPa] < 12834.55 at 2.177 K"},
        {"Helium", 33, 6.23L, 100000, "0.000001 < P [kPa] < 56050.9 at 6.23 K"},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        for (std::int32_t slot : {sVolume, sEnthalpy, sSpecHeat, sViscosity}) {
            const Answer a = Get(*f, slot, {{'T', c.T}, {'P', c.P}});
            EXPECT_EQ(a.error, 140) << c.what << " slot " << slot;
            EXPECT_EQ(a.range, c.range) << c.what << " slot " << slot;
            EXPECT_FALSE(a.fault) << c.what;
        }
    }
    // Helium's vapour 1e-5 below its dew pressure at 0.99 Tc is refused so
    // too (it was labelled liquid and refused transport with 215); 1e-3
    // below, the vapour stands.
    auto helium = MakeFluid(33);
    const real T = 0.99L * helium->Tc;
    // (Its saturated vapour there is refused: the pressure is the liquid's.)
    const real Pdew = Get(*helium, sPressure, {{'T', T}, {'X', 0}}).value;
    EXPECT_EQ(Get(*helium, sQuality, {{'T', T}, {'P', Pdew * (1 - 1e-5L)}}).error, 140);
    EXPECT_EQ(Get(*helium, sQuality, {{'T', T}, {'P', Pdew * (1 - 1e-3L)}}).value, 100);
    EXPECT_EQ(Get(*helium, sViscosity, {{'T', T}, {'P', Pdew * (1 - 1e-3L)}}).error, 0);
}

TEST_F(HelmholtzNearCritical, WetStatesNearTcComeBackFromEveryPair)
{
    // (h, s), (u, s), (h, v), (u, v) of wet states within 0.5 % of Tc: the
    // wet state again (the searches ended on a liquid beside the saturation
    // line, or on a second root above Tc).
    struct Case {
        const char* what;
        std::int32_t row;
        real T;
    };
    // (Where their wet states of quality 0.5 hold: helium's up to 5.134 K,
    // methanol's up to 510.133 K.)
    for (const Case& c : {Case{"Helium", 33, 5.13L}, Case{"Methanol", 64, 510.1L}}) {
        auto f = MakeFluid(c.row);
        const real h = Get(*f, sEnthalpy, {{'T', c.T}, {'X', 0.5L}}).value;
        const real u = Get(*f, sIntEnergy, {{'T', c.T}, {'X', 0.5L}}).value;
        const real s = Get(*f, sEntropy, {{'T', c.T}, {'X', 0.5L}}).value;
        const real v = Get(*f, sVolume, {{'T', c.T}, {'X', 0.5L}}).value;
        const std::initializer_list<Arg> pairs[] = {{{'H', h}, {'S', s}}, {{'U', u}, {'S', s}},
                                                    {{'H', h}, {'V', v}}, {{'U', u}, {'V', v}}};
        for (const auto& pair : pairs) {
            const Answer T = Get(*f, sTemperature, pair);
            const Answer x = Get(*f, sQuality, pair);
            ASSERT_EQ(T.error, 0) << c.what;
            EXPECT_NEAR(D(T.value), D(c.T), 1e-4 * D(c.T)) << c.what << " " << pair.begin()->letter;
            EXPECT_NEAR(D(x.value), 0.5, 1e-4) << c.what << " " << pair.begin()->letter;
        }
    }
    // n-pentane's wet state at 465.4 K may have the h and s of a state
    // beside the dome too (its ancillary saturation pressure lies 1.5 % above
    // its equation's own): (h, s) may give either, but h and s come back.
    auto pentane = MakeFluid(35);
    const real h = Get(*pentane, sEnthalpy, {{'T', 465.4L}, {'X', 0.5L}}).value;
    const real s = Get(*pentane, sEntropy, {{'T', 465.4L}, {'X', 0.5L}}).value;
    const real T = Get(*pentane, sTemperature, {{'H', h}, {'S', s}}).value;
    const real v = Get(*pentane, sVolume, {{'H', h}, {'S', s}}).value;
    EXPECT_NEAR(D(Get(*pentane, sEnthalpy, {{'T', T}, {'V', v}}).value), D(h), 1e-6);
    EXPECT_NEAR(D(Get(*pentane, sEntropy, {{'T', T}, {'V', v}}).value), D(s), 1e-6);
}

TEST_F(HelmholtzNearCritical, TheCriticalTemperatureWithAQualityIsTheCriticalPoint)
{
    // At Tc both phases meet: every quality gives P = Pc and v = vc (the
    // ancillary equations' ends at Tc lie beside them: ammonia's volume
    // 0.1 % and its pressure 13 kPa off, R134a_ha's liquid volume 3 % off),
    // and the critical point's own h, u, s and v come back from (T, y) and
    // (y, x) (210 before: the dome's lever rule at Tc divided by vV - vL = 0,
    // and the search along the saturation line stops short of Tc).
    const std::int32_t rows[] = {50, 51, 33, 29, 47, 55, 34, 61, 62, 64, 52};
    for (std::int32_t row : rows) {
        auto f = MakeFluid(row);
        const real Tc = f->Tc;
        for (real x : {0.0L, 0.5L, 1.0L}) {
            const Answer P = Get(*f, sPressure, {{'T', Tc}, {'X', x}});
            ASSERT_EQ(P.error, 0) << row << " x " << D(x);
            EXPECT_EQ(D(P.value), D(f->Pc)) << row << " x " << D(x);
            EXPECT_EQ(D(Get(*f, sVolume, {{'T', Tc}, {'X', x}}).value), D(f->vc)) << row << " x " << D(x);
        }
        const real h = Get(*f, sEnthalpy, {{'T', Tc}, {'X', 0.5L}}).value;
        const real u = Get(*f, sIntEnergy, {{'T', Tc}, {'X', 0.5L}}).value;
        const real s = Get(*f, sEntropy, {{'T', Tc}, {'X', 0.5L}}).value;
        for (const Arg& a : {Arg{'H', h}, Arg{'U', u}, Arg{'S', s}, Arg{'V', f->vc}}) {
            if (a.letter == 'V') {
                const Answer back = Get(*f, sEntropy, {{'T', Tc}, a});
                ASSERT_EQ(back.error, 0) << row;
                EXPECT_NEAR(D(back.value), D(s), 1e-6 * std::fabs(D(s)) + 1e-9) << row;
            } else {
                // The critical point again (helium's h at Tc came back at
                // 2016 kPa and its u at 23 MPa, where its equation, which
                // meets its Pc only to 0.5 %, has the same h and u).
                EXPECT_EQ(D(Get(*f, sVolume, {{'T', Tc}, a}).value), D(f->vc)) << row << " T, " << a.letter;
                EXPECT_EQ(D(Get(*f, sPressure, {{'T', Tc}, a}).value), D(f->Pc)) << row << " T, " << a.letter;
                EXPECT_EQ(D(Get(*f, sTemperature, {{'P', f->Pc}, a}).value), D(Tc)) << row << " P, " << a.letter;
            }
            // Along the saturated liquid h, u, s and v rise to Tc (the
            // vapour's h has a maximum below it, a second state of h at x = 1);
            // where the ancillary liquid reaches the critical value a little
            // below Tc (helium's vc at 5.1948 K, propane_ha's hc at 369.80 K)
            // that state has it too. Where the saturated states end below Tc
            // (helium's, carbon dioxide's) the critical point it is.
            const Answer T = Get(*f, sTemperature, {a, {'X', 0}});
            ASSERT_EQ(T.error, 0) << row << " " << a.letter;
            EXPECT_NEAR(D(T.value), D(Tc), 2e-4 * D(Tc)) << row << " " << a.letter;
        }
        // (h, s), (P, v): some hundreds of (T, P) runs that found no state.
        EXPECT_EQ(D(Get(*f, sTemperature, {{'H', h}, {'S', s}}).value), D(Tc)) << row;
        EXPECT_EQ(D(Get(*f, sTemperature, {{'P', f->Pc}, {'V', f->vc}}).value), D(Tc)) << row;
    }
    // A Tc converted from degrees Celsius is Tc (R134a_ha and Propylene
    // refused it with 209, a rounding above).
    UnitSystem = Units(false, false, false);
    for (std::int32_t row : {47, 61}) {
        auto f = MakeFluid(row);
        const Answer P = Get(*f, sPressure, {{'T', f->Tc - 273.15L}, {'X', 0.5L}});
        ASSERT_EQ(P.error, 0) << row;
        EXPECT_EQ(D(P.value), D(f->Pc)) << row;
    }
}

TEST_F(HelmholtzNearCritical, SaturatedStatesNearTcComeBackFromTheirPressure)
{
    // The saturation temperature of P is found to 0.001 K; next to Tc that
    // moves the saturated liquid's (vapour's) h, u and s by more than the
    // (T, P) runs' saturation window, so that the saturated state's own y lay
    // just outside the lever rule's interval and the isobar's search found
    // no state (210). It is the saturated state. (Isobutane's at 0.995 Tc:
    // from 406.0 K its fitted saturated states are refused.)
    struct Case {
        std::int32_t row;
        real fraction, x;
    };
    // (Methanol's saturated vapour holds to 508.567 K, 0.99063 Tc.)
    const Case cases[] = {{51, 0.99L, 0},  {51, 0.999L, 0}, {59, 0.995L, 1},   {33, 0.95L, 0},
                          {64, 0.9906L, 1}, {47, 0.95L, 0},  {53, 0.995L, 0}, {31, 0.999L, 1}};
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        const real T = c.fraction * f->Tc;
        const real P = Get(*f, sPressure, {{'T', T}, {'X', c.x}}).value;
        const std::string what = std::to_string(c.row) + " " + std::to_string(D(c.fraction)) + " x " + std::to_string(D(c.x));
        for (auto [letter, slot] : {std::pair{'H', sEnthalpy}, {'U', sIntEnergy}, {'S', sEntropy}}) {
            const real y = Get(*f, slot, {{'T', T}, {'X', c.x}}).value;
            const Answer back = Get(*f, sTemperature, {{'P', P}, {letter, y}});
            ASSERT_EQ(back.error, 0) << what << " " << letter;
            EXPECT_NEAR(D(back.value), D(T), 1e-5 * D(T)) << what << " " << letter;
            const Answer x = Get(*f, sQuality, {{'P', P}, {letter, y}});
            EXPECT_TRUE(D(x.value) == D(c.x) || D(x.value) == (c.x == 0 ? -100 : 100) ||
                        std::fabs(D(x.value - c.x)) < 1e-4)
                << what << " " << letter << " " << D(x.value);
        }
    }
}

TEST_F(HelmholtzNearCritical, TransportFitsHoldWhereTheyArePositive)
{
    // n-pentane's liquid viscosity, a cubic in T, passes zero at 463.5 K.
    auto pentane = MakeFluid(35);
    const Answer hot = Get(*pentane, sViscosity, {{'T', 466}, {'P', 5000}});
    EXPECT_EQ(hot.error, 137);
    EXPECT_EQ(hot.range.substr(0, 14), "177 < T [K] < ");
    EXPECT_NEAR(std::stod(hot.range.substr(14)), 463.5, 0.1);
    const Answer warm = Get(*pentane, sViscosity, {{'T', 460}, {'P', 5000}});
    EXPECT_EQ(warm.error, 0);
    EXPECT_GT(D(warm.value), 0);
    // Argon's correlations beyond the pole of their rational term at 1 GPa.
    auto argon = MakeFluid(59);
    for (const auto& [slot, T] : {std::pair<std::int32_t, real>{sViscosity, 123.9346L}, {sConductivity, 158.22135L}}) {
        const Answer a = Get(*argon, slot, {{'T', T}, {'P', 999000}});
        EXPECT_EQ(a.error, 140) << slot;
        EXPECT_NE(a.range.find(" < P [kPa] < "), std::string::npos) << a.range;
    }
    // Past the density of the liquid at the triple point, where their data
    // end, they are refused also where they are positive (past the pole, or
    // before it at 700 K), the message naming where that density is reached.
    for (const auto& [slot, T] : {std::pair<std::int32_t, real>{sViscosity, 83.806L}, {sConductivity, 700}}) {
        const Answer a = Get(*argon, slot, {{'T', T}, {'P', 1000000}});
        EXPECT_EQ(a.error, 140) << slot;
        EXPECT_NE(a.range.find(" < P [kPa] < "), std::string::npos) << a.range;
    }
}

TEST_F(HelmholtzNearCritical, ImpossibleHeatCapacitiesAreRefused)
{
    // Methanol's equation gives cv < 0 at its lowest temperatures above some
    // 430 MPa: the state is refused, the message naming the pressure up to
    // which it holds (it answered with cp < 0, and (T, s) at 799 MPa gave
    // back 0.00018 kPa).
    auto methanol = MakeFluid(64);
    for (real P : {792000.0L, 799000.0L}) {
        for (std::int32_t slot : {sSpecHeat, sVolume, sEntropy}) {
            const Answer a = Get(*methanol, slot, {{'T', 175.7L}, {'P', P}});
            EXPECT_EQ(a.error, 140) << D(P);
            EXPECT_EQ(a.range.substr(0, 22), "0.000001 < P [kPa] < 4") << a.range;
        }
    }
    EXPECT_EQ(Get(*methanol, sSpecHeat, {{'T', 175.7L}, {'P', 400000}}).error, 0);
    // Propane_ha's saturated liquid at 0.999 Tc, where its ancillary density
    // lies between the spinodals: cp refused with the temperatures below.
    auto propane = MakeFluid(52);
    const Answer cp = Get(*propane, sSpecHeat, {{'T', 0.999L * propane->Tc}, {'X', 0}});
    EXPECT_EQ(cp.error, 137);
    EXPECT_EQ(cp.range.substr(0, 16), "85.47 < T [K] < ");
}

TEST_F(HelmholtzNearCritical, MessagesNameTheLimitsEnforced)
{
    // The pressure floor is 1e-6 kPa, and the message says so.
    auto propane = MakeFluid(52);
    const Answer low = Get(*propane, sVolume, {{'T', 85.5127L}, {'P', 1.7e-7L}});
    EXPECT_EQ(low.error, 140);
    EXPECT_EQ(low.range, "0.000001 < P [kPa] < 100000");
    // Helium's compressed liquid at 4.94 K and 1864 kPa is denser than its
    // saturated liquid at Tmin: (P, v), (h, v), (u, v), (s, v) find it (the
    // range of the searched pairs took the least volume at Tmin and Pmax,
    // a pressure helium's isotherm there never reaches, and refused it).
    auto helium = MakeFluid(33);
    const real v = Get(*helium, sVolume, {{'T', 4.94L}, {'P', 1864}}).value;
    const real h = Get(*helium, sEnthalpy, {{'T', 4.94L}, {'P', 1864}}).value;
    const real u = Get(*helium, sIntEnergy, {{'T', 4.94L}, {'P', 1864}}).value;
    const real s = Get(*helium, sEntropy, {{'T', 4.94L}, {'P', 1864}}).value;
    for (const Arg& a : {Arg{'P', 1864}, Arg{'H', h}, Arg{'U', u}, Arg{'S', s}}) {
        const Answer T = Get(*helium, sTemperature, {a, {'V', v}});
        ASSERT_EQ(T.error, 0) << a.letter;
        EXPECT_NEAR(D(T.value), 4.94, 1e-6) << a.letter;
    }
    // The saturation temperature of a pressure far below 1 kPa comes back to
    // 0.001 K (the residual's 1e-6 kPa was several per cent of it).
    for (std::int32_t row : {53, 57, 61, 64}) {
        auto f = MakeFluid(row);
        const real P = Get(*f, sPressure, {{'T', f->Tmin}, {'X', 0}}).value;
        EXPECT_NEAR(D(Get(*f, sTemperature, {{'P', P}, {'X', 0}}).value), D(f->Tmin), 1e-3) << row;
    }
}

TEST_F(HelmholtzNearCritical, HeliumSaturatedStatesEndWhereItsTwoPhasesMeet)
{
    // From 5.184 K helium's saturated-vapour equation gives the critical
    // density itself and its liquid's lies within 0.01 % of it (h at x = 0
    // and x = 1 the same from 5.185 K, no pair recovering a quality: 210):
    // its saturated and wet states there are refused, naming the
    // temperatures at which their quality holds against its equation's
    // phases (the saturated liquid up to 5.150 K, the vapour up to 5.123 K,
    // a quality of 0.5 up to 5.134 K and from 5.179 to 5.184 K); below, they
    // answer, and T = Tc is the critical point.
    auto helium = MakeFluid(33);
    for (real T : {5.1845L, 5.19L, 5.195L}) {
        for (real x : {0.0L, 0.5L, 1.0L}) {
            const Answer h = Get(*helium, sEnthalpy, {{'T', T}, {'X', x}});
            EXPECT_EQ(h.error, 137) << D(T) << " x " << D(x);
            EXPECT_EQ(h.range.rfind("2.1768 < T [K] < 5.1", 0), 0u) << D(T) << " " << h.range;
        }
        // From a pressure of the band too.
        EXPECT_EQ(Get(*helium, sTemperature, {{'P', helium->SatPressure(T)}, {'X', 0.5L}}).error, 137) << D(T);
    }
    EXPECT_EQ(Get(*helium, sEnthalpy, {{'T', 5.19L}, {'X', 0}}).range,
              "2.1768 < T [K] < 5.149 for the saturated liquid (P [kPa] < 219.594)");
    const Answer liquid = Get(*helium, sEnthalpy, {{'T', 5.12L}, {'X', 0}});
    const Answer vapour = Get(*helium, sEnthalpy, {{'T', 5.12L}, {'X', 1}});
    EXPECT_EQ(liquid.error, 0);
    EXPECT_EQ(vapour.error, 0);
    EXPECT_GT(D(vapour.value - liquid.value), 0);
    EXPECT_EQ(D(Get(*helium, sPressure, {{'T', helium->Tc}, {'X', 0.5L}}).value), D(helium->Pc));
    // Single-phase states beside the line in the band stand.
    EXPECT_EQ(Get(*helium, sQuality, {{'T', 5.19L}, {'P', 0.9L * helium->SatPressure(5.19L)}}).value, 100);
}

} // namespace
} // namespace kav
