// Specific heats, isentropic index, expansion coefficient, transport
// properties, Prandtl number and surface tension of the refrigerants.
#include "refrigerant_test_support.h"

#include <cmath>

namespace kav::refrigerant_test {
namespace {

constexpr std::int32_t kSpecHeat = 13, kViscosity = 14, kConductivity = 15, kPrandtl = 20, kIsentropicIndex = 21,
                       kSurfaceTension = 22, kVolExpCoef = 23;

TEST_F(Refrigerants, SpecificHeatsAreDifferencesOfTheStates)
{
    // Working units. A superheated vapour: cp by the backward step at P.
    const real h1 = Call(kR134a, SlotOf(piH), {{'T', 600}, {'P', 30}});
    const real h0 = Call(kR134a, SlotOf(piH), {{'T', 600 - 0.001L}, {'P', 30}});
    EXPECT_NEAR(Call(kR134a, kSpecHeat, {{'T', 600}, {'P', 30}}), (h1 - h0) / 0.001L, 1e-9L);
    EXPECT_EQ(ErrorNumber, 0);
    // A saturated vapour is taken on the superheated side (0.9999 P).
    const real Pg = Call(kR134a, SlotOf(piP), {{'T', 500}, {'X', 1}});
    const real hg1 = Call(kR134a, SlotOf(piH), {{'T', 500}, {'P', 0.9999L * Pg}});
    const real hg0 = Call(kR134a, SlotOf(piH), {{'T', 500 - 0.001L}, {'P', 0.9999L * Pg}});
    EXPECT_NEAR(Call(kR134a, kSpecHeat, {{'T', 500}, {'X', 1}}), (hg1 - hg0) / 0.001L, 1e-9L);
    // (T, u) is accepted: the state is solved with h as the asked property.
    const real u = Call(kR134a, SlotOf(piU), {{'T', 600}, {'P', 30}});
    EXPECT_NEAR(Call(kR134a, kSpecHeat, {{'T', 600}, {'U', u}}), (h1 - h0) / 0.001L, 1e-4L);
    EXPECT_EQ(ErrorNumber, 0);

    // At low pressure the isentropic index is that of the ideal gas,
    // (cv0 + J1 R) / cv0 with cv0 from the record.
    const auto& e = GetRefrigerantCoefs(9)->e;
    const real T = 600;
    const real cv0 = e[34] + e[35] * T + e[36] * T * T + e[37] * T * T * T + e[38] / (T * T);
    EXPECT_NEAR(Call(kR134a, kIsentropicIndex, {{'T', T}, {'P', 0.5L}}), (cv0 + kRefrigerantJ1 * e[rcR]) / cv0, 2e-3L);
    // And the expansion coefficient of an almost ideal gas is 1/T.
    EXPECT_NEAR(Call(kR134a, kVolExpCoef, {{'T', T}, {'P', 0.5L}}), 1 / T, 3e-3L / T);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Refrigerants, SaturatedVapourHeatsAtLowPressureAndAtTheBottomOfTheRange)
{
    // SpecHeat's backward step of 0.001 K at 0.9999 of the saturated
    // vapour's pressure lands on the saturation line itself where that
    // pressure falls by about 1e-4 per 0.001 K (R123 at 192-197 K, 0.14 kPa:
    // 204), and within 0.02 K above 0.4 Tc the steps of cp and cv fall below
    // the range (137): the difference is taken forward there. A blend's cv
    // stepped from its saturated vapour into the dome (R407C's cp/cv was
    // negative from 144 to 186 K): the vapour's own side. Against the
    // reference equations' saturated vapour (tools/refrigerant_reference.py,
    // the published equations in shared/data: cp by dh/dT at P, cv by du/dT
    // at rho, differences of 1e-3 K), within 1 %.
    UnitSystem = SiK();
    struct Case {
        std::int32_t row;
        real reducedT, cp, k;
    };
    const Case cases[] = {
        {kR123, 0.40001L, 0.50276L, 1.12135L},    {kR123, 0.41L, 0.51046L, 1.11934L},
        {kR123, 0.43L, 0.52568L, 1.11565L},       {kAmmonia, 0.40001L, 2.02768L, 1.31904L},
        {kAmmonia, 0.41L, 2.02722L, 1.31983L},    {kAmmonia, 0.43L, 2.02984L, 1.32129L},
        {kPropane, 0.40001L, 1.09823L, 1.20787L}, {kPropane, 0.43L, 1.13416L, 1.20087L},
        {kR141b, 0.40001L, 0.57911L, 1.14037L},   {kR141b, 0.43L, 0.60613L, 1.13391L},
    };
    for (const Case& c : cases) {
        const real T = c.reducedT * Call(c.row, 3, {});
        SCOPED_TRACE(testing::Message() << c.row << " T " << static_cast<double>(T));
        EXPECT_NEAR(Call(c.row, kSpecHeat, {{'T', T}, {'X', 1}}), c.cp, 0.01L * c.cp);
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(Call(c.row, kIsentropicIndex, {{'T', T}, {'X', 1}}), c.k, 0.01L * c.k);
        EXPECT_EQ(ErrorNumber, 0);
    }
    // The others alike, at the bottom of the range and just above it: a
    // positive cp and a ratio above 1.
    for (std::int32_t row : {kR11, kR22, kR114, kR502, kR407C, kR410A, kR404A, kR507A, kR123}) {
        const real Tc = Call(row, 3, {});
        for (real r : {0.4L, 0.40001L, 0.40004L, 0.401L, 0.41L, 0.45L, 0.5L}) {
            SCOPED_TRACE(testing::Message() << row << " T " << static_cast<double>(r * Tc));
            if (!QualityHeld(row, r * Tc, 1)) {
                // Where the record's quality rows refuse its saturated vapour
                // (R22 at 0.4 Tc: v'' -10.8 % against Wagner, Marx and
                // Pruss), so are its heats.
                Call(row, kSpecHeat, {{'T', r * Tc}, {'X', 1}});
                EXPECT_EQ(ErrorNumber, 137);
                Call(row, kIsentropicIndex, {{'T', r * Tc}, {'X', 1}});
                EXPECT_EQ(ErrorNumber, 137);
                continue;
            }
            EXPECT_GT(Call(row, kSpecHeat, {{'T', r * Tc}, {'X', 1}}), 0);
            EXPECT_EQ(ErrorNumber, 0);
            EXPECT_GT(Call(row, kIsentropicIndex, {{'T', r * Tc}, {'X', 1}}), 1);
            EXPECT_EQ(ErrorNumber, 0);
        }
    }
    // At the critical temperature above Pc the state was the saturated
    // liquid of Tc, and the backward step of cv met the end of the gas
    // branch below Tc (R500 at Tc, 1.005 Pc: an infinite ratio, error 318 in
    // an equation): the fluid at Tc, with its differences taken forward.
    // R500's range, measured against the R12 + R152a mixture model, now
    // ends at 0.94 rho_c at Tc (its isotherm fails from 0.95 to 1.65 rho_c,
    // v -11 to -32 %), so that state is refused as a state beyond the range,
    // never as an arithmetic fault; every measured record refuses it alike
    // (its differences leave the range).
    const real Tc = Call(kR500, 3, {}), Pc = Call(kR500, 4, {});
    Call(kR500, kSpecHeat, {{'T', Tc}, {'P', 1.005L * Pc}});
    EXPECT_EQ(ErrorNumber, 140);
    Call(kR500, kIsentropicIndex, {{'T', Tc}, {'P', 1.005L * Pc}});
    EXPECT_EQ(ErrorNumber, 140);
}

TEST_F(Refrigerants, LiquidsAndSaturatedLiquidsAnswerAtTheBottomOfTheRange)
{
    // A part in 1e6 above the bottom of each record's range (the property
    // sweep's lowest temperature): the liquid's IsentropicIndex took its
    // step of 0.001 below the range (137 naming the range the state lies
    // in); the saturated liquid's SpecHeat, whose forward step leaves the
    // liquid as the saturation pressure rises past 1.0001 Psat within
    // 0.001 K, was refused as an interval; the liquid's at 1.00001 Psat
    // took that step into the vapour (R13: 177202 kJ/kg-K); and the states
    // 1e-5 off the saturation pressure were taken for it (204: an absolute
    // window of 1e-7 psia at 0.04 kPa). cp and the ratio stand by physical
    // bounds, and the saturated liquid's cp meets its liquid's beside it.
    UnitSystem = SiK();
    for (std::int32_t row : {kR13, kR123, kR134a, kAmmonia, kPropane, kR410A, kR407C, kR507A}) {
        const real Tc = Call(row, 3, {});
        const auto s = Make(row);
        const auto* r = dynamic_cast<const TRefrigerant*>(s.get());
        const real T = (r && r->Coefs ? static_cast<real>(r->Coefs->range.tminFactor) : 0.4L) * Tc * (1 + 1e-6L);
        SCOPED_TRACE(testing::Message() << row << " T " << static_cast<double>(T));
        const real Psat = Call(row, SlotOf(piP), {{'T', T}, {'X', 0}});
        ASSERT_EQ(ErrorNumber, 0);
        const real cpSat = Call(row, kSpecHeat, {{'T', T}, {'X', 0}});
        if (ErrorNumber == 137 && !QualityHeld(row, T, 0))
            continue;  // (R407C's saturated liquid, which its quality rows refuse there)
        ASSERT_EQ(ErrorNumber, 0) << MessageParams[1];
        EXPECT_GT(cpSat, 0);
        for (real f : {1 + 1e-5L, 1.01L, 1.5L}) {
            const real cp = Call(row, kSpecHeat, {{'T', T}, {'P', f * Psat}});
            ASSERT_EQ(ErrorNumber, 0) << static_cast<double>(f) << " " << MessageParams[1];
            EXPECT_NEAR(cp, cpSat, 0.02L * cpSat) << static_cast<double>(f);
            EXPECT_GT(Call(row, kIsentropicIndex, {{'T', T}, {'P', f * Psat}}), 1) << static_cast<double>(f);
            EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(f) << " " << MessageParams[1];
        }
        Call(row, SlotOf(piV), {{'T', T}, {'P', (1 - 1e-5L) * Psat}});
        EXPECT_EQ(ErrorNumber, 0);
    }
}

TEST_F(Refrigerants, TwoPhaseStatesRefuseTheDerivedProperties)
{
    struct Case {
        std::int32_t slot;
        const char* name;
        std::int32_t help;
    };
    for (const Case& c : {Case{kSpecHeat, "SpecHeat", 139}, Case{kIsentropicIndex, "IsentropicIndex", 139},
                          Case{kViscosity, "Viscosity", 144}, Case{kConductivity, "Conductivity", 0},
                          Case{kVolExpCoef, "VolExpCoef", 347}}) {
        SCOPED_TRACE(c.name);
        Call(kR134a, c.slot, {{'T', 500}, {'X', 0.5L}});
        EXPECT_EQ(ErrorNumber, 214);
        EXPECT_EQ(MessageParams[1], c.name);
        EXPECT_EQ(MessageParams[2], "0.5");
        EXPECT_EQ(PendingHelpContext, c.help);
    }
    // The derived operations leave the call's own state behind.
    const real v = Call(kR134a, SlotOf(piV), {{'T', 600}, {'P', 30}});
    auto s = Make(kR134a);
    CallOn(*s, kVolExpCoef, {{'T', 600}, {'P', 30}});
    EXPECT_EQ(RefrigerantLastState[5], v);
    EXPECT_EQ(s->Indicators[0], piT);
    EXPECT_EQ(s->Indicators[1], piP);
}

TEST_F(Refrigerants, PureFluidTransportCombinesItsCorrelations)
{
    UnitSystem = SiK();
    const auto& e = GetRefrigerantCoefs(9)->e;
    // A compressed liquid below Tc: the liquid correlations alone.
    const real T = 250;
    EXPECT_NEAR(Call(kR134a, kViscosity, {{'T', T}, {'P', 1000}}),
                1e-6L * (e[75] + e[76] * T + e[77] * T * T + e[78] * T * T * T), 1e-15L);
    EXPECT_NEAR(Call(kR134a, kConductivity, {{'T', T}, {'P', 1000}}), e[91] + e[92] * T + e[93] * T * T + e[94] * T * T * T,
                1e-12L);
    EXPECT_EQ(ErrorNumber, 0);
    // A vapour at low density: the dilute-gas correlation and a small dense-gas term.
    const real Tv = 350;
    const real eta0 = 1e-12L * (e[69] + e[70] * Tv + e[71] * Tv * Tv + e[72] * Tv * Tv * Tv);
    const real eta = Call(kR134a, kViscosity, {{'T', Tv}, {'P', 10}});
    EXPECT_GT(eta, eta0);
    EXPECT_NEAR(eta, eta0, 2e-3L * eta0);
    // English units: lb/ft-hr.
    UnitSystem = Units(true, false, true);
    EXPECT_NEAR(Call(kR134a, kViscosity, {{'T', Tv * 1.8L}, {'P', 10 / 6.894757293168361L}}), eta * 2419.1L, 1e-6L * eta * 2419.1L);
}

TEST_F(Refrigerants, TransportRefusals)
{
    UnitSystem = SiK();
    // R502 has no transport data.
    Call(kR502, kViscosity, {{'T', 300}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 215);
    EXPECT_EQ(MessageParams[1], "Viscosity");
    EXPECT_EQ(PendingHelpContext, SubstanceTable[kR502].HelpContext);
    Call(kR502, kConductivity, {{'T', 300}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 215);
    EXPECT_EQ(MessageParams[1], "Conductivity");
    // R134a's vapour viscosity holds from 230 K to 475 K.
    Call(kR134a, kViscosity, {{'T', 500}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "230 < T [K] < 475");
    EXPECT_EQ(MessageParams[2], "500 K");
    // Other than two state arguments: the solver's refusal.
    Call(kR134a, kPrandtl, {{'T', 300}});
    EXPECT_EQ(ErrorNumber, 201);
}

// The saturated liquid's cp steps onto the compressed side by design: no
// subcooled warning for a state that is not subcooled (Prandtl takes cp),
// while a subcooled state asked for still warns.
TEST_F(Refrigerants, SaturatedLiquidDerivedPropertiesGiveNoSubcooledWarning)
{
    UnitSystem = SiK();
    for (std::int32_t row : {kR12, kR22, kAmmonia, kPropane}) {
        SCOPED_TRACE(row);
        Warnings().clear();
        EXPECT_GT(Call(row, kSpecHeat, {{'T', 280}, {'X', 0}}), 0);
        EXPECT_GT(Call(row, kPrandtl, {{'T', 280}, {'X', 0}}), 0);
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_TRUE(Warnings().empty()) << Warnings().front();
        const real P = Call(row, SlotOf(piP), {{'T', 280}, {'X', 0}});
        Call(row, kSpecHeat, {{'T', 280}, {'P', 2 * P}});
        EXPECT_EQ(ErrorNumber, 0);
        ASSERT_FALSE(Warnings().empty());
        EXPECT_NE(Warnings()[0].find("in the subcooled region"), std::string::npos);
    }
}

TEST(RefrigerantTransport, StielThodosSegmentsJoin)
{
    bool inRange = true;
    auto Y = [&](real r) { return StielThodosViscosityTerm(r, inRange); };
    auto Z = [&](real r) { return StielThodosConductivityTerm(r, inRange); };
    for (real at : {0.1L, 0.9L, 2.2L}) {
        EXPECT_NEAR(Y(at), Y(at + 1e-9L), 5e-3L * Y(at)) << static_cast<double>(at);
    }
    EXPECT_NEAR(Y(0.9L), 2.65L, 0.02L);
    for (real at : {0.5L, 2.0L})
        EXPECT_NEAR(Z(at), Z(at + 1e-9L), 5e-3L * Z(at)) << static_cast<double>(at);
    EXPECT_NEAR(Z(2.0L), 1.51e-4L, 0.01e-4L);
    Y(2.6L);
    EXPECT_FALSE(inRange);
    Z(2.81L);
    EXPECT_FALSE(inRange);
    Z(2.8L);
    EXPECT_TRUE(inRange);
}

TEST_F(Refrigerants, BlendTransportFollowsTheDensity)
{
    // R407C in SI: (c0 + c1 T + c2 T^2 + sum b_i rho^i) / 1e6 Pa s with rho
    // in kg/m^3, also when the user works in English molar units.
    UnitSystem = SiK();
    const real T = 300, P = 200;
    const real v = Call(kR407C, SlotOf(piV), {{'T', T}, {'P', P}});
    const real rho = 1 / v;
    const real b[6] = {-0.003038L, 0.0002927L, -9.559E-7L, 1.739E-9L, -1.455E-12L, 4.756E-16L};
    real sum = -1.507L + 0.04894L * T - 9.305E-6L * T * T;
    for (int i = 0; i < 6; ++i)
        sum += b[i] * std::pow(rho, static_cast<real>(i + 1));
    const real eta = Call(kR407C, kViscosity, {{'T', T}, {'P', P}});
    EXPECT_NEAR(eta, sum / 1e6L, 1e-15L);
    UnitSystem = Units(true, true, true);
    real expected = eta;
    ConvertPropertyFromSI(pkViscosity, expected);
    EXPECT_NEAR(Call(kR407C, kViscosity, {{'T', T * 1.8L}, {'P', P / 6.894757293168361L}}), expected, 1e-6L * expected);

    // Prandtl: mu cp / (k / 1000) in SI.
    UnitSystem = SiK();
    const real cp = Call(kR407C, kSpecHeat, {{'T', T}, {'P', P}});
    const real k = Call(kR407C, kConductivity, {{'T', T}, {'P', P}});
    EXPECT_NEAR(Call(kR407C, kPrandtl, {{'T', T}, {'P', P}}), eta * cp / (k / 1000), 1e-9L);
    // The blends refuse two-phase states like the pure fluids.
    Call(kR410A, kConductivity, {{'T', 280}, {'X', 0.5L}});
    EXPECT_EQ(ErrorNumber, 214);
}

TEST_F(Refrigerants, SurfaceTension)
{
    UnitSystem = SiK();
    EXPECT_NEAR(Call(kR134a, kSurfaceTension, {{'T', 300}}), 0.06015L * std::pow(1 - 300 / (673.65L / 1.8L), 1.2596L),
                1e-15L);
    Call(kR134a, kSurfaceTension, {{'T', 375}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "170 K < T < 374.1 K");
    EXPECT_EQ(MessageParams[2], "375 K");
    // In F: 170 K is -153.67 F, 374.1 K 213.71 F.
    UnitSystem = EnglishF();
    Call(kR134a, kSurfaceTension, {{'T', 215}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "-153.67 F < T < 213.71 F");
    EXPECT_EQ(MessageParams[2], "215 F");
    UnitSystem = SiK();
    Call(kR11, kSurfaceTension, {{'T', 300}});
    EXPECT_EQ(ErrorNumber, 215);
    EXPECT_EQ(MessageParams[1], "Surface tension");
    Call(kR134a, kSurfaceTension, {{'P', 300}});
    EXPECT_EQ(ErrorNumber, 136);
    EXPECT_EQ(MessageParams[1], "SurfaceTension");
    UnitSystem = Units(true, false, false);
    EXPECT_NEAR(Call(kR22, kSurfaceTension, {{'T', 80.33L}}),
                0.061918L * std::pow(1 - 300.0L / (664.5L / 1.8L), 1.2348L) * 0.06852176L, 1e-6L);
}

TEST_F(Refrigerants, PsychrometricPropertiesAreNotTheirs)
{
    for (std::int32_t slot : {16, 17, 18, 19}) {
        Call(kR134a, slot, {{'T', 500}, {'P', 30}});
        EXPECT_GT(ErrorNumber, 0) << slot;
    }
}

} // namespace
} // namespace kav::refrigerant_test
