// Viscosity and conductivity of the Helmholtz fluid types through their
// substance slots: the family's correlations with each type's data, the own
// correlations of argon, carbon dioxide, methanol and R23 with their errors,
// and the edge cases of the types' ancillary equations.
#include "properties/helmholtz/carbon_dioxide.h"
#include "properties/helmholtz/group1.h"
#include "properties/helmholtz/group2.h"
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_state.h"
#include "properties/helmholtz/hydrocarbons.h"
#include "runtime/error_state.h"
#include "tests/helmholtz/fluid_support.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace kav {
namespace {

class HelmholtzFluidTransport : public ::testing::Test {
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

    static TPropertyArgs Call(TSubstance& s, std::int32_t i1, real v1, std::int32_t i2, real v2)
    {
        s.ArgCount = 2;
        s.Indicators = {i1, i2, 0};
        return TPropertyArgs{v1, v2, 0};
    }

    // A transport slot of a fresh fluid of the factory's row at (T, P) in K
    // and kPa, the error and its message cleared first.
    enum TransportSlot { kMu, kK, kPr };
    static real TransportAt(std::int32_t row, TransportSlot slot, real T, real P)
    {
        auto f = MakeFluid(row);
        ErrorNumber = 0;
        MessageParams = {};
        TPropertyArgs a = Call(*f, piT, T, piP, P);
        return slot == kMu ? f->Viscosity(a) : slot == kK ? f->Conductivity(a) : f->Prandtl(a);
    }
    // The case a failure names: the slot, T and P.
    static std::string Where(TransportSlot slot, real T, real P)
    {
        return std::to_string(slot) + " at " + std::to_string(static_cast<double>(T)) + " K, " +
               std::to_string(static_cast<double>(P)) + " kPa";
    }
};

// Each type's transport at a gas and a liquid state against measured values
// or the correlations' own tables, to the accuracy of the correlations.
TEST_F(HelmholtzFluidTransport, EachTypeAtAGasAndALiquidState)
{
    struct Case {
        const char* what;
        std::int32_t row;
        std::int32_t i2;
        real T, y;             // K; P in kPa or x
        real mu, muTol;        // micro-Pa s
        real lambda, lamTol;   // W/m-K
    };
    const Case cases[] = {
        // The hydrocarbon correlations against Younglove and Ely's tables.
        {"methane gas", 51, piP, 300, 101.325L, 11.2L, 0.1L, 0.0341L, 0.0005L},
        {"methane liquid", 51, piP, 100, 50, 156, 2, 0.208L, 0.003L},
        {"propane gas", 52, piP, 300, 101.325L, 8.30L, 0.05L, 0.0180L, 0.0002L},
        {"propane liquid", 52, piP, 250, 300, 161, 2, 0.118L, 0.002L},
        {"propane dense", 52, piP, 370, 10000, 57.7L, 0.6L, 0.0754L, 0.0008L},
        // Argon's own correlation against Younglove and Hanley's tables.
        {"argon gas", 59, piP, 300, 101.325L, 22.9L, 0.1L, 0.0179L, 0.0002L},
        {"argon liquid", 59, piP, 90, 200, 241, 3, 0.124L, 0.002L},
        // Carbon dioxide against Fenghour et al. and Vesovic et al.
        {"CO2 gas", 29, piP, 300, 100, 15.02L, 0.05L, 0.01677L, 0.0003L},
        // The default and hard-sphere correlations against measured values
        // (ammonia's liquid viscosity fit reads 11 % high at 300 K).
        {"ammonia gas", 50, piP, 300, 100, 10.16L, 0.4L, 0.0246L, 0.001L},
        {"ammonia saturated liquid", 50, piX, 300, 0, 129.3L, 15, 0.477L, 0.02L},
        {"oxygen gas", 31, piP, 300, 101.325L, 20.7L, 0.3L, 0.0267L, 0.0005L},
        {"R134a gas", 47, piP, 300, 100, 11.9L, 0.4L, 0.0136L, 0.0008L},
        {"R134a liquid", 47, piP, 300, 2000, 196, 10, 0.0807L, 0.004L},
        {"ethane gas", 48, piP, 300, 101.325L, 9.35L, 0.15L, 0.0213L, 0.0005L},
        {"neon gas", 55, piP, 300, 101.325L, 31.8L, 0.5L, 0.0493L, 0.001L},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        ErrorNumber = 0;
        TPropertyArgs a = Call(*f, piT, c.T, c.i2, c.y);
        const real mu = f->Viscosity(a);
        EXPECT_EQ(ErrorNumber, 0) << c.what;
        EXPECT_NEAR(static_cast<double>(mu * 1e6), static_cast<double>(c.mu), static_cast<double>(c.muTol)) << c.what;
        ErrorNumber = 0;
        a = Call(*f, piT, c.T, c.i2, c.y);
        const real lambda = f->Conductivity(a);
        EXPECT_EQ(ErrorNumber, 0) << c.what;
        EXPECT_NEAR(static_cast<double>(lambda), static_cast<double>(c.lambda), static_cast<double>(c.lamTol)) << c.what;
    }
}

// Every type answers every property function at a vapour (0.95 Tc, half the
// saturation pressure) and a compressed liquid (0.75 Tc, twice it), except
// where its data end: the listed refusals.
TEST_F(HelmholtzFluidTransport, EveryTypeAnswersEveryPropertyFunction)
{
    enum Slot { kH, kS, kV, kT, kP, kX, kCp, kMu, kK, kSigma, kGamma, kSlots };
    const char* names[kSlots] = {"h", "s", "v", "T", "P", "x", "cp", "mu", "k", "sigma", "gamma"};
    struct Refusal {
        std::int32_t row;
        bool liquid;
        Slot slot;
        std::int32_t error;
    };
    const Refusal refusals[] = {
        {29, true, kSigma, 137},  // CO2's surface tension from 233.15 K
        {60, false, kK, 142},     // isopentane has no conductivity data
        {60, true, kK, 215},
        {60, true, kMu, 137},     // its liquid viscosity fit ends at 300 K
        {64, false, kMu, 142},    // methanol's viscosity is a liquid correlation
        {64, false, kK, 142},     // and it has no gas conductivity
        {64, true, kK, 137},      // its liquid conductivity spans 290 to 350 K
        {33, true, kMu, 215},     // helium's liquid fits are absent
        {33, true, kK, 215},
    };
    const std::int32_t rows[] = {50, 51, 33, 59, 31, 29, 48, 47, 57, 37, 58, 55, 60, 34, 61, 62, 64, 35, 49, 52, 53, 54};
    for (std::int32_t row : rows) {
        auto f = MakeFluid(row);
        for (bool liquid : {false, true}) {
            const real T = std::max(liquid ? 0.75L * f->Tc : 0.95L * f->Tc, f->Tmin + 1);
            const real P = (liquid ? 2 : 0.5L) * f->SatPressure(T);
            for (int slot = 0; slot < kSlots; ++slot) {
                ErrorNumber = 0;
                TPropertyArgs a = Call(*f, piT, T, piP, P);
                real v = 0;
                switch (slot) {
                case kH: v = f->Enthalpy(a); break;
                case kS: v = f->Entropy(a); break;
                case kV: v = f->Volume(a); break;
                case kT: a = Call(*f, piP, P, piH, f->Enthalpy(a)); v = f->Temperature(a) - T + 1; break;
                case kP: a = Call(*f, piT, T, piV, f->Volume(a)); v = f->Pressure(a); break;
                case kX: v = f->Quality(a) == (liquid ? -100 : 100); break;
                case kCp: v = f->SpecHeat(a); break;
                case kMu: v = f->Viscosity(a); break;
                case kK: v = f->Conductivity(a); break;
                case kSigma:
                    f->ArgCount = 1;
                    f->Indicators = {piT, 0, 0};
                    v = f->SurfaceTension(a);
                    break;
                case kGamma: v = f->IsentropicIndex(a); break;
                }
                std::int32_t expected = 0;
                for (const Refusal& r : refusals)
                    if (r.row == row && r.liquid == liquid && r.slot == slot)
                        expected = r.error;
                const std::string at = "row " + std::to_string(row) + (liquid ? " liquid " : " vapour ") + names[slot];
                EXPECT_EQ(ErrorNumber, expected) << at;
                if (expected == 0 && slot != kH && slot != kS) {
                    EXPECT_GT(v, 0) << at;
                }
                if (slot == kT) {
                    EXPECT_NEAR(static_cast<double>(v), 1, 1e-6 * static_cast<double>(T)) << at;
                }
                if (slot == kP) {
                    EXPECT_NEAR(static_cast<double>(v / P), 1, 1e-6) << at;
                }
            }
        }
    }
}

TEST_F(HelmholtzFluidTransport, OwnCorrelationsAndTheirErrors)
{
    struct Case {
        const char* what;
        std::int32_t row;
        bool viscosity;
        std::int32_t i2;
        real T, y;
        std::int32_t error, help;
        const char* param1;
        bool minus999 = true;  // the own correlations' failure value
    };
    const Case cases[] = {
        {"argon two-phase viscosity", 59, true, piX, 120, 0.5L, 214, 144, "Viscosity"},
        {"argon two-phase conductivity", 59, false, piX, 120, 0.5L, 214, 130, "Conductivity"},
        {"CO2 two-phase viscosity", 29, true, piX, 280, 0.5L, 214, 144, "Viscosity"},
        {"CO2 two-phase conductivity", 29, false, piX, 280, 0.5L, 214, 130, "Conductivity"},
        {"CO2 conductivity above 1000 K", 29, false, piP, 1050, 10000, 137, 0, "200 K <= T <= 1000 K"},
        {"CO2 viscosity at 1050 K", 29, true, piP, 1050, 10000, 0, 0, ""},
        {"CO2 viscosity above 100 MPa", 29, true, piP, 400, 150000, 140, 0, "P <= 100 MPa"},
        {"CO2 conductivity above 100 MPa", 29, false, piP, 400, 150000, 140, 0, "P <= 100 MPa"},
        {"methanol vapour viscosity", 64, true, piP, 400, 100, 142, 0, "Viscosity"},
        {"methanol saturated vapour viscosity", 64, true, piX, 400, 1, 142, 0, "Viscosity"},
        {"methanol saturated liquid viscosity", 64, true, piX, 400, 0, 0, 0, ""},
        {"methanol two-phase viscosity", 64, true, piX, 400, 0.5L, 214, 0, "Viscosity"},
        {"methanol viscosity above its range", 64, true, piP, 600, 100, 137, 0, ""},
        {"methanol gas conductivity", 64, false, piP, 400, 100, 142, 0, "Conductivity", false},
        {"isopentane conductivity", 60, false, piP, 300, 1000, 215, 0, "Conductivity", false},
        {"isopentane gas conductivity", 60, false, piP, 400, 100, 142, 0, "Conductivity", false},
        {"R23 two-phase conductivity", 49, false, piX, 250, 0.5L, 214, 0, "Conductivity"},
        // Helium's liquid fits would answer 0.027 Pa s and 3.5 W/m-K at 3.9 K
        // (measured 3.3e-6 Pa s and 0.019 W/m-K): refused for want of data.
        {"helium liquid viscosity", 33, true, piP, 3.9L, 150, 215, 0, "Viscosity", false},
        {"helium liquid conductivity", 33, false, piP, 3.9L, 150, 215, 0, "Conductivity", false},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        f->HelpId = 0;
        ErrorNumber = 0;
        MessageParams = {};
        PendingHelpContext = 0;
        TPropertyArgs a = Call(*f, piT, c.T, c.i2, c.y);
        const real v = c.viscosity ? f->Viscosity(a) : f->Conductivity(a);
        EXPECT_EQ(ErrorNumber, c.error) << c.what;
        if (c.error != 0) {
            if (c.minus999) {
                EXPECT_EQ(v, -999) << c.what;
            }
            if (c.param1[0] != 0) {
                EXPECT_EQ(MessageParams[1], c.param1) << c.what;
            }
            if (c.help != 0) {
                EXPECT_EQ(PendingHelpContext, c.help) << c.what;
            }
        } else {
            EXPECT_GT(v, 0) << c.what;
        }
    }
}

TEST_F(HelmholtzFluidTransport, MethanolViscosityAtItsReferenceState)
{
    // c = 0 and a pressure factor of 1 at 298.15 K and 101.3 kPa.
    auto methanol = MakeFluid(64);
    TPropertyArgs a = Call(*methanol, piT, 298.15L, piP, 101.3L);
    EXPECT_NEAR(static_cast<double>(methanol->Viscosity(a)), static_cast<double>(8.203e-6L * std::exp(1251.4L / 298.15L)),
                1e-12);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(HelmholtzFluidTransport, R23InTheDiluteLimitAndOnTheMolarBasis)
{
    auto r23 = MakeFluid(49);
    auto* t = dynamic_cast<THelmholtzR23*>(r23.get());
    ASSERT_TRUE(t);
    // The dilute limit is the dilute terms alone.
    EXPECT_NEAR(static_cast<double>(t->ConductivityAt(300, 0)), static_cast<double>((0.05366L * 300 - 2.537L) / 1000), 1e-15);
    // The correlations take mol/L in either basis: the same state gives the
    // same value per kg and per kmol.
    TPropertyArgs a = Call(*r23, piT, 250, piP, 2000);
    const real mu = r23->Viscosity(a), k = r23->Conductivity(a);
    UnitSystem.SetMolarBasis(true);
    HelmholtzStateBlock.fill(0);
    a = Call(*r23, piT, 250, piP, 2000);
    EXPECT_NEAR(static_cast<double>(r23->Viscosity(a)), static_cast<double>(mu), 1e-12);
    EXPECT_NEAR(static_cast<double>(r23->Conductivity(a)), static_cast<double>(k), 1e-12);
    // And so do argon's and carbon dioxide's.
    for (std::int32_t row : {59, 29}) {
        auto f = MakeFluid(row);
        UnitSystem.SetMolarBasis(false);
        HelmholtzStateBlock.fill(0);
        a = Call(*f, piT, 300, piP, 5000);
        const real mu1 = f->Viscosity(a), k1 = f->Conductivity(a);
        UnitSystem.SetMolarBasis(true);
        HelmholtzStateBlock.fill(0);
        a = Call(*f, piT, 300, piP, 5000);
        EXPECT_NEAR(static_cast<double>(f->Viscosity(a) / mu1), 1, 1e-9) << row;
        EXPECT_NEAR(static_cast<double>(f->Conductivity(a) / k1), 1, 1e-6) << row;
    }
}

// The edges of the types' ancillary equations and constants.
TEST_F(HelmholtzFluidTransport, EdgesOfTheAncillaryEquations)
{
    // Helium at the lambda point: y = 1, B = 0; its density equations reduce
    // with 5.195301 K, so at its Tc field (5.1953 K) they still have a value.
    auto helium = MakeFluid(33);
    EXPECT_NEAR(static_cast<double>(helium->SatLiquidDensity(2.1768L) / helium->M), 36.5149, 1e-9);
    EXPECT_NEAR(static_cast<double>(helium->SatVaporDensity(2.1768L) / helium->M), 0.294059, 1e-9);
    EXPECT_NEAR(static_cast<double>(helium->SatPressure(2.1768L)), 5.04, 0.005);
    EXPECT_TRUE(std::isfinite(static_cast<double>(helium->SatLiquidDensity(helium->Tc))));
    // R32's vapour density switches to the ideal gas at 220 K.
    auto r32 = MakeFluid(37);
    EXPECT_EQ(r32->SatVaporDensity(220), r32->SatPressure(220) * r32->M / (8.314471L * 220));
    EXPECT_NE(r32->SatVaporDensity(220.001L), r32->SatPressure(220.001L) * r32->M / (8.314471L * 220.001L));
    // R134a's ancillaries reduce with 374.18 K and take |x| in the vapour's.
    auto r134a = MakeFluid(47);
    EXPECT_NEAR(static_cast<double>(r134a->SatVaporDensity(374.18L)), 516.86, 1e-9);
    EXPECT_TRUE(std::isfinite(static_cast<double>(r134a->SatVaporDensity(374.5L))));
    EXPECT_GT(1 - r134a->Tc / 374.18L, 0);
    // Neon's ideal part has a value at delta = 0.
    auto neon = MakeFluid(55);
    EXPECT_EQ(neon->IdealAlpha(1.2L, 0), neon->IdealAlpha(1.2L, 1e-6L));
    EXPECT_TRUE(std::isfinite(static_cast<double>(neon->IdealAlpha(1.2L, 0))));
    // The molar critical densities.
    struct Molar { std::int32_t row; real rhoc; };
    for (const Molar& m : {Molar{55, 23.88L}, Molar{60, 3.2709179L}, Molar{62, 3.09938L}, Molar{33, 17.399L}}) {
        auto f = MakeFluid(m.row);
        EXPECT_NEAR(static_cast<double>(1 / (f->vc * f->M)), static_cast<double>(m.rhoc), 1e-9) << m.row;
    }
    // The surface-tension range of the types that take Tmin to Tc.
    for (std::int32_t row : {57, 37, 58, 60, 61, 62, 49}) {
        auto f = MakeFluid(row);
        EXPECT_EQ(f->SigmaTmin, f->Tmin) << row;
        EXPECT_EQ(f->SigmaTmax, f->Tc) << row;
    }
    // Ammonia's saturated densities lie on the equation of state at the
    // ancillary pressure.
    auto ammonia = MakeFluid(50);
    for (real T : {200.0L, 300.0L, 400.0L}) {
        EXPECT_NEAR(static_cast<double>(PressureAt(*ammonia, T, ammonia->SatLiquidDensity(T))),
                    static_cast<double>(ammonia->SatPressure(T)), 0.001);
        EXPECT_NEAR(static_cast<double>(PressureAt(*ammonia, T, ammonia->SatVaporDensity(T))),
                    static_cast<double>(ammonia->SatPressure(T)), 0.001);
    }
    EXPECT_NEAR(static_cast<double>(ammonia->SatPressure(ammonia->Tc) - ammonia->Pc), -12.5, 0.1);
    auto nitrogen = MakeFluid(28);
    EXPECT_EQ(nitrogen->SatPressure(nitrogen->Tc), nitrogen->Pc);
}

TEST_F(HelmholtzFluidTransport, HydrocarbonAncillariesAtTheTriplePointAndBeyondTc)
{
    for (std::int32_t row : {52, 53, 54}) {
        auto f = MakeFluid(row);
        auto* h = dynamic_cast<THelmholtzHydrocarbonFluid*>(f.get());
        ASSERT_TRUE(h);
        const THelmholtzHydrocarbon& b = h->Hydrocarbon;
        EXPECT_NEAR(static_cast<double>(h->SatPressure(b.TripleTemperature) / (1000 * b.TriplePressure)), 1, 1e-15) << row;
        EXPECT_NEAR(static_cast<double>(h->SatLiquidDensity(b.TripleTemperature) / (b.TripleLiquidDensity * h->M)), 1,
                    1e-15)
            << row;
        // The vapour's only approximately.
        EXPECT_NEAR(static_cast<double>(h->SatVaporDensity(b.TripleTemperature) / (b.TripleVaporDensity * h->M)), 1, 0.03)
            << row;
        // Above Tc the last term drops and the value is still finite.
        ErrorNumber = 0;
        EXPECT_TRUE(std::isfinite(static_cast<double>(h->SatPressure(1.1L * h->Tc)))) << row;
        EXPECT_EQ(ErrorNumber, 0);
        // T = 0 is a division by zero.
        EXPECT_EQ(h->SatPressure(0), -999);
        EXPECT_EQ(ErrorNumber, 4);
        ErrorNumber = 0;
        // At Tc both densities are the critical density.
        EXPECT_NEAR(static_cast<double>(h->SatLiquidDensity(h->Tc) * h->vc), 1, 1e-12) << row;
        EXPECT_NEAR(static_cast<double>(h->SatVaporDensity(h->Tc) * h->vc), 1, 1e-12) << row;
    }
    // R600 and n-Butane are one type with one cache key.
    auto r600 = MakeFluid(40), butane = MakeFluid(54);
    EXPECT_EQ(r600->FluidId, butane->FluidId);
    EXPECT_EQ(PressureAt(*r600, 300, 500), PressureAt(*butane, 300, 500));
}

TEST_F(HelmholtzFluidTransport, CarbonDioxideResidualKindsAndItsTwoNames)
{
    auto co2 = MakeFluid(29), r744 = MakeFluid(43);
    auto* c = dynamic_cast<THelmholtzCO2*>(co2.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ResidualTerm(3, 1.1L, 1.2L), 0);
    EXPECT_EQ(c->ResidualTerm(0, 1.1L, 1.2L), c->ResidualAlpha(1.1L, 1.2L));
    EXPECT_EQ(c->ResidualTerm(1, 1.1L, 1.2L), c->ResidualAlphaTau(1.1L, 1.2L));
    EXPECT_EQ(c->ResidualTerm(2, 1.1L, 1.2L), c->ResidualAlphaDelta(1.1L, 1.2L));
    // The non-analytic terms alone vanish at the critical point with their
    // delta derivative (the powers of a zero base are 0).
    const CoefficientFile& file = CoefficientFile::Shipped("co2_span_wagner_1996.tsv");
    const CoefficientTable& t = file.Table("residual_nonanalytic");
    std::string text = "# section: residual_nonanalytic\n";
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        text += (i ? "\t" : "") + t.columns[i];
    text += "\n";
    for (const auto& row : t.rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            text += (i ? "\t" : "") + row[i];
        text += "\n";
    }
    ResidualHelmholtz nonAnalytic;
    nonAnalytic.Load(CoefficientFile::Parse("co2 non-analytic", text));
    const HelmholtzDerivatives at = nonAnalytic.Evaluate(1, 1, kAlpha | kAlphaDelta);
    EXPECT_EQ(at.alpha, 0);
    EXPECT_EQ(at.delta, 0);
    // Both names share one cache key, so the second call is the first's state.
    TPropertyArgs a = Call(*co2, piT, 300, piP, 5000);
    const real h = co2->Enthalpy(a);
    a = Call(*r744, piT, 300, piP, 5000);
    EXPECT_EQ(r744->Enthalpy(a), h);
    EXPECT_EQ(co2->FluidId, r744->FluidId);
}

// Ethylene's liquid start value divides by (Tc/T - 1)^(1/3): at Tc it starts
// from the critical density instead, and (T, x) at Tc is solved.
TEST_F(HelmholtzFluidTransport, EthyleneAtItsCriticalTemperature)
{
    auto ethylene = MakeFluid(34);
    ErrorNumber = 0;
    const real rhoL = ethylene->SatLiquidDensity(ethylene->Tc);
    EXPECT_TRUE(std::isfinite(static_cast<double>(rhoL)));
    EXPECT_NEAR(static_cast<double>(rhoL * ethylene->vc), 1, 0.05);
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(*ethylene, w);
    solver.Run(hiT, hiX, ethylene->Tc, 0.5L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(std::isfinite(static_cast<double>(w.v)));
    EXPECT_NEAR(static_cast<double>(w.P), static_cast<double>(ethylene->Pc), 0.001);
    // Through the substance slot as a user would type it.
    TPropertyArgs a = Call(*ethylene, piT, ethylene->Tc, piX, 0.5L);
    const real v = ethylene->Volume(a);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_GT(v, 0);
}

// Steam_IAPWS takes the IAPS 1985 viscosity and conductivity, which hold from
// 273.15 K in bands of temperature, each with its highest pressure: a state
// beyond them is refused naming the limit. Above the releases' own ranges
// (1173.15 K, 1073.15 K) the bands go on where the fits stay within 5 % of
// today's formulations (data/helmholtz/steam_iaps85_transport.tsv).
TEST_F(HelmholtzFluidTransport, SteamTransportHeldToTheRangeOfItsCorrelations)
{
    struct Case {
        TransportSlot slot;
        real T, P;            // K, kPa
        real value;           // inside: the correlation's value
        std::int32_t error;   // beyond: 137 or 140
        const char* range;    // and the range it names
        real tolerance = 1e-9L;
    };
    // The values inside the releases' own ranges: the IAPS 1985 releases at
    // the density of IAPWS-95, evaluated apart from the program
    // (tools/helmholtz_reference.py, from the published coefficients, with
    // the nonanalytic terms' derivatives as the release gives them), the
    // density found with the type's gas constant R/M = 8.3144/18.015268 as
    // the type finds it. Beyond them: the revised releases evaluated on their
    // own at IAPWS-95 densities (python3-iapws), within 1e-5; the others
    // within 1e-9 (the cases' default).
    constexpr real kBeyond = 1e-5L;
    const char* viscosityT = "273.15 K <= T <= 3000 K";
    const char* conductivityT = "273.15 K <= T <= 2750 K";
    const Case cases[] = {
        {kMu, 273.15L, 101.325L, 0.0017915336648L, 0, ""},
        {kMu, 423.15L, 500000, 0.00027360357899L, 0, ""},
        {kMu, 423.15L, 500100, 0, 140, "P <= 500000 kPa for 273.15 K <= T <= 423.15 K"},
        {kMu, 873.15L, 350000, 9.24196526121e-05L, 0, ""},
        {kMu, 873.15L, 350100, 0, 140, "P <= 350000 kPa for 423.15 K < T <= 873.15 K"},
        {kMu, 1173.15L, 300000, 7.30029430996e-05L, 0, ""},
        {kMu, 1173.15L, 300100, 0, 140, "P <= 300000 kPa for 873.15 K < T <= 1173.15 K"},
        {kMu, 2000, 100, 7.06387277816e-05L, 0, "", kBeyond},
        {kMu, 2700, 100000, 8.75617846373e-05L, 0, "", kBeyond},
        {kMu, 2700, 100100, 0, 140, "P <= 100000 kPa for 1173.15 K < T <= 2700 K"},
        {kMu, 3000.01L, 100, 0, 137, viscosityT},
        {kMu, 647.3L, 22100, 3.51184857785e-05L, 0, ""},
        {kK, 647.3L, 22100, 0.617494374854L, 0, ""},
        {kK, 398.15L, 400000, 0.884072153201L, 0, ""},
        {kK, 398.15L, 400100, 0, 140, "P <= 400000 kPa for 273.15 K <= T <= 398.15 K"},
        {kK, 523.15L, 200100, 0, 140, "P <= 200000 kPa for 398.15 K < T <= 523.15 K"},
        {kK, 673.15L, 150000, 0.609678414507L, 0, ""},
        {kK, 673.15L, 150100, 0, 140, "P <= 150000 kPa for 523.15 K < T <= 673.15 K"},
        {kK, 1073.15L, 100000, 0.225360628881L, 0, ""},
        {kK, 1073.15L, 100100, 0, 140, "P <= 100000 kPa for 673.15 K < T <= 1073.15 K"},
        {kK, 1200, 28000, 0.14279369378L, 0, "", kBeyond},
        {kK, 1500, 11000, 0.169969526868L, 0, "", kBeyond},
        {kK, 1500, 11100, 0, 140, "P <= 11000 kPa for 1300 K < T <= 1500 K"},
        {kK, 2750.01L, 100, 0, 137, conductivityT},
        {kPr, 1073.15L, 100, 0.881547099244L, 0, ""},
        {kPr, 2800, 100, 0, 137, conductivityT},
    };
    for (const Case& c : cases) {
        const std::string where = Where(c.slot, c.T, c.P);
        const real v = TransportAt(56, c.slot, c.T, c.P);
        EXPECT_EQ(ErrorNumber, c.error) << where;
        if (c.error == 0)
            EXPECT_NEAR(v, c.value, c.tolerance * c.value) << where;
        else
            EXPECT_EQ(MessageParams[1], c.range) << where;
    }
}

// Argon's correlations hold up to the density of the liquid at the triple
// point. Denser, they turned away from the fluid without an error (the
// liquid's viscosity at 84 K falling as it is compressed, the conductivity at
// 300 K 4.5 W/m-K at 820 MPa and negative at 990 MPa): such a state is
// refused naming the pressure at its temperature at which that density is
// reached, and the limit the message names is itself accepted.
TEST_F(HelmholtzFluidTransport, ArgonTransportHeldToTheDensityOfItsData)
{
    struct Case {
        TransportSlot slot;
        real T, P;            // K, kPa
        real value;           // inside: the correlation's value
        const char* range;    // beyond: the range 140 names
    };
    // The values inside: the correlation at the density of Tegeler, Span and
    // Wagner's equation (nine-digit coefficients, analytic derivatives),
    // each evaluated apart from the program (tools/helmholtz_reference.py);
    // Prandtl with that equation's cp. The type's central differences of
    // the residual part put the liquid's density some 1e-6 off it.
    constexpr real kAgree = 1e-5L;
    const Case cases[] = {
        {kMu, 90, 200, 0.000240310441653L, nullptr},
        {kMu, 84, 20000, 0, "0.000001 < P [kPa] < 503.09868 at 84 K"},
        {kK, 84, 20000, 0, "0.000001 < P [kPa] < 503.09868 at 84 K"},
        {kMu, 150, 130000, 0.000218944700603L, nullptr},
        {kK, 150, 150000, 0, "0.000001 < P [kPa] < 130103 at 150 K"},
        {kMu, 300, 340000, 0.000189829844332L, nullptr},
        {kK, 300, 340000, 0.172635438843L, nullptr},
        {kK, 300, 400000, 0, "0.000001 < P [kPa] < 359862.5785 at 300 K"},
        {kK, 300, 990000, 0, "0.000001 < P [kPa] < 359862.5785 at 300 K"},
        {kMu, 700, 800000, 0.000197283259819L, nullptr},
        {kMu, 700, 900000, 0, "0.000001 < P [kPa] < 827545.577 at 700 K"},
        {kPr, 300, 340000, 0.816524796176L, nullptr},
        {kPr, 300, 400000, 0, "0.000001 < P [kPa] < 359862.5785 at 300 K"},
    };
    for (const Case& c : cases) {
        const std::string where = Where(c.slot, c.T, c.P);
        const real v = TransportAt(59, c.slot, c.T, c.P);
        if (!c.range) {
            EXPECT_EQ(ErrorNumber, 0) << where;
            EXPECT_NEAR(v, c.value, kAgree * c.value) << where;
        } else {
            EXPECT_EQ(ErrorNumber, 140) << where;
            EXPECT_EQ(MessageParams[1], c.range) << where;
        }
    }
    // The highest pressure named, at 84 K and 300 K, is accepted.
    for (const auto& [T, P] : {std::pair{84.0L, 503.09868L}, std::pair{300.0L, 359862.5785L}}) {
        auto f = MakeFluid(59);
        ErrorNumber = 0;
        TPropertyArgs a = Call(*f, piT, T, piP, P);
        EXPECT_GT(f->Conductivity(a), 0) << static_cast<double>(T);
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(T);
    }
}

} // namespace
} // namespace kav
