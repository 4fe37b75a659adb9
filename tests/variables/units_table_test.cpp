#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "settings/shell_state.h"
#include "runtime/byte_record.h"
#include "variables/units.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace kav {
namespace {

using platform::testing::FakeServices;

const std::string kShippedTable = std::string(KAV_SOURCE_DIR) + "/data/UNITS.TXT";
std::string programFile;  // the distributable program file the start-up hook names

std::vector<const TUnitConversionRec*> Units()
{
    std::vector<const TUnitConversionRec*> v;
    for (const TUnitConversionRec* r = FirstUnit; r; r = r->Next)
        v.push_back(r);
    return v;
}

const TUnitConversionRec* Find(std::string_view name, std::string_view group = {})
{
    for (const TUnitConversionRec* r = FirstUnit; r; r = r->Next)
        if (r->UnitName == name && (group.empty() || r->DimensionName == group))
            return r;
    return nullptr;
}

std::string SevenDigits(long double x)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6Le", x);
    return text;
}

class UnitTable : public ::testing::Test {
protected:
    FakeServices fakes;
    std::filesystem::path dir;

    void SetUp() override
    {
        ErrorNumber = 0;
        DistributableMode = false;
        ResetBeepState();
        dir = std::filesystem::temp_directory_path() /
              ("kav_units_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        FreeUnitTable();
        DistributableMode = false;
        DistributableUnitTableSource = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(UnitTable, ShippedTableHas176UnitsIn23GroupsWithTheirDimensions)
{
    LoadUnitTableFromFile(kShippedTable);
    EXPECT_TRUE(fakes.messages.boxes.empty());
    const auto units = Units();
    ASSERT_EQ(units.size(), 176u);
    EXPECT_EQ(units.front()->UnitName, "m");
    EXPECT_EQ(units.back()->UnitName, "persons");
    EXPECT_EQ(LastUnit, units.back());
    EXPECT_EQ(units[1]->Prev, units[0]);

    // Every group in order, with the formula as DimensionsToText writes it.
    const std::vector<std::pair<std::string, std::string>> groups = {
        {"Length ", "(L)"}, {"Mass ", "(M)"}, {"Moles ", "(N)"}, {"Time ", "(T)"}, {"Inverse Time ", "(/T)"},
        {"Temp. Difference ", "(D)"}, {"Velocity ", "(L/T)"}, {"Area ", "(L^2)"}, {"Volume ", "(L^3)"},
        {"Volumetric flow ", "(L^3/T)"}, {"Force ", "(L-M/T^2)"}, {"Pressure ", "(M/L-T^2)"},
        {"Energy ", "(L^2-M/T^2)"}, {"Power ", "(L^2-M/T^3)"}, {"Viscosity-dynamic ", "(M/L-T)"},
        {"Viscosity-kinematic ", "(L^2/T)"}, {"Angles ", "(A)"}, {"Charge ", "(C)"}, {"Current ", "(C/T)"},
        {"Electrical Resistance ", "(L^2-M/T-C^2)"}, {"Electromotive Force ", "(L^2-M/T^2-C)"}, {"Cost ", "($)"},
        {"Non Dimensional ", "()"}};
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto* u : units)
        if (seen.empty() || seen.back().first != u->DimensionName)
            seen.push_back({u->DimensionName, DimensionsToText(u->Exponents)});
    EXPECT_EQ(seen, groups);

    // Names outside ASCII are held in the engine's single-byte code page.
    EXPECT_NE(Find("\xB5m"), nullptr);
    EXPECT_NE(Find("\xB0" "C"), nullptr);
    ASSERT_NE(Find("$"), nullptr);
    EXPECT_EQ(Find("$")->Exponents, (UnitExponents{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_NE(Find("oz", "Mass "), nullptr);
    EXPECT_NE(Find("oz", "Volume "), nullptr);
    EXPECT_EQ(Find("deg")->Factor, 0.017453293L);  // as the table file writes it
    // Angle units convert with the multiple of pi that they stand for.
    const long double degree = 3.14159265358979323846264338327950288L / 180;
    UnitExponents e{};
    EXPECT_EQ(LookupUnit("DEG", e), degree);
    EXPECT_EQ(LookupUnit("REV", e), 360 * degree);
    EXPECT_EQ(LookupUnit("MINUTE", e), 1.0L / 60 * degree);
    EXPECT_EQ(LookupUnit("QUADRANT", e), 90 * degree);
    EXPECT_EQ(LookupUnit("RAD", e), 1);
}

// Every factor against its published definition (NIST SP 811, exact SI
// definitions, CODATA 2018), to the seven significant digits conversions carry.
TEST_F(UnitTable, ShippedFactorsAgreeWithPublishedDefinitions)
{
    LoadUnitTableFromFile(kShippedTable);
    const long double ft = 0.3048L, in = 0.0254L, lb = 0.45359237L, g0 = 9.80665L, lbf = lb * g0;
    const long double gal = 231 * in * in * in, btu = 1055.05585262L, e = 1.602176634E-19L, pi = 3.14159265358979323846L;
    const long double hg = 13595.1L * g0;
    const std::map<std::string, long double> published = {
        {"m", 1}, {"meter", 1}, {"metre", 1}, {"Angstrom", 1E-10L}, {"nm", 1E-9L}, {"ft", ft}, {"dm", 0.1L},
        {"in", in}, {"inch", in}, {"mm", 1E-3L}, {"micron", 1E-6L}, {"micrometer", 1E-6L}, {"\xB5m", 1E-6L},
        {"nanometer", 1E-9L}, {"millimeter", 1E-3L}, {"cm", 0.01L}, {"km", 1000}, {"yd", 3 * ft}, {"yard", 3 * ft},
        {"mile", 5280 * ft}, {"fathom", 6 * ft}, {"mil", in / 1000}, {"rod", 16.5L * ft}, {"furlong", 660 * ft},
        {"league", 3 * 1852}, {"hectometer", 100},
        {"kg", 1}, {"lbm", lb}, {"lb_m", lb}, {"g", 1E-3L}, {"ton Mass ", 2000 * lb}, {"grain", lb / 7000},
        {"mg", 1E-6L}, {"oz Mass ", lb / 16}, {"slug", lbf / ft}, {"stone", 14 * lb}, {"amu", 1.66053906660E-27L},
        {"kgmole", 1}, {"kgmol", 1}, {"kmole", 1}, {"kmol", 1}, {"lbmole", lb}, {"lbmol", lb}, {"gmole", 1E-3L},
        {"gmol", 1E-3L}, {"mole", 1E-3L},
        {"s", 1}, {"sec", 1}, {"min", 60}, {"h", 3600}, {"hr", 3600}, {"day", 86400}, {"week", 604800},
        {"fortnight", 1209600}, {"year", 365 * 86400.0L}, {"yr", 365 * 86400.0L},
        {"rps", 2 * pi}, {"rpm", 2 * pi / 60}, {"Bq", 1}, {"ci", 3.7E10L}, {"cps", 1}, {"Hz", 1},
        {"K", 1}, {"C", 1}, {"R", 5 / 9.0L}, {"F", 5 / 9.0L}, {"\xB0" "C", 1}, {"\xB0" "F", 5 / 9.0L},
        {"mph", 5280 * ft / 3600}, {"knot", 1852 / 3600.0L},
        {"acre", 43560 * ft * ft}, {"hectare", 1E4L}, {"barn", 1E-28L},
        {"gal", gal}, {"l", 1E-3L}, {"Bu", 2150.42L * in * in * in}, {"ml", 1E-6L}, {"liter", 1E-3L},
        {"quart", gal / 4}, {"oz Volume ", gal / 128}, {"pint", gal / 8},
        {"cfm", ft * ft * ft / 60}, {"gph", gal / 3600}, {"gpm", gal / 60},
        {"N", 1}, {"kN", 1000}, {"lbf", lbf}, {"lb_f", lbf}, {"dyne", 1E-5L},
        {"Pa", 1}, {"milliPa", 1E-3L}, {"microPa", 1E-6L}, {"kPa", 1E3L}, {"MPa", 1E6L}, {"gigaPa", 1E9L},
        {"bar", 1E5L}, {"milliBar", 100}, {"atm", 101325}, {"psia", lbf / (in * in)}, {"psi", lbf / (in * in)},
        {"psig", lbf / (in * in)}, {"psf", lbf / (ft * ft)}, {"mmH2O", g0}, {"mmHg", hg / 1000}, {"inHg", hg * in},
        {"torr", 101325 / 760.0L}, {"inH2O", 249.082L}, {"in.H2O", 249.082L}, {"ftH2O", 12 * 249.082L},
        {"milliJ", 1E-3L}, {"J", 1}, {"kJ", 1E3L}, {"MJ", 1E6L}, {"kWh", 3.6E6L}, {"kWhr", 3.6E6L}, {"GJ", 1E9L},
        {"Btu", btu}, {"MBtu", 1E3L * btu}, {"MMBtu", 1E6L * btu}, {"kBtu", 1E3L * btu}, {"cal", 4.1868L},
        {"kcal", 4186.8L}, {"erg", 1E-7L}, {"ev", e}, {"kev", 1E3L * e}, {"mev", 1E6L * e}, {"bev", 1E9L * e},
        {"therm", 1E5L * btu}, {"therms", 1E5L * btu},
        {"W", 1}, {"hp", 550 * ft * lbf}, {"ton Power ", 12000 * btu / 3600}, {"tons", 12000 * btu / 3600},
        {"microW", 1E-6L}, {"milliW", 1E-3L}, {"kW", 1E3L}, {"MW", 1E6L}, {"MegaW", 1E6L}, {"gW", 1E9L},
        {"gigaW", 1E9L},
        {"poise", 0.1L}, {"centipoise", 1E-3L}, {"cp", 1E-3L}, {"Reyn", lbf / (in * in)}, {"Stoke", 1E-4L},
        {"centiStoke", 1E-6L},
        {"radian", 1}, {"radians", 1}, {"rad", 1}, {"deg", pi / 180}, {"degree", pi / 180}, {"degrees", pi / 180},
        {"rev", 2 * pi}, {"revs", 2 * pi}, {"revolutions", 2 * pi}, {"minute", pi / 10800}, {"quadrant", pi / 2},
        {"Coulomb", 1}, {"Faraday", e * 6.02214076E23L}, {"Abcoulomb", 10}, {"Amp", 1}, {"Ampere", 1},
        {"ohm", 1}, {"kohm", 1000}, {"Volt", 1}, {"millivolt", 1E-3L}, {"kV", 1E3L}, {"MegaVolt", 1E6L},
        {"$", 1}, {"cents", 0.01L}, {"Percent", 0.01L}, {"%", 0.01L}, {"cycle", 1}, {"cycles", 1}, {"person", 1},
        {"persons", 1}};
    int checked = 0;
    for (const auto* u : Units()) {
        auto it = published.find(u->UnitName);
        if (it == published.end())
            it = published.find(u->UnitName + " " + u->DimensionName);
        ASSERT_NE(it, published.end()) << u->UnitName;
        EXPECT_EQ(SevenDigits(u->Factor), SevenDigits(it->second)) << u->UnitName << " in " << u->DimensionName;
        ++checked;
    }
    EXPECT_EQ(checked, 176);
}

TEST_F(UnitTable, FileFormatRules)
{
    const std::string path = Write("u.txt",
                                   "comment lines before the first group, whatever they hold: x y z\r\n"
                                   "nonumber\n"
                                   "$(L)\n"
                                   "skipped 1\n"
                                   "   $Cost ($)\n"
                                   "#$ 1\n"
                                   "}ignored 2\n"
                                   "cents 0.01\n"
                                   "\n"
                                   "$Odd (L^x/T-M^2)\n"
                                   "odd 1E3\n"
                                   "$Twice (LL)\n"
                                   "twice 2.\n"
                                   "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz 5\n"
                                   "$Mass\n"
                                   "oz 0.028349523\n"
                                   "$Volume (L^3)\n"
                                   "oz 2.9E-5\n");
    LoadUnitTableFromFile(path);
    EXPECT_TRUE(fakes.messages.boxes.empty());
    const auto units = Units();
    ASSERT_EQ(units.size(), 7u);
    EXPECT_EQ(units[0]->UnitName, "$");
    EXPECT_EQ(units[0]->Exponents, (UnitExponents{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(units[0]->DimensionName, "Cost ");
    EXPECT_EQ(units[1]->UnitName, "cents");
    EXPECT_EQ(units[2]->Exponents, (UnitExponents{0, -2, -1, 0, 0, 0, 0, 0}));  // ^x is exponent 0
    EXPECT_EQ(units[2]->Factor, 1000);
    EXPECT_EQ(units[3]->Exponents[0], 2);  // LL
    EXPECT_EQ(units[3]->Factor, 2);
    EXPECT_EQ(units[4]->UnitName, "abcdefghijklmnopqrstuvwxyzabcdefghijklmn");  // cut to 40
    EXPECT_EQ(units[5]->DimensionName, "Mass");
    EXPECT_EQ(units[5]->Exponents, UnitExponents{});  // a group line without "(" has no dimensions
    EXPECT_EQ(units[6]->UnitName, "oz");
    EXPECT_EQ(units[6]->Exponents[0], 3);
}

TEST_F(UnitTable, MalformedLineStopsLoadingAndKeepsTheUnitsBefore)
{
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"noblank", "Improper format in Conversions files for noblank."},
        {"ft 0.3048 feet",
         "0.3048 feet can not be converted into a number.  Please check the equation ft 0.3048 feet"},
    };
    for (const auto& c : cases) {
        fakes.messages.boxes.clear();
        LoadUnitTableFromFile(Write("bad.txt", "$Length (L)\nm 1\n" + c.line + "\nkm 1000\n"));
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.line;
        EXPECT_EQ(fakes.messages.boxes[0].text, c.message);
        EXPECT_EQ(UnitCount(), 1);
        EXPECT_EQ(ErrorNumber, 0);
    }
}

TEST_F(UnitTable, MissingFileLeavesTheListEmptyAndConversionsFail)
{
    LoadUnitTableFromFile((dir / "none.txt").string());
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text.rfind("The UNITS.TXT file was not found.", 0), 0u);
    EXPECT_EQ(FirstUnit, nullptr);
    std::string result = "unchanged";
    GetConversionFactor("ft", "m", result);
    EXPECT_EQ(ErrorNumber, 346);
    EXPECT_EQ(result, "unchanged");
    ErrorNumber = 0;
}

TEST_F(UnitTable, StartUpLoadsFromTheDataFolderFindingTheNameInAnyCase)
{
    Write("units.txt", "$Length (L)\nft 0.3048\n");
    ::setenv("KAV_DATA_DIR", dir.c_str(), 1);
    LoadUnitTable();
    ::unsetenv("KAV_DATA_DIR");
    EXPECT_EQ(UnitCount(), 1);
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST_F(UnitTable, StoredFormRoundTripsThroughTheProgramFile)
{
    LoadUnitTableFromFile(kShippedTable);
    const auto stored = StoreUnitTable();
    ASSERT_EQ(stored.size(), 2 + 176 * kStoredUnitRecordSize);
    // Record 6 is ft: name at 0, factor at 41, exponents at 51, group at 83.
    const std::uint8_t* ft = stored.data() + 2 + 5 * kStoredUnitRecordSize;
    EXPECT_EQ(ft[0], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ft + 1), 2), "ft");
    EXPECT_EQ(GetReal80(ft + 41), 0.3048L);
    EXPECT_EQ(GetI32LE(ft + 51), 1);
    EXPECT_EQ(ft[83], 7);

    std::string image(100, 'x');  // program bytes before the table
    image.append(reinterpret_cast<const char*>(stored.data()), stored.size());
    programFile = Write("program", image);
    FreeUnitTable();
    DistributableMode = true;
    DistributableUnitTableSource = [](std::string& file, std::int64_t& offset) {
        file = programFile;
        offset = 100;
        return true;
    };
    LoadUnitTable();
    EXPECT_EQ(UnitCount(), 176);
    EXPECT_EQ(StoreUnitTable().size(), stored.size());
    EXPECT_EQ(Find("oz", "Volume ")->Exponents[0], 3);
    EXPECT_TRUE(fakes.messages.beeps.empty());
}

TEST_F(UnitTable, DamagedStoredFormIsRefusedWithAMessage)
{
    LoadUnitTableFromFile(kShippedTable);
    auto stored = StoreUnitTable();
    auto badLength = stored;
    badLength[2] = 41;  // the first unit's name length, one beyond its field
    stored.resize(stored.size() - 1);  // the count promises more than the file holds
    auto asText = [](const std::vector<std::uint8_t>& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); };
    const std::string truncated = Write("truncated", asText(stored));
    const std::string overlong = Write("overlong", asText(badLength));
    const std::uint8_t zero[2] = {0, 0};
    const std::string empty = Write("empty", std::string(reinterpret_cast<const char*>(zero), 2));

    // Exponents no unit has, which sums and products of a unit text would
    // carry past an int (a fuzzed program's 1795293184 * 9, 0 - -2147483648):
    // ft is record 6, its L exponent at 51 and M at 55.
    auto hugeL = badLength, lowestM = badLength;
    hugeL[2] = 2;
    lowestM[2] = 2;
    PutI32LE(hugeL.data() + 2 + 5 * kStoredUnitRecordSize + 51, 1795293184);
    PutI32LE(lowestM.data() + 2 + 5 * kStoredUnitRecordSize + 55, INT32_MIN);
    const std::string huge = Write("huge", asText(hugeL));
    const std::string lowest = Write("lowest", asText(lowestM));

    struct Case {
        std::string file;
        const char* why;
    } cases[] = {{truncated, "ends before"},
                 {overlong, "longer than"},
                 {huge, "the unit ft has the exponent 1795293184 of L, beyond the 1000 that a unit may have"},
                 {lowest, "the unit ft has the exponent -2147483648 of M, beyond the 1000 that a unit may have"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ResetBeepState();
        fakes.messages.boxes.clear();
        LoadUnitTableFromProgramFile(c.file, 0);
        EXPECT_EQ(FirstUnit, nullptr);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_NE(fakes.messages.boxes[0].text.find(c.why), std::string::npos) << fakes.messages.boxes[0].text;
        EXPECT_EQ(ErrorNumber, 0);
    }

    fakes.messages.boxes.clear();
    fakes.messages.beeps.clear();
    LoadUnitTableFromProgramFile(empty, 0);
    EXPECT_EQ(FirstUnit, nullptr);
    LoadUnitTableFromProgramFile(empty, 2);  // nothing to read at the offset: no message
    EXPECT_TRUE(fakes.messages.boxes.empty());

    ResetBeepState();
    LoadUnitTableFromProgramFile((dir / "missing").string(), 0);
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

// The bound admits itself: a stored unit of the thousandth power of a
// length is read, and a unit text that would pass it (its square, its
// product with itself) is refused as no unit expression, while one that
// stays within it (its quotient by itself) converts.
TEST_F(UnitTable, UnitTextsStayWithinTheExponentBound)
{
    FreeUnitTable();
    AppendUnit("big", 1, UnitExponents{kMaxUnitExponent, 0, 0, 0, 0, 0, 0, 0}, "Huge");
    AppendUnit("small", 1, UnitExponents{-kMaxUnitExponent, 0, 0, 0, 0, 0, 0, 0}, "Huge");
    AppendUnit("m", 1, UnitExponents{1, 0, 0, 0, 0, 0, 0, 0}, "Length");
    const std::vector<std::uint8_t> stored = StoreUnitTable();
    std::string why;
    ASSERT_TRUE(ReadStoredUnitTable(stored.data(), stored.size(), &why)) << why;
    ASSERT_EQ(UnitCount(), 3);
    struct Case {
        const char* from;
        const char* to;
        int error;
        const char* param1;
    };
    const Case cases[] = {
        {"big2", "m", 349, "big2"},
        {"big-big", "m", 349, "big-big"},
        {"big-m", "m", 349, "big-m"},
        {"small-small", "m", 349, "small-small"},
        {"1/small2", "m", 349, "1/small2"},
        {"big/big", "big/big", 0, ""},
        {"big-small", "m/m", 0, ""},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        MessageParams = {};
        std::string result = "untouched";
        GetConversionFactor(c.from, c.to, result);
        EXPECT_EQ(ErrorNumber, c.error) << c.from;
        if (c.error != 0)
            EXPECT_EQ(MessageParams[1], c.param1) << c.from;
        else
            EXPECT_EQ(result, "1") << c.from;
    }
    ErrorNumber = 0;
}

} // namespace
} // namespace kav
