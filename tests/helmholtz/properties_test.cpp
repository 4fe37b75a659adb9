// The property functions of the Helmholtz fluids through their substance
// slots: state getters and the state cache, units, errors, derived properties,
// surface tension and transport.
#include "properties/helmholtz/helmholtz_state.h"
#include "properties/helmholtz/nitrogen.h"
#include "properties/helmholtz/steam_iapws.h"
#include "tests/helmholtz/fluid_support.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

class HelmholtzProperties : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorNumber = 0;
        MessageParams = {};
        PendingHelpContext = 0;
        PropertyConversionOn = true;
        UnitSystem = FactoryUnitSystem();
        UnitSystem.SetAbsoluteTemperature(true);  // K and kPa, per kg
        HelmholtzStateBlock.fill(0);
    }
    void TearDown() override { UnitSystem = FactoryUnitSystem(); }

    // Prepares a two-argument call.
    static TPropertyArgs Call(TSubstance& s, std::int32_t i1, real v1, std::int32_t i2, real v2)
    {
        s.ArgCount = 2;
        s.Indicators = {i1, i2, 0};
        return TPropertyArgs{v1, v2, 0};
    }
    static TPropertyArgs Call(TSubstance& s, std::int32_t i1, real v1)
    {
        s.ArgCount = 1;
        s.Indicators = {i1, 0, 0};
        return TPropertyArgs{v1, 0, 0};
    }
};

TEST_F(HelmholtzProperties, ArgumentAndRangeErrors)
{
    THelmholtzSteam steam;
    THelmholtzNitrogen n2;
    struct Case {
        const char* what;
        THelmholtzFluid* fluid;
        real (THelmholtzFluid::*slot)(TPropertyArgs&);
        int argCount;
        std::int32_t i1, i2;
        real v1, v2;
        std::int32_t error;
    };
    const Case cases[] = {
        {"one argument", &steam, &THelmholtzFluid::Enthalpy, 1, 1, 0, 400, 0, 201},
        {"three arguments", &steam, &THelmholtzFluid::Enthalpy, 3, 1, 2, 400, 100, 201},
        {"T twice", &steam, &THelmholtzFluid::Enthalpy, 2, 1, 1, 400, 400, 202},
        {"T from T", &steam, &THelmholtzFluid::Temperature, 2, 1, 2, 400, 100, 203},
        {"h and u", &steam, &THelmholtzFluid::Temperature, 2, 4, 3, 400, 100, 212},
        {"a moist-air indicator", &steam, &THelmholtzFluid::Enthalpy, 2, 1, 13, 400, 0.01L, 28},
        {"T below Tmin", &steam, &THelmholtzFluid::Enthalpy, 2, 1, 2, 273.14L, 100, 137},
        {"P above Pmax", &steam, &THelmholtzFluid::Enthalpy, 2, 1, 2, 400, 1.1e6L, 140},
        {"P below 1e-6 kPa", &steam, &THelmholtzFluid::Enthalpy, 2, 2, 1, 1e-7L, 400, 140},
        {"x above Tc", &steam, &THelmholtzFluid::Enthalpy, 2, 1, 7, 650, 0.5L, 209},
        {"x above 1", &steam, &THelmholtzFluid::Enthalpy, 2, 1, 7, 400, 1.5L, 211},
        {"P, x above Pc", &n2, &THelmholtzFluid::Enthalpy, 2, 2, 7, 3400, 0.5L, 209},
        {"T, P on the saturation line", &steam, &THelmholtzFluid::Enthalpy, 2, 1, 2, 400, steam.SatPressure(400), 204},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        c.fluid->ArgCount = c.argCount;
        c.fluid->Indicators = {c.i1, c.i2, 0};
        TPropertyArgs a{c.v1, c.v2, 0};
        HelmholtzStateBlock.fill(5);
        (c.fluid->*c.slot)(a);
        EXPECT_EQ(ErrorNumber, c.error) << c.what;
        // Argument and range errors leave the block; the pair routines' fill it with 999.
        const bool beforeSolving = c.error == 201 || c.error == 202 || c.error == 203 || c.error == 28 ||
                                   c.error == 137 || c.error == 140;
        EXPECT_EQ(HelmholtzStateBlock[0], beforeSolving ? 5 : 999) << c.what;
    }
    // The range texts are in the unit system the call was made in.
    UnitSystem.SetEnglishUnits(true);
    ErrorNumber = 0;
    TPropertyArgs a = Call(steam, piT, 9100, piP, 14.7L);  // R
    steam.Enthalpy(a);
    EXPECT_EQ(ErrorNumber, 137);
    // The lowest temperature shown with the digits it needs: a value the
    // text allows is accepted.
    EXPECT_EQ(MessageParams[1], "491.67 < T [R] < 9000");
    // The user's temperature.
    EXPECT_EQ(MessageParams[2], "9100 R");
    a = Call(steam, piT, 700, piP, 200000);  // psia
    steam.Enthalpy(a);
    EXPECT_EQ(ErrorNumber, 140);
    // The floor is the least pressure the check accepts (1e-6 kPa), shown
    // on the side that accepts every value the text allows.
    EXPECT_EQ(MessageParams[1], "1.4504E-07 < P [psia] < 145037.7");
    UnitSystem.SetEnglishUnits(false);
    a = Call(steam, piT, 5100, piP, 100);  // K, kPa
    steam.Enthalpy(a);
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "273.15 < T [K] < 5000");
    EXPECT_EQ(MessageParams[2], "5100 K");
}

TEST_F(HelmholtzProperties, TheEndsOfTheRangeAreAccepted)
{
    THelmholtzSteam steam;
    for (real T : {273.15L, 5000.0L}) {
        ErrorNumber = 0;
        TPropertyArgs a = Call(steam, piT, T, piP, 1000);
        steam.Enthalpy(a);
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(T);
    }
    // A range check switched off solves what it is given.
    steam.RangeCheckOff = true;
    ErrorNumber = 0;
    SolveHelmholtzState(steam, 2, piH, piT, piP, 6000, 100);
    EXPECT_EQ(ErrorNumber, 0);
}

// Counts the evaluations of the residual part.
class CountingSteam : public THelmholtzSteam {
public:
    int evaluations = 0;
    real ResidualAlphaDelta(real tau, real delta) override
    {
        ++evaluations;
        return THelmholtzSteam::ResidualAlphaDelta(tau, delta);
    }
};

TEST_F(HelmholtzProperties, TheLastStateIsACacheExceptForTAndP)
{
    CountingSteam steam;
    TPropertyArgs a = Call(steam, piT, 500, piP, 1000);
    const real h = steam.Enthalpy(a);
    const int afterFirst = steam.evaluations;
    EXPECT_GT(afterFirst, 0);
    steam.Entropy(a);
    EXPECT_GT(steam.evaluations, afterFirst) << "(T, P) is solved again";

    a = Call(steam, piP, 1000, piH, h);
    const real T = steam.Temperature(a);
    EXPECT_NEAR(static_cast<double>(T), 500, 1e-6);
    const int afterPh = steam.evaluations;
    steam.Entropy(a);
    steam.Volume(a);
    EXPECT_EQ(steam.evaluations, afterPh) << "(P, h) again is answered from the block";

    // Another fluid's state replaces it; an emptied block answers nothing.
    THelmholtzNitrogen n2;
    TPropertyArgs b = Call(n2, piT, 300, piP, 100);
    n2.Enthalpy(b);
    steam.Entropy(a);
    EXPECT_GT(steam.evaluations, afterPh);
    const int afterOther = steam.evaluations;
    HelmholtzStateBlock.fill(0);
    steam.Entropy(a);
    EXPECT_GT(steam.evaluations, afterOther);

    // A cache hit gives back the error number the caller had.
    ErrorNumber = -900;
    steam.Entropy(a);
    EXPECT_EQ(ErrorNumber, -900);
}

TEST_F(HelmholtzProperties, OneStateInEveryUnitSystem)
{
    // 450 K, 500 kPa of steam, asked in SI (C, bar), English (F, psia) and
    // on the molar basis; every answer is the same state.
    THelmholtzSteam steam;
    TPropertyArgs a = Call(steam, piT, 450, piP, 500);
    const real h = steam.Enthalpy(a), s = steam.Entropy(a), v = steam.Volume(a);

    UnitSystem = FactoryUnitSystem();  // C, kPa
    UnitSystem.SetBarOrAtm(true);
    a = Call(steam, piT, 450 - 273.15L, piP, 5);
    EXPECT_NEAR(static_cast<double>(steam.Enthalpy(a) / h), 1, 1e-12);

    UnitSystem = FactoryUnitSystem();
    UnitSystem.SetEnglishUnits(true);  // F, psia, Btu/lb_m
    a = Call(steam, piT, 450 * 1.8L - 459.67L, piP, 500 / 6.894758L);
    EXPECT_NEAR(static_cast<double>(steam.Enthalpy(a) * 2.326L / h), 1, 1e-12);
    EXPECT_NEAR(static_cast<double>(steam.Entropy(a) * 4.18689L / s), 1, 1e-12);
    EXPECT_NEAR(static_cast<double>(steam.Volume(a) * 0.06242797L / v), 1, 1e-12);

    UnitSystem = FactoryUnitSystem();
    UnitSystem.SetAbsoluteTemperature(true);
    UnitSystem.SetMolarBasis(true);
    a = Call(steam, piP, 500, piH, h * steam.M);
    EXPECT_NEAR(static_cast<double>(steam.Temperature(a)), 450, 1e-6);
    EXPECT_NEAR(static_cast<double>(steam.Volume(a) / (v * steam.M)), 1, 1e-9);
    EXPECT_NEAR(static_cast<double>(steam.v_crit()), static_cast<double>(steam.M / 322), 1e-12);
    EXPECT_EQ(steam.MolarMass(), 18.015268L);

    // T_crit switches property conversion on; P_crit does not.
    UnitSystem = FactoryUnitSystem();
    PropertyConversionOn = false;
    EXPECT_EQ(steam.P_crit(), 22064);
    EXPECT_NEAR(static_cast<double>(steam.T_crit()), 647.096 - 273.15, 1e-12);
    EXPECT_TRUE(PropertyConversionOn);
}

TEST_F(HelmholtzProperties, SpecificHeatsAndTheirTwoPhaseRefusal)
{
    THelmholtzSteam steam;
    THelmholtzNitrogen n2;
    // Steam's analytic cp against IAPWS-95 at 500 K and 838.025 kg/m3
    // (cp from Table 7's state: 4.3185...); nitrogen's finite difference
    // against the publication's Table 22 (300 K, 101.325 kPa: 29.17 J/mol-K).
    TPropertyArgs a = Call(steam, piT, 500, piV, 1 / 838.025L);
    const real cp = steam.SpecHeat(a);
    EXPECT_NEAR(static_cast<double>(steam.LastCv), 3.22106219, 1e-5);
    EXPECT_NEAR(static_cast<double>(steam.IsentropicIndex(a)), static_cast<double>(cp / steam.LastCv), 1e-15);
    a = Call(n2, piT, 300, piP, 101.325L);
    EXPECT_NEAR(static_cast<double>(n2.SpecHeat(a) * n2.M), 29.17, 0.005);
    EXPECT_NEAR(static_cast<double>(n2.IsentropicIndex(a)), 29.171 / 20.818, 2e-4);
    EXPECT_NEAR(static_cast<double>(n2.VolExpCoef(a)), 1.0 / 300, 2e-5);
    // After a derived property the block is the call's own state again.
    EXPECT_EQ(HelmholtzStateBlock[0], 300);
    EXPECT_EQ(HelmholtzStateBlock[1], 101.325L);

    // x strictly between 0.001 and 0.999 is refused, the ends are not.
    struct Case { real x; std::int32_t error; };
    for (const Case c : {Case{0.5L, 214}, Case{0.0011L, 214}, Case{0.998L, 214}, Case{0.001L, 0}, Case{0.999L, 0}}) {
        for (THelmholtzFluid* f : {static_cast<THelmholtzFluid*>(&steam), static_cast<THelmholtzFluid*>(&n2)}) {
            ErrorNumber = 0;
            PendingHelpContext = 0;
            a = Call(*f, piT, f == &n2 ? 100 : 400, piX, c.x);
            f->SpecHeat(a);
            EXPECT_EQ(ErrorNumber, c.error) << static_cast<double>(c.x);
            if (c.error != 0) {
                EXPECT_EQ(MessageParams[1], "SpecHeat");
                EXPECT_EQ(PendingHelpContext, 139);
            }
            ErrorNumber = 0;
            f->IsentropicIndex(a);
            if (c.error != 0) {
                EXPECT_EQ(MessageParams[1], "IsentropicIndex");
            }
        }
    }
    // A saturated phase's cp is the equation of state's at the phase's own
    // density in equilibrium with the other phase, not the single-phase cp
    // at 1.01 or 0.99 times the saturation pressure.
    for (real x : {0.0L, 1.0L}) {
        a = Call(n2, piT, 100, piX, x);
        const real cpSaturated = n2.SpecHeat(a);
        real P = 0, rhoL = n2.SatLiquidDensity(100), rhoV = n2.SatVaporDensity(100);
        ASSERT_TRUE(EquationSaturation(n2, 100, P, rhoL, rhoV));
        EXPECT_NEAR(static_cast<double>(cpSaturated / DerivedAt(n2, 100, x == 0 ? rhoL : rhoV).cp), 1, 1e-7);
    }
    // The compiler's trial call: SpecHeat answers 1, Prandtl -999.
    n2.ValidateOnly = 1;
    EXPECT_EQ(n2.SpecHeat(a), 1);
    EXPECT_EQ(n2.Prandtl(a), -999);
    n2.ValidateOnly = 0;
    a = Call(n2, piT, 300, piP, 100);
    n2.ArgCount = 3;
    n2.Prandtl(a);
    EXPECT_EQ(ErrorNumber, 117);
}

TEST_F(HelmholtzProperties, SurfaceTension)
{
    THelmholtzSteam steam;
    TPropertyArgs a = Call(steam, piT, 298.15L);
    EXPECT_NEAR(static_cast<double>(steam.SurfaceTension(a)), 0.07197, 5e-6);
    // Up to the critical point the tension falls to 0; it never is a power
    // of a negative number.
    a = Call(steam, piT, 647.08L);
    EXPECT_GT(steam.SurfaceTension(a), 0);
    a = Call(steam, piT, 647.096L);
    EXPECT_EQ(steam.SurfaceTension(a), 0);
    EXPECT_EQ(ErrorNumber, 0);
    a = Call(steam, piT, 273.14L);
    steam.SurfaceTension(a);
    EXPECT_EQ(ErrorNumber, 137);
    // The range up to Tc itself, which answers (it said 647.09 K), and the
    // temperature given as given (it said 273.1 K, inside the range).
    EXPECT_EQ(MessageParams[1], "273.15 K < T < 647.096 K");
    EXPECT_EQ(MessageParams[2], "273.14 K");
    ErrorNumber = 0;
    a = Call(steam, piP, 100);
    steam.SurfaceTension(a);
    EXPECT_EQ(ErrorNumber, 136);
    ErrorNumber = 0;
    a = Call(steam, piT, 300, piP, 100);
    steam.SurfaceTension(a);
    EXPECT_EQ(ErrorNumber, 136);

    // The family's correlation: nitrogen 0.029107 (1 - T/Tc)^1.2572 from 64 to 125 K.
    THelmholtzNitrogen n2;
    ErrorNumber = 0;
    a = Call(n2, piT, 77.355L);
    EXPECT_NEAR(static_cast<double>(n2.SurfaceTension(a)), 0.029107 * std::pow(1 - 77.355 / 126.193, 1.2572), 1e-12);
    a = Call(n2, piT, 125.01L);
    n2.SurfaceTension(a);
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "64 K < T < 125 K");
}

TEST_F(HelmholtzProperties, SteamTransport)
{
    THelmholtzSteam steam;
    // IAPS 1985 viscosity check value: 298.15 K, 997.05 kg/m3.
    TPropertyArgs a = Call(steam, piT, 298.15L, piV, 1 / 997.05L);
    EXPECT_NEAR(static_cast<double>(steam.Viscosity(a)) * 1e6, 890.08, 0.005);
    // Liquid conductivity (no critical term) of the 1985 formulation at 25 C, 0.1 MPa.
    a = Call(steam, piT, 298.15L, piP, 100);
    EXPECT_NEAR(static_cast<double>(steam.Conductivity(a)), 0.6069, 0.0005);
    // A two-phase state is refused naming the property asked for.
    a = Call(steam, piT, 400, piX, 0.5L);
    steam.Conductivity(a);
    EXPECT_EQ(ErrorNumber, 214);
    EXPECT_EQ(MessageParams[1], "Conductivity");
    EXPECT_EQ(MessageParams[2], "0.5");
    ErrorNumber = 0;
    steam.Viscosity(a);
    EXPECT_EQ(MessageParams[1], "Viscosity");
    // Prandtl of liquid water at 25 C: about 6.1.
    ErrorNumber = 0;
    a = Call(steam, piT, 298.15L, piP, 100);
    EXPECT_NEAR(static_cast<double>(steam.Prandtl(a)), 6.13, 0.05);
}

TEST_F(HelmholtzProperties, NitrogenDefaultTransport)
{
    THelmholtzNitrogen n2;
    // Gas at 300 K, 1 atm (17.9 micro-Pa s, 0.0259 W/m-K) and the saturated
    // liquid at the normal boiling point (161 micro-Pa s, 0.145 W/m-K), to the
    // accuracy of the fits (the liquid conductivity fit gives 0.1375 there).
    TPropertyArgs a = Call(n2, piT, 300, piP, 101.325L);
    EXPECT_NEAR(static_cast<double>(n2.Viscosity(a)) * 1e6, 17.9, 0.3);
    EXPECT_NEAR(static_cast<double>(n2.Conductivity(a)), 0.0259, 0.0005);
    a = Call(n2, piT, 77.355L, piX, 0);
    EXPECT_NEAR(static_cast<double>(n2.Viscosity(a)) * 1e6, 161, 5);
    EXPECT_NEAR(static_cast<double>(n2.Conductivity(a)), 0.145, 0.01);
    EXPECT_EQ(ErrorNumber, 0);
    // Outside the fits and beyond the dense-gas terms.
    struct Case { real T, P; std::int32_t viscosityError, conductivityError; };
    const Case cases[] = {
        {1200, 100, 137, 137},    // above both dilute-gas fits
        {300, 1e6, 140, 141},     // reduced density above 2.8
        {150, 150000, 140, 0},    // reduced density between 2.6 and 2.8
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        a = Call(n2, piT, c.T, piP, c.P);
        n2.Viscosity(a);
        EXPECT_EQ(ErrorNumber, c.viscosityError) << static_cast<double>(c.T) << " " << static_cast<double>(c.P);
        ErrorNumber = 0;
        n2.Conductivity(a);
        EXPECT_EQ(ErrorNumber, c.conductivityError) << static_cast<double>(c.T) << " " << static_cast<double>(c.P);
    }
    ErrorNumber = 0;
    a = Call(n2, piT, 1200, piP, 100);
    n2.Viscosity(a);
    EXPECT_EQ(MessageParams[1], "75 < T [K] < 1005");
    EXPECT_EQ(MessageParams[2], "1200 K");
    // The trial call computes nothing and sets nothing.
    ErrorNumber = 0;
    n2.ValidateOnly = 1;
    EXPECT_EQ(n2.Viscosity(a), -999);
    EXPECT_EQ(ErrorNumber, 0);
}

// Steam's saturation temperature with a pressure ratio that converges only on
// the last evaluation allowed.
class SlowSteam : public THelmholtzSteam {
public:
    mutable int evaluations = 0;
    int convergeAt = 201;
    real target = 1000 / 22064.0L;
    void SatPressureRatio(real x, real& p, real& derivative) const override
    {
        THelmholtzSteam::SatPressureRatio(x, p, derivative);
        p = ++evaluations < convergeAt ? 2 * target : target;
    }
};

TEST_F(HelmholtzProperties, SteamSaturationTemperature)
{
    THelmholtzSteam steam;
    EXPECT_NEAR(static_cast<double>(steam.SatTemperature(101.325L)), 373.124, 0.002);
    EXPECT_NEAR(static_cast<double>(steam.SatPressure(373.124L)), 101.32, 0.005);
    EXPECT_NEAR(static_cast<double>(steam.SatLiquidDensity(373.124L)), 958.37, 0.005);
    EXPECT_NEAR(static_cast<double>(steam.SatVaporDensity(373.124L)), 0.5976, 0.00005);
    EXPECT_NEAR(static_cast<double>(steam.SatTemperature(steam.Pc)), 647.096, 0.01);
    EXPECT_EQ(ErrorNumber, 0);
    // Converging on the 201st evaluation is converging.
    SlowSteam slow;
    slow.SatTemperature(1000);
    EXPECT_EQ(slow.evaluations, 201);
    EXPECT_EQ(ErrorNumber, 0);
    SlowSteam never;
    never.convergeAt = 1000;
    never.SatTemperature(1000);
    EXPECT_EQ(ErrorNumber, 210);
}

TEST_F(HelmholtzProperties, SaturatedDensityIterationIsReproducible)
{
    // From 17.9 kg/m3 at 80 K the secant steps below 0 once on its way to the
    // saturated vapour: a fixed rule takes it back, so every call agrees.
    THelmholtzNitrogen n2;
    const real first = n2.SatDensityAtT(80, 17.9216L, false);
    EXPECT_EQ(n2.SatDensityAtT(80, 17.9216L, false), first);
    const real delta = first * n2.vc, tau = n2.Tc / 80;
    const real P = first * n2.GasConstant() * 80 * (1 + delta * n2.ResidualAlphaDelta(tau, delta));
    EXPECT_NEAR(static_cast<double>(P), static_cast<double>(n2.SatPressure(80)), 0.001);
}

} // namespace
} // namespace kav
