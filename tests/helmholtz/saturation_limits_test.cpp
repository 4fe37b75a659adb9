// The Helmholtz fluids where their saturation equations end: saturated and
// wet states only where the two phases stay apart (in order, the vapour the
// lighter), the values of a quality line only within that line's range, the
// saturated phases' heat capacities as their own phases have them, the
// pressures between the saturation equation's end and Pc single-phase, and
// the critical point's derived properties refused.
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

namespace kav {
namespace {

using namespace kav::testing;

double D(real x)
{
    return static_cast<double>(x);
}

class HelmholtzSaturationLimits : public HelmholtzSlotTest {
protected:
    struct Answer {
        real value;
        std::int32_t error;
        std::string range, given;  // MessageParams[1] and [2] of an error
        bool fault;
    };
    static Answer Get(THelmholtzFluid& f, std::int32_t slot, std::initializer_list<Arg> args)
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        MessageParams = {};
        const real value = CallSlot(f, slot, args);
        Answer a{value, ErrorNumber, ErrorNumber > 0 ? MessageParams[1] : "", ErrorNumber > 0 ? MessageParams[2] : "",
                 std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0};
        ErrorNumber = 0;
        return a;
    }
};

// Every Helmholtz type, by substance row.
const std::int32_t kRows[] = {28, 29, 31, 33, 34, 35, 37, 47, 48, 49, 50, 51, 52,
                              53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 64};

// From 0.9 Tc to within 1e-11 of it, for every type: a saturated state is
// either refused with 137 (where its type's measured rows do not hold it,
// naming where they do) or has its vapour lighter than its liquid and of
// higher h and s, at a saturation pressure that rises with T; and the wet
// state between them comes back from its pressure. Carbon dioxide,
// ethylene, n-pentane, R22_ha, propylene and RC318 gave one density for
// both phases (CO2 0.928 vc at 0.999999 Tc, so that (P, h) of x = 0.5 gave
// x = 0 and (P, s) gave 100); R22_ha at 1e-10 below Tc a vapour denser than
// its liquid.
TEST_F(HelmholtzSaturationLimits, SaturatedPhasesStayApartOrAreRefused)
{
    for (std::int32_t row : kRows) {
        auto f = MakeFluid(row);
        real lastP = 0;
        int answered = 0;
        for (real e = 1e-1L; e > 1e-11L; e /= 1.25L) {
            const real T = f->Tc * (1 - e);
            const std::string at = std::to_string(row) + " T " + std::to_string(D(T));
            const Answer vL = Get(*f, sVolume, {{'T', T}, {'X', 0}});
            const Answer vV = Get(*f, sVolume, {{'T', T}, {'X', 1}});
            const bool liquidHolds = f->SaturationRange->Holds(T, 0), vapourHolds = f->SaturationRange->Holds(T, 1);
            if (!liquidHolds || !vapourHolds) {
                EXPECT_EQ(vL.error, liquidHolds ? 0 : 137) << at;
                EXPECT_EQ(vV.error, vapourHolds ? 0 : 137) << at;
                if (!liquidHolds)
                    EXPECT_NE(vL.range.find(" for the saturated liquid"), std::string::npos) << at << vL.range;
                if (!vapourHolds)
                    EXPECT_NE(vV.range.find(" for the saturated vapour"), std::string::npos) << at << vV.range;
                continue;
            }
            ASSERT_EQ(vL.error, 0) << at;
            ASSERT_EQ(vV.error, 0) << at;
            EXPECT_GT(D(vV.value), D(vL.value)) << at;
            const real hL = Get(*f, sEnthalpy, {{'T', T}, {'X', 0}}).value;
            const real hV = Get(*f, sEnthalpy, {{'T', T}, {'X', 1}}).value;
            const real sL = Get(*f, sEntropy, {{'T', T}, {'X', 0}}).value;
            const real sV = Get(*f, sEntropy, {{'T', T}, {'X', 1}}).value;
            EXPECT_GT(D(hV), D(hL)) << at;
            EXPECT_GT(D(sV), D(sL)) << at;
            const real P = Get(*f, sPressure, {{'T', T}, {'X', 0}}).value;
            EXPECT_GT(D(P), D(lastP)) << at;
            lastP = P;
            // The wet state comes back wet; within 0.01 K of Tc only as
            // closely as the saturation temperature of P is found (0.001 K).
            const real hWet = (hL + hV) / 2;
            const Answer x = Get(*f, sQuality, {{'P', P}, {'H', hWet}});
            ASSERT_EQ(x.error, 0) << at;
            if (T < f->Tc - 0.01L)
                EXPECT_NEAR(D(x.value), 0.5, 1e-3) << at;
            else
                EXPECT_TRUE(x.value > 0 && x.value < 1) << at << " x " << D(x.value);
            ++answered;
        }
        // (n-pentane's saturated vapour holds up to 0.971 Tc.)
        EXPECT_GE(answered, 5) << row;
    }
    // Where the phases of carbon dioxide's saturation equations meet
    // (304.127159 K) its wet states end, and from a pressure above that
    // temperature's saturation pressure they are refused too; below, its
    // wet state of quality 0.5 holds to 304.108 K (its liquid's h 5.9 % of
    // the latent heat low at 304.099 K).
    auto co2 = MakeFluid(29);
    EXPECT_EQ(Get(*co2, sVolume, {{'T', 304.1L}, {'X', 0.5L}}).error, 0);
    const Answer beyond = Get(*co2, sEnthalpy, {{'T', 0.999999L * co2->Tc}, {'X', 0.5L}});
    EXPECT_EQ(beyond.error, 137);
    EXPECT_EQ(beyond.range.rfind("216.591 < T [K] < 304.07", 0), 0u) << beyond.range;
    EXPECT_NE(beyond.range.find(" for a two-phase state of quality 0.5"), std::string::npos) << beyond.range;
    EXPECT_EQ(beyond.given, "304.127696 K");
    EXPECT_EQ(Get(*co2, sTemperature, {{'P', 7377.2L}, {'X', 0.5L}}).error, 137);
    // Tc itself stays the critical point.
    EXPECT_EQ(D(Get(*co2, sVolume, {{'T', co2->Tc}, {'X', 0.5L}}).value), D(co2->vc));
}

// h, u or s with a quality that no saturated state of the fluid has: the
// quality line's search ended below the range (Ammonia_ha h = 1180 kJ/kg at
// x = 1 gave 115.26 K, its lowest temperature being 195.495 K; neon's s at
// x = 0.5 22.2 K) and is refused naming the range of the value along the
// line; the critical point's own value is the critical point.
TEST_F(HelmholtzSaturationLimits, QualityLinesAnswerOnlyTheirOwnValues)
{
    auto ammonia = MakeFluid(50);
    for (std::int32_t slot : {sTemperature, sPressure, sVolume}) {
        const Answer a = Get(*ammonia, slot, {{'H', 1180}, {'X', 1}});
        EXPECT_EQ(a.error, 137) << slot;
        EXPECT_EQ(a.range.rfind("195.495 < T [K] < 404.326571 for a saturated or two-phase state (h [kJ/kg] from ", 0),
                  0u)
            << a.range;
        // (Whole within the message's 255 characters: a clause after it was cut.)
        EXPECT_EQ(a.given, "that of h = 1180 kJ/kg at x = 1");
    }
    // Inside the line's range its state comes back (300 K: Tillner-Roth's
    // saturated vapour there).
    const real h300 = Get(*ammonia, sEnthalpy, {{'T', 300}, {'X', 1}}).value;
    EXPECT_NEAR(D(Get(*ammonia, sTemperature, {{'H', h300}, {'X', 1}}).value), 300, 1e-6);
    // In every unit system alike: refused, naming the value as given.
    UnitSystem = Units(true, false, true);
    const Answer english = Get(*ammonia, sTemperature, {{'H', 1180 / 2.326L}, {'X', 1}});
    EXPECT_EQ(english.error, 137);
    EXPECT_NE(english.range.find("h [Btu/lb_m] from "), std::string::npos) << english.range;
    UnitSystem = Units(false, true, true);
    EXPECT_EQ(Get(*ammonia, sTemperature, {{'H', 1180 * ammonia->M}, {'X', 1}}).error, 137);
    UnitSystem = Units(false, false, true);

    // The critical point's h (and u and s) at x = 1: that point.
    for (std::int32_t row : {51, 29, 37, 31, 55, 49, 34, 50}) {
        auto f = MakeFluid(row);
        for (auto [letter, slot] : {std::pair{'H', sEnthalpy}, {'U', sIntEnergy}, {'S', sEntropy}}) {
            const real yc = Get(*f, slot, {{'T', f->Tc}, {'X', 1}}).value;
            const Answer T = Get(*f, sTemperature, {{letter, yc}, {'X', 1}});
            ASSERT_EQ(T.error, 0) << row << " " << letter;
            // Tc, or the saturated vapour of the same value below it; never
            // a temperature below the range.
            EXPECT_GE(D(T.value), D(f->Tmin)) << row << " " << letter;
            EXPECT_LE(D(T.value), D(f->Tc)) << row << " " << letter;
        }
    }
    // Neon's entropy at x = 0.5 beyond what its quality line reaches.
    auto neon = MakeFluid(55);
    const real sc = Get(*neon, sEntropy, {{'T', neon->Tc}, {'X', 0.5L}}).value;
    const Answer s = Get(*neon, sTemperature, {{'S', sc + 0.01L}, {'X', 0.5L}});
    EXPECT_EQ(s.error, 137);
    EXPECT_EQ(s.range.substr(0, 22), "24.56 < T [K] < 44.489");
    EXPECT_EQ(D(Get(*neon, sTemperature, {{'S', sc}, {'X', 0.5L}}).value), D(neon->Tc));
}

// A saturated phase's cp/cv is its own phase's, at its density in the phase
// equilibrium, as its cp is: the step along the saturation line gave a cv
// that made Ammonia_ha's saturated liquid 1.0002 at 202.7 K, and n-pentane's
// 1.3375 in SI but 1.0047 in degrees F.
TEST_F(HelmholtzSaturationLimits, SaturatedPhasesTakeTheirOwnRatio)
{
    // Tillner-Roth, Harms-Watzenberg and Baehr's saturated liquid.
    auto ammonia = MakeFluid(50);
    EXPECT_NEAR(D(Get(*ammonia, sIsentropicIndex, {{'T', 202.7L}, {'X', 0}}).value), 1.452, 1e-3);
    // The equation's own cp/cv at the phases' equilibrium densities, from
    // the exact derivatives of its coefficient file.
    struct Case {
        std::int32_t row;
        real T;
    };
    const Case cases[] = {{50, 202.7L}, {50, 380}, {51, 150}, {33, 2.29L}, {33, 2.343L}, {33, 4.5L}};
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        auto* equation = dynamic_cast<THelmholtzEquationFluid*>(f.get());
        ASSERT_NE(equation, nullptr);
        real P = 0, rhoL = f->SatLiquidDensity(c.T), rhoV = f->SatVaporDensity(c.T);
        ASSERT_TRUE(EquationSaturation(*f, c.T, P, rhoL, rhoV)) << c.row;
        for (real x : {0.0L, 1.0L}) {
            const DerivedProperties d = DerivedAt(*equation, c.T, x == 0 ? rhoL : rhoV);
            const Answer k = Get(*f, sIsentropicIndex, {{'T', c.T}, {'X', x}});
            ASSERT_EQ(k.error, 0) << c.row << " " << D(c.T) << " x " << D(x);
            EXPECT_NEAR(D(k.value), D(d.cp / d.cv), 1e-4 * D(d.cp / d.cv)) << c.row << " " << D(c.T) << " x " << D(x);
        }
    }
    // The same in every unit system (n-pentane, RC318).
    for (const auto& [row, T] : {std::pair<std::int32_t, real>{35, 328.783L}, {62, 300}}) {
        auto f = MakeFluid(row);
        for (real x : {0.0L, 1.0L}) {
            const real si = Get(*f, sIsentropicIndex, {{'T', T}, {'X', x}}).value;
            UnitSystem = Units(true, false, false);
            const Answer fahrenheit = Get(*f, sIsentropicIndex, {{'T', T * 1.8L - 459.67L}, {'X', x}});
            UnitSystem = Units(false, true, true);
            const Answer molar = Get(*f, sIsentropicIndex, {{'T', T}, {'X', x}});
            UnitSystem = Units(false, false, true);
            EXPECT_GT(D(si), 1.05) << row;
            EXPECT_NEAR(D(fahrenheit.value), D(si), 1e-9 * D(si)) << row << " x " << D(x);
            EXPECT_NEAR(D(molar.value), D(si), 1e-12 * D(si)) << row << " x " << D(x);
        }
    }
}

// Neon's and Ammonia_ha's saturation-pressure equations end below Pc at Tc
// (2670.37 of 2680 kPa, 11320.45 of 11333 kPa): a pressure between has no
// saturation temperature. (P, h), (P, u), (P, s) of the fluid just above Tc
// there gave a wet state below Tc (neon at 1.0001 Tc, 2679.73 kPa: 44.48917 K,
// x 0.303); they give the fluid. (P, x) there is refused as above the
// critical point, and (Pc, x) is the critical point, as (Tc, x) is.
TEST_F(HelmholtzSaturationLimits, PressuresAboveTheSaturationLineAreSinglePhase)
{
    for (std::int32_t row : {55, 50}) {
        auto f = MakeFluid(row);
        const real Ptop = f->SatPressure(f->Tc);
        ASSERT_LT(D(Ptop), D(f->Pc)) << row;
        for (real T : {1.0001L * f->Tc, 1.001L * f->Tc}) {
            for (real P : {Ptop + 0.3L * (f->Pc - Ptop), Ptop + 0.99L * (f->Pc - Ptop)}) {
                const std::string at = std::to_string(row) + " T " + std::to_string(D(T)) + " P " + std::to_string(D(P));
                for (auto [letter, slot] : {std::pair{'H', sEnthalpy}, {'U', sIntEnergy}, {'S', sEntropy}}) {
                    const real y = Get(*f, slot, {{'T', T}, {'P', P}}).value;
                    const Answer back = Get(*f, sTemperature, {{'P', P}, {letter, y}});
                    ASSERT_EQ(back.error, 0) << at << " " << letter;
                    EXPECT_NEAR(D(back.value), D(T), 1e-7 * D(T)) << at << " " << letter;
                    EXPECT_EQ(D(Get(*f, sQuality, {{'P', P}, {letter, y}}).value), 100) << at << " " << letter;
                }
            }
        }
        EXPECT_EQ(Get(*f, sTemperature, {{'P', (Ptop + f->Pc) / 2}, {'X', 0.5L}}).error, 209) << row;
        EXPECT_EQ(D(Get(*f, sTemperature, {{'P', f->Pc}, {'X', 0.5L}}).value), D(f->Tc)) << row;
        EXPECT_EQ(D(Get(*f, sVolume, {{'P', f->Pc}, {'X', 0}}).value), D(f->vc)) << row;
    }
}

// The critical point itself (T = Tc with a quality): its cp, cp/cv and
// expansion coefficient diverge there, and carbon dioxide's conductivity
// with its enhancement; differences there gave only rounding (Steam_IAPWS
// cp 7.7e13 in SI and 1.1e18 per kmol, its cp/cv 1.3e13 and 1.00007).
TEST_F(HelmholtzSaturationLimits, TheCriticalPointsDerivedPropertiesAreRefused)
{
    struct Case {
        std::int32_t row, slot;
        const char* property;
    };
    const Case cases[] = {{56, sSpecHeat, "SpecHeat"},  {56, sIsentropicIndex, "SpecHeat"}, {62, sSpecHeat, "SpecHeat"},
                          {29, sVolExpCoef, "VolExpCoef"}, {29, sConductivity, "Conductivity"}, {51, sPrandtl, "SpecHeat"}};
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        for (real x : {0.0L, 1.0L}) {
            const Answer a = Get(*f, c.slot, {{'T', f->Tc}, {'X', x}});
            EXPECT_EQ(a.error, 137) << c.row << " slot " << c.slot;
            EXPECT_NE(a.range.find(std::string(" for ") + c.property + " of a saturated state"), std::string::npos)
                << a.range;
            EXPECT_FALSE(a.fault) << c.row << " slot " << c.slot;
        }
        // Just below Tc, where their saturated states hold, they answer.
        const real T = (1 - 1e-3L) * f->Tc;
        const Answer below = Get(*f, c.slot, {{'T', T}, {'X', 0}});
        EXPECT_EQ(below.error, 0) << c.row << " slot " << c.slot;
        EXPECT_GT(D(below.value), 0) << c.row << " slot " << c.slot;
    }
    // T = Tc above Pc is the fluid just above Tc, in every unit system the
    // same state (a Tc converted from degrees F is a rounding below it).
    auto rc318 = MakeFluid(62);
    const real h = Get(*rc318, sEnthalpy, {{'T', rc318->Tc}, {'P', 0.99L * rc318->Pc}}).value;
    UnitSystem = Units(true, false, true);
    const real hEnglish = Get(*rc318, sEnthalpy, {{'T', rc318->Tc * 1.8L}, {'P', 0.99L * rc318->Pc / 6.894758L}}).value;
    UnitSystem = Units(false, false, true);
    EXPECT_NEAR(D(hEnglish * 2.326L), D(h), 1e-9 * std::fabs(D(h)));
}

// Carbon dioxide's conductivity of its saturated liquid from 0.9999 to
// 0.999995 Tc was no number (its enhancement's cp came out 0 where a state
// of the difference had no value): it is the correlation's, with the
// equation's own slopes there, and grows toward Tc with the enhancement;
// Prandtl is mu cp / k.
TEST_F(HelmholtzSaturationLimits, CarbonDioxideConductivityNearTc)
{
    // (Its saturated liquid holds to 304.093 K, 0.99988 Tc; its vapour to
    // 304.065 K and again from 304.090 K: beyond, refused.)
    auto co2 = MakeFluid(29);
    for (real x : {0.0L, 1.0L}) {
        real last = 0;
        for (real r : {0.999L, 0.9999L, 0.99995L, 0.99999L, 0.999995L}) {
            const real T = r * co2->Tc;
            const Answer k = Get(*co2, sConductivity, {{'T', T}, {'X', x}});
            if (!co2->SaturationRange->Holds(T, x)) {
                EXPECT_EQ(k.error, 137) << D(r) << " x " << D(x);
                continue;
            }
            ASSERT_EQ(k.error, 0) << D(r) << " x " << D(x);
            EXPECT_FALSE(k.fault) << D(r);
            EXPECT_GT(D(k.value), D(last)) << D(r) << " x " << D(x);
            last = k.value;
            const real mu = Get(*co2, sViscosity, {{'T', T}, {'X', x}}).value;
            const real cp = Get(*co2, sSpecHeat, {{'T', T}, {'X', x}}).value;
            const real Pr = Get(*co2, sPrandtl, {{'T', T}, {'X', x}}).value;
            EXPECT_NEAR(D(Pr), D(mu * cp * 1000 / k.value), 1e-12 * D(Pr)) << D(r);
        }
    }
}

// The limits the messages name: a lowest temperature as the type states it
// (Ammonia_ha's 195.495 K, shown as 195.5 while 195.495 K answers), and the
// temperature given with the digits that tell it from the limit.
TEST_F(HelmholtzSaturationLimits, MessagesNameTheLimitAsStated)
{
    auto ammonia = MakeFluid(50);
    const Answer below = Get(*ammonia, sEnthalpy, {{'T', 195.49L}, {'P', 100}});
    EXPECT_EQ(below.error, 137);
    EXPECT_EQ(below.range, "195.495 < T [K] < 700");
    EXPECT_EQ(below.given, "195.49 K");
    EXPECT_EQ(Get(*ammonia, sEnthalpy, {{'T', 195.495L}, {'P', 100}}).error, 0);
    auto helium = MakeFluid(33);
    EXPECT_EQ(Get(*helium, sEnthalpy, {{'T', 2.1767L}, {'P', 100}}).range, "2.1768 < T [K] < 1500");
}

} // namespace
} // namespace kav
