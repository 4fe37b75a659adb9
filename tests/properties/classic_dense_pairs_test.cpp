// The classic refrigerant records next to their critical point, where two
// of their formulas meet: the dense fluid just above Tc, the compressed
// liquid far above its saturation pressure, and the wet states whose
// figures turn before Tc. Each state is given by (T, P) or (T, x) and must
// come back, whole, through the other pairs that name it.
#include "classic_families_fixture.h"
#include "tests/refrigerants/quality_judgements.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <tuple>

namespace kav {
namespace {

using namespace kav::testing;

constexpr std::int32_t kAmmonia = 3, kR11 = 15, kR12 = 16, kR123 = 17, kR13 = 18, kR134a = 19, kR14 = 20,
                       kR114 = 22, kR500 = 23, kR502 = 24, kR407C = 44, kR404A = 46, kR507A = 63;

std::int32_t SlotOf(char letter)
{
    return 6 + static_cast<std::int32_t>(std::string_view("TPHUSVX").find(letter));
}

class ClassicDensePairs : public ClassicFamiliesTest {
protected:
    ClassicDensePairs() : ClassicFamiliesTest(Units(false, false, true)) {}  // SI, K, kPa

    static real Call(std::int32_t row, char wanted, char a, real va, char b, real vb)
    {
        auto s = MakeSubstance(row);
        return CallSlot(*s, SlotOf(wanted), {{a, va}, {b, vb}});
    }
    // h, u, s and v of the state (T, y), y being P or x.
    struct State {
        real h = 0, u = 0, s = 0, v = 0;
        real Of(char letter) const { return letter == 'H' ? h : letter == 'U' ? u : letter == 'S' ? s : v; }
    };
    // Whether the record must answer its saturated or two-phase state of
    // quality x at T (K), as the reference evaluator judges it
    // (tests/refrigerants/quality_judgements.h): where it does not, it
    // refuses the state (137).
    static bool QualityHeld(std::int32_t row, real T, real x)
    {
        return refrigerant_test::JudgedHeld(SubstanceTable[static_cast<std::size_t>(row)].Name, T, x, [&] {
            Call(row, 'V', 'T', T, 'X', x);
            const std::int32_t error = ErrorNumber;
            ErrorNumber = 0;
            return error;
        });
    }
    static State StateOf(std::int32_t row, real T, char second, real y)
    {
        State st;
        for (char c : std::string_view("HUSV")) {
            const real r = Call(row, c, 'T', T, second, y);
            EXPECT_EQ(ErrorNumber, 0) << c;
            (c == 'H' ? st.h : c == 'U' ? st.u : c == 'S' ? st.s : st.v) = r;
        }
        return st;
    }
};

TEST_F(ClassicDensePairs, DenseFluidJustAboveTcComesBackThroughThePairsWithoutTOrP)
{
    // A liquid a few kelvin below Tc, compressed far beyond its saturation
    // pressure, has the same (h, s) or (h, v) by the family's formulas (its
    // s and v are the saturated liquid's at any pressure): the searches gave
    // that liquid (R12 at 389.018 K and 4527 kPa came back at 384.19 K with
    // quality 0 and h 173.3 for 173.9 kJ/kg given), or refused the pair
    // (R123 at 2.4 Pc: 140 for a liquid at 437.5 K; (u, s) 213; R407C's
    // (u, s) 213). The fluid itself, as (T, P) gives it, is the state; or
    // a wet state just below Tc where the records' formulas give one the
    // same values (R11, R13: the searches take the dome first), which then
    // gives both of them back.
    struct Case {
        std::int32_t row;
        real T, P;  // K, kPa
    };
    const Case cases[] = {
        {kR12, 389.01833L, 4527.0292L},   {kR12, 389.01833L, 12334.097L},  {kR11, 471.62115L, 4453.2897L},
        {kR11, 475.8615L, 13214.366L},    {kR13, 305.03122L, 4257.0304L},  {kR13, 305.03122L, 11598.473L},
        {kR14, 229.775L, 4119.4524L},     {kR114, 423.06094L, 3619.1964L}, {kR500, 386.23433L, 13368.245L},
        {kR502, 360.64078L, 12224.405L},  {kR123, 457.28461L, 4027.9866L}, {kR123, 457.28461L, 10974.433L},
        {kR500, 382.44772L, 13354.878L},  {kR502, 355.66642L, 12212.182L},
        // Beyond the band of the isotherm at 1.001 Tc and 3 Pc. R14's (h, s)
        // search settled on a spurious wet state at 8.4 K, far below its
        // triple point, and was refused (137, below Tmin).
        {kR14, 227.7275L, 11223.635L},    {kR114, 419.29109L, 9870.5345L}, {kR404A, 345.6453L, 11208.559L},
    };
    // R407C's dense fluid at 1.001 Tc and 1.1 or 3 Pc (cases here before)
    // lies beyond the range measured against its pseudo-pure equation (v
    // +93 % and +52 %, h +51 and +70 kJ/kg): (T, P) refuses it. So does
    // R500's at 1.001 Tc and 1.1 Pc, in the band of its isotherm that fails
    // (v +26 % against the R12 + R152a mixture model); R500 at 1.01 Tc and
    // 3 Pc and R502 at 1.001 Tc and 3 Pc lie beyond their bands and answer
    // (cases above).
    for (auto [row, T, P] : {std::tuple{kR407C, 360.30439L, 5058.6839L}, std::tuple{kR407C, 360.30439L, 13782.614L},
                             std::tuple{kR500, 379.03977L, 4901.6903L}}) {
        Call(row, 'X', 'T', T, 'P', P);
        EXPECT_EQ(ErrorNumber, 140) << row << " " << static_cast<double>(P);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " T " + std::to_string(static_cast<double>(c.T)) + " P " +
                     std::to_string(static_cast<double>(c.P)));
        ASSERT_EQ(Call(c.row, 'X', 'T', c.T, 'P', c.P), 100);
        const State st = StateOf(c.row, c.T, 'P', c.P);
        for (auto [a, b] : {std::pair{'H', 'S'}, std::pair{'U', 'S'}, std::pair{'H', 'V'}, std::pair{'U', 'V'}}) {
            SCOPED_TRACE((std::string{a, b}));
            const real T = Call(c.row, 'T', a, st.Of(a), b, st.Of(b));
            EXPECT_EQ(ErrorNumber, 0);
            const real P = Call(c.row, 'P', a, st.Of(a), b, st.Of(b));
            const real x = Call(c.row, 'X', a, st.Of(a), b, st.Of(b));
            if (x >= 0 && x <= 1) {
                const State wet = StateOf(c.row, T, 'X', x);
                EXPECT_LE(T, c.T);
                EXPECT_NEAR(wet.Of(a), st.Of(a), 1e-6L * (std::fabs(st.Of(a)) + 1));
                EXPECT_NEAR(wet.Of(b), st.Of(b), 1e-6L * (std::fabs(st.Of(b)) + 1));
                continue;
            }
            EXPECT_NEAR(T, c.T, 1e-6L * c.T);
            EXPECT_NEAR(P, c.P, 1e-5L * c.P);
            EXPECT_EQ(x, 100);
        }
    }
}

TEST_F(ClassicDensePairs, CompressedLiquidFromHAndSGivesItsEnthalpyBack)
{
    // Well below Tc no fluid above it has a liquid's (h, s): the liquid
    // stands, with its saturated liquid's quality 0, at the pressure its
    // enthalpy gives, and it gives that enthalpy back (h = u + J2 P v of
    // the liquid at that pressure, as (T, P) has it).
    const real T = 300, P = 8000;  // R134a: Psat 770 kPa
    const State liquid = StateOf(kR134a, T, 'P', P);
    EXPECT_NEAR(Call(kR134a, 'T', 'H', liquid.h, 'S', liquid.s), T, 1e-6L * T);
    EXPECT_NEAR(Call(kR134a, 'P', 'H', liquid.h, 'S', liquid.s), P, 1e-5L * P);
    EXPECT_NEAR(Call(kR134a, 'H', 'H', liquid.h, 'S', liquid.s), liquid.h, 1e-9L * std::fabs(liquid.h));
    EXPECT_EQ(Call(kR134a, 'X', 'H', liquid.h, 'S', liquid.s), 0);
}

TEST_F(ClassicDensePairs, LiquidAbovePcFromPressureAndEnergy)
{
    // (P, u) and (P, h) above Pc search T on the isobar: the liquid holds
    // only up to its range's pressure limit there, and the steps down from
    // Tc passed that top (Ammonia at 3 Pc holds to 0.64 Tc; the steps landed
    // at 0.45 Tc and refused the liquid at 0.6 Tc with 137), or the value
    // lay in a band above Tc that the formulas do not hold (R114).
    struct Case {
        std::int32_t row;
        real T, P;
    };
    // R114's liquid at 0.999 Tc and 3 Pc (418.45335 K, 9860.665 kPa) lies
    // beyond its range as measured against Platzer et al. (1990), +61 % in v
    // (0.0009015 m3/kg there): refused; its liquid at 0.95 Tc and 1.6 Pc
    // holds (+9.6 %).
    const Case cases[] = {{kAmmonia, 243.25667L, 33922.209L},
                          {kR114, 397.929L, 5264.3L},
                          {kR404A, 344.9547L, 3732.2406L},
                          {kR507A, 343.545L, 3707.005L}};
    Call(kR114, 'V', 'T', 418.45335L, 'P', 9860.665L);
    EXPECT_EQ(ErrorNumber, 140);
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " T " + std::to_string(static_cast<double>(c.T)));
        ASSERT_EQ(Call(c.row, 'X', 'T', c.T, 'P', c.P), -100);
        const State st = StateOf(c.row, c.T, 'P', c.P);
        EXPECT_NEAR(Call(c.row, 'T', 'P', c.P, 'U', st.u), c.T, 1e-6L * c.T);
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_EQ(Call(c.row, 'X', 'P', c.P, 'U', st.u), -100);
    }
}

TEST_F(ClassicDensePairs, WetBlendAtItsSaturationTopFromPressureAndEnergy)
{
    // R410A at 0.999 Tc: the passes between bubble and dew at P took the
    // vapour end at the bubble temperature, beyond the gas branch, or ended
    // on the liquid beyond its range (140 for a wet state). The wet state
    // (T, x) gives comes back through (P, h), (P, u), (P, s) and (P, v).
    constexpr std::int32_t kR410A = 45;
    auto r410a = MakeSubstance(kR410A);
    const real T = 0.999L * r410a->T_crit();
    for (real x : {0.3L, 0.5L, 0.7L}) {
        SCOPED_TRACE("x " + std::to_string(static_cast<double>(x)));
        if (!QualityHeld(kR410A, T, x)) {
            // (Its quality rows hold x >= 0.49 there against Lemmon's
            // pseudo-pure equation.)
            Call(kR410A, 'H', 'T', T, 'X', x);
            EXPECT_EQ(ErrorNumber, 137);
            continue;
        }
        const real P = Call(kR410A, 'P', 'T', T, 'X', x);
        const State wet = StateOf(kR410A, T, 'X', x);
        for (char c : std::string_view("HUSV")) {
            SCOPED_TRACE(std::string(1, c));
            const real back = Call(kR410A, 'T', 'P', P, c, wet.Of(c));
            ASSERT_EQ(ErrorNumber, 0) << MessageParams[1];
            EXPECT_NEAR(back, T, 1e-5L * T);
            EXPECT_NEAR(Call(kR410A, 'X', 'P', P, c, wet.Of(c)), x, 1e-3L);
        }
    }
}

TEST_F(ClassicDensePairs, WetStateWhereItsVolumeTurnsBeforeTc)
{
    // R134a's record gives its mean volume at x = 0.5 a least value 0.0012 Tc
    // below Tc: a volume just above it belongs to two wet states, and the
    // search of the highest one below Tc, stepping over both, ended above Tc
    // (209). A wet state at or below Tc with that volume comes back (at
    // x = 0.3 the lower one, where the search from below settles first).
    auto r134a = MakeSubstance(kR134a);
    const real Tc = r134a->T_crit();
    for (real fraction : {0.999L, 0.9995L, 0.9999L}) {
        for (real x : {0.3L, 0.5L, 0.7L}) {
            SCOPED_TRACE(std::to_string(static_cast<double>(fraction)) + " Tc, x " + std::to_string(static_cast<double>(x)));
            const real T = fraction * Tc;
            if (!QualityHeld(kR134a, T, x)) {
                // (Its quality rows keep the lower qualities there, against
                // Tillner-Roth and Baehr.)
                Call(kR134a, 'V', 'T', T, 'X', x);
                EXPECT_EQ(ErrorNumber, 137);
                continue;
            }
            const real v = Call(kR134a, 'V', 'T', T, 'X', x);
            ASSERT_EQ(ErrorNumber, 0);
            const real back = Call(kR134a, 'T', 'V', v, 'X', x);
            ASSERT_EQ(ErrorNumber, 0);
            EXPECT_LE(back, Tc);
            // To the search's precision: a step of 1e-5 in T.
            const real there = Call(kR134a, 'V', 'T', back, 'X', x);
            const real step = std::fabs(Call(kR134a, 'V', 'T', back * (1 - 1e-5L), 'X', x) - there);
            EXPECT_NEAR(there, v, step + 1e-9L * v);
        }
    }
}

} // namespace
} // namespace kav
