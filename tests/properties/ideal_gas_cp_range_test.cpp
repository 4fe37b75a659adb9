// Where the heat-capacity correlations of Air and the built-in ideal gases
// hold against JANAF (data/ideal_gases.tsv, cp_range), and the refusals of
// every property computed from them below it. Expected heat capacities are
// JANAF's as tools/ideal_gas_range.py gives them (the NASA polynomials of
// GRI-Mech 3.0 fitted to the JANAF tables, the rigid-rotor sums the tables
// are made from below their range, the reference equations' ideal parts for
// C2H6 and C4H10).
#include "classic_families_fixture.h"
#include "property_call_helpers.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kav::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::int32_t kAir = 1, kCH4 = 4, kC2H6 = 5, kC3H8 = 6, kC4H10 = 7, kCO = 8, kCO2 = 9, kH2 = 10, kH2O = 11,
                       kN2 = 12, kNO2 = 13, kO2 = 14, kSO2 = 25, kNO = 27;

class IdealGasCpRange : public ClassicFamiliesTest {
protected:
    // Molar basis, K and kPa; the Helmholtz fluids named as the real fluids.
    IdealGasCpRange() : ClassicFamiliesTest(Units(false, true, true), true) {}

    real Call(std::int32_t row, std::int32_t slot, std::initializer_list<Arg> args)
    {
        auto s = MakeSubstance(row);
        return CallSlot(*s, slot, args);
    }
};

// Each gas from 5 K above its limit holds within 2 % of JANAF's cp, and 0.5 K
// below it is refused (137) naming the limit: at 200 K N2 was 19.6 % low, O2
// 15.2 % high, H2 16.8 % low, CH4 11.4 % high, NO2 18.3 % high.
TEST_F(IdealGasCpRange, EachGasHoldsWithinTwoPercentOfJanafFromItsLimit)
{
    const struct {
        std::int32_t row;
        real limit;       // K
        const char* text; // the limit as the message shows it
        real janaf;       // JANAF's cp at limit + 5 K, kJ/kmol-K (Air kJ/kg-K)
    } gases[] = {
        {kAir, 191.2L, "191.2", 1.00207L}, {kCH4, 275.1L, "275.1", 35.0578L},  {kC2H6, 249.1L, "249.1", 47.5053L},
        {kC3H8, 260, "260", 67.36L},        {kC4H10, 240.1L, "240.1", 85.8119L}, {kN2, 251.9L, "251.9", 29.1038L},
        {kO2, 266.8L, "266.8", 29.2565L},  {kCO2, 226.3L, "226.3", 33.955L},   {kCO, 248.8L, "248.8", 29.1108L},
        {kH2, 271.7L, "271.7", 28.6437L},  {kH2O, 227.9L, "227.9", 33.3738L},  {kNO2, 262.7L, "262.7", 36.2579L},
        {kSO2, 176.3L, "176.3", 35.7365L}, {kNO, 260.2L, "260.2", 29.9695L},
    };
    for (const auto& g : gases) {
        UnitSystem = Units(false, g.row != kAir, true);
        const real cp = Call(g.row, sSpecHeat, {{'T', g.limit + 5}});
        EXPECT_EQ(ErrorNumber, 0) << g.row;
        EXPECT_NEAR(cp, g.janaf, 0.02L * g.janaf) << g.row;
        Call(g.row, sSpecHeat, {{'T', g.limit - 0.5L}});
        EXPECT_EQ(ErrorNumber, 137) << g.row;
        EXPECT_THAT(MessageParams[1], HasSubstr(" (below it the cp correlation of ")) << g.row;
        EXPECT_THAT(MessageParams[1], ::testing::AnyOf(StartsWith("T [K] > " + std::string(g.text) + " ("),
                                                       StartsWith(std::string(g.text) + " < T [K] < ")))
            << g.row;
    }
}

// The sweep from 100 K to 400 K every 5 K (tests/properties/data/
// ideal_gas_janaf_cp.tsv): each gas's SpecHeat is JANAF's within 2 % or
// refused (137), refused exactly below its limit. As the correlations
// stood, 409 of the 854 points were answered more than 2 % off.
TEST_F(IdealGasCpRange, SweepFrom100KAnswersWithinTwoPercentOfJanafOrRefuses)
{
    const std::map<int, std::pair<std::int32_t, real>> gases = {
        {201, {kAir, 191.2L}},  {202, {kCH4, 275.1L}}, {203, {kC2H6, 249.1L}}, {204, {kC3H8, 260}},
        {205, {kC4H10, 240.1L}}, {206, {kN2, 251.9L}},  {207, {kO2, 266.8L}},   {208, {kCO2, 226.3L}},
        {209, {kCO, 248.8L}},   {210, {kH2, 271.7L}},  {211, {kH2O, 227.9L}},  {212, {kNO2, 262.7L}},
        {213, {kSO2, 176.3L}},  {214, {kNO, 260.2L}},
    };
    std::ifstream in(std::string(KAV_SOURCE_DIR) + "/tests/properties/data/ideal_gas_janaf_cp.tsv");
    ASSERT_TRUE(in);
    std::string line;
    int answered = 0, refused = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("gas", 0) == 0)
            continue;
        std::istringstream fields(line);
        int id = 0;
        double T = 0, janaf = 0;
        ASSERT_TRUE(fields >> id >> T >> janaf) << line;
        const auto& [row, limit] = gases.at(id);
        UnitSystem = Units(false, row != kAir, true);
        const real cp = Call(row, sSpecHeat, {{'T', T}});
        if (T < limit) {
            EXPECT_EQ(ErrorNumber, 137) << line;
            ++refused;
        } else {
            EXPECT_EQ(ErrorNumber, 0) << line;
            EXPECT_NEAR(cp, janaf, 0.02L * janaf) << line;
            ++answered;
        }
    }
    EXPECT_EQ(answered + refused, 854);
    EXPECT_EQ(refused, 410);  // one of them, Air at 120 K, within 2 % where its error turns
}

// The calls: the limit and the temperature in the user's unit, and
// the real fluid of the gas where it gives that state.
TEST_F(IdealGasCpRange, RefusalNamesTheLimitInTheUsersUnitsAndTheRealFluid)
{
    Call(kN2, sSpecHeat, {{'T', 200}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "T [K] > 251.9 (below it the cp correlation of N2 leaves JANAF's by more than 2 %)");
    EXPECT_EQ(MessageParams[2], "200 K; use Nitrogen there");
    UnitSystem = Units(false, false, false);  // C
    Call(kN2, sSpecHeat, {{'T', -73.15L}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_THAT(MessageParams[1], StartsWith("T [C] > -21.2"));
    EXPECT_EQ(MessageParams[2], "-73.15 C; use Nitrogen there");
    UnitSystem = Units(true, false, false);  // F
    Call(kO2, sSpecHeat, {{'T', -99.67L}});  // 200 K
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_THAT(MessageParams[1], StartsWith("T [F] > 20.5"));  // 266.8 K
    EXPECT_EQ(MessageParams[2], "-99.67 F; use Oxygen there");
    // No real fluid of H2 or of air: the limit alone.
    UnitSystem = Units(false, true, true);
    Call(kH2, sEnthalpy, {{'T', 200}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[2], "200 K");
    UnitSystem = Units(false, false, true);
    Call(kAir, sSpecHeat, {{'T', 150}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "T [K] > 191.2 (below it the cp correlation of Air leaves JANAF's by more than 2 %)");
    EXPECT_EQ(MessageParams[2], "150 K");
    // CarbonDioxide's states begin at its triple point, 216.592 K.
    UnitSystem = Units(false, true, true);
    Call(kCO2, sSpecHeat, {{'T', 220}});
    EXPECT_EQ(MessageParams[2], "220 K; use CarbonDioxide there");
    Call(kCO2, sSpecHeat, {{'T', 210}});
    EXPECT_EQ(MessageParams[2], "210 K");
}

// Every output computed from the correlation below the limit is refused;
// what P v = R T alone gives stands.
TEST_F(IdealGasCpRange, EveryPropertyFromTheCorrelationIsRefusedBelowTheLimit)
{
    const real h260 = Call(kN2, sEnthalpy, {{'T', 260}});
    const real u260 = Call(kN2, sIntEnergy, {{'T', 260}});
    const real s260 = Call(kN2, sEntropy, {{'T', 260}, {'P', 100}});
    ASSERT_EQ(ErrorNumber, 0);
    const real v200 = 8.31434L * 200 / 100;  // m3/kmol
    const struct {
        std::int32_t slot;
        std::initializer_list<Arg> args;
        const char* what;
    } refused[] = {
        {sEnthalpy, {{'T', 200}}, "h of T"},
        {sIntEnergy, {{'T', 200}}, "u of T"},
        {sEntropy, {{'T', 200}, {'P', 100}}, "s of T, P"},
        {sEntropy, {{'T', 200}, {'V', v200}}, "s of T, v"},
        {sEntropy, {{'P', 100}, {'V', v200}}, "s of P, v"},
        {sPressure, {{'T', 200}, {'S', s260}}, "P of T, s"},
        {sVolume, {{'T', 200}, {'S', s260}}, "v of T, s"},
        {sIsentropicIndex, {{'T', 200}}, "cp/cv"},
        {sTemperature, {{'H', h260 - 29.1L * 60}}, "T of h"},
        {sTemperature, {{'U', u260 - 20.8L * 60}}, "T of u"},
        {sTemperature, {{'P', 100}, {'S', s260 - 29.1L * 0.3L}}, "T of P, s"},
        {sEnthalpy, {{'U', u260 - 20.8L * 60}}, "h of u"},
        {sVolume, {{'H', h260 - 29.1L * 60}, {'P', 100}}, "v of h, P"},
    };
    for (const auto& c : refused) {
        Call(kN2, c.slot, c.args);
        EXPECT_EQ(ErrorNumber, 137) << c.what;
        EXPECT_THAT(MessageParams[2], HasSubstr("; use Nitrogen there")) << c.what;
    }
    // O2's transport holds from 250 K, its cp from 266.8 K: Prandtl takes cp.
    Call(kO2, sPrandtl, {{'T', 260}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_THAT(MessageParams[1], HasSubstr("cp correlation of O2"));
    // P v = R T needs no heat capacity.
    EXPECT_NEAR(Call(kN2, sVolume, {{'T', 200}, {'P', 100}}), v200, 1e-12L * v200);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(Call(kN2, sPressure, {{'T', 200}, {'V', v200}}), 100, 1e-12L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(Call(kN2, sTemperature, {{'P', 100}, {'V', v200}}), 200, 1e-12L);
    EXPECT_EQ(ErrorNumber, 0);
    // h(200 K) - h(300 K) of H2 was 5.5 % off: 200 K has no h now.
    Call(kH2, sEnthalpy, {{'T', 300}});
    EXPECT_EQ(ErrorNumber, 0);
    Call(kH2, sEnthalpy, {{'T', 200}});
    EXPECT_EQ(ErrorNumber, 137);
}

} // namespace
} // namespace kav::testing
