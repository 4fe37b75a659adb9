// The records against their sources: the published records reproduce their
// tables and the reference state h = s = 0 for the saturated liquid at -40 F;
// the fitted records agree with their reference equations within the
// deviations stated beside their data.
#include "refrigerant_test_support.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace kav::refrigerant_test {
namespace {

TEST_F(Refrigerants, R12AndR22ReproduceTheirPublishedEquations)
{
    UnitSystem = EnglishF();
    // Saturation at -40, 0 and 100 F from Downing's published equations as an
    // independent evaluation (tools/refrigerant_fit.py, double precision)
    // gives them: P psia, vg ft^3/lbm, hf, hg Btu/lbm, sf, sg Btu/lbm-R.
    struct Case {
        std::int32_t row;
        real T, P, vg, hf, hg, sf, sg;
    };
    const Case cases[] = {
        {kR12, -40, 9.30027114L, 3.8778522L, -0.00631964661L, 72.9092862L, -1.50232338e-05L, 0.173730076L},
        {kR12, 0, 23.8341722L, 1.60981637L, 8.51424047L, 77.268168L, 0.0193085524L, 0.168880914L},
        {kR12, 100, 131.809505L, 0.308069197L, 31.0928263L, 87.026842L, 0.0632139907L, 0.163155055L},
        {kR22, -40, 15.2137929L, 3.29731552L, -0.00525562043L, 100.254734L, -1.24301068e-05L, 0.238889539L},
        {kR22, 0, 38.6403289L, 1.37282068L, 10.4035637L, 104.463298L, 0.0235534234L, 0.228177902L},
        {kR22, 100, 210.546429L, 0.257096691L, 39.2609392L, 112.104138L, 0.0794090855L, 0.209562924L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " at " << static_cast<double>(c.T) << " F");
        EXPECT_NEAR(Call(c.row, SlotOf(piP), {{'T', c.T}, {'X', 0}}), c.P, 1e-6L * c.P);
        EXPECT_NEAR(Call(c.row, SlotOf(piV), {{'T', c.T}, {'X', 1}}), c.vg, 1e-5L * c.vg);
        EXPECT_NEAR(Call(c.row, SlotOf(piH), {{'T', c.T}, {'X', 0}}), c.hf, 1e-5L);
        EXPECT_NEAR(Call(c.row, SlotOf(piH), {{'T', c.T}, {'X', 1}}), c.hg, 1e-5L);
        EXPECT_NEAR(Call(c.row, SlotOf(piS), {{'T', c.T}, {'X', 0}}), c.sf, 1e-8L);
        EXPECT_NEAR(Call(c.row, SlotOf(piS), {{'T', c.T}, {'X', 1}}), c.sg, 1e-8L);
        EXPECT_EQ(ErrorNumber, 0);
    }
}

TEST_F(Refrigerants, R12AndR22AgreeWithPrintedSaturationTables)
{
    // Printed tables of other formulations: R12 at -40, 0 and 100 F in psia and
    // Btu/lbm; R22 at -40 and 0 C in bar and kJ/kg (Moran and Shapiro,
    // Fundamentals of Engineering Thermodynamics, Table A-7; the same
    // reference state). Downing's equations agree within 0.4 % in pressure
    // and 0.25 Btu/lbm (0.6 kJ/kg) in enthalpy.
    struct Case {
        std::int32_t row;
        bool si;
        real T, P, hf, hg;
    };
    const Case cases[] = {
        {kR12, false, -40, 9.3076L, 0, 72.913L},
        {kR12, false, 0, 23.849L, 8.5207L, 77.271L},
        {kR12, false, 100, 131.86L, 31.100L, 86.873L},
        {kR22, true, -40, 1.0522L, 0, 233.27L},
        {kR22, true, 0, 4.9811L, 45.12L, 249.92L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " at " << static_cast<double>(c.T));
        UnitSystem = c.si ? Units(false, false, false, true) : EnglishF();
        const real hTolerance = c.si ? 0.6L : 0.25L;
        EXPECT_NEAR(Call(c.row, SlotOf(piP), {{'T', c.T}, {'X', 0}}), c.P, 4e-3L * c.P);
        EXPECT_NEAR(Call(c.row, SlotOf(piH), {{'T', c.T}, {'X', 0}}), c.hf, hTolerance);
        EXPECT_NEAR(Call(c.row, SlotOf(piH), {{'T', c.T}, {'X', 1}}), c.hg, hTolerance);
    }
}

TEST_F(Refrigerants, SaturatedLiquidAtMinus40FIsTheReferenceState)
{
    UnitSystem = EnglishF();
    struct Case {
        std::int32_t row;
        real tolerance;  // Btu/lbm; the entropy to tolerance / 400 Btu/lbm-R
    };
    // R14 is supercritical at -40 F; R502's published constants put h at 0.15 there.
    for (const Case& c : {Case{kR11, 0.01L}, Case{kR12, 0.01L}, Case{kR13, 0.01L}, Case{kR22, 0.01L},
                          Case{kR114, 0.01L}, Case{kR500, 0.01L}, Case{kR502, 0.2L}, Case{kR134a, 0.01L},
                          Case{kAmmonia, 1e-6L}, Case{kR123, 1e-6L}, Case{kPropane, 1e-6L}, Case{kR141b, 1e-6L},
                          Case{kR407C, 0.01L}, Case{kR410A, 1e-6L}, Case{kR404A, 1e-6L}, Case{kR507A, 1e-6L}}) {
        SCOPED_TRACE(c.row);
        EXPECT_NEAR(Call(c.row, SlotOf(piH), {{'T', -40}, {'X', 0}}), 0, c.tolerance);
        EXPECT_NEAR(Call(c.row, SlotOf(piS), {{'T', -40}, {'X', 0}}), 0, c.tolerance / 400);
        EXPECT_EQ(ErrorNumber, 0);
    }
}

// The largest deviations of a fitted record from its reference equation, as
// its data file states them ("# deviation limits: p=... v=..."): relative in
// p, v, psat, pdew, rhof; Btu/lbm in h, hf, hg; Btu/lbm-R in s, sf, sg.
std::map<std::string, real> StatedDeviations(const std::string& fluid)
{
    return StatedLimits(fluid, "# deviation limits: ");
}

std::int32_t RowOf(const std::string& fluid)
{
    static const std::map<std::string, std::int32_t> rows = {
        {"Ammonia", kAmmonia}, {"R123", kR123},   {"Propane", kPropane}, {"R141b", kR141b},
        {"R410A", kR410A},     {"R404A", kR404A}, {"R507A", kR507A}};
    return rows.at(fluid);
}

TEST_F(Refrigerants, FittedRecordsAgreeWithTheirReferenceEquations)
{
    std::ifstream in(std::string(KAV_SOURCE_DIR) + "/tests/refrigerants/reference_states.tsv");
    ASSERT_TRUE(in) << "reference_states.tsv";
    std::string line;
    std::map<std::string, int> perFluid;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("fluid", 0) == 0)
            continue;
        std::istringstream cells(line);
        std::string fluid, kind;
        long double T = 0, P = 0, v = 0, h = 0, s = 0;
        cells >> fluid >> kind >> T >> P >> v >> h >> s;
        const std::map<std::string, real> d = StatedDeviations(fluid);
        ASSERT_EQ(d.size(), 11u) << fluid;
        const std::int32_t row = RowOf(fluid);
        SCOPED_TRACE(fluid + " " + kind + " at " + std::to_string(static_cast<double>(T)) + " R");
        ++perFluid[fluid];
        if (kind == "saturated_liquid") {
            EXPECT_NEAR(Call(row, SlotOf(piP), {{'T', T}, {'X', 0}}), P, d.at("psat") * P);
            EXPECT_NEAR(Call(row, SlotOf(piH), {{'T', T}, {'X', 0}}), h, d.at("hf"));
            EXPECT_NEAR(Call(row, SlotOf(piS), {{'T', T}, {'X', 0}}), s, d.at("sf"));
        } else if (kind == "saturated_vapour") {
            EXPECT_NEAR(Call(row, SlotOf(piP), {{'T', T}, {'X', 1}}), P, d.at("pdew") * P);
            EXPECT_NEAR(Call(row, SlotOf(piH), {{'T', T}, {'X', 1}}), h, d.at("hg"));
            EXPECT_NEAR(Call(row, SlotOf(piS), {{'T', T}, {'X', 1}}), s, d.at("sg"));
        } else if (kind == "vapour") {
            EXPECT_NEAR(Call(row, SlotOf(piV), {{'T', T}, {'P', P}}), v, d.at("v") * v);
            EXPECT_NEAR(Call(row, SlotOf(piH), {{'T', T}, {'P', P}}), h, d.at("h"));
            EXPECT_NEAR(Call(row, SlotOf(piS), {{'T', T}, {'P', P}}), s, d.at("s"));
        } else {
            EXPECT_NEAR(Call(row, SlotOf(piP), {{'T', T}, {'V', v}}), P, d.at("p") * P);
            EXPECT_NEAR(Call(row, SlotOf(piH), {{'T', T}, {'V', v}}), h, d.at("h"));
            EXPECT_NEAR(Call(row, SlotOf(piS), {{'T', T}, {'V', v}}), s, d.at("s"));
        }
        EXPECT_EQ(ErrorNumber, 0);
    }
    // Liquid, vapour and saturation at four temperatures, three supercritical states.
    EXPECT_EQ(perFluid.size(), 7u);
    for (const auto& [fluid, count] : perFluid)
        EXPECT_EQ(count, 19) << fluid;
}

TEST_F(Refrigerants, R134aSurfaceTensionAt300K)
{
    UnitSystem = SiK();
    EXPECT_NEAR(Call(kR134a, 22, {{'T', 300}}), 0.0078417L, 5e-8L);
    EXPECT_EQ(ErrorNumber, 0);
}

} // namespace
} // namespace kav::refrigerant_test
