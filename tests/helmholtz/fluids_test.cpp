// The Helmholtz fluid types beyond steam and nitrogen against their
// publications and their own equations: the critical point of each equation,
// exact derivatives against central differences, the ancillary equations
// against the equation's phase equilibrium, published states, and the round
// trip of every input pair.
#include "properties/helmholtz/carbon_dioxide.h"
#include "properties/helmholtz/group1.h"
#include "properties/helmholtz/group2.h"
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/hydrocarbons.h"
#include "runtime/error_state.h"
#include "tests/helmholtz/fluid_support.h"
#include "tests/helmholtz/round_trip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace kav {
namespace {

// The types of this group by a row that makes them.
struct FluidRow {
    const char* name;
    std::int32_t row;
};
constexpr FluidRow kFluids[] = {
    {"Ammonia_ha", 50}, {"Methane", 51},     {"Helium", 33},    {"Argon", 59},      {"Oxygen", 31},
    {"CarbonDioxide", 29}, {"Ethane", 48},  {"R134a_ha", 47},  {"R22_ha", 57},     {"R32", 37},
    {"R152a", 58},      {"Neon", 55},       {"Isopentane", 60}, {"Ethylene", 34},  {"Propylene", 61},
    {"RC318", 62},      {"Methanol", 64},   {"n-pentane", 35}, {"R23", 49},        {"Propane_ha", 52},
    {"Isobutane", 53},  {"n-Butane", 54},
};

std::string At(real a, real b)
{
    return " at " + std::to_string(static_cast<double>(a)) + ", " + std::to_string(static_cast<double>(b));
}

TEST(HelmholtzFluids, EachRowMakesItsTypeAndEquationsMeetTheirCriticalPoint)
{
    // p(Tc, rhoc) of each equation (kPa) and its field Pc: most equations
    // pass through Pc to a few tenths of a kPa; where the program's
    // constants are not the formulation's, the equation's own value stands.
    struct Case {
        std::int32_t row, fluidId;
        real pc;
    };
    const Case cases[] = {
        {50, 50, 11339.419L}, {51, 51, 4599.082L}, {33, 33, 226.368L},  {59, 59, 4863.000L},  {31, 31, 5042.785L},
        {29, 29, 7377.162L},  {43, 29, 7377.162L}, {48, 48, 4871.960L}, {47, 47, 4056.580L},  {57, 57, 4988.570L},
        {37, 37, 5782.596L},  {58, 58, 4518.649L}, {55, 55, 2678.332L}, {60, 60, 3369.669L},  {34, 34, 5040.171L},
        {61, 61, 4664.598L},  {62, 62, 2778.031L}, {64, 64, 7988.712L}, {35, 65, 3336.854L},  {49, 49, 4810.322L},
        {52, 52, 4247.660L},  {53, 53, 3640.000L}, {54, 54, 3796.000L}, {40, 54, 3796.000L},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        ASSERT_TRUE(f) << c.row;
        EXPECT_EQ(f->FluidId, c.fluidId) << c.row;
        EXPECT_NEAR(static_cast<double>(PressureAt(*f, f->Tc, 1 / f->vc)), static_cast<double>(c.pc), 0.001)
            << "row " << c.row;
    }
    // The telling differences of the tabulated constants: methane 0.1 kPa, oxygen 0.2 kPa and CO2
    // 0.1 kPa below Pc, argon's equation exactly at its Pc.
    auto methane = MakeFluid(51), oxygen = MakeFluid(31), co2 = MakeFluid(29), argon = MakeFluid(59);
    EXPECT_NEAR(static_cast<double>(PressureAt(*methane, methane->Tc, 1 / methane->vc) - methane->Pc), -0.1, 0.05);
    EXPECT_NEAR(static_cast<double>(PressureAt(*oxygen, oxygen->Tc, 1 / oxygen->vc) - oxygen->Pc), -0.2, 0.05);
    EXPECT_NEAR(static_cast<double>(PressureAt(*co2, co2->Tc, 1 / co2->vc) - co2->Pc), -0.1, 0.05);
    EXPECT_NEAR(static_cast<double>(PressureAt(*argon, argon->Tc, 1 / argon->vc)), 4863.00, 0.005);
}

TEST(HelmholtzFluids, FluidIdsAreUniqueAmongTheTypes)
{
    std::map<std::int32_t, std::string> byId;
    for (std::int32_t row = 1; row <= 64; ++row) {
        auto f = MakeFluid(row);
        if (!f)
            continue;
        const std::string cls = SubstanceClassName(row);
        const auto [at, fresh] = byId.emplace(f->FluidId, cls);
        EXPECT_TRUE(fresh || at->second == cls) << "FluidId " << f->FluidId << " of " << cls << " and " << at->second;
    }
    EXPECT_EQ(byId.count(65), 1u);
    EXPECT_EQ(byId[65], "THelmholtzPentane");
}

// Central differences of the type's own alpha0 and alphar against its
// derivative operations; for the types that take central differences
// themselves (0.1 % steps), agreement to their accuracy.
TEST(HelmholtzFluids, DerivativeOperationsAgreeWithCentralDifferences)
{
    const std::set<std::int32_t> numericResidual = {59, 60, 61, 62, 64, 35};
    const std::set<std::int32_t> numericIdeal = {60, 61, 62, 64, 35, 49};
    const real points[][2] = {{1.6L, 2.4L}, {1.1L, 0.3L}, {0.8L, 1.2L}, {1.3L, 0.02L}};
    for (const FluidRow& fr : kFluids) {
        auto f = MakeFluid(fr.row);
        ASSERT_TRUE(f) << fr.name;
        const double rTol = numericResidual.count(fr.row) ? 2e-5 : 2e-8;
        const double iTol = numericIdeal.count(fr.row) ? 2e-6 : 2e-8;
        for (const auto& p : points) {
            const real tau = p[0], delta = p[1];
            // Fourth-order central differences, relative step 1e-4.
            auto difference = [](auto&& g, real x) {
                const real h = 1e-4L * x;
                return (8 * (g(x + h) - g(x - h)) - (g(x + 2 * h) - g(x - 2 * h))) / (12 * h);
            };
            const real dDelta = difference([&](real d) { return f->ResidualAlpha(tau, d); }, delta);
            const real dTau = difference([&](real t) { return f->ResidualAlpha(t, delta); }, tau);
            const real dIdeal = difference([&](real t) { return f->IdealAlpha(t, delta); }, tau);
            const std::string where = std::string(fr.name) + At(tau, delta);
            EXPECT_NEAR(static_cast<double>(f->ResidualAlphaDelta(tau, delta)), static_cast<double>(dDelta),
                        rTol * (1 + std::fabs(static_cast<double>(dDelta))))
                << where << " d alphar/d delta";
            EXPECT_NEAR(static_cast<double>(f->ResidualAlphaTau(tau, delta)), static_cast<double>(dTau),
                        rTol * (1 + std::fabs(static_cast<double>(dTau))))
                << where << " d alphar/d tau";
            EXPECT_NEAR(static_cast<double>(f->IdealAlphaTau(tau, delta)), static_cast<double>(dIdeal),
                        iTol * (1 + std::fabs(static_cast<double>(dIdeal))))
                << where << " d alpha0/d tau";
        }
    }
}

// Every output of each coefficient file's sums (the second derivatives the
// heat capacities use included) against differences of the first.
TEST(HelmholtzFluids, CoefficientFilesHaveExactSecondDerivatives)
{
    for (const FluidRow& fr : kFluids) {
        auto f = MakeFluid(fr.row);
        auto* e = dynamic_cast<THelmholtzEquationFluid*>(f.get());
        ASSERT_TRUE(e) << fr.name;
        for (const auto& p : {std::pair<real, real>{1.6L, 2.4L}, {1.1L, 0.3L}, {0.8L, 1.2L}}) {
            const real tau = p.first, delta = p.second, h = 1e-6L;
            const HelmholtzDerivatives exact = e->ResidualTerms(tau, delta, kAlphaAll);
            const HelmholtzDerivatives dp = e->ResidualTerms(tau, delta * (1 + h), kAlphaAll);
            const HelmholtzDerivatives dm = e->ResidualTerms(tau, delta * (1 - h), kAlphaAll);
            const HelmholtzDerivatives tp = e->ResidualTerms(tau * (1 + h), delta, kAlphaAll);
            const HelmholtzDerivatives tm = e->ResidualTerms(tau * (1 - h), delta, kAlphaAll);
            auto near = [&](real got, real diff, const char* what) {
                EXPECT_NEAR(static_cast<double>(got), static_cast<double>(diff), 1e-7 * (1 + std::fabs(static_cast<double>(diff))))
                    << fr.name << At(tau, delta) << " " << what;
            };
            near(exact.delta, (dp.alpha - dm.alpha) / (2 * h * delta), "alphar_d");
            near(exact.deltaDelta, (dp.delta - dm.delta) / (2 * h * delta), "alphar_dd");
            near(exact.tau, (tp.alpha - tm.alpha) / (2 * h * tau), "alphar_t");
            near(exact.tauTau, (tp.tau - tm.tau) / (2 * h * tau), "alphar_tt");
            near(exact.deltaTau, (tp.delta - tm.delta) / (2 * h * tau), "alphar_dt");
        }
    }
}

// The ancillary equations against the saturated states of the equation of
// state, from the temperature where the vapour pressure reaches 1 kPa (or
// Tmin) to 0.97 Tc, each to its stated accuracy (relative): most hold to
// 1e-3 or better; some are fits of other data (R22, R134a and R32 near their
// triple points, methanol, helium, neon) or of an equation reduced with
// constants other than its publication's (n-pentane, whose vapour density
// is 7.5 % off at 0.97 Tc); isopentane's holds only from 260 K.
TEST(HelmholtzFluids, AncillaryEquationsAgreeWithTheEquationOfState)
{
    struct Case {
        std::int32_t row;
        real tLow;  // K; 0: where the ancillary pressure is 1 kPa, or Tmin
        double p, liquid, vapour;
    };
    const Case cases[] = {
        {50, 0, 2e-3, 3e-4, 2e-3},  {51, 0, 2e-4, 5e-5, 3e-4},   {33, 0, 4e-2, 3e-3, 3e-2},  {59, 0, 1e-4, 1e-4, 2e-4},
        {31, 0, 1e-4, 1e-3, 2e-3},  {29, 0, 1e-4, 1e-4, 2e-4},   {48, 0, 1e-3, 2e-3, 3e-3},  {47, 0, 1.5e-2, 3e-4, 2.5e-2},
        {57, 0, 2.5e-2, 3e-4, 2.5e-2}, {37, 0, 5e-3, 5e-4, 4e-2}, {58, 0, 5e-4, 1e-3, 1.5e-3}, {55, 0, 7e-3, 1.3e-2, 2e-2},
        {60, 260, 2e-3, 1e-3, 2e-3}, {34, 0, 5e-4, 1e-4, 1e-3},  {61, 0, 1.5e-3, 7e-4, 4e-3}, {62, 0, 1.5e-3, 7e-4, 5e-3},
        {64, 0, 2e-2, 4e-3, 2.5e-2}, {35, 0, 5e-2, 6e-3, 8e-2},  {49, 0, 5e-3, 1e-3, 5e-3},  {52, 0, 2e-3, 1.5e-3, 2.5e-3},
        {53, 0, 1.2e-3, 5e-4, 5e-3}, {54, 0, 2e-3, 1e-4, 2e-3},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        ASSERT_TRUE(f) << c.row;
        const real hi = 0.97L * f->Tc;
        real lo = c.tLow > 0 ? c.tLow : f->Tmin;
        if (c.tLow == 0 && f->SatPressure(f->Tmin) < 1) {
            real a = f->Tmin, b = hi;
            for (int i = 0; i < 60; ++i) {
                const real m = (a + b) / 2;
                (f->SatPressure(m) < 1 ? a : b) = m;
            }
            lo = b;
        }
        for (int k = 0; k <= 8; ++k) {
            const real T = lo + (hi - lo) * k / 8;
            real P = 0, rhoL = f->SatLiquidDensity(T), rhoV = f->SatVaporDensity(T);
            ASSERT_TRUE(EquationSaturation(*f, T, P, rhoL, rhoV)) << "row " << c.row << " T " << static_cast<double>(T);
            const std::string at = "row " + std::to_string(c.row) + " T " + std::to_string(static_cast<double>(T));
            EXPECT_NEAR(static_cast<double>(f->SatPressure(T) / P), 1, c.p) << at << " P";
            EXPECT_NEAR(static_cast<double>(f->SatLiquidDensity(T) / rhoL), 1, c.liquid) << at << " rho'";
            EXPECT_NEAR(static_cast<double>(f->SatVaporDensity(T) / rhoV), 1, c.vapour) << at << " rho''";
        }
    }
}

// Published states: (T, P) solved by the state solver against the density,
// the isobaric heat capacity and the speed of sound printed; each to half a
// unit of its last digit widened by the small differences of the program's R
// and M from the publication's (methane's R/M is 2.5e-5 below Setzmann and
// Wagner's, which near its critical point moves the density by 6e-5).
TEST(HelmholtzFluids, PublishedSinglePhaseStates)
{
    struct Case {
        const char* source;
        std::int32_t row;
        real T, P;      // K, kPa
        real rho, rhoTol;
        real cp, cpTol;  // kJ/kg-K; 0: not checked
        real w, wTol;    // m/s; 0: not checked
    };
    const Case cases[] = {
        {"Setzmann-Wagner Table 40", 51, 115, 100, 1.7341L, 2e-4L, 2.1957L, 2e-4L, 276.16L, 0.02L},
        {"Setzmann-Wagner Table 40", 51, 110, 101.325L, 424.79L, 0.01L, 3.4691L, 2e-4L, 1354.8L, 0.1L},
        {"Setzmann-Wagner Table 40", 51, 200, 5000, 87.764L, 0.008L, 7.2726L, 1e-3L, 291.29L, 0.02L},
        {"Setzmann-Wagner Table 40", 51, 600, 50000, 134.47L, 0.01L, 3.5887L, 2e-4L, 786.69L, 0.02L},
        {"Setzmann-Wagner Table 40", 51, 420, 100000, 277.63L, 0.01L, 3.1894L, 2e-4L, 1096.5L, 0.1L},
        {"Tegeler-Span-Wagner Table 35", 59, 700, 100, 0.68619L, 1e-5L, 0.5205L, 1e-4L, 492.95L, 0.01L},
        {"Tegeler-Span-Wagner Table 35", 59, 125, 2000, 1122.34L, 0.01L, 1.4048L, 1e-4L, 544.65L, 0.01L},
        {"Tegeler-Span-Wagner Table 35", 59, 150, 4000, 209.45L, 0.01L, 1.8982L, 1e-4L, 193.39L, 0.01L},
        {"Tegeler-Span-Wagner Table 35", 59, 110, 100000, 1494.28L, 0.01L, 0.94752L, 1e-5L, 1074.3L, 0.1L},
        {"Tillner-Roth-Baehr Table A2", 47, 270, 10000, 1337.4L, 0.05L, 1.2947L, 1e-4L, 707.43L, 0.01L},
        {"Tillner-Roth-Baehr Table A2", 47, 460, 20000, 767.68L, 0.01L, 1.6079L, 1e-4L, 281.20L, 0.01L},
        {"Tillner-Roth-Baehr Table A2", 47, 460, 5000, 169.51L, 0.01L, 1.3429L, 1e-4L, 169.93L, 0.01L},
        {"Tillner-Roth-Baehr Table A2", 47, 185, 50000, 1608.6L, 0.05L, 1.1623L, 1e-4L, 1208.3L, 0.1L},
        {"Wagner-Marx-Pruss Table 11", 57, 273.15L, 1000, 1283.58841L, 2e-4L, 1.17239L, 2e-5L, 665.35405L, 0.002L},
        {"Wagner-Marx-Pruss Table 11", 57, 323.15L, 1000, 36.58815L, 2e-4L, 0.79727L, 2e-5L, 173.92097L, 0.002L},
        {"Tillner-Roth-Yokozeki Table 14", 37, 343.15L, 5000, 689.76L, 0.01L, 0, 0, 0, 0},
        {"Tillner-Roth-Yokozeki Table 14", 37, 433.15L, 3000, 47.926L, 0.001L, 0, 0, 0, 0},
        {"Tillner-Roth-Yokozeki Tables 15, 17", 37, 273.15L, 50000, 0, 0, 1.518L, 6e-4L, 989.78L, 0.01L},
        {"Tillner-Roth-Yokozeki Tables 15, 17", 37, 433.15L, 6000, 0, 0, 1.412L, 6e-4L, 254.16L, 0.01L},
        {"Younglove-Ely Appendix G", 52, 250, 300, 558.9L, 0.06L, 103.5L / 44.098L, 0.06L / 44.098L, 1037, 0.6L},
        {"Younglove-Ely Appendix G", 52, 300, 101.325L, 1.820L, 6e-4L, 75.16L / 44.098L, 0.006L / 44.098L, 249.3L, 0.06L},
        {"Younglove-Ely Appendix G", 52, 370, 10000, 402.9L, 0.06L, 142.9L / 44.098L, 0.06L / 44.098L, 479.4L, 0.06L},
        {"Younglove-Ely Appendix G", 52, 600, 20000, 197.0L, 0.06L, 149.4L / 44.098L, 0.06L / 44.098L, 377.0L, 0.06L},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        auto* e = dynamic_cast<THelmholtzEquationFluid*>(f.get());
        ASSERT_TRUE(e);
        HelmholtzWorkingState w;
        HelmholtzPairSolver solver(*f, w);
        ErrorNumber = 0;
        solver.Run(hiT, hiP, c.T, c.P);
        ASSERT_EQ(ErrorNumber, 0) << c.source << At(c.T, c.P);
        const real rho = 1 / w.v;
        const DerivedProperties d = DerivedAt(*e, c.T, rho);
        const std::string at = std::string(c.source) + At(c.T, c.P);
        if (c.rho > 0) {
            EXPECT_NEAR(static_cast<double>(rho), static_cast<double>(c.rho), static_cast<double>(c.rhoTol)) << at << " rho";
        }
        if (c.cp > 0) {
            EXPECT_NEAR(static_cast<double>(d.cp), static_cast<double>(c.cp), static_cast<double>(c.cpTol)) << at << " cp";
        }
        if (c.w > 0) {
            EXPECT_NEAR(static_cast<double>(d.w), static_cast<double>(c.w), static_cast<double>(c.wTol)) << at << " w";
        }
    }
}

// Pressures at given (T, rho): the check values the types were written
// against, and Span and Wagner's Table III for n-pentane's coefficients
// (reduced with the publication's constants, which the type does not use,
// and with the residual part of cp, the ideal parts differing).
TEST(HelmholtzFluids, PressuresAtGivenDensities)
{
    struct Case {
        std::int32_t row;
        real T, rho, P, tol;
    };
    const Case cases[] = {
        {50, 400, 10, 1825.629L, 0.001L},   {33, 10, 10, 196.6346L, 1e-4L},   {58, 300, 5, 181.6508L, 1e-4L},
        {61, 400, 50, 3174.264L, 0.001L},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        EXPECT_NEAR(static_cast<double>(PressureAt(*f, c.T, c.rho)), static_cast<double>(c.P), static_cast<double>(c.tol))
            << "row " << c.row << At(c.T, c.rho);
    }
    // n-pentane, Table III: p = 13.454 MPa and cp - cp0 = 3.6052 - 3.2053
    // kJ/kg-K at 700 K and 200 kg/m3, from the residual part alone with the
    // publication's Tc = 469.7 K, rhoc = 232 kg/m3, R = 8.31451, M = 72.149.
    auto pentane = MakeFluid(35);
    auto* e = dynamic_cast<THelmholtzEquationFluid*>(pentane.get());
    {
        const real tau = 469.7L / 700, delta = 200 / 232.0L, Rs = 8.31451L / 72.149L;
        const HelmholtzDerivatives ar = e->ResidualTerms(tau, delta, kAlphaAll);
        EXPECT_NEAR(static_cast<double>(200 * Rs * 700 * (1 + delta * ar.delta)), 13454, 0.6);
        const real dp = 1 + delta * ar.delta - delta * tau * ar.deltaTau;
        const real dd = 1 + 2 * delta * ar.delta + delta * delta * ar.deltaDelta;
        EXPECT_NEAR(static_cast<double>(-tau * tau * ar.tauTau * Rs + Rs * (dp * dp / dd - 1)), 3.6052 - 3.2053, 1e-4);
    }
    // The type reduces with its own constants (469.69 K, 3.182524394 mol/L,
    // R = 8.315952424, M = 72.147): the same point then lies 12 kPa higher.
    EXPECT_NEAR(static_cast<double>(PressureAt(*pentane, 700, 200)), 13465.938, 0.001);
    // Ethylene: the second virial coefficient from the terms linear in
    // delta against Jahangiri et al., Table 24 (cm3/mol).
    auto ethylene = MakeFluid(34);
    for (const auto& [T, B] : {std::pair<real, double>{200.15L, -310.248}, {300.15L, -138.087}, {450.15L, -50.099}}) {
        const real b = ethylene->ResidualAlphaDelta(ethylene->Tc / T, 1e-9L) * ethylene->vc * ethylene->M * 1000;
        EXPECT_NEAR(static_cast<double>(b), B, 0.002) << "B at " << static_cast<double>(T);
    }
}

// Saturated states of the equations against published tables, and the
// normal boiling points of the fluids the program has no table for.
TEST(HelmholtzFluids, PublishedSaturationStates)
{
    struct Case {
        const char* source;
        std::int32_t row;
        real T, P, tolP;  // K, kPa
        real rhoL, rhoV, tolRho;  // kg/m3; 0: not checked
    };
    const Case cases[] = {
        {"Span-Wagner Table 34", 29, 216.592L, 517.95L, 0.01L, 1178.46L, 13.761L, 0.01L},
        {"Span-Wagner Table 34", 29, 300, 6713.1L, 0.15L, 679.24L, 268.58L, 0.01L},
        {"Setzmann-Wagner Table 39", 51, 190, 4518.6L, 0.3L, 200.78L, 125.18L, 0.01L},
        {"Tegeler-Span-Wagner Table 33", 59, 83.8058L, 68.891L, 0.001L, 1416.77L, 4.0546L, 0.01L},
        {"Tillner-Roth et al., saturation table", 50, 273.15L, 429.38L, 0.06L, 638.57L, 3.4567L, 0.01L},
        {"Tillner-Roth et al., saturation table", 50, 373.15L, 6255.27L, 0.5L, 456.63L, 56.117L, 0.01L},
        {"normal boiling point", 31, 90.188L, 101.325L, 0.05L, 1141.2L, 0, 0.5L},
        {"normal boiling point", 48, 184.569L, 101.325L, 0.3L, 0, 0, 0},
        {"normal boiling point", 55, 27.104L, 101.325L, 0.5L, 0, 0, 0},
        {"normal boiling point", 60, 300.98L, 101.325L, 0.5L, 0, 0, 0},
        {"normal boiling point", 53, 261.401L, 101.325L, 0.7L, 0, 0, 0},
        {"normal boiling point", 54, 272.66L, 101.325L, 0.5L, 0, 0, 0},
        {"normal boiling point", 49, 191.13L, 101.325L, 0.5L, 0, 0, 0},
        {"normal boiling point", 64, 337.63L, 101.325L, 1.5L, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        real P = 0, rhoL = f->SatLiquidDensity(c.T), rhoV = f->SatVaporDensity(c.T);
        const std::string at = std::string(c.source) + " row " + std::to_string(c.row);
        ASSERT_TRUE(EquationSaturation(*f, c.T, P, rhoL, rhoV)) << at;
        EXPECT_NEAR(static_cast<double>(P), static_cast<double>(c.P), static_cast<double>(c.tolP)) << at << " P";
        if (c.rhoL > 0) {
            EXPECT_NEAR(static_cast<double>(rhoL), static_cast<double>(c.rhoL), static_cast<double>(c.tolRho)) << at << " rho'";
        }
        if (c.rhoV > 0) {
            EXPECT_NEAR(static_cast<double>(rhoV), static_cast<double>(c.rhoV), static_cast<double>(c.tolRho)) << at << " rho''";
        }
    }
    // CO2 at 300 K through the program's own saturated states (the ancillary
    // pressure 0.1 kPa above the equation's, the densities iterated to it).
    auto co2 = MakeFluid(29);
    EXPECT_NEAR(static_cast<double>(co2->SatPressure(300)), 6713.1, 0.05);
    EXPECT_NEAR(static_cast<double>(co2->SatLiquidDensity(300)), 679.24, 0.02);
    EXPECT_NEAR(static_cast<double>(co2->SatVaporDensity(300)), 268.58, 0.05);
    EXPECT_NEAR(static_cast<double>(co2->SatPressure(216.592L)), 517.95, 0.02);
}

// Ammonia's h and s (reference state of the International Institute of
// Refrigeration, h = 200 kJ/kg and s = 1 kJ/kg-K for the saturated liquid at
// 0 C) and R22's and R32's against their tables.
TEST(HelmholtzFluids, PublishedEnthalpiesAndEntropies)
{
    struct Case {
        const char* source;
        std::int32_t row;
        real T, P;  // K, kPa
        real rho, h, s, tolRho, tolH, tolS;
    };
    const Case cases[] = {
        {"Tillner-Roth et al.", 50, 223.15L, 50, 702.09L, -24.72L, 0.0945L, 0.006L, 0.02L, 1e-4L},
        {"Tillner-Roth et al.", 50, 298.15L, 100, 0.6942L, 1546.7L, 6.6083L, 1e-4L, 0.06L, 1e-4L},
        {"Tillner-Roth et al.", 50, 273.15L, 500, 638.62L, 200.05L, 0.9998L, 0.006L, 0.02L, 1e-4L},
        {"Tillner-Roth et al.", 50, 323.15L, 2000, 15.449L, 1493.5L, 5.0641L, 6e-4L, 0.06L, 1e-4L},
        {"Wagner-Marx-Pruss Table 11", 57, 273.15L, 1000, 1283.58841L, 200.10558L, 0.99895L, 2e-4L, 2e-3L, 2e-5L},
        {"Wagner-Marx-Pruss Table 11", 57, 323.15L, 1000, 36.58815L, 434.49209L, 1.79016L, 2e-4L, 2e-3L, 2e-5L},
        {"Tillner-Roth-Yokozeki Table 14", 37, 343.15L, 5000, 689.76L, 350.24L, 1.4692L, 0.006L, 0.006L, 1e-4L},
        {"Tillner-Roth-Yokozeki Table 14", 37, 433.15L, 3000, 47.926L, 662.45L, 2.3927L, 6e-4L, 0.006L, 1e-4L},
    };
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        HelmholtzWorkingState w;
        HelmholtzPairSolver solver(*f, w);
        ErrorNumber = 0;
        solver.Run(hiT, hiP, c.T, c.P);
        ASSERT_EQ(ErrorNumber, 0);
        const std::string at = std::string(c.source) + At(c.T, c.P);
        EXPECT_NEAR(static_cast<double>(1 / w.v), static_cast<double>(c.rho), static_cast<double>(c.tolRho)) << at;
        EXPECT_NEAR(static_cast<double>(w.h), static_cast<double>(c.h), static_cast<double>(c.tolH)) << at;
        EXPECT_NEAR(static_cast<double>(w.s), static_cast<double>(c.s), static_cast<double>(c.tolS)) << at;
    }
}

TEST(HelmholtzFluids, EveryPairRoundTripsInEachType)
{
    for (const FluidRow& fr : kFluids) {
        auto f = MakeFluid(fr.row);
        ASSERT_TRUE(f) << fr.name;
        const real Tc = f->Tc;
        const real tLiquid = std::max(0.7L * Tc, f->Tmin + 0.1L * (Tc - f->Tmin));
        const real tVapour = std::max(0.85L * Tc, f->Tmin + 0.5L * (Tc - f->Tmin));
        const real pSuper = std::min(2 * f->Pc, 0.9L * f->Pmax);
        const std::string liquid = std::string(fr.name) + " liquid";
        const std::string vapour = std::string(fr.name) + " vapour";
        const std::string super = std::string(fr.name) + " supercritical";
        const std::string wet = std::string(fr.name) + " two-phase";
        const Reference refs[] = {
            {liquid.c_str(), false, tLiquid, 2 * f->SatPressure(tLiquid), 2e-6, true},
            {vapour.c_str(), false, tVapour, 0.5L * f->SatPressure(tVapour), 2e-6},
            {super.c_str(), false, 1.3L * Tc, pSuper, 2e-6},
            {wet.c_str(), true, 0.8L * Tc, 0.4L, 2e-5},
        };
        for (const Reference& r : refs)
            ExpectRoundTrips(*f, r);
    }
}

} // namespace
} // namespace kav
