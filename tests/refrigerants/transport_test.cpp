// Viscosity and conductivity of the classic refrigerants against the tables
// their records' transport blocks were fitted to, the blocks the family has
// no data for, and the Prandtl number built from them.
#include "refrigerant_test_support.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace kav::refrigerant_test {
namespace {

constexpr std::int32_t kSpecHeat = 13, kViscosity = 14, kConductivity = 15, kPrandtl = 20;

// SI with temperatures in C and pressures in kPa: the factory unit system.
TUnitSystemRec SiC() { return Units(false, false, false); }

std::int32_t RowOf(const std::string& fluid)
{
    static const std::map<std::string, std::int32_t> rows = {
        {"R11", kR11},   {"R12", kR12},   {"R13", kR13},         {"R14", kR14},         {"R22", kR22},
        {"R114", kR114}, {"R500", kR500}, {"Ammonia", kAmmonia}, {"R123", kR123}, {"Propane", kPropane}};
    return rows.at(fluid);
}

// The largest relative deviations of a record's transport blocks from their
// tables, as its data file states them ("# transport deviation limits:
// mu_l=... k_v=..."; mu_sat and k_sat for the saturated vapour).
std::map<std::string, real> StatedTransportDeviations(const std::string& fluid)
{
    return StatedLimits(fluid, "# transport deviation limits: ");
}

// The program's value for one row of transport_states.tsv, in SI with T in K.
real ProgramValue(std::int32_t row, const std::string& block, real T)
{
    const std::int32_t slot = block[0] == 'm' ? kViscosity : kConductivity;
    const std::string kind = block.substr(block.find('_') + 1);
    if (kind == "l")
        return Refrigerants::Call(row, slot, {{'T', T}, {'X', 0}});
    if (kind == "sat")
        return Refrigerants::Call(row, slot, {{'T', T}, {'X', 1}});
    // The dilute gas: a vapour at so low a pressure that the dense-gas term
    // stays below 0.05 % of the value.
    real P = 0.1L;
    if (T < Refrigerants::Call(row, 3, {}))
        P = std::min(P, Refrigerants::Call(row, SlotOf(piP), {{'T', T}, {'X', 1}}) / 10);
    return Refrigerants::Call(row, slot, {{'T', T}, {'P', P}});
}

TEST_F(Refrigerants, FittedTransportAgreesWithItsTables)
{
    UnitSystem = SiK();
    std::ifstream in(std::string(KAV_SOURCE_DIR) + "/tests/refrigerants/transport_states.tsv");
    ASSERT_TRUE(in) << "transport_states.tsv";
    std::map<std::string, std::set<std::string>> blocks;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("fluid", 0) == 0)
            continue;
        std::istringstream cells(line);
        std::string fluid, block;
        long double T = 0, expected = 0;
        cells >> fluid >> block >> T >> expected;
        const std::map<std::string, real> limits = StatedTransportDeviations(fluid);
        ASSERT_EQ(limits.count(block), 1u) << fluid << " " << block;
        SCOPED_TRACE(fluid + " " + block + " at " + std::to_string(static_cast<double>(T)) + " K");
        // The tables start below some records' range (R123's at 166 K,
        // its range at 0.4 Tc = 182.7 K): there the state is refused.
        const std::int32_t row = RowOf(fluid);
        if (T < 0.4L * Refrigerants::Call(row, 3, {})) {
            ProgramValue(row, block, T);
            EXPECT_EQ(ErrorNumber, 137);
            blocks[fluid].insert(block);
            continue;
        }
        const real value = ProgramValue(row, block, T);
        EXPECT_EQ(ErrorNumber, 0) << MessageParams[1];
        EXPECT_NEAR(value, expected, limits.at(block) * expected);
        blocks[fluid].insert(block);
    }
    // Every fitted fluid, each of its blocks; the saturated vapour where the
    // saturation tables give it.
    const std::map<std::string, std::size_t> perFluid = {
        {"R11", 4}, {"R12", 4}, {"R13", 4},     {"R14", 3},  {"R22", 6},
        {"R114", 4}, {"R500", 3}, {"Ammonia", 6}, {"R123", 6}, {"Propane", 6}};
    EXPECT_EQ(blocks.size(), perFluid.size());
    for (const auto& [fluid, count] : perFluid)
        EXPECT_EQ(blocks[fluid].size(), count) << fluid;
}

// A liquid at 0 C and a vapour at 1 bar and 60 C of every record, as a user
// calls them: every record answers but R141b and R502, and the two blocks
// the family leaves out (R14's liquid viscosity, R500's vapour conductivity).
TEST_F(Refrigerants, ViscosityAndConductivityOfEveryRecord)
{
    UnitSystem = SiC();
    struct Case {
        std::int32_t row;
        bool liquidViscosity, vapourConductivity, any;
    };
    const Case cases[] = {
        {kR11, true, true, true},      {kR12, true, true, true},    {kR13, true, true, true},
        {kR14, false, true, true},     {kR22, true, true, true},    {kR114, true, true, true},
        {kR500, true, false, true},    {kR502, false, false, false}, {kR134a, true, true, true},
        {kAmmonia, true, true, true},  {kR717, true, true, true},   {kR123, true, true, true},
        {kPropane, true, true, true},  {kR290, true, true, true},   {kR141b, false, false, false},
        {kR407C, true, true, true},    {kR410A, true, true, true},  {kR404A, true, true, true},
        {kR507A, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SubstanceTable[static_cast<std::size_t>(c.row)].Name);
        // R14 is supercritical at 0 C: its liquid is taken at -100 C.
        const real Tliquid = c.row == kR14 ? -100 : 0;
        for (std::int32_t slot : {kViscosity, kConductivity}) {
            const char* name = slot == kViscosity ? "Viscosity" : "Conductivity";
            const bool liquid = c.any && (slot == kConductivity || c.liquidViscosity);
            const bool vapour = c.any && (slot == kViscosity || c.vapourConductivity);
            const real l = Call(c.row, slot, {{'T', Tliquid}, {'X', 0}});
            if (liquid) {
                EXPECT_EQ(ErrorNumber, 0) << name << " of the liquid: " << MessageParams[1];
                EXPECT_GT(l, 0);
            } else {
                EXPECT_EQ(ErrorNumber, 215) << name << " of the liquid";
                EXPECT_EQ(MessageParams[1], name);
            }
            const real v = Call(c.row, slot, {{'T', 60}, {'P', 100}});
            if (vapour) {
                EXPECT_EQ(ErrorNumber, 0) << name << " of the vapour: " << MessageParams[1];
                EXPECT_GT(v, 0);
                // A liquid is more viscous, and conducts heat better, than its vapour.
                if (liquid) {
                    EXPECT_GT(l, 2 * v) << name;
                }
            } else {
                EXPECT_EQ(ErrorNumber, 215) << name << " of the vapour";
                EXPECT_EQ(MessageParams[1], name);
                EXPECT_EQ(PendingHelpContext, SubstanceTable[static_cast<std::size_t>(c.row)].HelpContext);
            }
        }
    }
}

TEST_F(Refrigerants, FittedTransportRefusesTemperaturesOutsideItsTables)
{
    UnitSystem = SiC();
    struct Case {
        std::int32_t row;
        std::int32_t slot;
        std::initializer_list<Arg> args;
        const char* range;
        const char* given;
    };
    const Case cases[] = {
        // R22's liquid viscosity: the Heat Atlas table, 200 K to 350 K,
        // named in the call's unit (C), as every refusal names its limit.
        {kR22, kViscosity, {{'T', 80}, {'X', 0}}, "-73.15 < T [C] < 76.85", "80 C"},
        {kR22, kViscosity, {{'T', -80}, {'X', 0}}, "-73.15 < T [C] < 76.85", "-80 C"},
        // Its liquid conductivity runs on to 365 K.
        {kR22, kConductivity, {{'T', 93}, {'X', 0}}, "-153.15 < T [C] < 91.85", "93 C"},
        // The dilute gas: R22's from 205 K, propane's conductivity from 235 K.
        {kR22, kViscosity, {{'T', -75}, {'P', 1}}, "-68.15 < T [C] < 326.85", "-75 C"},
        {kPropane, kConductivity, {{'T', -53.15L}, {'P', 10}}, "-38.15 < T [C] < 726.85", "-53.15 C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Call(c.row, c.slot, c.args);
        EXPECT_EQ(ErrorNumber, 137);
        EXPECT_EQ(MessageParams[1], c.range);
        EXPECT_EQ(MessageParams[2], c.given);
        EXPECT_EQ(PendingHelpContext, SubstanceTable[static_cast<std::size_t>(c.row)].HelpContext);
    }
}

// Prandtl of a fitted fluid is mu cp / k of its own operations, the same in
// SI and English units, and near the Heat Atlas's saturation table.
TEST_F(Refrigerants, PrandtlOfAFittedFluidFollowsItsViscosityAndConductivity)
{
    struct Case {
        std::int32_t row;
        real T;  // C
        real x;
        real table;  // mu cp / k of the VDI Heat Atlas saturation table
    };
    // R22 liquid at 275 K and vapour at 250 K; ammonia liquid at 310 K.
    for (const Case& c : {Case{kR22, 1.85L, 0, 2.65L}, Case{kR22, -23.15L, 1, 0.853L}, Case{kAmmonia, 36.85L, 0, 1.26L}}) {
        SCOPED_TRACE(SubstanceTable[static_cast<std::size_t>(c.row)].Name + " x=" + std::to_string(static_cast<int>(c.x)));
        UnitSystem = SiC();
        const real mu = Call(c.row, kViscosity, {{'T', c.T}, {'X', c.x}});
        const real cp = Call(c.row, kSpecHeat, {{'T', c.T}, {'X', c.x}});
        const real k = Call(c.row, kConductivity, {{'T', c.T}, {'X', c.x}});
        const real Pr = Call(c.row, kPrandtl, {{'T', c.T}, {'X', c.x}});
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(Pr, mu * cp * 1000 / k, 1e-12L * Pr);
        EXPECT_NEAR(Pr, c.table, 0.08L * c.table);
        UnitSystem = EnglishF();
        EXPECT_NEAR(Call(c.row, kPrandtl, {{'T', c.T * 1.8L + 32}, {'X', c.x}}), Pr, 1e-4L * Pr);
        EXPECT_EQ(ErrorNumber, 0);
    }
}

} // namespace
} // namespace kav::refrigerant_test
