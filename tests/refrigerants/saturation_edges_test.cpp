// The saturated states at the edges of the dome: given back through pairs of
// their own properties (next to Tc too), the critical point itself, vapours
// where the equation of state's gas branch has turned before the dew
// pressure, and the isentropic index of saturated and nearly saturated
// states.
#include "refrigerant_test_support.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace kav::refrigerant_test {
namespace {

constexpr const char* kLetters = "TPHUSVX";
constexpr std::int32_t kAll[] = {kAmmonia, kR11,     kR12,   kR123,  kR13,   kR134a, kR14,   kR22,  kR114,
                                  kR500,    kR502,    kPropane, kR141b, kR407C, kR410A, kR404A, kR507A};

std::int32_t Slot(char letter) { return SlotOf(static_cast<std::int32_t>(std::string(kLetters).find(letter)) + 1); }
real Tcrit(std::int32_t row) { return Refrigerants::Call(row, 3, {}); }
real Pcrit(std::int32_t row) { return Refrigerants::Call(row, 4, {}); }

TEST_F(Refrigerants, SaturatedStatesComeBackThroughPairsOfTheirOwnProperties)
{
    // The dome's searches ended a part in 1e9 below quality 0 (211), or next
    // to Tc left the dome (210, 140, or a supercritical state 0.8 K above Tc
    // with the same h and v).
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real T, x;
        const char* pairs;  // second letters of pairs whose first is v
    };
    for (const Case& c : {Case{kR13, 241.6088L, 0, "HU"}, Case{kR114, 293.2104L, 0, "HUS"},
                          Case{kR502, 248.7177L, 0, "HSU"}, Case{kR500, 302.9288L, 0, "HSU"},
                          Case{kR407C, 251.9608L, 0, "HSU"}, Case{kR410A, 341.82522L, 0, "HU"},
                          Case{kR134a, 373.87575L, 0, "HSU"}, Case{kR134a, 373.87575L, 1, "HSU"},
                          Case{kPropane, 369.447183L, 0, "U"}, Case{kPropane, 369.447183L, 1, "S"}}) {
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(c.T) << " x "
                                        << static_cast<double>(c.x));
        if (!QualityHeld(c.row, c.T, c.x)) {
            // Where the record's quality rows refuse the state (R134a's
            // saturated vapour at 0.999 Tc: v'' +24 % against Tillner-Roth)
            // its properties are refused.
            Call(c.row, Slot('V'), {{'T', c.T}, {'X', c.x}});
            EXPECT_EQ(ErrorNumber, 137);
            continue;
        }
        const real v = Call(c.row, Slot('V'), {{'T', c.T}, {'X', c.x}});
        ASSERT_EQ(ErrorNumber, 0);
        for (const char* y = c.pairs; *y; ++y) {
            SCOPED_TRACE(*y);
            const real value = Call(c.row, Slot(*y), {{'T', c.T}, {'X', c.x}});
            ASSERT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(c.row, Slot('T'), {{*y, value}, {'V', v}}), c.T, 1e-7L * c.T);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_EQ(Call(c.row, Slot('X'), {{*y, value}, {'V', v}}), c.x);
        }
    }
    // (T, v) of the saturated vapour at 0.999 Tc, whose volume is the volume
    // kernel's estimate there (no root of the equation of state), names that
    // saturated vapour, which the quality rows refuse.
    const real v = UnheldValue(kR134a, piV, 373.87575L, 1);
    Call(kR134a, Slot('P'), {{'T', 373.87575L}, {'V', v}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_NE(MessageParams[1].find("for the saturated vapour"), std::string::npos) << MessageParams[1];
}

TEST_F(Refrigerants, StatesAtTheBottomOfTheRangeComeBackThroughTheirPairs)
{
    // Within a kelvin or two of the bottom of the range, at pressures of a
    // few hundredths of a kPa: Propane's vapour through (h, s) came back
    // 0.38 K off with h 0.8 kJ/kg off and no error (the Newton search's
    // pressure difference of at least 0.05 psia crossed the saturation
    // pressure); a liquid at 1.001 Psat through (P, u) came back as the
    // saturated liquid 0.007 K higher (a margin of 1e-5 psia, 0.15 % of the
    // pressure there); R407C's wet state through (h, s) ended below the
    // range (137) and through (T, v) came back 1e-6 off in quality.
    UnitSystem = SiK();
    auto back = [&](std::int32_t row, Arg a, Arg b, real T, real x) {
        SCOPED_TRACE(testing::Message() << row << " " << a.letter << b.letter << " T " << static_cast<double>(T));
        EXPECT_NEAR(Call(row, Slot('T'), {a, b}), T, 1e-6L * T);
        EXPECT_EQ(ErrorNumber, 0) << MessageParams[1];
        EXPECT_NEAR(Call(row, Slot('X'), {a, b}), x, x == -100 ? 0 : 1e-9L);
        EXPECT_EQ(ErrorNumber, 0);
    };
    for (real T : {147.93L, 148.5L, 150.0L}) {
        const real P = 0.113L;
        back(kPropane, {'H', Call(kPropane, Slot('H'), {{'T', T}, {'P', P}})},
             {'S', Call(kPropane, Slot('S'), {{'T', T}, {'P', P}})}, T, 100);
    }
    for (std::int32_t row : {kR134a, kR123, kR114, kR507A}) {
        const real T = 0.4L * Tcrit(row) * (1 + 1e-6L);
        const real P = 1.001L * Call(row, Slot('P'), {{'T', T}, {'X', 0}});
        back(row, {'P', P}, {'U', Call(row, Slot('U'), {{'T', T}, {'P', P}})}, T, -100);
    }
    for (real T : {0.4L * Tcrit(kR407C) * (1 + 1e-6L), 144.1L}) {
        const auto value = [&](char y) { return Call(kR407C, Slot(y), {{'T', T}, {'X', 0.5L}}); };
        back(kR407C, {'H', value('H')}, {'S', value('S')}, T, 0.5L);
        back(kR407C, {'U', value('U')}, {'S', value('S')}, T, 0.5L);
        EXPECT_NEAR(Call(kR407C, Slot('X'), {{'T', T}, {'V', value('V')}}), 0.5L, 1e-9L);
    }
}

TEST_F(Refrigerants, StatesBesideTheSaturatedLiquidComeBackThroughTheirVolume)
{
    // Just above the liquid line in s (a liquid at a higher T, as (T, v)
    // gives it) or below it in h (wet, next to Tc): 211 and 210 before. A
    // liquid's volume is the saturated liquid's at every pressure, so a pair
    // of v that ends on a liquid is refused (148); a wet state answers.
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real T;
        char y;
        real factor;
    };
    for (const Case& c : {Case{kR502, 248.7177L, 'S', 1 + 1e-5L}, Case{kR502, 248.7177L, 'S', 1 + 1e-3L},
                          Case{kR502, 248.7177L, 'S', 1 - 1e-5L}, Case{kR502, 248.7177L, 'S', 1 - 1e-3L},
                          Case{kR410A, 341.82522L, 'H', 1 - 1e-3L}, Case{kR13, 241.6088L, 'H', 1 - 1e-4L}}) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.y << " x" << static_cast<double>(c.factor));
        const real v = Call(c.row, Slot('V'), {{'T', c.T}, {'X', 0}});
        const real y = c.factor * Call(c.row, Slot(c.y), {{'T', c.T}, {'X', 0}});
        const real T = Call(c.row, Slot('T'), {{c.y, y}, {'V', v}});
        if (ErrorNumber == 148)
            continue;
        ASSERT_EQ(ErrorNumber, 0);
        const real x = Call(c.row, Slot('X'), {{c.y, y}, {'V', v}});
        EXPECT_TRUE(x >= 0 && x <= 1) << static_cast<double>(x);
        EXPECT_NEAR(T, c.T, 0.1L);
        // (The dome's search stops at a difference of 1e-5 between its two
        // estimates of the quality.)
        EXPECT_NEAR(Call(c.row, Slot(c.y), {{'T', T}, {'V', v}}), y, 1e-6L * std::fabs(y));
        EXPECT_EQ(ErrorNumber, 0);
    }
}

TEST_F(Refrigerants, WetStatesNextToTcComeBackThroughPairsWithoutTheirTemperature)
{
    // Each pair names the wet state (T, x) gave, or a fluid above Tc that
    // gives the same pair back (next to Tc the pair can name both: R407C at
    // 0.999 Tc, x = 0, through (u, s) 28 K above Tc). Before: a vapour
    // inside the dome (R404A, x = 0.99, (h, v) 0.05 K lower; R407C's (h, v)
    // refused with 140), and blends' (P, y) passes that left their formulas
    // (R407C's saturated liquid at 0.995 Tc through (P, u) 0.32 K above its
    // bubble point; x = 0.01 through (P, h) a liquid 0.86 K above it), and
    // blends whose quality estimates at the bubble pressure do not cross
    // (R404A at 0.999 Tc, x = 0.5, (u, s) refused with 210; R407C at 0.9 Tc,
    // x = 0.99, (s, v) 0.025 K off); pure fluids' saturated liquids at 0.999
    // Tc through (P, h) a liquid a part in 1e8 above Tsat, which (T, P) took
    // for a vapour.
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real fraction, x;  // T = fraction Tc
        const char* pairs;  // first letter of each pair, then the second
    };
    for (const Case& c : {Case{kR407C, 0.999L, 0, "USPUPSPH"}, Case{kR407C, 0.999L, 0.01L, "USUVHV"},
                          Case{kR407C, 0.999L, 0.5L, "USHVUVSV"}, Case{kR407C, 0.999L, 0.99L, "HVUVSV"},
                          Case{kR407C, 0.995L, 0, "PUPH"}, Case{kR407C, 0.995L, 0.01L, "USPHPUPS"},
                          Case{kR407C, 0.9L, 0.01L, "PHPUPS"}, Case{kR407C, 0.9L, 0.99L, "HVUV"},
                          Case{kR14, 0.995L, 0, "US"}, Case{kR14, 0.999L, 0, "US"}, Case{kR22, 0.995L, 0, "US"},
                          Case{kR22, 0.999L, 0, "US"}, Case{kR134a, 0.999L, 0.01L, "HVUVSV"},
                          Case{kR404A, 0.98L, 0.01L, "PHPUPS"}, Case{kR404A, 0.995L, 0.99L, "HVUV"},
                          Case{kR404A, 0.999L, 0.99L, "HVUVSV"}, Case{kR404A, 0.999L, 0.01L, "USSV"},
                          Case{kR404A, 0.999L, 0.5L, "USSV"}, Case{kR404A, 0.995L, 0.99L, "SV"},
                          Case{kR407C, 0.9L, 0.99L, "SV"}, Case{kR410A, 0.99L, 0, "PH"},
                          Case{kAmmonia, 0.999L, 0, "PH"}, Case{kR123, 0.999L, 0, "PH"},
                          Case{kR141b, 0.999L, 0, "PH"}}) {
        const real T = c.fraction * Tcrit(c.row);
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T) << " x "
                                        << static_cast<double>(c.x));
        const real P = Call(c.row, Slot('P'), {{'T', T}, {'X', c.x}});
        ASSERT_EQ(ErrorNumber, 0);
        if (!QualityHeld(c.row, T, c.x)) {
            // A state the record's quality rows refuse (R407C's saturated
            // liquid at 0.999 Tc).
            Call(c.row, Slot('H'), {{'T', T}, {'X', c.x}});
            EXPECT_EQ(ErrorNumber, 137);
            continue;
        }
        for (const char* p = c.pairs; *p; p += 2) {
            SCOPED_TRACE(std::string(p, 2));
            auto given = [&](char y) { return y == 'P' ? P : Call(c.row, Slot(y), {{'T', T}, {'X', c.x}}); };
            const Arg a{p[0], given(p[0])}, b{p[1], given(p[1])};
            ASSERT_EQ(ErrorNumber, 0);
            const real Tback = Call(c.row, Slot('T'), {a, b});
            EXPECT_EQ(ErrorNumber, 0);
            if (Tback > Tcrit(c.row)) {
                // A fluid above Tc of the same pair, as the search finds it,
                // stands where it gives the pair back.
                const real v = Call(c.row, Slot('V'), {a, b});
                for (const Arg& y : {a, b}) {
                    if (y.letter != 'P') {
                        EXPECT_NEAR(Call(c.row, Slot(y.letter), {{'T', Tback}, {'V', v}}), y.value,
                                    1e-8L * std::fabs(y.value));
                    }
                }
                continue;
            }
            EXPECT_NEAR(Tback, T, 1e-7L * T);
            // (A saturated liquid through (P, y) is the liquid at P, whose
            // bubble pressure lies at most the liquid test's margin, 1e-5
            // psia, above P.)
            const real x = Call(c.row, Slot('X'), {a, b});
            if (!(c.x == 0 && x == -100 && p[0] == 'P')) {
                EXPECT_NEAR(x, c.x, 1e-6L);
            }
            if (x == -100) {
                const real Tl = Call(c.row, Slot('T'), {a, b});
                EXPECT_LE(Call(c.row, Slot('P'), {{'T', Tl}, {'X', 0}}), P + 6.9e-5L);
            }
            if (p[0] != 'P') {
                EXPECT_NEAR(Call(c.row, Slot('P'), {a, b}), P, 1e-7L * P);
            }
        }
    }
}

TEST_F(Refrigerants, ACompressedLiquidNextToTcComesBackThroughPressureAndEnthalpy)
{
    // The liquid search took the root above Tsat, where the liquid's
    // correction J2 v (P - Psat) turns negative: R500 at 0.98 Tc and 0.95 Pc
    // came back 3.8 K higher, a "liquid" that (T, P) takes for a vapour.
    UnitSystem = SiK();
    const real T = 0.98L * Tcrit(kR500), P = 0.95L * Call(kR500, 4, {});
    ASSERT_EQ(Call(kR500, Slot('X'), {{'T', T}, {'P', P}}), -100);
    const real h = Call(kR500, Slot('H'), {{'T', T}, {'P', P}});
    EXPECT_NEAR(Call(kR500, Slot('T'), {{'P', P}, {'H', h}}), T, 1e-7L * T);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Call(kR500, Slot('X'), {{'P', P}, {'H', h}}), -100);
}

TEST_F(Refrigerants, ATemperatureOfTcWithAQualityIsTheCriticalPoint)
{
    // Tc back from the user's units lay a rounding above the record's, and
    // the saturation equations' pressure at Tc is not Pc (R134a's is 5 kPa
    // above it): 209 before.
    UnitSystem = SiK();
    for (std::int32_t row : kAll) {
        SCOPED_TRACE(row);
        const real Tc = Tcrit(row), Pc = Call(row, 4, {}), vc = Call(row, 5, {});
        const real h = Call(row, Slot('H'), {{'T', Tc}, {'X', 0}});
        ASSERT_EQ(ErrorNumber, 0);
        for (real x : {0.0L, 0.5L, 1.0L}) {
            EXPECT_EQ(Call(row, Slot('P'), {{'T', Tc}, {'X', x}}), Pc);
            EXPECT_EQ(Call(row, Slot('V'), {{'T', Tc}, {'X', x}}), vc);
            EXPECT_EQ(Call(row, Slot('H'), {{'T', Tc}, {'X', x}}), h);
            EXPECT_EQ(ErrorNumber, 0);
        }
        Call(row, Slot('P'), {{'T', Tc * (1 + 1e-9L)}, {'X', 0.5L}});
        EXPECT_EQ(ErrorNumber, 209);
    }
    Call(kR134a, Slot('P'), {{'T', 374.25L}, {'X', 1.1L}});
    EXPECT_EQ(ErrorNumber, 211);
}

TEST_F(Refrigerants, AVapourWhereTheGasBranchHasTurnedIsRefusedNamingTheTurn)
{
    // At 0.999 Tc R134a's isotherm tops out at 4036 kPa, below the vapour
    // pressure (4040 kPa): between the saturated vapour's volume and the top
    // the equation of state is unstable (210 before).
    UnitSystem = SiK();
    const real T = 373.87575L;
    // (The saturated vapour itself, which its quality rows refuse there.)
    const real vg = UnheldValue(kR134a, piV, T, 1);
    for (real f : {1 + 1e-6L, 1 + 1e-3L, 1.1L}) {
        Call(kR134a, Slot('P'), {{'T', T}, {'V', f * vg}});
        EXPECT_EQ(ErrorNumber, 140);
        EXPECT_EQ(MessageParams[1], "P < 4036 kPa (v > 0.002209 m^3/kg) at 373.876 K");
    }
    // Beyond the turn the vapour answers and comes back through (T, P).
    const real P = Call(kR134a, Slot('P'), {{'T', T}, {'V', 0.0025L}});
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_LT(P, 4036);
    EXPECT_NEAR(Call(kR134a, Slot('V'), {{'T', T}, {'P', P}}), 0.0025L, 1e-5L * 0.0025L);
}

// The temperatures (K) of the range that message 137 names for the
// isentropic index of a saturated liquid, in kelvin or in rankine.
std::pair<real, real> NamedRange(const std::string& text)
{
    const bool rankine = text.find(" < T [R] < ") != std::string::npos;
    const auto lt = text.find(rankine ? " < T [R] < " : " < T [K] < ");
    const real perK = rankine ? 1.8L : 1;
    return {std::stold(text.substr(0, lt)) / perK, std::stold(text.substr(lt + 11)) / perK};
}

TEST_F(Refrigerants, IsentropicIndexOfSaturatedStatesHoldsAboveOne)
{
    // The saturated liquid's cp/cv, as SpecHeat (a step of 0.001 below T)
    // and Cv (from about 0.8 Tc a step of 0.01 above T) difference it, falls
    // to 1 and below there: R134a at 336.825 K gave 0.999971. Each fluid
    // answers inside the range its message names and is refused beyond it.
    for (bool english : {false, true}) {
        UnitSystem = english ? EnglishR() : SiK();
        const real perK = english ? 1.8L : 1;
        for (std::int32_t row : kAll) {
            SCOPED_TRACE(testing::Message() << row << (english ? " R" : " K"));
            const real Tc = Tcrit(row);
            // (Below every record's highest saturated temperature, and below
            // where a record's measured range refuses the liquid beside its
            // saturated liquid, as R407C's from 0.983 Tc: 140 for the liquid.)
            Call(row, 21, {{'T', 0.95L * Tc}, {'X', 0}});
            ASSERT_EQ(ErrorNumber, 137);
            const std::string text = MessageParams[1];
            ASSERT_NE(text.find(" for a saturated liquid"), std::string::npos) << text;
            const auto [low, high] = NamedRange(text);
            EXPECT_GT(high * perK, 0.75L * Tc);
            EXPECT_LT(high * perK, 0.86L * Tc);
            // (SpecHeat's step below T leaves the range within 0.001 of its bottom.)
            for (real T : {(low + 0.01L) * perK, 0.6L * Tc, high * perK * (1 - 1e-6L)}) {
                if (!QualityHeld(row, T, 0)) {
                    // (R407C's saturated liquid at the bottom of its range,
                    // which its quality rows refuse.)
                    Call(row, 21, {{'T', T}, {'X', 0}});
                    EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(T);
                    continue;
                }
                EXPECT_GT(Call(row, 21, {{'T', T}, {'X', 0}}), 1) << static_cast<double>(T);
                EXPECT_EQ(ErrorNumber, 0);
            }
            for (real T : {high * perK * (1 + 1e-3L), 0.9L * Tc}) {
                Call(row, 21, {{'T', T}, {'X', 0}});
                EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(T);
                EXPECT_EQ(MessageParams[1], text);
            }
        }
    }
    UnitSystem = SiK();
    for (const auto& [row, T] : {std::pair{kR134a, 336.825L}, std::pair{kR22, 365.475L},
                                 std::pair{kAmmonia, 401.374L}, std::pair{kR410A, 341.825L}}) {
        Call(row, 21, {{'T', T}, {'X', 0}});
        EXPECT_EQ(ErrorNumber, 137) << row;
    }
}

TEST_F(Refrigerants, SaturatedLiquidsWhereTheVolumeKernelChangesItsToleranceAreRefused)
{
    // Where the saturation pressure passes 1 psia the volume kernel's
    // tolerance changes (2e-5 P above, 1e-5 of its start volume below) and
    // the saturated liquid's h and u kink: within some thousandths of a
    // kelvin above it the index fell to 0.9996 (R134a at 200.4741 K), and
    // Ammonia's SpecHeat at 194.609388 K was -10.7.
    UnitSystem = SiK();
    for (std::int32_t row : kAll) {
        SCOPED_TRACE(row);
        const real Tc = Tcrit(row);
        real a = 0.41L * Tc, b = 0.75L * Tc;
        for (int i = 0; i < 60; ++i) {
            const real m = (a + b) / 2;
            (Call(row, Slot('P'), {{'T', m}, {'X', 0}}) < 6.894757L ? a : b) = m;
        }
        for (real d : {0.0L, 2e-4L, 5e-4L, 9e-4L, 3e-3L, 2e-2L}) {
            const real k = Call(row, 21, {{'T', b + d}, {'X', 0}});
            const std::int32_t error = ErrorNumber;
            const std::string text = MessageParams[1];
            if (error == 137 && !QualityHeld(row, b + d, 0)) {
                // (R407C's saturated liquid, which its quality rows refuse
                // at the bottom of its range.)
                continue;
            }
            ErrorNumber = error;
            MessageParams[1] = text;
            if (ErrorNumber == 0) {
                EXPECT_GT(k, 1) << static_cast<double>(d);
            } else {
                EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(d);
                EXPECT_NE(MessageParams[1].find(" or "), std::string::npos) << MessageParams[1];
            }
        }
    }
    Call(kR134a, 21, {{'T', 200.4741L}, {'X', 0}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_GT(Call(kR134a, 21, {{'T', 200.48L}, {'X', 0}}), 1);
    Call(kAmmonia, 13, {{'T', 194.609388L}, {'X', 0}});
    EXPECT_EQ(ErrorNumber, 137);
    // Each edge to 0.001 K on its answering side; the lowest is the bottom
    // of the range (where the forward step leaves the liquid at 1.0001 Psat
    // it is taken at 1.0001 times the saturation pressure of its own T).
    EXPECT_EQ(MessageParams[1].substr(0, 36), "162.171 < T [K] < 194.609 or 194.611");
    // The same edges in C (162.171 K is -110.979 C).
    UnitSystem = Units(false, false, false);
    Call(kAmmonia, 13, {{'T', 194.609388L - 273.15L}, {'X', 0}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1].substr(0, 37), "-110.979 < T [C] < -78.541 or -78.539");
    UnitSystem = SiK();
    EXPECT_GT(Call(kAmmonia, 13, {{'T', 162.172L}, {'X', 0}}), 3);
    EXPECT_GT(Call(kAmmonia, 13, {{'T', 194.611L}, {'X', 0}}), 3);
    EXPECT_GT(Call(kAmmonia, 13, {{'T', 194.605L}, {'X', 0}}), 4);
    EXPECT_GT(Call(kAmmonia, 13, {{'T', 194.6105L}, {'X', 0}}), 2);
}

TEST_F(Refrigerants, IsentropicIndexOfAWetStateIsRefused)
{
    // Cv takes a quality from 1e-6 to below 1 as two-phase (its u at constant
    // v holds the latent heat) while SpecHeat moved the state off the line:
    // the ratio came out from -430 to 0.96 (R134a at 0.7 Tc, x = 0.0005:
    // -0.157; x = 0.999: 0.111).
    UnitSystem = SiK();
    for (std::int32_t row : {kR12, kR134a, kPropane, kR410A}) {
        const real T = 0.7L * Tcrit(row);
        for (real x : {1e-6L, 5e-4L, 1e-3L, 0.999L, 0.99999L}) {
            Call(row, 21, {{'T', T}, {'X', x}});
            EXPECT_EQ(ErrorNumber, 214) << row << " x " << static_cast<double>(x);
            EXPECT_EQ(MessageParams[1], "IsentropicIndex");
        }
        for (real x : {0.0L, 1e-7L, 1.0L}) {
            EXPECT_GT(Call(row, 21, {{'T', T}, {'X', x}}), 1) << row << " x " << static_cast<double>(x);
            EXPECT_EQ(ErrorNumber, 0);
        }
    }
}

TEST_F(Refrigerants, NextToTcSaturatedAndLiquidStatesEndWhereTheRecordsPhasesPart)
{
    // Next to Tc some records' saturated-liquid equation and vapour root
    // cross, or scatter from one temperature to the next: R13 at 0.9999 Tc
    // gave v' > v'' and a negative latent heat, R12 a liquid's cp of -684 at
    // 0.9999 Tc and Pc. Liquid, saturated and two-phase states end at the
    // highest temperature below which the saturated phases stand in order
    // and the saturated liquid's u rises with T; the message names it. Up to
    // it every saturated state has v'' > v' and h'' > h' and every liquid a
    // positive cp (bounds of any fluid); T = Tc with a quality stays the
    // critical point.
    UnitSystem = SiK();
    for (std::int32_t row : {kR12, kR13, kR500, kPropane, kR407C, kR410A, kR404A}) {
        SCOPED_TRACE(row);
        const real Tc = Tcrit(row), Pc = Pcrit(row);
        Call(row, SlotOf(piP), {{'T', 0.999999L * Tc}, {'X', 0.5L}});
        ASSERT_EQ(ErrorNumber, 137);
        const std::string text = MessageParams[1];
        const auto cut = text.find(" < T [K] < "), end = text.find(" for a liquid, saturated or two-phase state");
        ASSERT_NE(end, std::string::npos) << text;
        const real top = std::stold(text.substr(cut + 11, end - cut - 11));
        EXPECT_LT(top, Tc);
        EXPECT_GT(top, 0.998L * Tc);
        for (real below : {0.0L, 0.002L, 0.01L, 0.05L, 0.2L}) {
            const real T = top - below;
            if (!QualityHeld(row, T, 0) || !QualityHeld(row, T, 1)) {
                // The record's formulas there, its quality rows set aside.
                EXPECT_GT(UnheldValue(row, piV, T, 1), UnheldValue(row, piV, T, 0)) << static_cast<double>(T);
                EXPECT_GT(UnheldValue(row, piH, T, 1), UnheldValue(row, piH, T, 0)) << static_cast<double>(T);
                continue;
            }
            const real vl = Call(row, SlotOf(piV), {{'T', T}, {'X', 0}});
            const real vv = Call(row, SlotOf(piV), {{'T', T}, {'X', 1}});
            const real hl = Call(row, SlotOf(piH), {{'T', T}, {'X', 0}});
            const real hv = Call(row, SlotOf(piH), {{'T', T}, {'X', 1}});
            EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(T);
            EXPECT_GT(vv, vl) << static_cast<double>(T);
            EXPECT_GT(hv, hl) << static_cast<double>(T);
            const real Psat = Call(row, SlotOf(piP), {{'T', T}, {'X', 0}});
            // (Above its measured pressure limit a liquid is refused, 140.)
            for (real P : {1.0001L * Psat, MaxExtended(Pc, 1.01L * Psat), 2 * Pc}) {
                const real cp = Call(row, 13, {{'T', T}, {'P', P}});
                if (ErrorNumber == 140)
                    continue;
                EXPECT_GT(cp, 0) << static_cast<double>(T) << " " << static_cast<double>(P);
                EXPECT_EQ(ErrorNumber, 0);
            }
        }
        for (real T : {top + 0.002L, 0.5L * (top + Tc), 0.999999L * Tc}) {
            for (auto args : {std::pair<Arg, Arg>{{'T', T}, {'X', 0}}, {{'T', T}, {'X', 1}}, {{'T', T}, {'P', 2 * Pc}}}) {
                Call(row, SlotOf(piH), {args.first, args.second});
                EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(T);
                EXPECT_EQ(MessageParams[1], text);
            }
        }
        // The critical point.
        EXPECT_NEAR(Call(row, SlotOf(piV), {{'T', Tc}, {'X', 0.5L}}), Call(row, 5, {}), 1e-9L);
        EXPECT_EQ(ErrorNumber, 0);
    }
    // Records whose phases stand in order up to Tc keep their saturated
    // states there.
    for (std::int32_t row : {kR22, kR134a, kAmmonia, kR11}) {
        const real T = 0.99999L * Tcrit(row);
        EXPECT_GT(UnheldValue(row, piV, T, 1), UnheldValue(row, piV, T, 0)) << row;
        EXPECT_EQ(ErrorNumber, 0) << row;
    }
}

TEST_F(Refrigerants, ASaturatedLiquidWhoseStepLeavesTheLiquidsLimitNamesItsOwnRange)
{
    // SpecHeat, IsentropicIndex, VolExpCoef and Prandtl of a saturated
    // liquid difference the liquid beside it (SpecHeat at 1.0001, VolExpCoef
    // at 1.01 times its saturation pressure). Next to Tc the records' measured
    // limits refuse that liquid at once (their 'range' rows Pliqmax fall to
    // 0.0001 Pc; the step's top lies between the last row above 1.0001 Pc,
    // where the liquid at 1.0001 Psat < 1.0001 Pc holds, and the first row
    // at 0.0001 Pc, where none does), and the refusal named
    // a pressure the user never gave (140 "P < 0.45988 kPa for the liquid at
    // 356.345 K"). It names the saturated liquids that answer and the user's
    // temperature: just inside the named top the property answers, just
    // outside it is refused alike.
    struct Case {
        std::int32_t row, slot;
        const char* name;
        real fraction;            // of Tc, the state asked for
        real rowBelow, rowAbove;  // the rows the step's top lies between (0: not checked)
        bool english;
    };
    const Case cases[] = {
        {kR407C, 13, "SpecHeat", 0.99L, 0.98L, 0.99L, false},
        {kR407C, 13, "SpecHeat", 0.99L, 0.98L, 0.99L, true},
        {kR407C, 20, "Prandtl", 0.99L, 0.98L, 0.99L, false},
        {kR407C, 23, "VolExpCoef", 0.99L, 0.98L, 0.99L, false},
        {kR410A, 13, "SpecHeat", 0.9995L, 0.98L, 0.997625L, false},
        // (Its index lies above 1 only up to about 0.8 Tc.)
        {kR410A, 21, "IsentropicIndex", 0.9995L, 0, 0, false},
        {kR404A, 23, "VolExpCoef", 0.9993L, 0.999L, 0.99925L, false},
        {kR404A, 13, "SpecHeat", 0.9993L, 0.999L, 0.99925L, false},
        {kR134a, 13, "SpecHeat", 0.99995L, 0.995L, 0.9999L, false},
        {kR507A, 23, "VolExpCoef", 0.9997L, 0.995L, 0.9995L, false},
        {kR114, 13, "SpecHeat", 0.9998L, 0.995L, 0.9997L, false},
    };
    for (const Case& c : cases) {
        UnitSystem = c.english ? EnglishR() : SiK();
        const real perK = c.english ? 1.8L : 1;
        const real Tc = Tcrit(c.row), T = c.fraction * Tc;
        SCOPED_TRACE(testing::Message() << c.row << " " << c.name << " " << static_cast<double>(c.fraction)
                                        << (c.english ? " R" : " K"));
        if (!QualityHeld(c.row, T, 0)) {
            // Where the record's quality rows refuse the saturated liquid
            // itself (R407C's at 0.99 Tc against Lemmon's bubble liquid),
            // the refusal names the temperatures it holds at.
            Call(c.row, c.slot, {{'T', T}, {'X', 0}});
            ASSERT_EQ(ErrorNumber, 137);
            const std::string text = MessageParams[1];
            const std::string suffix = " for the saturated liquid";
            ASSERT_GT(text.size(), suffix.size());
            EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
            continue;
        }
        Call(c.row, c.slot, {{'T', T}, {'X', 0}});
        ASSERT_EQ(ErrorNumber, 137);
        const std::string text = MessageParams[1];
        // (Beyond the temperatures where its ratio lies above 1 the index
        // names those, as at any saturated liquid there.)
        const std::string suffix =
            c.slot == 21 ? std::string(" for a saturated liquid") : std::string(" for the saturated liquid's ") + c.name;
        ASSERT_GT(text.size(), suffix.size());
        EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
        EXPECT_NEAR(std::stold(MessageParams[2]), T / perK, 1e-5L * T / perK) << MessageParams[2];
        const auto [low, high] = NamedRange(text);
        EXPECT_LT(low * perK, 0.41L * Tc);
        ASSERT_LT(high * perK, T);
        if (c.rowBelow > 0) {
            EXPECT_GT(high * perK, c.rowBelow * Tc * (1 - 1e-9L));
            EXPECT_LT(high * perK, c.rowAbove * Tc);
        }
        // The limit as named answers; a little beyond it, refused alike.
        const real inside = Call(c.row, c.slot, {{'T', high * perK}, {'X', 0}});
        EXPECT_EQ(ErrorNumber, 0) << text << " / " << MessageParams[1] << " " << MessageParams[2];
        EXPECT_GT(inside, c.slot == 21 ? 1 : 0);
        const real outside = std::min(high * (1 + 2e-4L), (high + T / perK) / 2) * perK;
        Call(c.row, c.slot, {{'T', outside}, {'X', 0}});
        EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(outside);
        EXPECT_EQ(MessageParams[1], text);
    }
    // Given by its pressure, the saturated liquid names its saturation
    // temperature and the pressure given.
    UnitSystem = SiK();
    const real P = 0.97L * Pcrit(kR407C);
    const real Tsat = Call(kR407C, Slot('T'), {{'P', P}, {'X', 0}});
    ASSERT_EQ(ErrorNumber, 0);
    Call(kR407C, 13, {{'P', P}, {'X', 0}});
    ASSERT_EQ(ErrorNumber, 137);
    EXPECT_NEAR(std::stold(MessageParams[2]), Tsat, 1e-5L * Tsat) << MessageParams[2];
    EXPECT_NE(MessageParams[2].find(", saturated at "), std::string::npos) << MessageParams[2];
    EXPECT_NE(MessageParams[2].find(" kPa"), std::string::npos) << MessageParams[2];
}

// The saturated liquid from (T, v) at its own volume, in six refrigerants of
// the family: Pressure(R134a, T=-10 [C], v=0.0007533174553), its own
// saturated liquid's v to ten digits, was refused (148, "T and v fix no
// liquid"), and a table's vf was answered or refused by its last digit. The
// expected state is the family's own saturated liquid by the direct pair
// (T, x): its pressure and quality 0, from the volume to ten digits and to
// four, rounded down and up. Beyond the door's part in 1e3 below it the
// refusal names that volume in the user's units (C, not K).
TEST_F(Refrigerants, TheSaturatedLiquidFromTheVolumeATableLists)
{
    UnitSystem = Units(false, false, false);  // SI, C, kPa
    EXPECT_NEAR(Call(kR134a, Slot('P'), {{'T', -10}, {'V', 0.0007533174553L}}),
                Call(kR134a, Slot('P'), {{'T', -10}, {'X', 0}}), 1e-9L);
    EXPECT_EQ(ErrorNumber, 0);
    for (std::int32_t row : {kR134a, kR22, kR717, kR12, kR404A, kR410A}) {
        for (real T : {-10.0L, 20.0L}) {
            SCOPED_TRACE(testing::Message() << row << " T " << static_cast<double>(T));
            const real vf = Call(row, Slot('V'), {{'T', T}, {'X', 0}});
            const real Psat = Call(row, Slot('P'), {{'T', T}, {'X', 0}});
            ASSERT_EQ(ErrorNumber, 0);
            const real scale = std::pow(10.0L, std::floor(std::log10(vf)) - 3);
            for (real v : {vf * (1 - 1e-10L), std::floor(vf / scale) * scale, std::ceil(vf / scale) * scale}) {
                EXPECT_NEAR(Call(row, Slot('P'), {{'T', T}, {'V', v}}), Psat, 1e-6L * Psat);
                EXPECT_EQ(ErrorNumber, 0);
                const real x = Call(row, Slot('X'), {{'T', T}, {'V', v}});
                EXPECT_TRUE(x >= 0 && x <= 1e-4L) << static_cast<double>(x);
            }
            Call(row, Slot('P'), {{'T', T}, {'V', 0.99L * vf}});
            EXPECT_EQ(ErrorNumber, 148);
            EXPECT_NE(MessageParams[2].find("v >= "), std::string::npos) << MessageParams[2];
            EXPECT_NE(MessageParams[2].find(" at " + ThousandthsText(T) + " C"), std::string::npos) << MessageParams[2];
        }
    }
}

// A dilute vapour at the bottom of the range, a hundredth of its saturation
// pressure: Pressure(R13, T=120.98577, s=1.2811498) and R14's at 91.14 K
// gave 210 "did not converge" (its volume, some 1e5 ft3/lbm, beyond the
// root finder's steps). The expected pressure: the family's own direct state
// (T, P) by another call.
TEST_F(Refrigerants, ADiluteVapourAtTheBottomOfTheRangeFromTAndS)
{
    UnitSystem = SiK();
    for (const auto& [row, T, P] : {std::tuple{kR13, 120.98577L, 0.0016323676L}, std::tuple{kR14, 91.136591L, 0.001511664L}}) {
        const real s = Call(row, Slot('S'), {{'T', T}, {'P', P}});
        ASSERT_EQ(ErrorNumber, 0) << row;
        EXPECT_NEAR(Call(row, Slot('P'), {{'T', T}, {'S', s}}), P, 1e-5L * P) << row;
        EXPECT_EQ(ErrorNumber, 0) << row << ": " << MessageParams[1];
    }
}

} // namespace
} // namespace kav::refrigerant_test
