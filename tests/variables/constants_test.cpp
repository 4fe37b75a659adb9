// Constants.txt, the list's sort orders and what Cancel restores, and the
// New Constant dialog's conversions and checks.
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/constants.h"
#include "variables/unit_info.h"
#include "variables/unit_system.h"
#include "variables/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kav {
namespace {

using platform::MsgButton;
using platform::testing::FakeServices;

class ConstantsTest : public ::testing::Test {
protected:
    FakeServices fakes;
    std::filesystem::path dir;

    static void SetUpTestSuite() { LoadUnitTableFromFile(std::string(KAV_SOURCE_DIR) + "/data/UNITS.TXT"); }
    static void TearDownTestSuite() { FreeUnitTable(); }
    void SetUp() override
    {
        ErrorNumber = 0;
        ResetBeepState();
        FreeConstantList();
        ConstantSortDirection = 1;
        UnitSystem = FactoryUnitSystem();
        dir = std::filesystem::temp_directory_path() /
              ("kav_constants_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        FreeConstantList();
        UnitSystem = FactoryUnitSystem();
        std::filesystem::remove_all(dir);
    }
    std::string Write(const std::string& text)
    {
        const auto path = (dir / kConstantsFileName).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (std::size_t k = 0; ConstantAt(k); ++k)
            names.push_back(ConstantAt(k)->Name);
        return names;
    }
};

TEST_F(ConstantsTest, QuestionMarkConvertsTheSIValue)
{
    ASSERT_TRUE(LoadConstantsFile(Write("//comment\r\ng#\tgravity\t9.81\tm/s^2\t?\tft/s^2\r\n")));
    ASSERT_EQ(ConstantList.size(), 1u);
    const TConstantRec& g = *ConstantList[0];
    EXPECT_NEAR(static_cast<double>(g.EngValue), 32.1850404, 1E-9);
    EXPECT_EQ(g.EngValueText, "3.218504E+01");
    EXPECT_EQ(g.SIValueText, "9.81");
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST_F(ConstantsTest, MalformedLinesStopTheReadingKeepingWhatCameBefore)
{
    struct Case {
        const char* line;
        int message;
    } cases[] = {
        {"", 491},                                     // a blank line has no tab
        {"k\tno hash\t1\t\t1\t", 492},                 // a name without "#"
        {"k#\tfive fields\t1\t\t1", 491},
        {"k#\tnot a number\tabc\t\t1\t", 491},
        {"k#\tEnglish not a number\t1\t\tx1\t", 491},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FreeConstantList();
        fakes.messages.boxes.clear();
        ResetBeepState();
        ASSERT_TRUE(LoadConstantsFile(Write(std::string("a#\tfirst\t1\t\t1\t\r\n") + c.line + "\r\nz#\tlast\t2\t\t2\t\r\n")));
        EXPECT_EQ(Names(), std::vector<std::string>{"a#"});
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_EQ(fakes.messages.boxes[0].text.substr(0, 20), LoadMessageText(c.message).substr(0, 20));
        EXPECT_EQ(fakes.messages.boxes[0].kind, 4);
        EXPECT_EQ(ErrorNumber, 0);
    }
}

TEST_F(ConstantsTest, AFailedConversionLeavesOnlyItsConstantOutAndNoErrorStanding)
{
    ASSERT_TRUE(LoadConstantsFile(Write("x#\tbad\t1\tm\t?\tkg\r\ny#\tgood\t1\tm\t?\tft\r\n")));
    EXPECT_EQ(Names(), std::vector<std::string>{"y#"});
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("Inconsistent units"), std::string::npos);
    EXPECT_NEAR(static_cast<double>(ConstantList[0]->EngValue), 3.28084, 1E-6);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ConstantsTest, SortsReverseOnASecondClickAndCancelRestores)
{
    ASSERT_TRUE(LoadConstantsFile(Write("b#\tBeta\t3\tm\t?\tft\r\na#\tAlpha\t2\tkg\t?\tlbm\r\nc#\tGamma\t1\ts\t1\ts\r\n")));
    const ConstantListState opened = SaveConstantListState();
    SortConstants(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a#", "b#", "c#"}));
    ConstantSortDirection = -1;
    SortConstants(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"c#", "b#", "a#"}));
    ConstantSortDirection = 1;
    SortConstants(2);  // by SI value
    EXPECT_EQ(Names(), (std::vector<std::string>{"c#", "a#", "b#"}));
    UnitSystem.SetEnglishUnits(true);  // 2 kg = 4.4 lbm, 3 m = 9.8 ft
    SortConstants(2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"c#", "a#", "b#"}));
    SortConstants(3);  // English units: ft, lbm, s
    EXPECT_EQ(Names(), (std::vector<std::string>{"b#", "a#", "c#"}));
    AppendConstant(std::make_unique<TConstantRec>(TConstantRec{"d#", "Delta", "4", "4", 4, 4, "", ""}));
    RestoreConstantListState(opened);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b#", "a#", "c#"}));
    EXPECT_EQ(ConstantList.size(), 3u);
}

TEST_F(ConstantsTest, SortingNeverMovesAConstantsPosition)
{
    ASSERT_TRUE(LoadConstantsFile(Write("b#\tBeta\t3\t\t3\t\r\na#\tAlpha\t2\t\t2\t\r\n")));
    const int b = FindConstant("B#");
    SortConstants(0);
    EXPECT_EQ(ConstantAt(0)->Name, "a#");
    EXPECT_EQ(FindConstant("b#"), b);
    EXPECT_EQ(ConstantList[static_cast<std::size_t>(b)]->SIValue, 3);
}

TEST_F(ConstantsTest, StoredLinesReadBackWithEveryField)
{
    ASSERT_TRUE(LoadConstantsFile(Write("e#\tElementary charge\t1.602176634E-19\tCoulomb\t?\tCoulomb\r\n"
                                        "pi2#\tDimensionless\t6.28\t\t6.28\t\r\n")));
    SortConstants(0);
    const std::vector<std::string> lines = ConstantsFileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "//Name\tDescription\tSIValue\tSIUnits\tEngValue\t, EngUnits");
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    FreeConstantList();
    ASSERT_TRUE(LoadConstantsFile(Write(text)));
    ASSERT_EQ(ConstantList.size(), 2u);
    EXPECT_EQ(ConstantList[1]->SIUnits, "");
    EXPECT_EQ(ConstantList[1]->EngUnits, "");
    EXPECT_EQ(ConstantList[0]->EngValueText, "1.602177E-19");
    EXPECT_EQ(ConstantList[0]->Description, "Elementary charge");
}

TEST_F(ConstantsTest, ShippedFileLoadsEveryConstantQuietly)
{
    LoadStartupConstants((dir / "none").string());
    EXPECT_TRUE(ConstantsFileFound);
    EXPECT_GE(ConstantList.size(), 10u);
    EXPECT_TRUE(fakes.messages.boxes.empty()) << fakes.messages.boxes[0].text;
    const TConstantRec* R = ConstantList[static_cast<std::size_t>(FindConstant("R#"))].get();
    EXPECT_NEAR(static_cast<double>(R->EngValue), 1.98588, 1E-5);  // Btu/lbmol-R
    // Sorted by description.
    for (std::size_t k = 1; ConstantAt(k); ++k)
        EXPECT_LE(CompareConstantDescriptions(*ConstantAt(k - 1), *ConstantAt(k)), 0);
}

// ---- New Constant

TEST_F(ConstantsTest, NewConstantConvertsTheMissingValue)
{
    NewConstantValues v;
    NewConstantField bad;
    ASSERT_TRUE(ApplyNewConstantConvert({"x#", "", "1", "m", "", "ft"}, v, bad));
    EXPECT_EQ(v.engValueText, "3.280840E+00");
    ASSERT_TRUE(ApplyNewConstantConvert({"x#", "", "", "m", "3.280840", "ft"}, v, bad));
    EXPECT_NEAR(static_cast<double>(v.siValue), 1.0, 1E-6);
    EXPECT_TRUE(NewConstantConvertEnabled("1", " "));
    EXPECT_FALSE(NewConstantConvertEnabled("1", "2"));
    EXPECT_FALSE(NewConstantConvertEnabled("", ""));
}

TEST_F(ConstantsTest, NewConstantRefusals)
{
    AppendConstant(std::make_unique<TConstantRec>(TConstantRec{"Used#", "", "1", "1", 1, 1, "", ""}));
    struct Case {
        NewConstantFields fields;
        int message;  // 0: accepted
        NewConstantField field;
    } cases[] = {
        {{"k", "", "1", "", "", ""}, 492, NewConstantField::Name},
        {{"1k#", "", "1", "", "", ""}, 492, NewConstantField::Name},
        {{"USED#", "", "1", "", "", ""}, 493, NewConstantField::Name},
        {{"k#", "", "1", "", "1", "ft"}, 495, NewConstantField::None},
        {{"k#", "", "1", "m", "", "kg"}, 352, NewConstantField::None},
        {{"k#", "", "abc", "", "", ""}, 2, NewConstantField::SIValue},
        {{"  k#", "", "1", "m", "", "ft"}, 0, NewConstantField::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.name + " " + std::to_string(c.message));
        fakes.messages.boxes.clear();
        ResetBeepState();
        NewConstantField bad = NewConstantField::None;
        std::unique_ptr<TConstantRec> r = AcceptNewConstant(c.fields, bad);
        if (c.message == 0) {
            ASSERT_TRUE(r);
            EXPECT_EQ(r->Name, "k#");
            EXPECT_EQ(r->EngValueText, "3.280840E+00");
            EXPECT_TRUE(fakes.messages.boxes.empty());
            continue;
        }
        EXPECT_FALSE(r);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_EQ(fakes.messages.boxes[0].text.substr(0, 20), LoadMessageText(c.message).substr(0, 20));
        EXPECT_EQ(bad, c.field);
    }
    // English units alone name the SI ones as missing.
    NewConstantField bad;
    fakes.messages.boxes.clear();
    AcceptNewConstant({"k#", "", "1", "", "1", "ft"}, bad);
    EXPECT_NE(fakes.messages.boxes.at(0).text.find("SI units"), std::string::npos);
}

TEST_F(ConstantsTest, NewConstantValuesThatDisagreeAreAcceptedOnlyOnYes)
{
    NewConstantField bad;
    fakes.messages.answers.push_back(MsgButton::No);
    EXPECT_FALSE(AcceptNewConstant({"k#", "", "1000", "J", "1", "Btu"}, bad));
    EXPECT_EQ(fakes.messages.boxes.at(0).kind, 5);
    fakes.messages.answers.push_back(MsgButton::Yes);
    std::unique_ptr<TConstantRec> r = AcceptNewConstant({"k#", "", "1000", "J", "1", "Btu"}, bad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->SIValue, 1000);
    EXPECT_EQ(r->EngValue, 1);
    EXPECT_TRUE(AcceptNewConstant({"k#", "", "1055.056", "J", "1", "Btu"}, bad));
}

// ---- Unit Conversion Info

TEST_F(ConstantsTest, GroupsListTheirDimensionFirst)
{
    const std::vector<std::string> groups = UnitDimensionGroups();
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0], "Length ");
    std::vector<std::string> cost, none;
    for (const std::string& g : groups) {
        if (g.rfind("Cost", 0) == 0)
            for (const UnitsListLine& l : UnitsOfGroup(g))
                cost.push_back(l.text);
        if (g.rfind("Non Dimensional", 0) == 0)
            for (const UnitsListLine& l : UnitsOfGroup(g))
                none.push_back(l.text);
    }
    EXPECT_EQ(cost, (std::vector<std::string>{"($)", "$", "cents"}));
    ASSERT_GE(none.size(), 3u);
    EXPECT_EQ(none[0], "()");
    EXPECT_EQ(none[1], "%");
}

TEST_F(ConstantsTest, UnitSizesInBaseUnitsStayRightAfterAFailure)
{
    std::vector<std::string> lines;
    for (const std::string& g : UnitDimensionGroups()) {
        const std::vector<UnitsListLine> units = UnitsOfGroup(g);
        for (const UnitsListLine& l : units)
            if (l.unit && (l.text == "Btu" || l.text == "ft" || l.text == "lbmol" || l.text == "kmol"))
                lines.push_back(UnitSizeText(l.text, units[0].text));
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 Btu = 1.055056E+03 m^2-kg/sec^2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 ft = 0.3048 m"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 kmol = 1 kgmole"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 lbmol = 4.535924E-01 kgmole"), lines.end());

    // A failure shows the factor 1 and does not stop the next conversion.
    EXPECT_EQ(UnitSizeText("ft", "(M)"), "1 ft = 1 kg");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(UnitSizeText("ft", "(L)"), "1 ft = 0.3048 m");
}

} // namespace
} // namespace kav
