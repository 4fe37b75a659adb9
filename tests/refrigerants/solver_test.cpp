// The state solver: every input pair round-trips, the order of the
// arguments does not matter, subcooled states are estimated with a warning,
// repeated calls take the fast path, and each refusal has its number.
#include "refrigerant_test_support.h"

#include <cctype>
#include <cmath>
#include <string>

namespace kav::refrigerant_test {
namespace {

constexpr const char* kLetters = "TPHUSVX";

struct Base {
    std::int32_t row;
    std::string what;
    Arg a, b;
};

std::int32_t IndicatorOf(char letter) { return static_cast<std::int32_t>(kPropertyIndicators.find(letter)) + 1; }

// Solves the base state, then every other pair of its properties, each with
// nothing before it that the state cache could answer, and compares all
// properties (relative 2e-4, quality 1e-4 absolute). Pairs that give the
// quality are left out when withQuality is false, every pair when pairs is
// false. The family's liquid has the saturated liquid's volume at every
// pressure: a pair of v that a liquid would need is refused with 148
// instead, and (T, v) of a liquid gives the saturated liquid. Returns the
// number of values compared.
int CheckRoundTrips(const Base& b, bool withQuality, bool pairs = true)
{
    SCOPED_TRACE(testing::Message() << b.row << " " << b.what);
    real state[8] = {};
    const std::int32_t ia = IndicatorOf(b.a.letter), ib = IndicatorOf(b.b.letter);
    for (int k = 1; k <= 7; ++k) {
        state[k] = k == ia ? b.a.value : k == ib ? b.b.value : Refrigerants::Call(b.row, SlotOf(k), {b.a, b.b});
        EXPECT_EQ(ErrorNumber, 0) << kLetters[k - 1];
        if (ErrorNumber != 0)
            return 0;
    }
    int checked = 0;
    for (int i = 1; i <= 7 && pairs; ++i) {
        for (int j = i + 1; j <= 7; ++j) {
            if ((i == 3 && j == 4) || (i == 1 && j == 2 && state[7] >= 0 && state[7] <= 1) ||
                (j == 7 && (!withQuality || state[7] < 0 || state[7] > 1)))
                continue;  // (h, u) has no routine; (T, P) of a two-phase state is error 204; a phase mark is no quality
            if (j == 6 && i == 1 && state[7] == -100) {
                // (T, v) of a liquid: its volume is the saturated liquid's,
                // the state that pair gives.
                ResetPropertyStateBlocks();
                RefrigerantLastFluid = 0;
                const real x = Refrigerants::Call(b.row, SlotOf(7), {{'T', state[1]}, {'V', state[6]}});
                EXPECT_EQ(ErrorNumber, 0) << "(T, V) of a liquid";
                EXPECT_EQ(x, 0) << "(T, V) of a liquid";
                ErrorNumber = 0;
                continue;
            }
            if (j == 6 && state[7] == -100) {
                ResetPropertyStateBlocks();
                RefrigerantLastFluid = 0;
                Refrigerants::Call(b.row, SlotOf(1), {{kLetters[i - 1], state[i]}, {'V', state[6]}});
                EXPECT_EQ(ErrorNumber, 148) << "(" << kLetters[i - 1] << ", V) of a liquid";
                ErrorNumber = 0;
                continue;
            }
            for (int k = 1; k <= 7; ++k) {
                if (k == i || k == j)
                    continue;
                ResetPropertyStateBlocks();
                RefrigerantLastFluid = 0;
                const real r = Refrigerants::Call(b.row, SlotOf(k), {{kLetters[i - 1], state[i]}, {kLetters[j - 1], state[j]}});
                EXPECT_EQ(ErrorNumber, 0) << "(" << kLetters[i - 1] << ", " << kLetters[j - 1] << ") " << kLetters[k - 1];
                const real tolerance = k == 7 ? 1e-4L : 2e-4L * std::fabs(state[k]) + 1e-4L;
                EXPECT_NEAR(r, state[k], tolerance)
                    << "(" << kLetters[i - 1] << ", " << kLetters[j - 1] << ") " << kLetters[k - 1];
                ++checked;
            }
        }
    }
    return checked;
}

TEST_F(Refrigerants, EveryPairRoundTripsForR134aR22AndABlend)
{
    // Working units (R, psia): wet, saturated, superheated and supercritical
    // states. Every pair is solved on its own: the state cache answers only
    // the very same inputs. Of the blends' two-phase states only the base is
    // solved: their routines take the two-phase pressure in different ways by
    // design (the bubble pressure, or interpolated by the quality), so that a
    // wet blend state does not come back through another pair.
    const Base bases[] = {
        {kR134a, "wet", {'T', 500}, {'X', 0.4L}},
        {kR134a, "saturated liquid", {'T', 500}, {'X', 0}},
        {kR134a, "saturated vapour", {'T', 500}, {'X', 1}},
        {kR134a, "wet near the critical point", {'T', 660}, {'X', 0.5L}},
        {kR134a, "superheated", {'T', 600}, {'P', 50}},
        {kR134a, "hot", {'T', 900}, {'P', 20}},
        {kR134a, "supercritical", {'T', 750}, {'P', 800}},
        {kR22, "wet", {'T', 500}, {'X', 0.4L}},
        {kR22, "superheated", {'T', 600}, {'P', 50}},
        {kR410A, "wet", {'T', 500}, {'X', 0.4L}},
        {kR410A, "superheated", {'T', 600}, {'P', 100}},
        {kR407C, "wet", {'T', 480}, {'X', 0.7L}},
        {kR407C, "superheated", {'T', 620}, {'P', 80}},
    };
    int checked = 0;
    for (const Base& b : bases)
        checked += CheckRoundTrips(b, true, !((b.row == kR410A || b.row == kR407C) && b.b.letter == 'X'));
    EXPECT_GT(checked, 850);
}

TEST_F(Refrigerants, PairsRoundTripAtTheSaturationLinesAndAwayFromTheCriticalPoint)
{
    // States where the pair routines used to miss: saturated liquids and
    // vapours reached through rounding on the wrong side of a phase test,
    // low qualities where (h, s) hardly fixes T, vapours a little above the
    // saturation line and far above the critical point, fluids that boil
    // above 460 R at 10 psia, and blends (and R507A) whose vapour searches
    // started inside the dome. Temperatures are fractions of Tc; a vapour is
    // dT above the saturation temperature at the saturation pressure of Tr Tc.
    // The pairs that give the quality are left out here: (h, x), (u, x),
    // (s, x) and (v, x) have two solutions near the critical point, where the
    // saturated vapour's h and u and the volume at a low quality pass through
    // an extremum.
    struct Case {
        std::int32_t row;
        real Tr;
        char kind;  // 'x': the quality below; 'v': dT above saturation; 'c': T = Tr Tc, P = the value below times Pc
        real value;
    };
    const Case cases[] = {
        {kR134a, 0.6L, 'x', 0},      {kR134a, 0.6L, 'x', 1e-4L},  {kR134a, 0.6L, 'x', 0.01L}, {kR134a, 0.98L, 'x', 0},
        {kR134a, 0.6L, 'v', 0.5L},   {kR12, 0.6L, 'x', 0},        {kR12, 0.98L, 'x', 1},      {kR22, 0.98L, 'x', 1},
        {kR22, 0.75L, 'v', 0.5L},    {kPropane, 0.9L, 'x', 0},    {kR123, 0.9L, 'x', 0},      {kR11, 0.75L, 'v', 5},
        {kR123, 1.3L, 'c', 0.5L},    {kR141b, 0.9L, 'v', 50},     {kAmmonia, 1.3L, 'c', 0.5L}, {kAmmonia, 1.1L, 'c', 1.3L},
        {kAmmonia, 0.9L, 'v', 5},    {kR507A, 0.6L, 'v', 0.5L},   {kR404A, 0.6L, 'v', 5},     {kR410A, 0.75L, 'v', 0.5L},
        {kR407C, 1.1L, 'c', 1.3L},
    };
    int checked = 0;
    for (const Case& c : cases) {
        const real Tc = Call(c.row, 3, {});
        const real T = c.Tr * Tc;
        Base b{c.row, "", {'T', T}, {'X', c.value}};
        if (c.kind == 'v') {
            b.a.value = T + c.value;
            b.b = {'P', Call(c.row, SlotOf(piP), {{'T', T}, {'X', 1}})};
        } else if (c.kind == 'c') {
            b.b = {'P', c.value * Call(c.row, 4, {})};
        }
        b.what = std::to_string(static_cast<double>(c.Tr)) + " Tc " + c.kind + " " + std::to_string(static_cast<double>(c.value));
        checked += CheckRoundTrips(b, false);
    }
    EXPECT_GT(checked, 1000);
}

TEST_F(Refrigerants, ArgumentOrderAliasesAndAlternatingFluidsGiveTheSameValues)
{
    UnitSystem = SiK();
    EXPECT_EQ(Call(kR22, SlotOf(piH), {{'T', 300}, {'P', 500}}), Call(kR22, SlotOf(piH), {{'P', 500}, {'T', 300}}));
    EXPECT_EQ(Call(kAmmonia, SlotOf(piS), {{'T', 300}, {'X', 0.3L}}), Call(kR717, SlotOf(piS), {{'T', 300}, {'X', 0.3L}}));
    EXPECT_EQ(Call(kPropane, SlotOf(piV), {{'T', 320}, {'P', 300}}), Call(kR290, SlotOf(piV), {{'T', 320}, {'P', 300}}));
    // The current-fluid block is reloaded by every operation.
    auto r12 = Make(kR12);
    auto r134a = Make(kR134a);
    const real h12 = CallOn(*r12, SlotOf(piH), {{'T', 280}, {'X', 1}});
    const real h134 = CallOn(*r134a, SlotOf(piH), {{'T', 280}, {'X', 1}});
    EXPECT_NE(h12, h134);
    EXPECT_EQ(CallOn(*r12, SlotOf(piH), {{'T', 280}, {'X', 1}}), h12);
    EXPECT_EQ(CallOn(*r134a, SlotOf(piH), {{'T', 280}, {'X', 1}}), h134);
}

TEST_F(Refrigerants, SubcooledStatesAreEstimatedWithAWarning)
{
    // Working units: 500 R, where R134a boils at 50.1 psia.
    const real hf = Call(kR134a, SlotOf(piH), {{'T', 500}, {'X', 0}});
    const real uf = Call(kR134a, SlotOf(piU), {{'T', 500}, {'X', 0}});
    const real vf = Call(kR134a, SlotOf(piV), {{'T', 500}, {'X', 0}});
    const real sf = Call(kR134a, SlotOf(piS), {{'T', 500}, {'X', 0}});
    Warnings().clear();
    EXPECT_EQ(Call(kR134a, SlotOf(piX), {{'T', 500}, {'P', 200}}), -100);
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0],
              "Properties for R134a in the subcooled region have been estimated assuming the fluid to be incompressible.");
    // The saturated liquid at T with the given pressure in its enthalpy.
    EXPECT_NEAR(Call(kR134a, SlotOf(piH), {{'T', 500}, {'P', 200}}), uf + kRefrigerantJ2 * 200 * vf, 1e-9L);
    EXPECT_EQ(Call(kR134a, SlotOf(piS), {{'T', 500}, {'P', 200}}), sf);
    // (P, h) of a compressed liquid: quality -100 and the given values.
    EXPECT_EQ(Call(kR134a, SlotOf(piX), {{'P', 200}, {'H', hf - 2}}), -100);
    EXPECT_EQ(Call(kR134a, SlotOf(piP), {{'P', 200}, {'H', hf - 2}}), 200);
    // (h, s) of a compressed liquid: the saturated liquid with that entropy,
    // its pressure raised to (h - u) / (J2 v), quality 0 and no warning; its
    // enthalpy is the one given (u + J2 P v at that pressure), not the
    // saturated liquid's.
    Warnings().clear();
    const real h = uf + kRefrigerantJ2 * 300 * vf;
    EXPECT_NEAR(Call(kR134a, SlotOf(piX), {{'H', h}, {'S', sf}}), 0, 1e-12L);
    EXPECT_NEAR(Call(kR134a, SlotOf(piP), {{'H', h}, {'S', sf}}), 300, 1e-3L);
    EXPECT_NEAR(Call(kR134a, SlotOf(piH), {{'H', h}, {'S', sf}}), h, 1e-6L);
    EXPECT_TRUE(Warnings().empty());
    // The same state twice warns twice (no fast path for subcooled states).
    Call(kR134a, SlotOf(piX), {{'P', 200}, {'H', hf - 2}});
    Call(kR134a, SlotOf(piX), {{'P', 200}, {'H', hf - 2}});
    EXPECT_EQ(Warnings().size(), 2u);
}

TEST_F(Refrigerants, BlendsInterpolateTheirPressureBetweenBubbleAndDew)
{
    LoadRefrigerantCoefs(21, *GetRefrigerantCoefs(21));
    const real T = 500;
    const real Pbub = RefrigerantSatPressure(T), Pdew = RefrigerantDewPressure(T);
    ASSERT_LT(Pdew, Pbub);
    // (T, P) between the dew and bubble pressures is two-phase, with no error 204.
    const real P = Pdew + 0.25L * (Pbub - Pdew);
    EXPECT_NEAR(Call(kR407C, SlotOf(piX), {{'T', T}, {'P', P}}), 0.75L, 1e-12L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(Call(kR407C, SlotOf(piP), {{'T', T}, {'X', 0.75L}}), P, 1e-9L);
    // The blend's latent heat is its correlation, not the Clapeyron equation:
    // at and above Tc it is p1 - p2 g0 + p3 g0^2 - p4 g0^3 + p5 g0^4.
    const auto& e = GetRefrigerantCoefs(21)->e;
    EXPECT_NEAR(RefrigerantLatentHeat(e[rcTc] + 5, 0.01L, 1, 100), e[57] - e[58] * e[56], 1e-12L);
    // (T, h) below the saturated liquid's h is no state of a blend either:
    // its liquid's h rises with the pressure from the saturated liquid's.
    const real hf = Call(kR407C, SlotOf(piH), {{'T', T}, {'X', 0}});
    Call(kR407C, SlotOf(piX), {{'T', T}, {'H', hf - 3}});
    EXPECT_EQ(ErrorNumber, 148);
    EXPECT_NE(MessageParams[2].find("h >= "), std::string::npos) << MessageParams[2];
}

// The family's liquid is the saturated liquid of its temperature moved by
// P: its v, s and u are the saturated liquid's at every pressure, its h
// rises with P from the saturated liquid's. A pair the liquid cannot be
// found from is refused (148) naming what a state needs:
// Pressure(R134a, T=261.975, v=0.000751221238), the volume of the record's
// own liquid at 20332.6 kPa, gave 191.6 kPa (its saturated liquid's): that
// volume is the saturated liquid's, the state (T, v) gives, and below it
// (beyond the door's part in 1e3) no liquid is; (T, h) and (T, s) below the
// saturated liquid's gave the saturated liquid with the value given, which
// they still do within what the door holds a value given back to. The
// saturated liquid's own h and s, and a wet state's v, still answer.
TEST_F(Refrigerants, LiquidsThePairCannotFixAreRefusedNamingWhatAStateNeeds)
{
    UnitSystem = SiK();
    const real T = 261.975L;
    const real v = Call(kR134a, SlotOf(piV), {{'T', T}, {'P', 20332.6L}});
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(v, Call(kR134a, SlotOf(piV), {{'T', T}, {'X', 0}}));
    EXPECT_NEAR(v, 0.000751221238L, 1e-12L);
    EXPECT_EQ(Call(kR134a, SlotOf(piP), {{'T', T}, {'V', v}}), Call(kR134a, SlotOf(piP), {{'T', T}, {'X', 0}}));
    EXPECT_EQ(ErrorNumber, 0);
    Call(kR134a, SlotOf(piP), {{'T', T}, {'V', 0.99L * v}});
    EXPECT_EQ(ErrorNumber, 148);
    EXPECT_EQ(MessageParams[1], "R134a");
    EXPECT_EQ(MessageParams[2].rfind("its liquid's v is the saturated liquid's at every P, so T and v fix no other liquid: v >= 0.000750471", 0), 0u)
        << MessageParams[2];
    // With P in place of T the message named a limit "at" the temperature
    // of the volume, as if T had been given; it says whose volume v is.
    const real vf250 = Call(kR134a, SlotOf(piV), {{'T', 250}, {'X', 0}});
    Call(kR134a, SlotOf(piT), {{'P', 2000}, {'V', vf250}});
    EXPECT_EQ(ErrorNumber, 148);
    EXPECT_NE(MessageParams[2].find("so v fixes no liquid (this v: the saturated liquid's at 250 K)"), std::string::npos)
        << MessageParams[2];
    const real hf = Call(kR134a, SlotOf(piH), {{'T', T}, {'X', 0}});
    const real sf = Call(kR134a, SlotOf(piS), {{'T', T}, {'X', 0}});
    for (const Arg& below : {Arg{'H', hf - 1}, Arg{'S', sf - 1e-2L}}) {
        Call(kR134a, SlotOf(piP), {{'T', T}, below});
        EXPECT_EQ(ErrorNumber, 148) << below.letter;
        EXPECT_NE(MessageParams[2].find(std::string(1, static_cast<char>(std::tolower(below.letter))) + " >= "),
                  std::string::npos)
            << MessageParams[2];
    }
    for (const Arg& own : {Arg{'H', hf}, Arg{'S', sf}, Arg{'H', hf - 0.05L}, Arg{'S', sf - 1e-3L}}) {
        EXPECT_NEAR(Call(kR134a, SlotOf(piX), {{'T', T}, own}), 0, 1e-9L) << own.letter;
        EXPECT_EQ(ErrorNumber, 0) << own.letter;
    }
    const real vWet = Call(kR134a, SlotOf(piV), {{'T', T}, {'X', 0.3L}});
    EXPECT_NEAR(Call(kR134a, SlotOf(piX), {{'T', T}, {'V', vWet}}), 0.3L, 1e-9L);
    EXPECT_EQ(ErrorNumber, 0);
}

// A saturated liquid as a table prints it, its volume rounded to four
// digits and h, u to 0.01 kJ/kg, s to 1e-4 kJ/kg-K: with v rounded down the
// search ends on a liquid, which v does not fix, and R134a's -10 C row (h
// 36.21, v 0.0007533) was refused with 148 where 0.0007534 answered. From
// (P, v), (h, v), (u, v) and (s, v) each row is its saturated liquid, as
// (T, v) takes it. R134a's -10 C: 200.60 kPa (Tillner-Roth and Baehr, J.
// Phys. Chem. Ref. Data 23 (1994) 657), which the record's vapour-pressure
// equation meets within 0.1 %; the others come back to the temperature of
// their row within what the rounding of h, u or s moves it (a part in 1e4
// of a latent heat is some 0.01 K).
TEST_F(Refrigerants, ASaturatedLiquidFromATablesRoundedRow)
{
    UnitSystem = SiK();
    auto round = [](real value, real step) { return std::round(value / step) * step; };
    auto fourDigits = [](real v, bool up) {
        const real scale = std::pow(10.0L, std::floor(std::log10(v)) - 3);
        return (up ? std::ceil(v / scale) : std::floor(v / scale)) * scale;
    };
    EXPECT_NEAR(Call(kR134a, SlotOf(piP), {{'H', 36.21L}, {'V', 0.0007533L}}), 200.60L, 2e-3L * 200.60L);
    EXPECT_EQ(ErrorNumber, 0) << MessageParams[2];
    EXPECT_NEAR(Call(kR134a, SlotOf(piT), {{'H', 36.21L}, {'V', 0.0007533L}}), 263.15L, 0.01L);
    struct Row {
        std::int32_t row;
        real T;
    };
    for (const Row& r : {Row{kR134a, 243.15L}, Row{kR134a, 313.15L}, Row{kR22, 253.15L}, Row{kAmmonia, 273.15L},
                         Row{kPropane, 300}, Row{kR410A, 263.15L}, Row{kR407C, 283.15L}}) {
        const real P = Call(r.row, SlotOf(piP), {{'T', r.T}, {'X', 0}});
        const real v = Call(r.row, SlotOf(piV), {{'T', r.T}, {'X', 0}});
        const Arg printed[] = {{'P', P}, {'H', round(Call(r.row, SlotOf(piH), {{'T', r.T}, {'X', 0}}), 0.01L)},
                               {'U', round(Call(r.row, SlotOf(piU), {{'T', r.T}, {'X', 0}}), 0.01L)},
                               {'S', round(Call(r.row, SlotOf(piS), {{'T', r.T}, {'X', 0}}), 1e-4L)}};
        ASSERT_EQ(ErrorNumber, 0) << r.row;
        for (const Arg& first : printed)
            for (const bool up : {false, true}) {
                const Arg volume{'V', fourDigits(v, up)};
                SCOPED_TRACE(testing::Message() << r.row << " at " << static_cast<double>(r.T) << " K from "
                                                << first.letter << " and v rounded " << (up ? "up" : "down"));
                EXPECT_NEAR(Call(r.row, SlotOf(piT), {first, volume}), r.T, 0.02L);
                EXPECT_EQ(ErrorNumber, 0) << MessageParams[2];
                EXPECT_NEAR(Call(r.row, SlotOf(piP), {first, volume}), P, 1e-3L * P);
                EXPECT_NEAR(Call(r.row, SlotOf(piX), {first, volume}), 0, 1e-4L);
            }
    }
}

// Next to Tc a record's liquid limit (its 'range' rows, measured against its
// reference) can lie below its saturation pressure, so that no liquid holds
// there: the message said "P < 0.4456 kPa for the liquid at 374.865 K"
// (R500 at 0.99 Tc), a pressure no liquid can have. It says so, with the
// highest temperature at which a liquid holds; just below that one answers.
TEST_F(Refrigerants, ALiquidLimitBelowTheSaturationPressureSaysNoLiquidHoldsThere)
{
    UnitSystem = SiK();
    Call(kR500, SlotOf(piV), {{'T', 374.865L}, {'P', 5000}});
    ASSERT_EQ(ErrorNumber, 140);
    const std::string text = MessageParams[1];
    EXPECT_EQ(text.rfind("P < 0.4456 kPa for the liquid at 374.865 K, below its saturation pressure ", 0), 0u) << text;
    const std::size_t at = text.find("no liquid above ");
    ASSERT_NE(at, std::string::npos) << text;
    const real top = std::stold(text.substr(at + 16));
    EXPECT_GT(top, 370);
    EXPECT_LT(top, 374.865L);
    const real below = top - 0.05L;
    Call(kR500, SlotOf(piV), {{'T', below}, {'P', 1.001L * Call(kR500, SlotOf(piP), {{'T', below}, {'X', 0}})}});
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Refrigerants, RefusalsHaveTheirNumbers)
{
    LoadRefrigerantCoefs(5, *GetRefrigerantCoefs(5));
    const real Psat = RefrigerantSatPressure(500);
    struct Case {
        const char* what;
        std::int32_t row, slot;
        std::initializer_list<Arg> args;
        std::int32_t error;
    };
    const Case cases[] = {
        {"one argument", kR22, SlotOf(piH), {{'T', 500}}, 201},
        {"the same indicator twice", kR22, SlotOf(piH), {{'T', 500}, {'T', 510}}, 202},
        {"the asked property given", kR22, SlotOf(piH), {{'T', 500}, {'H', 50}}, 203},
        {"P is the saturation pressure", kR22, SlotOf(piH), {{'T', 500}, {'P', Psat}}, 204},
        {"(h, u)", kR22, SlotOf(piT), {{'H', 50}, {'U', 45}}, 205},
        {"a moist-air indicator", kR22, SlotOf(piT), {{'P', 50}, {'W', 0.01L}}, 205},
        {"(T, x) above Tc", kR22, SlotOf(piH), {{'T', 700}, {'X', 0.5L}}, 209},
        {"(P, x) above Pc", kR22, SlotOf(piH), {{'P', 800}, {'X', 0.5L}}, 209},
        // (s, x) that no wet state has names the range of s at that quality.
        {"(s, x) beyond the wet states", kR22, SlotOf(piH), {{'S', 0.2L}, {'X', 0.5L}}, 137},
        {"quality above 1", kR22, SlotOf(piH), {{'T', 500}, {'X', 1.0001L}}, 211},
        {"quality below 0", kR22, SlotOf(piH), {{'P', 50}, {'X', -0.0001L}}, 211},
        {"negative pressure in (P, h)", kR22, SlotOf(piT), {{'P', -5}, {'H', 50}}, 357},
        {"negative pressure in (P, s)", kR22, SlotOf(piT), {{'P', -5}, {'S', 0.2L}}, 357},
        {"negative pressure in (T, P)", kR22, SlotOf(piH), {{'T', 500}, {'P', -5}}, 144},
        {"negative absolute temperature", kR22, SlotOf(piH), {{'T', -10}, {'X', 0.5L}}, 210},
        // At Tc exactly the saturated liquid of Tc gave v = vc at every
        // pressure (Ammonia at 2 Pc +82 % against its reference): the fluid
        // at P instead, here beyond the band next to rho_c where the record
        // fails (1.58 rho_c: v -0.2 %, h -3.0 kJ/kg against R22_ha).
        {"Tc exactly above Pc is the dense fluid", kR22, SlotOf(piX), {{'T', 664.5L}, {'P', 900}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call(c.row, c.slot, c.args);
        EXPECT_EQ(ErrorNumber, c.error);
    }
    Call(kR22, SlotOf(piH), {{'T', 700}, {'X', 0.5L}});
    EXPECT_EQ(PendingHelpContext, SubstanceTable[kR22].HelpContext);
    EXPECT_EQ(Call(kR22, SlotOf(piX), {{'T', 664.5L}, {'P', 600}}), 100);
    EXPECT_EQ(Call(kR22, SlotOf(piX), {{'T', 700}, {'P', 900}}), 100);
    EXPECT_EQ(Call(kR22, SlotOf(piX), {{'T', 700}, {'P', 10}}), 100);
    EXPECT_EQ(Call(kR22, SlotOf(piX), {{'T', 500}, {'P', 10}}), 100);
}

TEST_F(Refrigerants, RepeatedCallsTakeTheFastPathButNotForTP)
{
    auto s = Make(kR134a);
    const real h = CallOn(*s, SlotOf(piH), {{'P', 30}, {'S', 0.25L}});
    ASSERT_EQ(ErrorNumber, 0);
    // A sentinel in the working state survives a call that is not computed.
    RefrigerantState[rsT] = -12345;
    EXPECT_EQ(CallOn(*s, SlotOf(piV), {{'S', 0.25L}, {'P', 30}}), RefrigerantLastState[5]);
    EXPECT_EQ(RefrigerantState[rsT], -12345);
    EXPECT_EQ(CallOn(*s, SlotOf(piH), {{'P', 30}, {'S', 0.25L}}), h);
    // (T, P) computes again.
    CallOn(*s, SlotOf(piH), {{'T', 600}, {'P', 30}});
    RefrigerantState[rsT] = -12345;
    CallOn(*s, SlotOf(piH), {{'T', 600}, {'P', 30}});
    EXPECT_EQ(RefrigerantState[rsT], 600);
    // After a transport request the state is recomputed.
    CallOn(*s, SlotOf(piH), {{'P', 30}, {'S', 0.25L}});
    SolveRefrigerantState(kR134a, false, false, 600, 30, piT, piP, 9, 2, 102.03L);
    EXPECT_EQ(RefrigerantLastFluid, -99);
    EXPECT_EQ(RefrigerantLastState[0], NotSetValue);
    EXPECT_NEAR(RefrigerantLastState[7], RefrigerantSatPressure(600), 1e-9L);
    RefrigerantState[rsT] = -12345;
    EXPECT_EQ(CallOn(*s, SlotOf(piH), {{'P', 30}, {'S', 0.25L}}), h);
    EXPECT_NE(RefrigerantState[rsT], -12345);
}

TEST_F(Refrigerants, UnitSystemsConvertInputsAndResults)
{
    UnitSystem = EnglishR();
    const real hEnglish = Call(kR134a, SlotOf(piH), {{'T', 540}, {'P', 30}});
    const real vEnglish = Call(kR134a, 5, {});
    // The family's own factors convert results; the inputs reach the same state.
    UnitSystem = Units(false, false, false);  // SI, C, kPa
    real expected = hEnglish;
    ConvertOldFluidOutput(3, expected, 102.03L);
    EXPECT_NEAR(Call(kR134a, SlotOf(piH), {{'T', 540 / 1.8L - 273.15L}, {'P', 30 * 6.894757293168361L}}), expected, 1e-8L * expected);
    UnitSystem = Units(false, true, true, true);  // SI molar, K, bar
    expected = hEnglish;
    ConvertOldFluidOutput(3, expected, 102.03L);
    EXPECT_NEAR(Call(kR134a, SlotOf(piH), {{'T', 300}, {'P', 30 * 6.894757293168361L / 100}}), expected, 1e-8L * expected);
    EXPECT_NEAR(expected, hEnglish * 2.326L * 102.03L, 1e-4L * expected);

    UnitSystem = SiK();
    EXPECT_NEAR(Call(kR134a, 3, {}), 673.65L / 1.8L, 1e-12L);
    UnitSystem = Units(false, true, true);
    expected = vEnglish;
    ConvertOldFluidOutput(6, expected, 102.03L);
    EXPECT_EQ(Call(kR134a, 5, {}), expected);
    EXPECT_NEAR(expected, 0.03127346L / 16.018463373960138L * 102.03L, 1e-6L * expected);
    for (const TUnitSystemRec& u : {SiK(), EnglishF(), Units(false, true, false), Units(true, true, true)}) {
        UnitSystem = u;
        EXPECT_EQ(Call(kR410A, 2, {}), 72.584L);
    }
}

TEST_F(Refrigerants, NoSearchRunsForEver)
{
    LoadRefrigerantCoefs(9, *GetRefrigerantCoefs(9));
    // The saturation temperature of a pressure above the critical pressure
    // does not exist; the march used to stay below Tc for ever.
    RefrigerantSatTemperature(700);
    EXPECT_EQ(ErrorNumber, 209);
    const real T = RefrigerantSatTemperature(50);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(RefrigerantSatPressure(T), 50, 0.1L);
    RefrigerantSatTemperature(-1);
    EXPECT_EQ(ErrorNumber, 210);
    // Volume iterations at pressures far outside the equation's range end.
    ErrorNumber = 0;
    for (real P : {1e9L, 1e15L, 1e-30L, -5.0L}) {
        ErrorNumber = 0;
        const real v = RefrigerantVolume(600, P);
        EXPECT_FALSE(std::isnan(v)) << static_cast<double>(P);
    }
}

TEST_F(Refrigerants, AnHsSearchThatEndsBelowTheLiquidLineIsNotASuccess)
{
    // (u, s) on the compressed side of the saturated liquid has no state in
    // the family's model (a liquid's u and s are those of the saturated
    // liquid at its temperature); the search used to report its negative
    // mean quality as a state.
    struct Case {
        std::int32_t row;
        real du;
    };
    for (const Case& c : {Case{kR22, 0.2L}, Case{kAmmonia, 1}, Case{kR410A, 0.2L}}) {
        SCOPED_TRACE(c.row);
        const real uf = Call(c.row, SlotOf(piU), {{'T', 500}, {'X', 0}});
        const real sf = Call(c.row, SlotOf(piS), {{'T', 500}, {'X', 0}});
        Call(c.row, SlotOf(piT), {{'U', uf + c.du}, {'S', sf}});
        EXPECT_EQ(ErrorNumber, 213);
        // On the line itself it is the saturated liquid.
        EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'U', uf}, {'S', sf}}), 500, 1e-4L);
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(Call(c.row, SlotOf(piX), {{'U', uf}, {'S', sf}}), 0, 1e-6L);
    }
}

TEST_F(Refrigerants, EscapeEndsASearchAsACancel)
{
    // The root finder's trials clear the errors of the trials before them;
    // the user's stop must survive them.
    ResetUserBreakPoll();
    fakes.clock.Advance(1000);
    UserStopFlag = true;
    Call(kR134a, SlotOf(piT), {{'P', 30}, {'H', 110}});
    EXPECT_EQ(ErrorNumber, 58);
    UserStopFlag = false;
}

} // namespace
} // namespace kav::refrigerant_test
