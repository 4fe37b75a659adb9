// Air, the built-in ideal gases and user ideal gases, called slot by slot as
// the interpreter calls them.
#include "properties/classic/ideal_gas.h"
#include "runtime/text_utils.h"
#include "properties/classic/ideal_gas_data.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"

#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

extern const unsigned char kav_ideal_gases_tsv[];
extern const std::size_t kav_ideal_gases_tsv_size;

namespace kav {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kAir = 1, kCH4 = 4, kC3H8 = 6, kC4H10 = 7, kCO2 = 9, kH2 = 10, kN2 = 12, kNO2 = 13, kNO = 27;

std::vector<std::string> warnings;

TUnitSystemRec Units(bool english, bool molar, bool absolute, bool barOrAtm = false)
{
    TUnitSystemRec u = FactoryUnitSystem();
    u.SetEnglishUnits(english);
    u.SetMolarBasis(molar);
    u.SetAbsoluteTemperature(absolute);
    u.SetBarOrAtm(barOrAtm);
    return u;
}

// One property call: indicator letters and values as written.
struct Arg {
    char letter;
    real value;
};

class IdealGas : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;

    void SetUp() override
    {
        saved_ = UnitSystem;
        UnitSystem = Units(false, false, true);  // SI, per kg, K, kPa
        ErrorNumber = 0;
        MessageParams = {};
        warnings.clear();
        PropertyWarningSink = [](const std::string& text) { warnings.push_back(text); };
        UserLibraryFolder = nullptr;
        ClearSubstanceClasses();
        InstallIdealGasFamily();
        BuildSubstanceTable();
    }
    void TearDown() override
    {
        UnitSystem = saved_;
        PropertyConversionOn = false;
        PropertyWarningSink = nullptr;
        ErrorNumber = 0;
        PendingHelpContext = 0;
        ClearSubstanceClasses();
        BuildSubstanceTable();
    }

    static std::unique_ptr<TSubstance> Make(std::int32_t row)
    {
        TSubstance* s = CreateSubstanceObject(row);
        s->ValidateOnly = 0;  // as the compiler leaves it
        return std::unique_ptr<TSubstance>(s);
    }

    // Calls slot on a fresh object of the row with the arguments, as the
    // interpreter does (conversion on); the error number is left for the test.
    static real Call(std::int32_t row, std::int32_t slot, std::initializer_list<Arg> args)
    {
        auto s = Make(row);
        return CallOn(*s, slot, args);
    }
    static real CallOn(TSubstance& s, std::int32_t slot, std::initializer_list<Arg> args)
    {
        TPropertyArgs block{};
        s.ArgCount = 0;
        s.Indicators = {};
        for (const Arg& a : args) {
            s.Indicators[static_cast<std::size_t>(s.ArgCount)] =
                static_cast<std::int32_t>(kPropertyIndicators.find(a.letter)) + 1;
            block[static_cast<std::size_t>(s.ArgCount)] = a.value;
            ++s.ArgCount;
        }
        ErrorNumber = 0;
        PropertyConversionOn = true;
        return CallPropertySlot(s, slot, block);
    }

    TUnitSystemRec saved_;
};

TEST(IdealGasData, FileParsesAndIntegratedFormsMatchTheirHeatCapacities)
{
    std::string error;
    const auto gases = ParseIdealGasData(
        std::string_view(reinterpret_cast<const char*>(kav_ideal_gases_tsv), kav_ideal_gases_tsv_size), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(gases.size(), 14u);
    // Where the data carry their own integrated forms (rounded), h and s must
    // still be the antiderivatives of cp0 and cp0 / theta.
    for (const IdealGasCorrelation& g : gases) {
        for (real T : {260.0L, 500.0L, 1400.0L}) {
            const real x = T / g.scale;
            const real dx = 1e-4L * x;
            const real cp = SumOfTerms(g.cp, x);
            const real dh = (SumOfTerms(g.h, x + dx) - SumOfTerms(g.h, x - dx)) / (2 * dx);
            const real ds = (SumOfTerms(g.s, x + dx) - SumOfTerms(g.s, x - dx)) / (2 * dx);
            EXPECT_NEAR(dh, cp, 1e-6L * std::fabs(cp)) << g.className << " h at " << static_cast<double>(T);
            EXPECT_NEAR(ds * x, cp, 1e-6L * std::fabs(cp)) << g.className << " s at " << static_cast<double>(T);
        }
    }
    std::string bad;
    ParseIdealGasData("# section: gases\nrow\n1\tTIdealGas\n", bad);
    EXPECT_NE(bad, "");
}

TEST_F(IdealGas, ReferenceStatesAndPublishedValues)
{
    struct Case {
        const char* what;
        bool molar;
        std::int32_t row, slot;
        std::initializer_list<Arg> args;
        real expected, tolerance;
    };
    const Case cases[] = {
        {"air h(300) is h0 / M", false, kAir, 8, {{'T', 300}}, 8702.525767L / 28.9669L, 1e-12L},
        {"air s(300, 100) is s0 / M", false, kAir, 10, {{'T', 300}, {'P', 100}}, 165.157677L / 28.9669L, 1e-12L},
        {"CH4 h of formation", true, kCH4, 8, {{'T', 298.15L}}, -74870, 1e-12L},
        {"CH4 s at the reference", true, kCH4, 10, {{'P', 100}, {'T', 298.15L}}, 186.256L, 1e-12L},
        {"CH4 per kg", false, kCH4, 8, {{'T', 298.15L}}, -74870 / 16.043L, 1e-12L},
        {"H2 h molar", true, kH2, 8, {{'T', 298.15L}}, 0, 1e-9L},
        {"H2 h per kg", false, kH2, 8, {{'T', 298.15L}}, 0, 1e-9L},
        {"CO2 cp(300), NIST-JANAF 37.22", true, kCO2, 13, {{'T', 300}}, 37.22L, 0.006L},
        {"air cp(300)", false, kAir, 13, {{'T', 300}}, 1.0067L, 1e-4L},
        {"air Prandtl(300)", false, kAir, 20, {{'T', 300}}, 0.715L, 1e-3L},
        {"air isentropic index", false, kAir, 21, {{'T', 300}}, 1.399L, 1e-3L},
        {"air MolarMass", false, kAir, 2, {}, 28.9669L, 1e-15L},
        {"air Conductivity(1100) within its 1400 K", false, kAir, 15, {{'T', 1100}}, 0.07, 0.05},
    };
    for (const Case& c : cases) {
        UnitSystem = Units(false, c.molar, true);
        const real value = Call(c.row, c.slot, c.args);
        EXPECT_EQ(ErrorNumber, 0) << c.what;
        EXPECT_NEAR(value, c.expected, c.tolerance * std::max<real>(1, std::fabs(c.expected))) << c.what;
    }
    // The ideal-gas air table: h(1000) - h(300) = 745.85 kJ/kg.
    const real dh = Call(kAir, 8, {{'T', 1000}}) - Call(kAir, 8, {{'T', 300}});
    EXPECT_NEAR(dh, 745.85L, 0.001L * 745.85L);
    UnitSystem = Units(false, true, true);
    EXPECT_NEAR(Call(kN2, 8, {{'T', 500}}) - Call(kN2, 8, {{'T', 298.15L}}), 5912, 0.002L * 5912);
}

TEST_F(IdealGas, RefusedArgumentCombinations)
{
    struct Case {
        const char* what;
        std::int32_t row, slot;
        std::initializer_list<Arg> args;
        std::int32_t error;
    };
    const Case cases[] = {
        {"T from P", kAir, 6, {{'P', 100}}, 104},
        {"T from T", kAir, 6, {{'T', 100}}, 101},
        {"T from s", kAir, 6, {{'S', 5}}, 105},
        {"T from v", kAir, 6, {{'V', 1}}, 106},
        {"T from P and h", kAir, 6, {{'P', 100}, {'H', 300}}, 102},
        {"T from P twice", kAir, 6, {{'P', 100}, {'P', 200}}, 107},
        {"T from three", kAir, 6, {{'P', 100}, {'S', 5}, {'V', 1}}, 102},
        {"quality given", kAir, 6, {{'X', 0.5}}, 103},
        {"P from one", kAir, 7, {{'T', 300}}, 201},
        {"P from P", kAir, 7, {{'T', 300}, {'P', 100}}, 101},
        {"h from P", kAir, 8, {{'P', 100}}, 109},
        {"h from s", kAir, 8, {{'S', 5}}, 111},
        {"h from v", kAir, 8, {{'V', 1}}, 112},
        {"h from h", kAir, 8, {{'H', 1}}, 101},
        {"h from T and P", kAir, 8, {{'T', 300}, {'P', 100}}, 102},
        {"u from P", kAir, 9, {{'P', 100}}, 113},
        {"u from s", kAir, 9, {{'S', 5}}, 114},
        {"u from v", kAir, 9, {{'V', 1}}, 115},
        {"s from one", kAir, 10, {{'T', 300}}, 107},
        {"s from T and h", kAir, 10, {{'T', 300}, {'H', 300}}, 107},
        {"v from v", kAir, 11, {{'T', 300}, {'V', 1}}, 101},
        {"quality", kAir, 12, {{'T', 300}, {'P', 100}}, 103},
        {"negative T", kAir, 8, {{'T', -5}}, 143},
        {"cp from P", kAir, 13, {{'P', 100}}, 136},
        {"critical temperature", kAir, 3, {}, 334},
        {"surface tension", kAir, 22, {{'T', 300}}, 216},
        {"wet bulb of air as an ideal gas", kAir, 16, {{'T', 300}}, 118},
        {"air viscosity above 1050 K", kAir, 14, {{'T', 1100}}, 137},
        {"C4H10 viscosity above 520 K", kC4H10, 14, {{'T', 600}}, 137},
        {"NO2 has no viscosity", kNO2, 14, {{'T', 300}}, 215},
        {"NO has no conductivity", kNO, 15, {{'T', 300}}, 215},
        {"NO has no viscosity", kNO, 14, {{'T', 300}}, 215},
    };
    for (const Case& c : cases) {
        Call(c.row, c.slot, c.args);
        EXPECT_EQ(ErrorNumber, c.error) << c.what;
    }
}

TEST_F(IdealGas, RangeErrorOfTransportNamesItsLimits)
{
    Call(kAir, 14, {{'T', 1100}});
    ASSERT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "250 < T [K] < 1050");
    EXPECT_EQ(MessageParams[2], "1100 K");
    EXPECT_EQ(PendingHelpContext, 261);  // Air's topic
    // In C, the limits and the value are named in C.
    UnitSystem = Units(false, false, false);
    Call(kAir, 14, {{'T', 826.85L}});
    ASSERT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "-23.15 < T [C] < 776.85");
    EXPECT_EQ(MessageParams[2], "826.85 C");
    UnitSystem = Units(false, false, true);
    Call(kNO2, 14, {{'T', 300}});
    EXPECT_EQ(MessageParams[1], "Viscosity");
}

TEST_F(IdealGas, TemperatureIterationsInvertTheStateFunctions)
{
    for (bool molar : {false, true}) {
        UnitSystem = Units(false, molar, true);
        for (std::int32_t row : {kAir, kCH4, kCO2, kH2}) {
            // (Above about 1500 K the CH4 correlation lets s(T) at fixed v
            // turn back far above its range, and the iteration from s and v
            // may find that root instead.)
            // (From 280 K: below, CH4's and H2's cp leave JANAF's by 2 %.)
            for (real T : {280.0L, 600.0L, 1200.0L}) {
                const real P = 350;
                const real h = Call(row, 8, {{'T', T}});
                const real u = Call(row, 9, {{'T', T}});
                const real s = Call(row, 10, {{'T', T}, {'P', P}});
                const real v = Call(row, 11, {{'T', T}, {'P', P}});
                EXPECT_NEAR(Call(row, 6, {{'H', h}}), T, 1e-7L) << row << " h";
                EXPECT_NEAR(Call(row, 6, {{'U', u}}), T, 1e-7L) << row << " u";
                EXPECT_NEAR(Call(row, 6, {{'P', P}, {'S', s}}), T, 1e-7L) << row << " P, s";
                EXPECT_NEAR(Call(row, 6, {{'S', s}, {'V', v}}), T, 1e-7L) << row << " s, v";
                EXPECT_NEAR(Call(row, 6, {{'V', v}, {'P', P}}), T, 1e-9L) << row << " P, v";
                EXPECT_NEAR(Call(row, 7, {{'T', T}, {'S', s}}), P, 1e-9L * P) << row << " P from T, s";
                EXPECT_NEAR(Call(row, 7, {{'S', s}, {'V', v}}), P, 1e-7L * P) << row << " P from s, v";
                EXPECT_NEAR(Call(row, 7, {{'H', h}, {'V', v}}), P, 1e-7L * P) << row << " P from h, v";
                EXPECT_NEAR(Call(row, 11, {{'P', P}, {'S', s}}), v, 1e-7L * v) << row << " v from P, s";
                EXPECT_NEAR(Call(row, 11, {{'T', T}, {'S', s}}), v, 1e-9L * v) << row << " v from T, s";
                EXPECT_NEAR(Call(row, 10, {{'H', h}, {'P', P}}), s, 1e-8L * std::fabs(s)) << row << " s from h, P";
                EXPECT_NEAR(Call(row, 10, {{'T', T}, {'V', v}}), s, 1e-12L * std::fabs(s)) << row << " s from T, v";
                EXPECT_NEAR(Call(row, 8, {{'P', P}, {'S', s}}), h, 1e-7L * std::fabs(h)) << row << " h from P, s";
                EXPECT_NEAR(Call(row, 9, {{'S', s}, {'V', v}}), u, 1e-7L * std::fabs(u)) << row << " u from s, v";
                EXPECT_NEAR(Call(row, 8, {{'U', u}}), h, 1e-7L * std::fabs(h)) << row << " h from u";
                EXPECT_EQ(ErrorNumber, 0);
            }
        }
    }
}

// Within a gas's range the temperature iterations find the state even where
// their first point lies past the turning point of the correlation's h or s
// (CH4's cp falls below R above some 8000 K, its s at fixed v turns back above
// 1500 K): T from u at 3000 K and from h at 3400 K once took a square root of
// a negative number, (s, v) a logarithm of one, (P, s) of CH4 at 2200 K gave
// 19067 K.
TEST_F(IdealGas, TemperatureIterationsFindTheStateInsideTheRange)
{
    constexpr std::int32_t kH2O = 11;
    const struct {
        std::int32_t row;
        real T;
    } states[] = {{kCH4, 1500}, {kCH4, 2200}, {kCH4, 3000}, {kCH4, 3400}, {kH2O, 3400},
                  {kNO2, 2200}, {kNO2, 3000}, {kNO2, 3400}};
    for (const auto& st : states) {
        const real P = 101.325L;
        const real h = Call(st.row, 8, {{'T', st.T}});
        const real u = Call(st.row, 9, {{'T', st.T}});
        const real s = Call(st.row, 10, {{'T', st.T}, {'P', P}});
        const real v = Call(st.row, 11, {{'T', st.T}, {'P', P}});
        const std::string at = std::to_string(st.row) + " at " + std::to_string(static_cast<double>(st.T));
        EXPECT_NEAR(Call(st.row, 6, {{'H', h}}), st.T, 1e-7L) << at << " h";
        EXPECT_EQ(ErrorNumber, 0) << at;
        EXPECT_NEAR(Call(st.row, 6, {{'U', u}}), st.T, 1e-7L) << at << " u";
        EXPECT_EQ(ErrorNumber, 0) << at;
        EXPECT_NEAR(Call(st.row, 6, {{'P', P}, {'S', s}}), st.T, 1e-7L) << at << " P, s";
        EXPECT_EQ(ErrorNumber, 0) << at;
        EXPECT_NEAR(Call(st.row, 6, {{'S', s}, {'V', v}}), st.T, 1e-7L) << at << " s, v";
        EXPECT_EQ(ErrorNumber, 0) << at;
        EXPECT_NEAR(Call(st.row, 7, {{'S', s}, {'V', v}}), P, 1e-7L * P) << at << " P from s, v";
        EXPECT_EQ(ErrorNumber, 0) << at;
    }
}

// Where Air's correlation's cp is at or below R (below some 100 K, and far
// above its range) no state exists; below 191.2 K its cp leaves JANAF's by
// 2 % and the state is refused with 137 naming where it holds, not given a
// value with only the range warning. N2's cp correlation fell below R under
// 165 K (SpecHeat(N2, T=150) gave -0.23 kJ/kg-K): now no published data of
// N2 reach there and the state is refused with that range. Above its range
// Air's values come with the warning.
TEST_F(IdealGas, NoStateWhereNeitherTheCorrelationNorTheDataHold)
{
    const real cp = Call(kN2, 13, {{'T', 150}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(cp, -999);
    EXPECT_EQ(MessageParams[1], "200 < T [K] < 5000 (below it no published data of N2 reach)");
    EXPECT_EQ(MessageParams[2], "150 K");
    for (std::int32_t slot : {8, 9, 21}) {
        Call(kN2, slot, {{'T', 150}});
        EXPECT_EQ(ErrorNumber, 137) << slot;
    }
    Call(kN2, 10, {{'T', 150}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 137);
    Call(kCH4, 8, {{'T', 9000}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "200 < T [K] < 3500 (above it no published data of CH4 reach)");
    Call(kAir, 13, {{'T', 50}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "T [K] > 191.2 (below it the cp correlation of Air leaves JANAF's by more than 2 %)");
    warnings.clear();
    EXPECT_GT(Call(kAir, 13, {{'T', 4000}}), 0);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_FALSE(warnings.empty());
}

TEST_F(IdealGas, EveryUnitSystemDescribesTheSameState)
{
    // 300 K and 100 kPa of air in SI; the same state in English units.
    const real hSI = Call(kAir, 8, {{'T', 300}});
    const real sSI = Call(kAir, 10, {{'T', 300}, {'P', 100}});
    const real vSI = Call(kAir, 11, {{'T', 300}, {'P', 100}});
    const real muSI = Call(kAir, 14, {{'T', 300}});
    const real kSI = Call(kAir, 15, {{'T', 300}});
    const real prSI = Call(kAir, 20, {{'T', 300}});
    const real gammaSI = Call(kAir, 21, {{'T', 300}});
    UnitSystem = Units(true, false, false);  // F, psia
    const real tF = 300 * 1.8L - 459.67L;
    const real pPsia = 100 / 6.894758L;
    EXPECT_NEAR(Call(kAir, 8, {{'T', tF}}), hSI / 2.326L, 1e-12L);
    EXPECT_NEAR(Call(kAir, 10, {{'T', tF}, {'P', pPsia}}), sSI / 4.18689L, 1e-12L);
    EXPECT_NEAR(Call(kAir, 11, {{'T', tF}, {'P', pPsia}}), vSI / 0.06242797L, 1e-10L);
    EXPECT_NEAR(Call(kAir, 6, {{'P', pPsia}, {'S', sSI / 4.18689L}}), tF, 1e-7L);
    EXPECT_NEAR(Call(kAir, 14, {{'T', tF}}), muSI * 2419.1L, 1e-12L);
    EXPECT_NEAR(Call(kAir, 15, {{'T', tF}}), kSI * 0.57782L, 1e-12L);
    EXPECT_NEAR(Call(kAir, 20, {{'T', tF}}), prSI, 2e-4L);  // the conversion factors are rounded
    EXPECT_NEAR(Call(kAir, 21, {{'T', tF}}), gammaSI, 1e-12L);
    EXPECT_NEAR(Call(kAir, 23, {{'T', 80}}), 1 / 539.67L, 1e-18L);
    UnitSystem = Units(true, false, false, true);  // atm
    EXPECT_NEAR(Call(kAir, 7, {{'T', tF}, {'V', vSI / 0.06242797L}}), 100 / 101.325L, 1e-12L);
    UnitSystem = Units(false, true, false, true);  // molar, C, bar
    EXPECT_NEAR(Call(kAir, 8, {{'T', 26.85L}}), hSI * 28.9669L, 1e-9L);
    EXPECT_NEAR(Call(kAir, 11, {{'T', 26.85L}, {'P', 1}}), vSI * 28.9669L, 1e-12L);
    EXPECT_NEAR(Call(kAir, 23, {{'T', 26.85L}}), 1 / 300.0L, 1e-15L);
}

// Warning 146 comes only where a value is not known to the 2 % of JANAF's cp
// the gases are held to, and names its range in the call's unit system: C3H8
// at 2000 K (past its correlation's 1500 K) answers from the published data
// without one; Air above 3500 K, where it has no data, with one.
TEST_F(IdealGas, RangeWarnings)
{
    UnitSystem = Units(false, true, true);
    const real h = Call(kC3H8, 8, {{'T', 2000}});
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(std::isfinite(h));
    EXPECT_TRUE(warnings.empty());
    Call(kAir, 8, {{'T', 4000}});
    Call(kAir, 10, {{'T', 4000}, {'P', 100}});
    ASSERT_EQ(warnings.size(), 2u);  // the list keeps each text once; the sink sees both
    EXPECT_EQ(warnings[0],
              "Air property correlations may not be accurate for temperatures outside of the range 191.2 < T [K] < 3500");
    EXPECT_EQ(warnings[1], warnings[0]);
    warnings.clear();
    const struct {
        TUnitSystemRec units;
        real T;
        const char* range;
    } systems[] = {
        {Units(false, false, false), 3726.85L, "-81.95 < T [C] < 3226.85"},
        {Units(true, false, false), 6740.33L, "-115.51 < T [F] < 5840.33"},
        {Units(true, false, true), 7200, "344.16 < T [R] < 6300"},
    };
    for (const auto& u : systems) {
        UnitSystem = u.units;
        warnings.clear();
        Call(kAir, 13, {{'T', u.T}});
        EXPECT_EQ(ErrorNumber, 0) << u.range;
        ASSERT_EQ(warnings.size(), 1u) << u.range;
        EXPECT_EQ(warnings[0],
                  std::string("Air property correlations may not be accurate for temperatures outside of the range ") +
                      u.range);
    }
    warnings.clear();
    // None while the compiler checks the call.
    UnitSystem = Units(false, true, true);
    auto s = Make(kAir);
    s->ValidateOnly = 1;
    CallOn(*s, 8, {{'P', 1}, {'S', 1}});
    EXPECT_TRUE(warnings.empty());
}

TEST_F(IdealGas, TransportRecordsAreSharedPerGas)
{
    auto a = Make(kN2);
    auto b = Make(kN2);
    const auto* first = static_cast<TIdealGas*>(a.get())->GasData.get();
    EXPECT_EQ(first, static_cast<TIdealGas*>(b.get())->GasData.get());
    EXPECT_EQ(GasDataCache[206 - 1].get(), first);
}

// An object made in one basis serves an equation solved in another (the
// $UNITS line edited, the other lines reused as compiled).
TEST_F(IdealGas, ObjectsFollowABasisChangedAfterTheyWereMade)
{
    UnitSystem = Units(false, true, true);
    auto air = Make(kAir);
    EXPECT_NEAR(CallOn(*air, 8, {{'T', 300}}), 8702.525767L, 1e-9L);
    UnitSystem = Units(false, false, true);
    EXPECT_NEAR(CallOn(*air, 8, {{'T', 300}}), 300.43L, 5e-6L);
    EXPECT_NEAR(CallOn(*air, 10, {{'T', 300}, {'P', 100}}), 165.157677L / 28.9669L, 1e-12L);
    EXPECT_NEAR(CallOn(*air, 21, {{'T', 300}}), 1.399L, 1e-3L);
}

class UserGasFiles : public IdealGas {
protected:
    fs::path folder = fs::temp_directory_path() / ("kav_user_gas_" + std::to_string(::getpid()));

    void SetUp() override
    {
        IdealGas::SetUp();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        IdealGas::TearDown();
    }

    // An .IDG file: name, M, Ts, limits, ten cp terms, reference state and
    // transport, one value a line.
    std::string Write(const std::string& file, const std::string& name, const std::vector<std::string>& terms,
                      const std::string& tail = "300\n100\n1000\n150\n0\n0\n250\n1000\n1e-5\n0\n0\n0\n0\n0\n"
                                                "250\n1000\n0.02\n0\n0\n0\n0\n0\n")
    {
        std::string text = name + "|test gas\n20\n100\n200\n2000\n";
        for (int i = 0; i < 10; ++i)
            text += (i < static_cast<int>(terms.size()) ? terms[static_cast<std::size_t>(i)] : "0 0") + "\n";
        text += tail;
        const fs::path p = folder / file;
        std::ofstream(p, std::ios::binary) << text;
        AddUserSubstance(p.string());
        EXPECT_EQ(ErrorNumber, 0);
        return p.string();
    }
};

TEST_F(UserGasFiles, ConstantHeatCapacity)
{
    Write("c.idg", "ConstCp", {"29.0 0"});
    const std::int32_t row = FindSubstanceRow("CONSTCP");
    ASSERT_EQ(row, 65);
    UnitSystem = Units(false, true, true);
    EXPECT_NEAR(Call(row, 8, {{'T', 400}}) - Call(row, 8, {{'T', 300}}), 2900, 1e-9L);
    EXPECT_NEAR(Call(row, 8, {{'T', 300}}), 1000, 1e-12L);      // h0 at T0
    EXPECT_NEAR(Call(row, 10, {{'T', 300}, {'P', 100}}), 150, 1e-12L);  // s0 at T0, P0
    EXPECT_NEAR(Call(row, 13, {{'T', 700}}), 29, 1e-9L);
    EXPECT_NEAR(Call(row, 2, {}), 20, 0);
    EXPECT_NEAR(Call(row, 14, {{'T', 500}}), 1e-5L, 1e-20L);
    UnitSystem = Units(false, false, true);
    EXPECT_NEAR(Call(row, 8, {{'T', 400}}) - Call(row, 8, {{'T', 300}}), 2900 / 20.0L, 1e-9L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(UserGasFiles, LogarithmTermsOfExponentsMinusOneAndZero)
{
    Write("l.idg", "LogGas", {"0 0", "50 -1"});
    const std::int32_t row = FindSubstanceRow("LOGGAS");
    UnitSystem = Units(false, true, true);
    // cp = 50 / theta: h gains 50 Ts ln theta; s gains -50 / theta.
    const real dh = Call(row, 8, {{'T', 500}}) - Call(row, 8, {{'T', 300}});
    EXPECT_NEAR(dh, 50 * 100 * std::log(5.0L / 3.0L), 1e-9L);
    Write("z.idg", "ZeroGas", {"7 0"});
    const std::int32_t zero = FindSubstanceRow("ZEROGAS");
    const real ds = Call(zero, 10, {{'T', 500}, {'P', 100}}) - Call(zero, 10, {{'T', 300}, {'P', 100}});
    EXPECT_NEAR(ds, 7 * std::log(5.0L / 3.0L), 1e-12L);
}

TEST_F(UserGasFiles, ReadErrorsNameTheFileAndLine)
{
    const std::string bad = Write("b.idg", "BadGas", {"29 0", "abc 1"});
    auto s = std::unique_ptr<TSubstance>(CreateSubstanceObject(FindSubstanceRow("BADGAS")));
    EXPECT_EQ(ErrorNumber, 336);
    EXPECT_EQ(MessageParams[1], PathParameter(bad));
    EXPECT_EQ(MessageParams[2], "7");
    // The object reports its read error and computes nothing.
    CallOn(*s, 8, {{'T', 300}});
    EXPECT_EQ(ErrorNumber, 336);

    ErrorNumber = 0;
    const std::string shortFile = Write("s.idg", "ShortGas", {"29 0"}, "");  // the ten terms, then nothing
    ErrorNumber = 0;
    const std::string cut = (folder / "t.idg").string();
    std::ofstream(cut, std::ios::binary) << "CutGas\n20\n100\n200\n2000\n29 0\n0 0\n";
    AddUserSubstance(cut);
    delete CreateSubstanceObject(FindSubstanceRow("CUTGAS"));
    EXPECT_EQ(ErrorNumber, 336);
    EXPECT_EQ(MessageParams[2], "8");  // the polynomial lines must all be there

    const std::int32_t gone = FindSubstanceRow("SHORTGAS");
    fs::remove(shortFile);
    ErrorNumber = 0;
    delete CreateSubstanceObject(gone);
    EXPECT_EQ(ErrorNumber, 355);
    EXPECT_EQ(MessageParams[2], PathParameter(shortFile));
}

TEST_F(UserGasFiles, FileIsReadOncePerRun)
{
    const std::string path = Write("o.idg", "OnceGas", {"29 0"});
    const std::int32_t row = FindSubstanceRow("ONCEGAS");
    UnitSystem = Units(false, true, true);
    const real before = Call(row, 8, {{'T', 400}});
    std::ofstream(path, std::ios::binary) << "OnceGas\n99\n";  // edited after the first use
    EXPECT_EQ(Call(row, 8, {{'T', 400}}), before);
    EXPECT_EQ(Call(row, 2, {}), 20);
}

TEST_F(UserGasFiles, RangeWarningOfEnthalpyOnly)
{
    Write("w.idg", "WarmGas", {"29 0"});
    const std::int32_t row = FindSubstanceRow("WARMGAS");
    warnings.clear();
    Call(row, 8, {{'T', 150}});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "WarmGas property correlations may not be accurate for temperatures outside of the range "
                           "200 < T [K] < 2000.  " + LoadMessageText(626));
    Call(row, 10, {{'T', 150}, {'P', 100}});
    EXPECT_FALSE(warnings.empty());
    // The file's range in the call's units (it was named in K whatever they were).
    UnitSystem = Units(false, false, false);
    warnings.clear();
    Call(row, 8, {{'T', -123.15L}});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "WarmGas property correlations may not be accurate for temperatures outside of the range "
                           "-73.15 < T [C] < 1726.85.  " + LoadMessageText(626));
}

} // namespace
} // namespace kav
