// Air and the built-in ideal gases over the temperatures their published data
// cover: the correlation where its cp holds within 2 % of JANAF's
// (data/ideal_gases.tsv, cp_range), the published data beyond, h and s joined
// continuously, and refusals only outside both, naming the true limits in the
// call's units. Expected values are JANAF's as tools/ideal_gas_range.py gives
// them (tests/properties/data/ideal_gas_janaf_cp.tsv: the NASA polynomials of
// GRI-Mech 3.0 fitted to the JANAF tables, NASA Glenn's for SO2, n-butane and
// below GRI-Mech's 300 K, the rigid-rotor sums the tables are made from below
// 200 K, the reference equations' ideal parts for the alkanes there), and the
// ranges those data cover.
#include "classic_families_fixture.h"
#include "properties/classic/ideal_gas_data.h"
#include "property_call_helpers.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kav::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::int32_t kAir = 1, kCH4 = 4, kC2H6 = 5, kC3H8 = 6, kC4H10 = 7, kCO = 8, kCO2 = 9, kH2 = 10, kH2O = 11,
                       kN2 = 12, kNO2 = 13, kO2 = 14, kSO2 = 25, kNO = 27;

std::vector<std::string> warnings;

// Where each gas answers: from the lowest temperature its published data
// reach (GRI-Mech 3.0 and NASA Glenn from 200 K; SO2's correlation holds from
// 176.3 K, Air's, which has no data, from 191.2 K) to the top of its data
// (GRI-Mech 3500 K, N2 and C3H8 5000 K, NO and NO2 6000 K; NASA Glenn's SO2
// and n-butane 6000 K; none for Air).
struct GasRange {
    std::int32_t row, id;
    const char* name;
    real lowK, highK;
    const char* lowText;
};
const GasRange kRanges[] = {
    {kAir, 201, "Air", 191.2L, 0, "191.2"},     {kCH4, 202, "CH4", 200, 3500, "200"},
    {kC2H6, 203, "C2H6", 200, 3500, "200"},    {kC3H8, 204, "C3H8", 200, 5000, "200"},
    {kC4H10, 205, "C4H10", 200, 6000, "200"},  {kN2, 206, "N2", 200, 5000, "200"},
    {kO2, 207, "O2", 200, 3500, "200"},        {kCO2, 208, "CO2", 200, 3500, "200"},
    {kCO, 209, "CO", 200, 3500, "200"},        {kH2, 210, "H2", 200, 3500, "200"},
    {kH2O, 211, "H2O", 200, 3500, "200"},      {kNO2, 212, "NO2", 200, 6000, "200"},
    {kSO2, 213, "SO2", 176.3L, 6000, "176.3"}, {kNO, 214, "NO", 200, 6000, "200"},
};

class IdealGasCpRange : public ClassicFamiliesTest {
protected:
    // Molar basis, K and kPa; the Helmholtz fluids named as the real fluids.
    IdealGasCpRange() : ClassicFamiliesTest(Units(false, true, true), true) {}

    void SetUp() override
    {
        ClassicFamiliesTest::SetUp();
        warnings.clear();
        PropertyWarningSink = [](const std::string& text) { warnings.push_back(text); };
    }
    void TearDown() override
    {
        PropertyWarningSink = nullptr;
        ClassicFamiliesTest::TearDown();
    }

    real Call(std::int32_t row, std::int32_t slot, std::initializer_list<Arg> args)
    {
        auto s = MakeSubstance(row);
        return CallSlot(*s, slot, args);
    }
};

// At both ends of its range each gas answers; 0.5 K below and 1 K above it
// is refused (137), naming the range and why it ends there. Air, without
// published data, answers above its correlation's range with warning 146.
TEST_F(IdealGasCpRange, EachGasAnswersOverItsDataAndIsRefusedBeyond)
{
    for (const GasRange& g : kRanges) {
        UnitSystem = Units(false, g.row != kAir, true);
        const std::string gas = g.name;
        Call(g.row, sSpecHeat, {{'T', g.lowK}});
        EXPECT_EQ(ErrorNumber, 0) << gas;
        Call(g.row, sSpecHeat, {{'T', g.lowK - 0.5L}});
        EXPECT_EQ(ErrorNumber, 137) << gas;
        const std::string why = g.row == kAir || g.row == kSO2
                                    ? " (below it the cp correlation of " + gas + " leaves JANAF's by more than 2 %)"
                                    : " (below it no published data of " + gas + " reach)";
        EXPECT_THAT(MessageParams[1], ::testing::AnyOf(StartsWith("T [K] > " + std::string(g.lowText) + why),
                                                       StartsWith(std::string(g.lowText) + " < T [K] < ")))
            << gas;
        EXPECT_THAT(MessageParams[1], HasSubstr(why)) << gas;
        if (g.highK == 0)
            continue;
        warnings.clear();
        Call(g.row, sSpecHeat, {{'T', g.highK}});
        EXPECT_EQ(ErrorNumber, 0) << gas;
        EXPECT_TRUE(warnings.empty()) << gas << ": " << (warnings.empty() ? "" : warnings[0]);
        Call(g.row, sEnthalpy, {{'T', g.highK + 1}});
        EXPECT_EQ(ErrorNumber, 137) << gas;
        std::ostringstream range;
        range << g.lowText << " < T [K] < " << static_cast<double>(g.highK) << " (above it no published data of "
              << gas << " reach)";
        EXPECT_EQ(MessageParams[1], range.str()) << gas;
    }
    warnings.clear();
    UnitSystem = Units(false, false, true);
    EXPECT_GT(Call(kAir, sSpecHeat, {{'T', 4000}}), 0);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(warnings.size(), 1u);
}

// The sweep of tests/properties/data/ideal_gas_janaf_cp.tsv, from 100 K to
// the top of each gas's data (Air's to 3500 K): SpecHeat within 2 % of
// JANAF's cp, and h(T) - h(298.15 K) and s(T) - s(298.15 K) within 2 % of
// JANAF's (the integrals of cp and cp / T the table gives), or refused (137)
// exactly below the gas's range. The correlations alone missed 840 of these
// 1982 points by more than 2 %.
TEST_F(IdealGasCpRange, SweepAnswersWithinTwoPercentOfJanafOverTheData)
{
    std::map<int, const GasRange*> gases;
    for (const GasRange& g : kRanges)
        gases[g.id] = &g;
    std::ifstream in(std::string(KAV_SOURCE_DIR) + "/tests/properties/data/ideal_gas_janaf_cp.tsv");
    ASSERT_TRUE(in);
    std::string line;
    int answered = 0, refused = 0;
    std::map<int, std::pair<real, real>> reference;  // h and s at 298.15 K, per gas and basis
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("gas", 0) == 0)
            continue;
        std::istringstream fields(line);
        int id = 0;
        double T = 0, cpJ = 0, dhJ = 0, dsJ = 0;
        ASSERT_TRUE(fields >> id >> T >> cpJ >> dhJ >> dsJ) << line;
        const GasRange& g = *gases.at(id);
        UnitSystem = Units(false, g.row != kAir, true);
        if (!reference.count(id)) {
            const real h0 = Call(g.row, sEnthalpy, {{'T', 298.15L}});
            const real s0 = Call(g.row, sEntropy, {{'T', 298.15L}, {'P', 100}});
            ASSERT_EQ(ErrorNumber, 0) << g.name;
            reference[id] = {h0, s0};
        }
        const real cp = Call(g.row, sSpecHeat, {{'T', T}});
        if (T < g.lowK) {
            EXPECT_EQ(ErrorNumber, 137) << line;
            ++refused;
            continue;
        }
        EXPECT_EQ(ErrorNumber, 0) << line;
        EXPECT_NEAR(cp, cpJ, 0.02L * cpJ) << line;
        const real dh = Call(g.row, sEnthalpy, {{'T', T}}) - reference[id].first;
        EXPECT_NEAR(dh, dhJ, 0.02L * std::fabs(dhJ) + 1e-9L) << line;
        const real ds = Call(g.row, sEntropy, {{'T', T}, {'P', 100}}) - reference[id].second;
        EXPECT_NEAR(ds, dsJ, 0.02L * std::fabs(dsJ) + 1e-12L) << line;
        EXPECT_EQ(ErrorNumber, 0) << line;
        ++answered;
    }
    EXPECT_EQ(answered + refused, 1982);
    EXPECT_EQ(refused, 275);
}

// States users meet at ordinary temperatures, and far above the correlations'
// ranges, in the units they name them in: each within 2 %
// of JANAF's cp (and h from 25 C within 2 % of JANAF's), no warning.
TEST_F(IdealGasCpRange, OrdinaryTemperaturesAnswerWithinTwoPercentOfJanaf)
{
    const struct {
        std::int32_t row;
        bool celsius;
        real T;
        real cp;  // JANAF, kJ/kg-K
        real dh;  // JANAF's h(T) - h(25 C), kJ/kg
    } states[] = {
        {kH2, true, -10, 14.13603L, -497.87267L},   {kCH4, true, 0, 2.17148L, -54.93115L},
        {kO2, true, -10, 0.91330L, -32.04357L},     {kNO2, true, -15, 0.78208L, -31.79717L},
        {kNO, true, -15, 0.99991L, -39.88878L},     {kC3H8, true, -20, 1.47333L, -70.63910L},
        {kN2, true, -30, 1.03912L, -57.16459L},     {kCO, true, -30, 1.03927L, -57.17932L},
        {kCH4, false, 1500, 5.63575L, 4988.12654L}, {kCH4, false, 2000, 6.26046L, 7975.03706L},
        {kSO2, false, 3000, 0.92332L, 2333.15171L}, {kSO2, false, 5000, 0.95542L, 4211.19333L},
    };
    for (const auto& st : states) {
        UnitSystem = Units(false, false, !st.celsius);
        const std::string at = std::to_string(st.row) + " at " + std::to_string(static_cast<double>(st.T));
        const real cp = Call(st.row, sSpecHeat, {{'T', st.T}});
        EXPECT_EQ(ErrorNumber, 0) << at;
        EXPECT_NEAR(cp, st.cp, 0.02L * st.cp) << at;
        const real h = Call(st.row, sEnthalpy, {{'T', st.T}});
        const real h25 = Call(st.row, sEnthalpy, {{'T', st.celsius ? 25 : 298.15L}});
        EXPECT_EQ(ErrorNumber, 0) << at;
        EXPECT_NEAR(h - h25, st.dh, 0.02L * std::fabs(st.dh)) << at;
    }
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// The refusals name the range in the user's units, why it ends there, and
// the real fluid of the gas where it gives the state refused.
TEST_F(IdealGasCpRange, RefusalNamesTheLimitInTheUsersUnitsAndTheRealFluid)
{
    Call(kN2, sSpecHeat, {{'T', 150}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "200 < T [K] < 5000 (below it no published data of N2 reach)");
    EXPECT_EQ(MessageParams[2], "150 K; use Nitrogen there");
    UnitSystem = Units(false, false, false);  // C
    Call(kN2, sSpecHeat, {{'T', -123.15L}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "-73.15 < T [C] < 4726.85 (below it no published data of N2 reach)");
    EXPECT_EQ(MessageParams[2], "-123.15 C; use Nitrogen there");
    UnitSystem = Units(true, false, false);  // F
    Call(kO2, sSpecHeat, {{'T', -279.67L}});  // 100 K
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "-99.67 < T [F] < 5840.33 (below it no published data of O2 reach)");
    EXPECT_EQ(MessageParams[2], "-279.67 F; use Oxygen there");
    // Above the data no real fluid is offered.
    UnitSystem = Units(false, true, true);
    Call(kCH4, sEnthalpy, {{'T', 4000}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "200 < T [K] < 3500 (above it no published data of CH4 reach)");
    EXPECT_EQ(MessageParams[2], "4000 K");
    // An enthalpy beyond what the data reach has no temperature.
    const real hTop = Call(kCH4, sEnthalpy, {{'T', 3500}});
    Call(kCH4, sTemperature, {{'H', hTop + 1000}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[2], "above 3500 K");
    // No real fluid of H2 or of air: the limit alone.
    Call(kH2, sEnthalpy, {{'T', 150}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[2], "150 K");
    Call(kSO2, sSpecHeat, {{'T', 170}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1],
              "176.3 < T [K] < 6000 (below it the cp correlation of SO2 leaves JANAF's by more than 2 %)");
    UnitSystem = Units(false, false, true);
    Call(kAir, sSpecHeat, {{'T', 150}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "T [K] > 191.2 (below it the cp correlation of Air leaves JANAF's by more than 2 %)");
    EXPECT_EQ(MessageParams[2], "150 K");
    // CarbonDioxide's states begin at its triple point, 216.592 K: no way on
    // at 190 K.
    UnitSystem = Units(false, true, true);
    Call(kCO2, sSpecHeat, {{'T', 190}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[2], "190 K");
}

// Below the data every output computed from h or s is refused, whatever pair
// it is found from; what P v = R T alone gives stands.
TEST_F(IdealGasCpRange, EveryPropertyFromHOrSIsRefusedBelowTheData)
{
    const real h210 = Call(kN2, sEnthalpy, {{'T', 210}});
    const real u210 = Call(kN2, sIntEnergy, {{'T', 210}});
    const real s210 = Call(kN2, sEntropy, {{'T', 210}, {'P', 100}});
    ASSERT_EQ(ErrorNumber, 0);
    const real v150 = 8.31434L * 150 / 100;  // m3/kmol
    const struct {
        std::int32_t slot;
        std::initializer_list<Arg> args;
        const char* what;
    } refused[] = {
        {sEnthalpy, {{'T', 150}}, "h of T"},
        {sIntEnergy, {{'T', 150}}, "u of T"},
        {sEntropy, {{'T', 150}, {'P', 100}}, "s of T, P"},
        {sEntropy, {{'T', 150}, {'V', v150}}, "s of T, v"},
        {sEntropy, {{'P', 100}, {'V', v150}}, "s of P, v"},
        {sEnthalpy, {{'P', 100}, {'V', v150}}, "h of P, v"},
        {sIntEnergy, {{'V', v150}, {'P', 100}}, "u of P, v"},
        {sPressure, {{'T', 150}, {'S', s210}}, "P of T, s"},
        {sVolume, {{'T', 150}, {'S', s210}}, "v of T, s"},
        {sIsentropicIndex, {{'T', 150}}, "cp/cv"},
        {sTemperature, {{'H', h210 - 29.1L * 60}}, "T of h"},
        {sTemperature, {{'U', u210 - 20.8L * 60}}, "T of u"},
        {sTemperature, {{'P', 100}, {'S', s210 - 29.1L * 0.4L}}, "T of P, s"},
        {sEnthalpy, {{'U', u210 - 20.8L * 60}}, "h of u"},
        {sVolume, {{'H', h210 - 29.1L * 60}, {'P', 100}}, "v of h, P"},
    };
    for (const auto& c : refused) {
        Call(kN2, c.slot, c.args);
        EXPECT_EQ(ErrorNumber, 137) << c.what;
        EXPECT_THAT(MessageParams[2], HasSubstr("; use Nitrogen there")) << c.what;
    }
    // O2's transport holds from 250 K, its cp from 200 K: Prandtl answers.
    EXPECT_GT(Call(kO2, sPrandtl, {{'T', 255}}), 0);
    EXPECT_EQ(ErrorNumber, 0);
    // P v = R T needs no heat capacity.
    EXPECT_NEAR(Call(kN2, sVolume, {{'T', 150}, {'P', 100}}), v150, 1e-12L * v150);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(Call(kN2, sPressure, {{'T', 150}, {'V', v150}}), 100, 1e-12L);
    EXPECT_EQ(ErrorNumber, 0);
}

// Where the correlation gives way to the data (and one interval of the data
// to the next) h and s run on without a step: across each join h moves by
// cp dT and s by cp dT / T, within a part in 1e9 of the values.
TEST_F(IdealGasCpRange, JoinsKeepEnthalpyAndEntropyContinuous)
{
    int joins = 0;
    for (const GasRange& g : kRanges) {
        const IdealGasCorrelation* c = FindIdealGasCorrelation(g.id);
        ASSERT_NE(c, nullptr) << g.name;
        if (!c->HasPublishedData())
            continue;
        for (std::size_t k = 1; k < c->pieces.size(); ++k) {
            const real Tj = c->pieces[k].low;
            const real dT = 1e-6L * Tj;
            const real hBelow = Call(g.row, sEnthalpy, {{'T', Tj - dT}});
            const real hAbove = Call(g.row, sEnthalpy, {{'T', Tj + dT}});
            const real sBelow = Call(g.row, sEntropy, {{'T', Tj - dT}, {'P', 100}});
            const real sAbove = Call(g.row, sEntropy, {{'T', Tj + dT}, {'P', 100}});
            const real cp = Call(g.row, sSpecHeat, {{'T', Tj}});
            ASSERT_EQ(ErrorNumber, 0) << g.name << " at " << static_cast<double>(Tj);
            EXPECT_NEAR(hAbove - hBelow, 2 * cp * dT, 0.05L * cp * dT + 1e-9L * std::fabs(hAbove))
                << g.name << " at " << static_cast<double>(Tj);
            EXPECT_NEAR(sAbove - sBelow, 2 * cp * dT / Tj, 0.05L * cp * dT / Tj + 1e-9L * std::fabs(sAbove))
                << g.name << " at " << static_cast<double>(Tj);
            ++joins;
        }
    }
    // Below and above the correlation, and at 1000 K within the data.
    EXPECT_GE(joins, 20);
}

// Where the correlation holds its values stand as they were: the reference
// state, and h and s from it by the correlation as published (CH4's cp0 of
// theta = T / 100 K, integrated in closed form).
TEST_F(IdealGasCpRange, CorrelationValuesStandWhereItHolds)
{
    auto H = [](real x) { return 100 * (-672.87L * x + 351.792L * std::pow(x, 1.25L) - 14.2142857L * std::pow(x, 1.75L) +
                                        647.76L * std::sqrt(x)); };
    auto S = [](real x) {
        return -672.87L * std::log(x) + 1758.96L * std::pow(x, 0.25L) - 33.1666667L * std::pow(x, 0.75L) -
               647.76L / std::sqrt(x);
    };
    EXPECT_NEAR(Call(kCH4, sEnthalpy, {{'T', 298.15L}}), -74870, 1e-9L);
    EXPECT_NEAR(Call(kCH4, sEnthalpy, {{'T', 600}}), -74870 + H(6) - H(2.9815L), 1e-9L);
    EXPECT_NEAR(Call(kCH4, sEntropy, {{'T', 600}, {'P', 100}}), 186.256L + S(6) - S(2.9815L), 1e-11L);
    EXPECT_EQ(ErrorNumber, 0);
}

} // namespace
} // namespace kav::testing
