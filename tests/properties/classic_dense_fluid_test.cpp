// The classic refrigerant records with the exponential term of their
// equation of state (R11, R13, R14, R22) in the dense fluid above Tc, where
// the term matters: their h and s are those of the pressure the equation
// gives, and their h holds against the reference equations.
#include "classic_families_fixture.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

using namespace kav::testing;

constexpr std::int32_t kR11 = 15, kR13 = 18, kR14 = 20, kR22 = 21;

class ClassicDenseFluid : public ClassicFamiliesTest {
protected:
    ClassicDenseFluid() : ClassicFamiliesTest(Units(false, false, true)) {}  // SI, K, kPa

    static real At(std::int32_t row, std::int32_t slot, real T, real P)
    {
        auto s = MakeSubstance(row);
        const real value = CallSlot(*s, slot, {{'T', T}, {'P', P}});
        EXPECT_EQ(ErrorNumber, 0) << "slot " << slot << " T " << static_cast<double>(T) << " P "
                                  << static_cast<double>(P);
        return value;
    }
    static real Crit(std::int32_t row, std::int32_t slot)
    {
        auto s = MakeSubstance(row);
        return CallSlot(*s, slot, {});
    }
};

TEST_F(ClassicDenseFluid, EnthalpyAndEntropyAreThoseOfThePressure)
{
    // dh = T ds + v dP, along the isobar (v dP = 0) and along the isotherm,
    // by central differences of the program's own h(T, P) and s(T, P), v
    // being the root of the record's P(T, v) at P. The differences leave
    // some 1e-7 of the terms, the unit conversions (0.185053 Btu per
    // psia ft3 in the records) some 2e-5 of v dP; a record whose h and s
    // lack a term its P has parts from it by 2-8 % here.
    struct Case {
        std::int32_t row;
        real reducedT, reducedP;
    };
    const Case cases[] = {
        {kR11, 1.001L, 3}, {kR11, 1.01L, 3}, {kR11, 1.05L, 3}, {kR11, 1.01L, 2},
        {kR13, 1.001L, 3}, {kR13, 1.01L, 3}, {kR13, 1.05L, 3}, {kR13, 1.01L, 2},
        {kR14, 1.001L, 3}, {kR14, 1.01L, 3}, {kR14, 1.05L, 3}, {kR14, 1.01L, 2},
        {kR22, 1.001L, 3}, {kR22, 1.01L, 3}, {kR22, 1.05L, 3}, {kR22, 1.01L, 2},
    };
    constexpr real kTolerance = 1e-3L;
    for (const Case& c : cases) {
        const real T = c.reducedT * Crit(c.row, sTcrit), P = c.reducedP * Crit(c.row, sPcrit);
        SCOPED_TRACE(::testing::Message() << c.row << " T " << static_cast<double>(T) << " P " << static_cast<double>(P));
        const real dT = 1e-4L * T, dP = 1e-3L * P;
        // Along the isobar.
        const real dh1 = At(c.row, sEnthalpy, T + dT, P) - At(c.row, sEnthalpy, T - dT, P);
        const real Tds1 = T * (At(c.row, sEntropy, T + dT, P) - At(c.row, sEntropy, T - dT, P));
        EXPECT_NEAR(dh1, Tds1, kTolerance * (std::fabs(dh1) + std::fabs(Tds1)));
        // Along the isotherm.
        const real v = At(c.row, sVolume, T, P);
        const real dh2 = At(c.row, sEnthalpy, T, P + dP) - At(c.row, sEnthalpy, T, P - dP);
        const real Tds2 = T * (At(c.row, sEntropy, T, P + dP) - At(c.row, sEntropy, T, P - dP));
        const real vdP = v * 2 * dP;
        EXPECT_NEAR(dh2, Tds2 + vdP, kTolerance * (std::fabs(dh2) + std::fabs(Tds2) + std::fabs(vdP)));
    }
}

TEST_F(ClassicDenseFluid, DensestAnsweredFluidHoldsAgainstTheReferenceEquations)
{
    // At some 2.0-2.3 rho_c, where the term weighs most among the states
    // answered, v within 10 % and h (from the dilute gas at Tc, 1 kPa, of
    // each) within 25 kJ/kg of the reference equations: R11 Jacobsen,
    // Penoncello and Lemmon 1992; R13 and R14 Platzer, Polt and Maurer 1990;
    // R22 Wagner, Marx and Pruss 1993; values by tools/refrigerant_range.py
    // --states. R13 at 1.01 and 1.1 Tc: its reference's own critical point
    // lies at 1.0035 Tc of the record, and at 1.2 Tc the record's volume is
    // refused (210) at scattered pressures from 11.75 Pc. The records' h here
    // lie 0.1-6 kJ/kg from the references; without the exponential term in
    // h they lay 23-24 kJ/kg below.
    struct Case {
        std::int32_t row;
        real reducedT, P, v, h;
    };
    const Case cases[] = {
        {kR11, 1.001L, 21500, 0.000880097L, -125.40L},
        {kR11, 1.05L, 31500, 0.000869576L, -103.09L},
        {kR11, 1.2L, 59500, 0.000858086L, -32.95L},
        {kR13, 1.01L, 34000, 0.000785681L, -100.75L},
        {kR13, 1.05L, 46000, 0.000773307L, -86.41L},
        {kR13, 1.1L, 59500, 0.000765428L, -68.41L},
        {kR14, 1.001L, 32000, 0.000736168L, -91.69L},
        {kR14, 1.05L, 45500, 0.000722212L, -77.80L},
        {kR14, 1.2L, 82500, 0.000702679L, -34.61L},
        {kR22, 1.001L, 19500, 0.000953161L, -161.21L},
        {kR22, 1.05L, 28000, 0.000949654L, -140.10L},
        {kR22, 1.2L, 52000, 0.000951565L, -73.85L},
    };
    for (const Case& c : cases) {
        const real Tc = Crit(c.row, sTcrit), T = c.reducedT * Tc;
        SCOPED_TRACE(::testing::Message() << c.row << " T " << static_cast<double>(T) << " P " << static_cast<double>(c.P));
        const real h0 = At(c.row, sEnthalpy, Tc * (1 + 1e-9L), 1);
        EXPECT_NEAR(At(c.row, sVolume, T, c.P), c.v, 0.10L * c.v);
        EXPECT_NEAR(At(c.row, sEnthalpy, T, c.P) - h0, c.h, 25);
    }
}

} // namespace
} // namespace kav
