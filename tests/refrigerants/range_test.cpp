// The range where the family's formulas hold, and the states at its edges:
// liquids and dense fluids above the critical pressure, wet states next to
// Tc, supercritical states where the equation of state has no stable fluid,
// temperatures beyond 1.5 Tc.
#include "refrigerant_test_support.h"

#include "properties/helmholtz/helmholtz_fluids.h"

#include <cmath>
#include <string>
#include <tuple>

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
        {kR407C, 250, 10000},        {kR407C, 300, 10000},      {kR407C, 400, 6000},   {kR410A, 241.7L, 5911.6L},
        {kR134a, 376, 4500},         {kR22, 1.03L, 1.1L},       {kR134a, 1.05L, 1.5L},    {kR22, 1.1L, 2},
        {kR404A, 1.1L, 2},           {kR507A, 0.8L, 1.5L},
    };
    for (const Case& c : cases) {
        const real T = c.T < 2 ? c.T * Tcrit(c.row) : c.T;
        const real P = c.P < 10 ? c.P * Pcrit(c.row) : c.P;
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T) << " P " << static_cast<double>(P));
        const State st = StateTP(c.row, T, P);
        for (char y : {'H', 'U', 'S', 'V'}) {
            SCOPED_TRACE(y);
            // The liquid's volume is the saturated liquid's at every
            // pressure: v gives no liquid's temperature (148).
            if (y == 'V' && st['X'] == -100) {
                Call(c.row, SlotOf(piT), {{'P', P}, {y, st[y]}});
                EXPECT_EQ(ErrorNumber, 148);
                continue;
            }
            EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'P', P}, {y, st[y]}}), T, 1e-6L * T);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_EQ(Call(c.row, SlotOf(piX), {{'P', P}, {y, st[y]}}), st['X']);
        }
        if (st['X'] == -100) {
            // (h, v) neither: the liquid's temperature would come from its
            // volume.
            Call(c.row, SlotOf(piT), {{'H', st['H']}, {'V', st['V']}});
            EXPECT_EQ(ErrorNumber, 148);
            EXPECT_NE(MessageParams[2].find("v fixes no liquid"), std::string::npos) << MessageParams[2];
        }
    }
}

TEST_F(Refrigerants, PairsThatALiquidBeyondItsLimitAlsoHasComeBackAsTheFluidThatHasThem)
{
    // (h, s) and (h, v) of a dense fluid just above Tc are also those of a
    // compressed liquid below Tc at a pressure beyond the liquid's limit,
    // which (T, P) refuses: the liquid came back for (h, s) as a success
    // (R123 at 1.001 Tc, 1.1 Pc: 453.53 K) and (h, v) was refused with the
    // liquid's limit. The fluid found must give its (T, P) back. Cases: T and
    // P times Tc and Pc.
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real reducedT, reducedP;
    };
    for (const Case& c : {Case{kR123, 1.001L, 1.1L}, Case{kR123, 1.01L, 3}}) {
        const real T = c.reducedT * Tcrit(c.row), P = c.reducedP * Pcrit(c.row);
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T) << " P " << static_cast<double>(P));
        const State st = StateTP(c.row, T, P);
        ASSERT_EQ(st['X'], 100);
        for (char y : {'S', 'V'}) {
            SCOPED_TRACE(y);
            EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'H', st['H']}, {y, st[y]}}), T, 1e-6L * T);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(Call(c.row, SlotOf(piP), {{'H', st['H']}, {y, st[y]}}), P, 1e-6L * P);
            EXPECT_EQ(Call(c.row, SlotOf(piX), {{'H', st['H']}, {y, st[y]}}), 100);
        }
    }
    // A liquid beyond its limit that no other state has is refused with the
    // limit, as (T, P) refuses it: its h is the saturated liquid's moved by
    // (P - Psat) v' at the saturated liquid's s and v.
    const real T = 0.95L * Tcrit(kR123);
    Call(kR123, SlotOf(piV), {{'T', T}, {'P', 3 * Pcrit(kR123)}});
    ASSERT_EQ(ErrorNumber, 140);
    const real limit = std::stold(MessageParams[1].substr(4));
    const real Ps = Call(kR123, SlotOf(piP), {{'T', T}, {'X', 0}});
    const real hf = Call(kR123, SlotOf(piH), {{'T', T}, {'X', 0}});
    const real sf = Call(kR123, SlotOf(piS), {{'T', T}, {'X', 0}});
    const real vf = Call(kR123, SlotOf(piV), {{'T', T}, {'X', 0}});
    const real h = hf + (1.5L * limit - Ps) * vf;
    Call(kR123, SlotOf(piT), {{'H', h}, {'S', sf}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_NE(MessageParams[1].find("for the liquid"), std::string::npos) << MessageParams[1];
    // (h, v) of a liquid is refused whatever its pressure: its volume is the
    // saturated liquid's at every pressure.
    Call(kR123, SlotOf(piT), {{'H', h}, {'V', vf}});
    EXPECT_EQ(ErrorNumber, 148);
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
        if (!QualityHeld(c.row, T, c.x)) {
            // The record's quality rows refuse it (Ammonia at 0.999 Tc holds
            // qualities up to 0.698 against Tillner-Roth's phases).
            Call(c.row, SlotOf(piH), {{'T', T}, {'X', c.x}});
            EXPECT_EQ(ErrorNumber, 137);
            continue;
        }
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
    // 248.8 near 368 K. The root above Tc was given back; then 209 said the
    // state lay above the critical point. The range of h at x = 0.7 is named.
    Call(kR134a, SlotOf(piT), {{'H', 250}, {'X', 0.7L}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_NE(MessageParams[1].find("(h [kJ/kg] from "), std::string::npos) << MessageParams[1];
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
    // range message names the highest pressure the gas branch reaches at T
    // within the record's measured density limit (0.74 rho_c at 1.001 Tc).
    UnitSystem = SiK();
    Call(kAmmonia, SlotOf(piH), {{'T', 405.83L}, {'P', 33922}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1], "P < 11398 kPa at 405.83 K");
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
    // (R407C's measured range refuses its dense fluids from some 0.43 rho_c
    // next to Tc: 11 of its 16 states here.)
    EXPECT_GT(answered, 45);
}

TEST_F(Refrigerants, EachRecordHoldsToTheRangeMeasuredAgainstItsReference)
{
    // Each record holds where its own equation agrees with its reference
    // equation by the records' criterion (10 % in v, 25 kJ/kg in h), measured
    // both ways (tools/refrigerant_range.py; rows 'range' in
    // data/refrigerants). Answered beyond it before, with no error: Ammonia
    // at Tc and 2 Pc (v = vc at every pressure, +82 % against Tillner-Roth:
    // the saturated liquid of Tc), R410A there (R404A there, +26 % then,
    // now answers as the fluid beyond the band next to rho_c where its
    // record fails: v +7.5 % against Lemmon 2003); Ammonia at 1.0005
    // Tc and 1.01 Pc (+44 %); Propane at 1.01 Tc and 1.2 Pc (+28.6 %); R141b
    // at 1.001 Tc and Pc (+42 %); the compressed liquid at 0.99 Tc and 3 Pc (the saturated
    // liquid of T at every pressure: Ammonia -18 %, R134a -39 %). Each is
    // refused with 140 naming the pressure its range reaches at T; just
    // inside that pressure the state answers, and where the catalogue has
    // the reference (Ammonia_ha, Propane_ha, R22_ha, R134a_ha) it lies within
    // the criterion of it.
    UnitSystem = SiK();
    RegisterHelmholtzFluids();
    struct Case {
        std::int32_t row;
        real reducedT, reducedP;
        std::int32_t reference;  // its row in the catalogue, 0 for none
    };
    constexpr std::int32_t kAmmoniaHa = 50, kPropaneHa = 52, kR134aHa = 47;
    const Case cases[] = {
        {kAmmonia, 1, 2, kAmmoniaHa},       {kAmmonia, 1.0005L, 1.01L, kAmmoniaHa}, {kR410A, 1, 2, 0},
        {kPropane, 1.01L, 1.2L, kPropaneHa}, {kR141b, 1.001L, 1, 0},
        {kAmmonia, 0.99L, 3, kAmmoniaHa},   {kR134a, 0.99L, 3, kR134aHa},
    };
    for (const Case& c : cases) {
        const real T = c.reducedT * Tcrit(c.row), P = c.reducedP * Pcrit(c.row);
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T) << " P " << static_cast<double>(P));
        Call(c.row, SlotOf(piV), {{'T', T}, {'P', P}});
        ASSERT_EQ(ErrorNumber, 140);
        const std::string& text = MessageParams[1];
        ASSERT_EQ(text.rfind("P < ", 0), 0u) << text;
        const real limit = std::stold(text.substr(4));
        EXPECT_LT(limit, P);
        // Just inside: answered, and (P, h) gives its temperature back.
        const real Pin = 0.999L * limit;
        const real v = Call(c.row, SlotOf(piV), {{'T', T}, {'P', Pin}});
        const real h = Call(c.row, SlotOf(piH), {{'T', T}, {'P', Pin}});
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'P', Pin}, {'H', h}}), T, 1e-6L * T);
        if (c.reference == 0)
            continue;
        // Against the reference, the enthalpies from each one's dilute gas at Tc.
        const real Tc = Tcrit(c.row) * (1 + 1e-9L);
        const real h0 = Call(c.row, SlotOf(piH), {{'T', Tc}, {'P', 1}});
        auto reference = Make(c.reference);
        const real vr = CallOn(*reference, SlotOf(piV), {{'T', T}, {'P', Pin}});
        const real hr = CallOn(*reference, SlotOf(piH), {{'T', T}, {'P', Pin}}) -
                        CallOn(*reference, SlotOf(piH), {{'T', Tc}, {'P', 1}});
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(v, vr, 0.10L * vr);
        EXPECT_NEAR(h - h0, hr, 25);
    }
    // Temperatures: up to 1.8 Tc, where the dilute gas and the fitted vapour
    // transport hold (R14 at 350 K was refused, 137 "91 < T [K] < 341.2"):
    // the transport against the tables it was fitted to (VDI Heat Atlas
    // PPDS dilute gas, shared refrigerant_transport tables) within 2 %.
    struct Gas {
        std::int32_t row, slot;
        real T, table;
    };
    for (const Gas& g : {Gas{kR14, 14, 350, 1.9716e-05L}, Gas{kR13, 14, 460, 2.1386e-05L},
                         Gas{kAmmonia, 14, 560, 1.965e-05L}, Gas{kPropane, 15, 600, 0.062208L}}) {
        EXPECT_NEAR(Call(g.row, g.slot, {{'T', g.T}, {'P', 10}}), g.table, 0.02L * g.table) << g.row;
        EXPECT_EQ(ErrorNumber, 0);
    }
    for (const auto& [T, error] : {std::pair{162.171L, 0}, {162.18L, 0}, {162.17L, 137}, {729.77L, 0}, {729.78L, 137}}) {
        Call(kAmmonia, SlotOf(piH), {{'T', T}, {'P', 10}});
        EXPECT_EQ(ErrorNumber, error) << static_cast<double>(T);
    }
    EXPECT_EQ(MessageParams[1], "162.171 < T [K] < 729.77");
    // A record without a range of its own (a user fluid) holds to the
    // family's; the records read their range rows, in rising T each kind.
    TRefrigerantCoefRec user;
    EXPECT_EQ(user.range.tmaxFactor, 1.5L);
    EXPECT_EQ(user.range.points, 0);
    EXPECT_EQ(user.range.liquidPoints, 0);
    const auto ammonia = GetRefrigerantCoefs(10);
    EXPECT_EQ(ammonia->range.tmaxFactor, 1.8L);
    EXPECT_GT(ammonia->range.points, 2);
    EXPECT_GT(ammonia->range.liquidPoints, 2);
    TRefrigerantCoefRec parsed;
    std::string reason;
    EXPECT_FALSE(ParseRefrigerantRecord("entry\tfield\tvalue\tstatus\nrange\trhomax/rhoc@T/Tc=1.1\t1.2\tm\n"
                                        "range\trhomax/rhoc@T/Tc=1.05\t1.2\tm\n",
                                        parsed, reason));
    EXPECT_NE(reason.find("range"), std::string::npos) << reason;
    // A band's rows: rhobandlo then rhobandhi at the same T, the second not
    // below the first, both 0 or neither, in rising T; one left open is no
    // record either.
    const std::string head = "entry\tfield\tvalue\tstatus\n";
    for (const char* rows : {"range\trhobandhi/rhoc@T/Tc=1\t1.2\tm\n",
                             "range\trhobandlo/rhoc@T/Tc=1\t0.8\tm\nrange\trhobandhi/rhoc@T/Tc=1.001\t1.2\tm\n",
                             "range\trhobandlo/rhoc@T/Tc=1\t0.8\tm\nrange\trhobandhi/rhoc@T/Tc=1\t0.7\tm\n",
                             "range\trhobandlo/rhoc@T/Tc=1\t0.8\tm\nrange\trhobandhi/rhoc@T/Tc=1\t0\tm\n",
                             "range\trhobandlo/rhoc@T/Tc=1\t0.8\tm\nrange\trhomax/rhoc@T/Tc=1\t1.2\tm\n",
                             "range\trhobandlo/rhoc@T/Tc=1.01\t0.8\tm\nrange\trhobandhi/rhoc@T/Tc=1.01\t1\tm\n"
                             "range\trhobandlo/rhoc@T/Tc=1\t0.8\tm\nrange\trhobandhi/rhoc@T/Tc=1\t1\tm\n"}) {
        EXPECT_FALSE(ParseRefrigerantRecord(head + rows, parsed, reason)) << rows;
        EXPECT_NE(reason.find("range"), std::string::npos) << reason;
    }
    EXPECT_FALSE(ParseRefrigerantRecord(head + "range\trhobandlo/rhoc@T/Tc=1\t0.8\tm\n", parsed, reason));
    EXPECT_NE(reason.find("rhobandhi"), std::string::npos) << reason;
}

TEST_F(Refrigerants, ClassicRecordsAnswerWhereTheyHoldAgainstTheirReferenceEquations)
{
    // R11, R12, R13, R14 and R114 measured again by the records' criterion
    // (10 % in v, 25 kJ/kg in h from the dilute gas at Tc), both ways, against
    // Jacobsen, Penoncello and Lemmon 1992 (R11), Marx, Pruss and Wagner 1992
    // (R12) and the Bender equations of Platzer, Polt and Maurer 1990 (R13,
    // R14, R114), the equations in tools/reference_equations; R22 again
    // against Wagner, Marx and Pruss 1993 with its equation's exponential
    // term, which the earlier measurement left out (R11, R13, R14 and R22
    // have one). Expected v (m3/kg) and h - h(Tc, 1 kPa) (kJ/kg) are those
    // equations' at the same T (K) and P (kPa). Each fluid: just above Tc,
    // 2 Pc at 1.01 or 1.1 Tc, a dense fluid at 1.6 Tc (1.45 rho_c) and the
    // compressed liquid at 0.8 Tc and 2 Pc. Answered now, refused before:
    // R11, R13, R14 and R22 at 1.01 Tc and 2 Pc (within 1.1 % of their
    // references), R22 at 1.001 Tc and 1.05 Pc (-0.8 %), R12 at 1.5 and 1.6
    // Tc and 1.45 rho_c (its last row held 1.35); R12 at 1.005 Tc and 1.5
    // Pc, beyond the band where it fails next to rho_c (its root at 1.60
    // rho_c is +3.4 % in v; the +10.7 % once given for it was the volume
    // kernel's estimate where its iteration fails, no root). Refused
    // (vref = 0), answered before: R12 at 1.0005 Tc next to Pc (-12.1 %) and at
    // 1.01 Tc, 1.95 rho_c (+17.1 %); R13 and R14 at 1.005 Tc next to Pc
    // (-13.4 %, -13.5 %); R114 at 1.005 Tc next to Pc (+17.3 %) and at 1.01
    // Tc, 1.95 rho_c (+11.6 %); each one's liquid at 0.99 Tc and 3 Pc (+36 to
    // +40 %: the saturated liquid's volume at any pressure) and R11's at
    // 0.999 Tc next to Pc (+12.3 %).
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real T, P;
        real vref, href;  // vref 0: refused with 140
    };
    const Case cases[] = {
        {kR11, 475.862L, 4629.7L, 0.00227137L, -68.73L},     {kR11, 475.862L, 8818.4L, 0.00103757L, -114.77L},
        {kR11, 518.265L, 8818.4L, 0.00144615L, -57.89L},     {kR11, 753.840L, 45300.6L, 0.00120615L, 136.35L},
        {kR11, 376.920L, 8818.4L, 0.000763519L, -217.82L},   {kR11, 466.439L, 13227.6L, 0, 0},
        {kR11, 470.679L, 4453.3L, 0, 0},
        {kR12, 389.018L, 4321.3L, 0.00240633L, -61.26L},     {kR12, 423.683L, 8231.0L, 0.00142419L, -57.32L},
        {kR12, 616.267L, 45650.6L, 0.0011504L, 109.73L},     {kR12, 577.750L, 38101.7L, 0.00116042L, 73.11L},
        {kR12, 308.133L, 8231.0L, 0.000757529L, -193.38L},   {kR12, 387.092L, 6173.2L, 0.00108464L, -105.41L},
        {kR12, 385.359L, 4124.2L, 0, 0},                     {kR12, 389.018L, 43572.2L, 0, 0},
        {kR12, 381.315L, 12346.4L, 0, 0},
        {kR13, 305.031L, 4063.5L, 0.00230332L, -56.51L},     {kR13, 305.031L, 7740.1L, 0.00099385L, -97.60L},
        {kR13, 332.212L, 7740.1L, 0.00138356L, -56.56L},     {kR13, 483.218L, 40293.2L, 0.00116321L, 75.49L},
        {kR13, 241.609L, 7740.1L, 0.00073811L, -166.57L},    {kR13, 303.521L, 3994.2L, 0, 0},
        {kR13, 298.991L, 11610.1L, 0, 0},
        {kR14, 229.775L, 3932.2L, 0.00216591L, -49.49L},     {kR14, 229.775L, 7489.9L, 0.000934047L, -86.98L},
        {kR14, 250.250L, 7489.9L, 0.00130251L, -53.38L},     {kR14, 364.000L, 37575.5L, 0.00110066L, 44.09L},
        {kR14, 182.000L, 7489.9L, 0.000697057L, -141.11L},   {kR14, 227.273L, 3782.4L, 0.00127175L, -74.37L},
        {kR14, 228.637L, 3871.3L, 0, 0},                     {kR14, 225.225L, 11234.9L, 0, 0},
        {kR114, 423.061L, 3454.7L, 0.00210289L, -51.62L},    {kR114, 460.759L, 6580.4L, 0.00140533L, -31.49L},
        {kR114, 670.196L, 33482.7L, 0.0011887L, 173.05L},    {kR114, 335.098L, 6580.4L, 0.000728254L, -183.24L},
        {kR114, 423.061L, 6580.4L, 0.000989248L, -84.92L},   {kR114, 420.967L, 3380.6L, 0, 0},
        {kR114, 423.061L, 28244.7L, 0, 0},                   {kR114, 414.683L, 9870.5L, 0, 0},
        // Dense fluids next to the new limits, refused before: R11 at 1.3 Tc
        // and 2.0 rho_c, R14 at 1.1 Tc and 2.2 rho_c, R114 at 1.05 Tc and 1.8
        // rho_c (its row there held 1.0).
        {kR11, 612.495L, 64525.4L, 0.000892448L, 11.03L},    {kR14, 250.250L, 50986.8L, 0.00072968L, -65.68L},
        {kR114, 439.816L, 16617.7L, 0.000886588L, -71.62L},
        {kR22, 372.858L, 5226.3L, 0.00255534L, -88.77L},     {kR22, 372.858L, 9954.8L, 0.00108994L, -150.06L},
        {kR22, 369.536L, 5226.3L, 0.00138115L, -135.26L},    {kR22, 590.667L, 48879.5L, 0.00131709L, 100.34L},
        {kR22, 295.333L, 9954.8L, 0.000802574L, -251.81L},   {kR22, 365.475L, 14932.2L, 0, 0},
        {kR22, 368.798L, 5027.2L, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(c.T) << " P " << static_cast<double>(c.P));
        const real v = Call(c.row, SlotOf(piV), {{'T', c.T}, {'P', c.P}});
        const std::int32_t vError = ErrorNumber;
        const real h = Call(c.row, SlotOf(piH), {{'T', c.T}, {'P', c.P}});
        const std::int32_t hError = ErrorNumber;
        if (c.vref == 0) {
            EXPECT_EQ(vError, 140);
            EXPECT_EQ(hError, 140);
            continue;
        }
        ASSERT_EQ(vError, 0);
        ASSERT_EQ(hError, 0);
        const real h0 = Call(c.row, SlotOf(piH), {{'T', Tcrit(c.row) * (1 + 1e-9L)}, {'P', 1}});
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(v, c.vref, 0.10L * c.vref);
        EXPECT_NEAR(h - h0, c.href, 25);
    }
}

TEST_F(Refrigerants, ClassicRecordsAreRefusedOnlyInTheBandWhereTheyFailNextToTheCriticalDensity)
{
    // From Tc to about 1.006 Tc these records depart from their reference
    // equations by more than the criterion (10 % in v, 25 kJ/kg in h from
    // the dilute gas at Tc) only in a band next to the critical density and
    // hold again on its denser side; their one density limit refused every
    // state beyond the band. Each case at T = rT Tc: a state in the band
    // (refused with 140 naming the pressures on both sides of it, each of
    // which answers), one below it and one beyond it (answered, within the
    // criterion of the reference; above Tc (P, h), (T, h) and (T, s) give
    // them back). P in kPa; vBand (m3/kg) the record's volume in the middle
    // of the band, which (T, v) refuses alike above Tc.
    // Expected v (m3/kg) and h - h(Tc, 1 kPa) (kJ/kg): the reference
    // equations of tools/refrigerant_range.py (Jacobsen, Penoncello and
    // Lemmon 1992 for R11; Marx, Pruss and Wagner 1992 for R12; Platzer,
    // Polt and Maurer 1990 for R13, R14, R114; Younglove and McLinden 1994
    // for R123; Tillner-Roth and Baehr 1994 for R134a; Lemmon 2003 for
    // R404A and R410A) at the same T and P, as its --states option gives
    // them.
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real rT, Pband, vBand;
        real Pbelow, vbelow, hbelow;
        real Pbeyond, vbeyond, hbeyond;
    };
    const Case cases[] = {
        {kR11, 1, 4409.43L, 0.00170766L, 4408.7L, 0.00200847L, -79.42L, 6803.77L, 0.00107324L, -116.80L},
        {kR12, 1, 4115.55L, 0.00170636L, 4078.8L, 0.00263444L, -60.38L, 5647.14L, 0.00109368L, -106.65L},
        {kR12, 1.001L, 4146.46L, 0.00171044L, 4105.97L, 0.00258867L, -60.88L, 5589.83L, 0.00110181L, -105.86L},
        {kR13, 1, 3870.4L, 0.00187081L, 3834.67L, 0.00255542L, -54.67L, 7346.36L, 0.000981491L, -100.97L},
        {kR13, 1.001L, 3895.73L, 0.00180261L, 3856.96L, 0.00252712L, -54.88L, 7991, 0.000967394L, -101.37L},
        {kR14, 1, 3744.98L, 0.00155918L, 3695.41L, 0.00246073L, -46.40L, 9488.15L, 0.000875619L, -91.70L},
        {kR14, 1.001L, 3772.73L, 0.00157067L, 3715.29L, 0.00244311L, -46.49L, 9341.34L, 0.000879408L, -91.33L},
        {kR114, 1, 3263.18L, 0.00170591L, 3251.96L, 0.00232042L, -51.90L, 4404.23L, 0.00106307L, -85.60L},
        {kR114, 1.001L, 3288.96L, 0.00168088L, 3277.2L, 0.0022209L, -53.21L, 4422.19L, 0.00106641L, -85.04L},
        {kR123, 1, 3667.24L, 0.00171526L, 3659.16L, 0.00213712L, -73.55L, 5148.7L, 0.00110222L, -108.96L},
        {kR134a, 1, 4065.45L, 0.00208249L, 4044.94L, 0.00262156L, -86.94L, 4958.32L, 0.00124194L, -134.62L},
        {kR134a, 1.001L, 4095.15L, 0.00208806L, 4083.18L, 0.00239002L, -92.12L, 4871.45L, 0.00126073L, -133.04L},
        {kR404A, 1, 3737.11L, 0.00194491L, 3725.34L, 0.00260397L, -84.82L, 7516.7L, 0.00113778L, -135.15L},
        {kR404A, 1.001L, 3759.37L, 0.00207292L, 3700, 0.00309444L, -74.47L, 5897.93L, 0.0012047L, -131.03L},
        {kR410A, 1, 4798.22L, 0.00305245L, 4618.43L, 0.00412711L, -83.70L, 4918.66L, 0.0029529L, -107.70L},
        {kR410A, 1.001L, 4807.44L, 0.00302984L, 4612.9L, 0.00419654L, -82.15L, 4954.54L, 0.00289288L, -108.75L},
    };
    for (const Case& c : cases) {
        const real T = c.rT * Tcrit(c.row);
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T));
        const real h0 = Call(c.row, SlotOf(piH), {{'T', Tcrit(c.row) * (1 + 1e-9L)}, {'P', 1}});
        ASSERT_EQ(ErrorNumber, 0);
        // Below and beyond the band: answered, within the criterion, and
        // (P, h) and (T, h) give the state back.
        for (const auto& [P, vref, href] : {std::tuple{c.Pbelow, c.vbelow, c.hbelow}, std::tuple{c.Pbeyond, c.vbeyond, c.hbeyond}}) {
            SCOPED_TRACE(testing::Message() << "P " << static_cast<double>(P));
            const real v = Call(c.row, SlotOf(piV), {{'T', T}, {'P', P}});
            ASSERT_EQ(ErrorNumber, 0) << MessageParams[1];
            const real h = Call(c.row, SlotOf(piH), {{'T', T}, {'P', P}});
            ASSERT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(v, vref, 0.10L * vref);
            EXPECT_NEAR(h - h0, href, 25);
            if (c.rT == 1)
                continue;  // (T = Tc with h or v is the saturated state there)
            EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'P', P}, {'H', h}}), T, 1e-6L * T);
            EXPECT_EQ(ErrorNumber, 0) << MessageParams[1];
            EXPECT_NEAR(Call(c.row, SlotOf(piP), {{'T', T}, {'H', h}}), P, 1e-5L * P);
            EXPECT_EQ(ErrorNumber, 0) << MessageParams[1];
            const real s = Call(c.row, SlotOf(piS), {{'T', T}, {'P', P}});
            EXPECT_NEAR(Call(c.row, SlotOf(piP), {{'T', T}, {'S', s}}), P, 1e-5L * P);
            EXPECT_EQ(ErrorNumber, 0) << MessageParams[1];
        }
        // In the band: refused, naming the pressures that answer on either
        // side of it.
        Call(c.row, SlotOf(piV), {{'T', T}, {'P', c.Pband}});
        ASSERT_EQ(ErrorNumber, 140);
        const std::string text = MessageParams[1];
        const std::size_t or_ = text.find(" kPa or "), lt = text.find(" kPa < P < ");
        ASSERT_EQ(text.rfind("P < ", 0), 0u) << text;
        ASSERT_NE(or_, std::string::npos) << text;
        ASSERT_NE(lt, std::string::npos) << text;
        const real below = std::stold(text.substr(4)), above = std::stold(text.substr(or_ + 8)),
                   top = std::stold(text.substr(lt + 11));
        EXPECT_LT(below, c.Pband) << text;
        EXPECT_GT(above, c.Pband) << text;
        EXPECT_GT(top, c.Pbeyond) << text;
        for (const real P : {below, above, top}) {
            Call(c.row, SlotOf(piV), {{'T', T}, {'P', P}});
            EXPECT_EQ(ErrorNumber, 0) << text << " at " << static_cast<double>(P);
        }
        if (c.rT > 1) {
            Call(c.row, SlotOf(piP), {{'T', T}, {'V', c.vBand}});
            EXPECT_EQ(ErrorNumber, 140);
            EXPECT_NE(MessageParams[1].find(" kPa or "), std::string::npos) << MessageParams[1];
        }
    }
}

TEST_F(Refrigerants, R407CHoldsWhereItAgreesWithItsPseudoPureEquation)
{
    // R407C's record had no range of its own and answered wherever the
    // family's limits let it, against Lemmon's (2003) pseudo-pure equation
    // of the blend: at Tc and 2 Pc v +54 % and h +57 kJ/kg, at 1.01 Tc and
    // 1.2 Pc v +70 %, at 400 K and 10 MPa v +14 %; its liquid at 0.99 Tc and
    // 1.5 Pc +13 % (h +41 kJ/kg); and it refused every state above 1.5 Tc,
    // where it holds to some 0.4-1.25 rho_c. Its range is now measured
    // against that equation (tools/reference_equations). Expected v and h
    // (h from the equation's dilute gas at its Tc) are the equation's own at
    // the same T and P (tools/refrigerant_reference.py, which reproduces the
    // paper's check values); an answered state lies within the records'
    // criterion of them, a state beyond it is refused with 140 naming the
    // pressure the range reaches at T, and just inside that pressure it
    // answers. Cases: T and P times the record's Tc and Pc.
    UnitSystem = SiK();
    struct Case {
        real reducedT, reducedP;
        real v, h;  // the reference's, m3/kg and kJ/kg; 0, 0: refused
    };
    const Case cases[] = {
        // Just above Tc, lighter than rho_c; above 1.5 Tc; a dense fluid at
        // 1.3 Tc; a dilute gas.
        {1.001L, 0.85L, 0.0051368454L, -57.8558L},
        {1.6L, 1, 0.011468634L, 217.914L},
        {1.8L, 2, 0.0065226807L, 302.3179L},
        {1.3L, 4.3L, 0.0016091624L, 7.56295L},
        {1.2L, 0.2L, 0.043595651L, 64.3152L},
        // Compressed liquids, and vapours below Tc.
        {0.5L, 2, 0.0006499944L, -414.0252L},
        {0.7L, 5, 0.00073039824L, -316.416L},
        {0.8L, 6, 0.00077790929L, -267.7845L},
        {0.8L, 0.1L, 0.055037585L, -71.3942L},
        {0.6L, 0.005L, 0.89400541L, -116.663L},
        // Vapours next to Tc, where the record's holds up to some 0.83-0.92
        // Pc, short of its dew pressure (0.853 Pc at 0.98 Tc).
        {0.98L, 0.8L, 0.0050902336L, -67.43L},
        {0.995L, 0.85L, 0.0049256282L, -62.5711L},
        // Refused; the record's own equation there against the reference:
        // v +95 % (1.001 Tc, 1.05 Pc), +54 % (Tc, 2 Pc), +70 % (1.01 Tc,
        // 1.2 Pc), +11 % (1.8 Tc, 4 Pc: too light from 0.4 rho_c up); the
        // compressed liquid v +13 % and h +41 kJ/kg (0.99 Tc, 1.5 Pc), v +11 %
        // (0.9 Tc, 3.5 Pc); vapours below the dew pressure, v +12.6 % (0.98
        // Tc, 0.85 Pc), +14.2 % (0.999 Tc, 0.95 Pc).
        {0.98L, 0.85L, 0, 0},
        {0.999L, 0.95L, 0, 0},
        {1.001L, 1.05L, 0, 0},
        {1, 2, 0, 0},
        {1.01L, 1.2L, 0, 0},
        {1.8L, 4, 0, 0},
        {0.99L, 1.5L, 0, 0},
        {0.9L, 3.5L, 0, 0},
    };
    const real Tc = Tcrit(kR407C), Pc = Pcrit(kR407C);
    const real h0 = Call(kR407C, SlotOf(piH), {{'T', Tc * (1 + 1e-9L)}, {'P', 1}});
    ASSERT_EQ(ErrorNumber, 0);
    for (const Case& c : cases)
        ExpectHoldsOrRefusedInsideItsLimit(kR407C, c.reducedT * Tc, c.reducedP * Pc, c.v, c.h, h0);
    // The vapour's limit is named as the vapour's.
    Call(kR407C, SlotOf(piV), {{'T', 0.98L * Tc}, {'P', 0.85L * Pc}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1], "P < 3820.686 kPa for the vapour at 352.746 K");
}

TEST_F(Refrigerants, R500AndR502HoldWhereTheyAgreeWithTheirMixtureModels)
{
    // R500 and R502 had no range of their own and answered wherever the
    // family's limits let them; no pseudo-pure equation of either was
    // published. Their ranges are now measured against the multi-fluid
    // mixture model at the blends' compositions (R12 + R152a, 73.8/26.2 by
    // mass; R22 + R115, 48.8/51.2; Bell and Lemmon's 2016 parameters;
    // tools/mixture_reference.py, which checks it against the blends'
    // published boiling points, critical points and Downing's saturation
    // equations). Expected v and h are the model's own at the same T and P
    // (tools/mixture_reference.py FOLDER NAME T P), h from the dilute gas
    // at each one's own Tc, as the range tool measures it (the model's Tc
    // lies 4.08 K below R500's, 0.08 K above R502's); an answered state lies
    // within the records' criterion of them, a state beyond it is refused
    // with 140 naming the pressure the range reaches at T, and just inside
    // that pressure it answers. Cases: T and P times the record's Tc and Pc.
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real reducedT, reducedP;
        real v, h;  // the model's, m3/kg and kJ/kg; 0, 0: refused
    };
    const Case cases[] = {
        // Just above Tc, lighter than rho_c; above 1.5 Tc; dense fluids at
        // 1.3 and 1.02-1.03 Tc; a dilute gas; compressed liquids from 0.4 Tc
        // and next to Tc; vapours below Tc. The record's own v against the
        // model's: R500 +3.1, -0.3, -0.5, -0.6, 0.0, +1.4, +0.1 %, liquids
        // +0.1 to +8.6 % (h +9.5 to +21.4 kJ/kg at 0.4-0.5 Tc); R502 +0.8,
        // -0.2, -0.1, -1.6, +0.7, -0.1 %, liquids +1.6 to +9.4 %.
        {kR500, 1.001L, 0.85L, 0.0047414088L, -47.6849L},
        {kR500, 1.6L, 1, 0.010770923L, 197.046L},
        {kR500, 1.8L, 2, 0.0061333717L, 267.372L},
        {kR500, 1.8L, 3, 0.0040630186L, 257.603L},
        {kR500, 1.3L, 4.3L, 0.0015503798L, 11.5614L},
        {kR500, 1.03L, 3, 0.0011057874L, -120.724L},
        {kR500, 1.2L, 0.2L, 0.041013491L, 62.3325L},
        {kR500, 0.4L, 8, 0.00063391299L, -374.016L},
        {kR500, 0.5L, 2, 0.00068358751L, -350.137L},
        {kR500, 0.7L, 5, 0.00076205371L, -266.633L},
        {kR500, 0.8L, 6, 0.00080814772L, -224.145L},
        {kR500, 0.98L, 0.95L, 0.001323274L, -129.903L},
        {kR500, 0.8L, 0.1L, 0.052200782L, -61.8603L},
        {kR500, 0.6L, 0.005L, 0.84474977L, -105.901L},
        {kR502, 1.001L, 0.85L, 0.0044780053L, -40.0768L},
        {kR502, 1.6L, 1, 0.009821408L, 170.268L},
        {kR502, 1.8L, 2, 0.0055779528L, 232.559L},
        {kR502, 1.3L, 4.3L, 0.0014012079L, 11.1116L},
        {kR502, 1.02L, 2, 0.0010421395L, -106.398L},
        {kR502, 1.2L, 0.2L, 0.037521662L, 51.8497L},
        {kR502, 0.4L, 5, 0.00056412297L, -336.192L},
        {kR502, 0.5L, 2, 0.0006030068L, -307.9L},
        {kR502, 0.7L, 5, 0.00067375974L, -234.351L},
        {kR502, 0.8L, 6, 0.00071544102L, -197.169L},
        {kR502, 0.8L, 0.1L, 0.047949812L, -55.9077L},
        {kR502, 0.6L, 0.005L, 0.77173166L, -94.8258L},
        // Beyond the band of the isotherm where the record fails next to the
        // critical density (R500 at Tc 0.94-1.66 rho_c, v -11 to -32 %;
        // R502 0.69-1.17 rho_c, +12 to +57 %), the records lie close to the
        // model again and answer: R500 at 1.005 Tc, 1.2 Pc v -9.3 %, at Tc,
        // 2 Pc -4.0 %; R502 at 1.001 Tc, 1.05 Pc +3.0 %, at 1.005 Tc, 1.2 Pc
        // +1.9 %, at Tc, 2 Pc +0.9 % (mixture_reference.py, same states).
        {kR500, 1.005L, 1.2L, 0.0013905025L, -116.211L},
        {kR500, 1, 2, 0.0011374164L, -131.902L},
        {kR502, 1.001L, 1.05L, 0.0012648004L, -101.594L},
        {kR502, 1.005L, 1.2L, 0.0011748123L, -104.589L},
        {kR502, 1, 2, 0.00099255138L, -116.459L},
        // Refused, answered before; the record's own equation there against
        // the model: R500 v +26 % (1.001 Tc, 1.1 Pc: in its band), the liquid
        // +22 % (0.99 Tc, 1.5 Pc: the model's own critical point lies at
        // 0.989 Tc, so its liquid rows end at 0.985 Tc) and +11.6 % (0.9 Tc,
        // 3.5 Pc); R502 the liquid +45 % (0.999 Tc, 1.5 Pc), +12.5 % (0.9
        // Tc, 3.5 Pc) and h +25.8 kJ/kg (0.4 Tc, 7 Pc).
        {kR500, 1.001L, 1.1L, 0, 0},
        {kR500, 0.99L, 1.5L, 0, 0},
        {kR500, 0.9L, 3.5L, 0, 0},
        {kR502, 0.999L, 1.5L, 0, 0},
        {kR502, 0.9L, 3.5L, 0, 0},
        {kR502, 0.4L, 7, 0, 0},
    };
    for (const Case& c : cases) {
        const real Tc = Tcrit(c.row), Pc = Pcrit(c.row);
        const real h0 = Call(c.row, SlotOf(piH), {{'T', Tc * (1 + 1e-9L)}, {'P', 1}});
        ASSERT_EQ(ErrorNumber, 0);
        ExpectHoldsOrRefusedInsideItsLimit(c.row, c.reducedT * Tc, c.reducedP * Pc, c.v, c.h, h0);
    }
}

TEST_F(Refrigerants, TemperaturesOutsideTheFamilysRangeAreRefused)
{
    // Beyond the range (1.8 Tc, where the records were measured to hold) h
    // and s come from the ideal-gas heat-capacity polynomials far outside
    // their data: R134a at 5000 K had h = -20225 kJ/kg, Ammonia -234534,
    // with no error. Below 0.4 Tc the saturation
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
    // 0.4 Tc and 1.8 Tc (149.7 K and 673.65 K) to a thousandth of a kelvin,
    // as the range holds them.
    EXPECT_EQ(MessageParams[1], "149.7 < T [K] < 673.65");
    EXPECT_EQ(MessageParams[2], "5000 K");
    Call(kAmmonia, SlotOf(piH), {{'P', 100}, {'T', 5000}});
    EXPECT_EQ(ErrorNumber, 137);
    // 1.8 Tc itself is within the range, and a state beyond it that a
    // search would find is refused naming the limit.
    const real top = 1.8L * Tcrit(kR134a);
    for (real P : {100.0L, 3 * Pcrit(kR134a)}) {
        const real h = Call(kR134a, SlotOf(piH), {{'T', top}, {'P', P}});
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(Call(kR134a, SlotOf(piT), {{'P', P}, {'H', h}}), top, 1e-6L * top);
        EXPECT_EQ(ErrorNumber, 0);
        Call(kR134a, SlotOf(piT), {{'P', P}, {'H', h + 20}});
        EXPECT_EQ(ErrorNumber, 137);
        EXPECT_EQ(MessageParams[2], "above 673.65 K");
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
    Call(kR22, SlotOf(piS), {{'T', 1.81L * 664.5L}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
}

TEST_F(Refrigerants, SaturatedAndWetStatesAnswerWhereTheirQualityHoldsAgainstTheReference)
{
    // A record's saturated or two-phase state answers where its mixture of
    // the record's phases lies within the records' criterion (10 % in v,
    // 25 kJ/kg in h from the dilute gas at Tc) of its reference's phases at
    // the same T and quality, and is refused (137) where it does not: at the
    // bottom of the range R134a's and R22's saturation pressures run high
    // (their saturated vapours' v -18 % at 0.45 Tc against Tillner-Roth and
    // Baehr, -10.8 % at 0.4 Tc against Wagner, Marx and Pruss); next to Tc
    // R407C's saturated liquid leaves Lemmon's pseudo-pure equation. The
    // reference's phases: a pure fluid's phase equilibrium; a blend's liquid
    // at the record's bubble pressure and vapour at the mixture's pressure
    // (tools/refrigerant_range.py, which evaluates the published equations).
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real reducedT, x, vRef, hRef;  // m3/kg, kJ/kg from the dilute gas at Tc
        bool holds;
    };
    const Case cases[] = {
        {kR134a, 0.45L, 1, 41.42632L, -160.655L, false}, {kR134a, 0.45L, 0, 0.00062700L, -425.016L, true},
        {kR134a, 0.6L, 1, 0.561928L, -126.230L, true},   {kR22, 0.4L, 1, 125.9181L, -132.836L, false},
        {kR22, 0.5L, 1, 3.288908L, -115.368L, true},     {kR407C, 0.99L, 0, 0.00266827L, -102.805L, false},
        {kR407C, 0.99L, 0.6L, 0.00307885L, -93.538L, true}, {kR407C, 0.6L, 0.5L, 0.242068L, -244.682L, true},
        {kR407C, 0.4L, 0, 0.000612359L, -470.572L, false},  {kR407C, 0.45L, 0, 0.000633471L, -442.190L, true},
    };
    for (const Case& c : cases) {
        const real Tc = Tcrit(c.row), T = c.reducedT * Tc;
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T) << " x " << static_cast<double>(c.x));
        const real h0 = Call(c.row, SlotOf(piH), {{'T', Tc * (1 + 1e-9L)}, {'P', 1}});
        auto within = [&](real v, real h) { return std::fabs(v / c.vRef - 1) <= 0.10L && std::fabs(h - h0 - c.hRef) <= 25; };
        const real v = Call(c.row, SlotOf(piV), {{'T', T}, {'X', c.x}});
        const std::int32_t error = ErrorNumber;
        const real h = Call(c.row, SlotOf(piH), {{'T', T}, {'X', c.x}});
        if (c.holds) {
            ASSERT_EQ(error, 0);
            ASSERT_EQ(ErrorNumber, 0);
            EXPECT_TRUE(within(v, h)) << static_cast<double>(v) << " " << static_cast<double>(h - h0);
            continue;
        }
        EXPECT_EQ(error, 137);
        EXPECT_EQ(ErrorNumber, 137);
        // The record's own state there lies beyond the criterion.
        EXPECT_FALSE(within(UnheldValue(c.row, piV, T, c.x), UnheldValue(c.row, piH, T, c.x)));
        // Its saturation line still answers: P from (T, x), T from (P, x).
        const real P = Call(c.row, SlotOf(piP), {{'T', T}, {'X', c.x}});
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(Call(c.row, SlotOf(piT), {{'P', P}, {'X', c.x}}), T, 1e-6L * T);
        EXPECT_EQ(ErrorNumber, 0);
    }
    // The message names the temperatures where the quality holds, and the
    // state's own, refused by them.
    const real T = 0.45L * Tcrit(kR134a);
    Call(kR134a, SlotOf(piH), {{'T', T}, {'X', 1}});
    ASSERT_EQ(ErrorNumber, 137);
    const std::string text = MessageParams[1];
    const std::string suffix = " for the saturated vapour";
    ASSERT_GT(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
    const real low = std::stold(text.substr(0, text.find(" < T [K] < ")));
    EXPECT_GT(low, T);
    EXPECT_LT(low, 0.5L * Tcrit(kR134a));
    EXPECT_NEAR(std::stold(MessageParams[2]), T, 1e-5L * T) << MessageParams[2];
    // Just inside the lowest temperature named, the saturated vapour answers.
    Call(kR134a, SlotOf(piH), {{'T', low}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 0) << text;
    // Given its pressure, the refused state names the pressure.
    const real Psat = Call(kR134a, SlotOf(piP), {{'T', T}, {'X', 1}});
    Call(kR134a, SlotOf(piH), {{'P', Psat}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_NE(MessageParams[2].find(", saturated at "), std::string::npos) << MessageParams[2];
}

TEST_F(Refrigerants, APairWithAQualityTakesTheWetStateWhereThatQualityHolds)
{
    // Next to Tc two wet states of one quality can share h, u, s or v; the
    // pair's search ended on one beyond the record's saturation top (R12's
    // u at x = 0.2 and 0.997 Tc: 137 naming 384.559 K) or above Tc
    // (Propane's v at x = 0.95 and 0.9995 Tc: 209), and refused a pair that
    // (T, x) had just given. The wet state of the pair where the record
    // holds it is the pair's.
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real fraction, x;
        char y;
    };
    for (const Case& c : {Case{kR12, 0.997L, 0.2L, 'U'}, Case{kR12, 0.998L, 0.05L, 'H'},
                          Case{kPropane, 0.9995L, 0.95L, 'V'}, Case{kPropane, 0.9995L, 0.8L, 'V'}}) {
        const real T = c.fraction * Tcrit(c.row);
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T) << " " << c.y);
        const std::int32_t slot = SlotOf(static_cast<std::int32_t>(std::string("TPHUSVX").find(c.y)) + 1);
        const real value = Call(c.row, slot, {{'T', T}, {'X', c.x}});
        ASSERT_EQ(ErrorNumber, 0);
        const real back = Call(c.row, SlotOf(piT), {{c.y, value}, {'X', c.x}});
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_LT(back, Tcrit(c.row));
        EXPECT_NEAR(Call(c.row, slot, {{'T', back}, {'X', c.x}}), value, 1e-9L * std::fabs(value));
        EXPECT_EQ(ErrorNumber, 0);
    }
    // Where no wet state of the pair holds, the refusal stands.
    Call(kR134a, SlotOf(piT), {{'H', 250}, {'X', 0.7L}});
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
            // (Ammonia's liquid at Pc lies beyond its range from 0.9 Tc.)
            if (ErrorNumber == 140)
                continue;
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
