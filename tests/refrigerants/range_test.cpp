// The range where the family's formulas hold, and the states at its edges:
// liquids and dense fluids above the critical pressure, wet states next to
// Tc, supercritical states where the equation of state has no stable fluid,
// temperatures beyond 1.5 Tc.
#include "refrigerant_test_support.h"

#include <cmath>
#include <string>

namespace kav::refrigerant_test {
namespace {

constexpr const char* kLetters = "TPHUSVX";

// A state as (T, P) gives it (SI, K, kPa): indices 1..7 by the indicators.
struct State {
    real value[8] = {};
    real operator[](char letter) const { return value[std::string(kLetters).find(letter) + 1]; }
};

State StateTP(std::int32_t row, real T, real P)
{
    State st;
    st.value[1] = T;
    st.value[2] = P;
    for (int k = 3; k <= 7; ++k) {
        st.value[k] = Refrigerants::Call(row, SlotOf(k), {{'T', T}, {'P', P}});
        EXPECT_EQ(ErrorNumber, 0) << kLetters[k - 1];
    }
    return st;
}

real Tcrit(std::int32_t row) { return Refrigerants::Call(row, 3, {}); }
real Pcrit(std::int32_t row) { return Refrigerants::Call(row, 4, {}); }

TEST_F(Refrigerants, StatesAboveThePressureOfTheCriticalPointComeBackThroughTheirPressure)
{
    // (P, h), (P, u), (P, s) and (P, v) took the saturation temperature at P,
    // which the saturation equations extrapolate above Pc: a liquid came
    // back as a vapour at another temperature (R134a 323.68 K), with a
    // quality of 189.9 (R14), as a wet state 5.5 K off (R134a at 376 K), or
    // was refused (R407C at 10 MPa, R410A at 241.7 K). (h, v) of a
    // compressed liquid ended as a "wet" state of quality -0.003 a kelvin
    // off. Cases: T in K (or times Tc below 2) and P in kPa (or times Pc
    // below 10).
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real T, P;
    };
    const Case cases[] = {
        {kR134a, 261.975L, 4879.8L}, {kR14, 159.25L, 11122.5L}, {kR22, 0.7L, 1.5L},    {kR12, 0.8L, 2},
        {kAmmonia, 0.7L, 1.2L},      {kR114, 0.7L, 3},          {kR500, 0.75L, 2.5L},  {kR502, 0.7L, 3},
        {kR407C, 250, 10000},        {kR407C, 300, 10000},      {kR407C, 400, 10000},  {kR410A, 241.7L, 5911.6L},
        {kR134a, 376, 4500},         {kR22, 1.01L, 1.1L},       {kR134a, 1.05L, 1.5L},    {kR22, 1.02L, 2},
        {kR404A, 1.1L, 2},           {kR507A, 0.8L, 1.5L},
    };
    for (const Case& c : cases) {
        const real T = c.T < 2 ? c.T * Tcrit(c.row) : c.T;
        const real P = c.P < 10 ? c.P * Pcrit(c.row) : c.P;
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T) << " P " << static_cast<double>(P));
        const State st = StateTP(c.row, T, P);
        for (char y : {'H', 'U', 'S', 'V'}) {
            SCOPED_TRACE(y);
            EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'P', P}, {y, st[y]}}), T, 1e-6L * T);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_EQ(Call(c.row, SlotOf(piX), {{'P', P}, {y, st[y]}}), st['X']);
        }
        if (st['X'] == -100) {
            // (h, v): the liquid's temperature from its volume, its pressure
            // from its enthalpy.
            EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'H', st['H']}, {'V', st['V']}}), T, 1e-6L * T);
            EXPECT_NEAR(Call(c.row, SlotOf(piP), {{'H', st['H']}, {'V', st['V']}}), P, 1e-6L * P);
            EXPECT_EQ(Call(c.row, SlotOf(piX), {{'H', st['H']}, {'V', st['V']}}), -100);
            EXPECT_EQ(ErrorNumber, 0);
        }
    }
}

TEST_F(Refrigerants, WetStatesNextToTheCriticalTemperatureComeBackBelowIt)
{
    // The root finders of (h, x), (u, x), (s, x) and (v, x) settled on the
    // saturation equations' extrapolation above Tc (Ammonia's u at 405.02 K,
    // x = 0.5 gave 409.94 K; R134a's v at 373.876 K gave 398.62 K).
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real T, x;
        char issue;  // the property of the state that came back above Tc
    };
    for (const Case& c : {Case{kAmmonia, 405.02L, 0.5L, 'U'}, Case{kR134a, 373.876L, 0.5L, 'V'},
                          Case{kR22, 0.999L, 0.3L, 0}, Case{kR410A, 0.995L, 0.5L, 0}}) {
        const real T = c.T < 2 ? c.T * Tcrit(c.row) : c.T;
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T) << " x " << static_cast<double>(c.x));
        for (char y : {'H', 'U', 'S', 'V'}) {
            SCOPED_TRACE(y);
            const real value = Call(c.row, SlotOf(std::string(kLetters).find(y) + 1), {{'T', T}, {'X', c.x}});
            ASSERT_EQ(ErrorNumber, 0);
            const real back = Call(c.row, SlotOf(piT), {{y, value}, {'X', c.x}});
            EXPECT_EQ(ErrorNumber, 0);
            // Near Tc a value of h, s or v can belong to two wet states of
            // one quality (the saturated vapour's h passes a maximum); the
            // one found gives it back (to the root finder's step of 1e-5 T),
            // below Tc.
            EXPECT_LE(back, Tcrit(c.row));
            EXPECT_NEAR(Call(c.row, SlotOf(std::string(kLetters).find(y) + 1), {{'T', back}, {'X', c.x}}), value,
                        1e-5L * std::fabs(value));
            if (y == c.issue) {
                EXPECT_NEAR(back, T, 1e-4L * T);
            }
        }
    }
    // No wet state of R134a with quality 0.7 has 250 kJ/kg: its h peaks at
    // 248.8 near 368 K. The root above Tc was given back.
    Call(kR134a, SlotOf(piT), {{'H', 250}, {'X', 0.7L}});
    EXPECT_EQ(ErrorNumber, 209);
    // R141b's saturation pressure at Tc is 0.98 Pc: (P, x) between the two
    // put its wet state above Tc.
    Call(kR141b, SlotOf(piT), {{'P', 0.99L * Pcrit(kR141b)}, {'X', 0.5L}});
    EXPECT_EQ(ErrorNumber, 209);
}

TEST_F(Refrigerants, DenseFluidsBeyondTheEquationOfStateAreRefusedWithTheLimitItReaches)
{
    // Just above Tc the equations of Ammonia, R141b and the blends have a
    // loop, or a cv below zero, above about Pc: Ammonia at 405.83 K and
    // 33922 kPa gave h = -16740 kJ/kg (the volume kernel's estimate, no root
    // of its equation), R410A's isentropic index at 345.623 K and
    // 14778.91 kPa was -3.59, R141b's at 477.8 K and 12750 kPa -4.88. The
    // range message names the highest pressure of the stable gas branch at T.
    UnitSystem = SiK();
    Call(kAmmonia, SlotOf(piH), {{'T', 405.83L}, {'P', 33922}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1], "P < 11464.68 kPa at 405.83 K");
    // The values of that non-state gave P = 3.7e6 kPa back through (T, h)
    // and T = 36.8 K through (s, v).
    Call(kAmmonia, SlotOf(piP), {{'T', 405.83L}, {'H', -16742.166L}});
    EXPECT_GT(ErrorNumber, 0);
    Call(kAmmonia, SlotOf(piT), {{'S', -41.174424L}, {'V', 0.0014197795L}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[2], "below 162.171 K");
    Call(kR410A, 21, {{'T', 345.623L}, {'P', 14778.91L}});
    EXPECT_EQ(ErrorNumber, 140);
    Call(kR141b, 21, {{'T', 477.8L}, {'P', 12750}});
    EXPECT_EQ(ErrorNumber, 140);
    // R410A's published equation reaches some 1.4 Pc at 400 K (it was
    // refused with 210).
    Call(kR410A, SlotOf(piX), {{'T', 400}, {'P', 10000}});
    EXPECT_EQ(ErrorNumber, 140);

    // Across the band: each state is refused with the limit it names below
    // its pressure, or is a fluid (cp > cv > 0) that (P, h) gives back.
    int refused = 0, answered = 0;
    for (std::int32_t row : {kAmmonia, kR141b, kR410A, kR407C, kR404A, kR507A, kR134a, kR22, kPropane}) {
        const real Tc = Tcrit(row), Pc = Pcrit(row);
        for (real tr : {1.001L, 1.01L, 1.02L, 1.05L}) {
            for (real pr : {1.01L, 1.1L, 1.5L, 3.0L}) {
                const real T = tr * Tc, P = pr * Pc;
                SCOPED_TRACE(testing::Message() << row << " T " << static_cast<double>(T) << " P " << static_cast<double>(P));
                const real h = Call(row, SlotOf(piH), {{'T', T}, {'P', P}});
                if (ErrorNumber == 140) {
                    ++refused;
                    const std::string& text = MessageParams[1];
                    ASSERT_EQ(text.rfind("P < ", 0), 0u) << text;
                    const real limit = std::stold(text.substr(4));
                    EXPECT_LT(limit, P);
                    // Just within the limit the state is answered.
                    Call(row, SlotOf(piH), {{'T', T}, {'P', 0.999L * limit}});
                    EXPECT_EQ(ErrorNumber, 0) << text;
                    continue;
                }
                ASSERT_EQ(ErrorNumber, 0);
                ++answered;
                const real k = Call(row, 21, {{'T', T}, {'P', P}});
                EXPECT_EQ(ErrorNumber, 0);
                EXPECT_GT(k, 1);
                EXPECT_NEAR(Call(row, SlotOf(piT), {{'P', P}, {'H', h}}), T, 1e-6L * T);
                EXPECT_EQ(ErrorNumber, 0);
            }
        }
    }
    EXPECT_GT(refused, 30);
    EXPECT_GT(answered, 55);
}

TEST_F(Refrigerants, EachRecordHoldsToTheRangeMeasuredAgainstItsReference)
{
    // Inside the family's range some records gave values far from their
    // reference equations, with no error: dense fluids beyond the density
    // they were fitted or published to (Ammonia at 1.05 Tc and 1.5 Pc: v
    // -10.5 %, h -67 kJ/kg; Propane at 380 K and 8500 kPa: v +35 %; R134a
    // at 400 K and 10 MPa: v +5 %), Ammonia's h beyond 1.35 Tc, where its
    // ideal-gas cv was not fitted (-10 kJ/kg at 1.4 Tc). Each record now
    // names its range; Propane holds its reference to 1.6 Tc. Cases (SI, K,
    // kPa): a refused state, the limit its message names, and a state just
    // inside that keeps its value.
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real T, P;       // refused
        real limit;      // kPa (140) or K (137), as named, to 5 digits
        real Pin;        // answered at T
        real vIn;        // its volume, m3/kg, as before
    };
    const Case cases[] = {
        {kAmmonia, 425.7L, 17000, 15578, 12000, 0.00969547772907L},
        {kPropane, 380, 8500, 5794, 5000, 0.00462478418477L},
        {kR134a, 400, 10000, 8536.5L, 8000, 0.00143060575548L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(c.T));
        Call(c.row, SlotOf(piV), {{'T', c.T}, {'P', c.P}});
        ASSERT_EQ(ErrorNumber, 140);
        const std::string& text = MessageParams[1];
        ASSERT_EQ(text.rfind("P < ", 0), 0u) << text;
        const real limit = std::stold(text.substr(4));
        EXPECT_NEAR(limit, c.limit, 1e-4L * c.limit) << text;
        // The limit itself holds, and (P, h) and (P, s) of the state there
        // give back its temperature.
        const real h = Call(c.row, SlotOf(piH), {{'T', c.T}, {'P', 0.9999L * limit}});
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'P', 0.9999L * limit}, {'H', h}}), c.T, 1e-6L * c.T);
        EXPECT_EQ(ErrorNumber, 0);
        // Through (P, h) a state beyond the limit is refused as well.
        Call(c.row, SlotOf(piT), {{'P', c.P}, {'H', h}});
        EXPECT_GT(ErrorNumber, 0);
        EXPECT_NEAR(Call(c.row, SlotOf(piV), {{'T', c.T}, {'P', c.Pin}}), c.vIn, 1e-11L * c.vIn);
        EXPECT_EQ(ErrorNumber, 0);
    }
    // Temperatures: Ammonia to 1.35 Tc (547.328 K), Propane to 1.6 Tc; a
    // state is held to the limits as the message names them.
    Call(kAmmonia, SlotOf(piH), {{'T', 550}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "162.171 < T [K] < 547.328");
    Call(kAmmonia, SlotOf(piH), {{'T', 545}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 0);
    for (const auto& [T, error] : {std::pair{162.171L, 0}, {162.18L, 0}, {162.17L, 137}, {547.328L, 0}, {547.33L, 137}}) {
        Call(kAmmonia, SlotOf(piH), {{'T', T}, {'P', 10}});
        EXPECT_EQ(ErrorNumber, error) << static_cast<double>(T);
    }
    const real h = Call(kPropane, SlotOf(piH), {{'T', 580}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(Call(kPropane, SlotOf(piT), {{'P', 100}, {'H', h}}), 580, 1e-6L * 580);
    Call(kPropane, SlotOf(piH), {{'T', 595}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
    // A record without a range of its own (a user fluid) holds to the
    // family's; the records read their range rows.
    TRefrigerantCoefRec user;
    EXPECT_EQ(user.range.tmaxFactor, 1.5L);
    EXPECT_EQ(user.range.points, 0);
    const auto ammonia = GetRefrigerantCoefs(10);
    EXPECT_EQ(ammonia->range.tmaxFactor, 1.35L);
    EXPECT_GT(ammonia->range.points, 2);
    TRefrigerantCoefRec parsed;
    std::string reason;
    EXPECT_FALSE(ParseRefrigerantRecord("entry\tfield\tvalue\tstatus\nrange\trhomax/rhoc@T/Tc=1.1\t1.2\tm\n"
                                        "range\trhomax/rhoc@T/Tc=1.05\t1.2\tm\n",
                                        parsed, reason));
    EXPECT_NE(reason.find("range"), std::string::npos) << reason;
}

TEST_F(Refrigerants, TemperaturesOutsideTheFamilysRangeAreRefused)
{
    // Beyond 1.5 Tc h and s come from the ideal-gas heat-capacity
    // polynomials far outside their data: R134a at 5000 K had h = -20225
    // kJ/kg, Ammonia -234534, with no error. Below 0.4 Tc the saturation
    // equations lie far from their data.
    UnitSystem = SiK();
    const real bottom = 0.4L * Tcrit(kR134a);
    Call(kR134a, SlotOf(piH), {{'T', bottom}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 0);
    Call(kR134a, SlotOf(piH), {{'T', 0.99L * bottom}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
    Call(kR134a, SlotOf(piT), {{'P', 1e-3L}, {'X', 0.5L}});
    EXPECT_EQ(ErrorNumber, 137);
    Call(kR134a, SlotOf(piH), {{'T', 5000}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
    // 0.4 Tc and 1.5 Tc (149.7 K and 561.375 K) to a thousandth of a kelvin,
    // as the range holds them.
    EXPECT_EQ(MessageParams[1], "149.7 < T [K] < 561.375");
    EXPECT_EQ(MessageParams[2], "5000 K");
    Call(kAmmonia, SlotOf(piH), {{'P', 100}, {'T', 5000}});
    EXPECT_EQ(ErrorNumber, 137);
    // 1.5 Tc itself is within the range, and a state beyond it that a
    // search would find is refused naming the limit.
    const real top = 1.5L * Tcrit(kR134a);
    for (real P : {100.0L, 3 * Pcrit(kR134a)}) {
        const real h = Call(kR134a, SlotOf(piH), {{'T', top}, {'P', P}});
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(Call(kR134a, SlotOf(piT), {{'P', P}, {'H', h}}), top, 1e-6L * top);
        EXPECT_EQ(ErrorNumber, 0);
        Call(kR134a, SlotOf(piT), {{'P', P}, {'H', h + 20}});
        EXPECT_EQ(ErrorNumber, 137);
        EXPECT_EQ(MessageParams[2], "above 561.375 K");
    }
    // The compiler's trial of SpecHeat and VolExpCoef solves the state at
    // arguments of 1 (here 1 K and 1 kPa, far below the range): the
    // equation compiles.
    for (std::int32_t slot : {13, 23}) {
        auto s = Make(kR134a);
        s->ArgCount = 2;
        s->Indicators = {piT, piP, 0};
        s->ValidateOnly = 1;
        TPropertyArgs ones{1, 1, 0};
        ErrorNumber = 0;
        PropertyConversionOn = true;
        CallPropertySlot(*s, slot, ones);
        EXPECT_EQ(ErrorNumber, 0) << slot;
    }
    // In English units the limit is named in K all the same.
    UnitSystem = EnglishR();
    Call(kR22, SlotOf(piS), {{'T', 1.51L * 664.5L}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
}

} // namespace
} // namespace kav::refrigerant_test

namespace kav::refrigerant_test {
namespace {

TEST_F(Refrigerants, APressureTypedAsPcIsThePressureAboveTheDome)
{
    // (P, h) of R13's liquid at P = P_crit(R13) was refused with 211,
    // "Quality must be between 0 and 1", for a call with no quality, while
    // the same pressure typed as 3870.0277 answered: the pressure came back
    // from the user's units at the dome's top itself, below which the pair
    // took a saturation temperature that does not exist there. Every state
    // given gives its temperature back, and no pair without a quality names
    // one.
    UnitSystem = SiK();
    for (std::int32_t row : {kR13, kR12, kR22, kR134a, kAmmonia, kR404A}) {
        const real Tc = Call(row, 3, {}), Pc = Call(row, 4, {});
        for (real r : {0.7L, 0.9L, 0.98L}) {
            SCOPED_TRACE(testing::Message() << row << " T " << static_cast<double>(r * Tc));
            const real h = Call(row, SlotOf(piH), {{'T', r * Tc}, {'P', Pc}});
            ASSERT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(row, SlotOf(piT), {{'P', Pc}, {'H', h}}), r * Tc, 1e-6L * Tc);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_EQ(Call(row, SlotOf(piX), {{'P', Pc}, {'H', h}}), -100);
        }
        for (real h = -50; h < 600; h += 25) {
            Call(row, SlotOf(piT), {{'P', Pc}, {'H', h}});
            EXPECT_NE(ErrorNumber, 211) << row << " h " << static_cast<double>(h);
        }
    }
}

} // namespace
} // namespace kav::refrigerant_test
