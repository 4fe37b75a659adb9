// .DVI files, the DEFVARINFO and UNITS macro lines.
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(DefaultInfoFile, StoredFileIs1675BytesBehindItsHead)
{
    TDefaultVarInfoTable t = FactoryDefaultVarInfoTable();
    t.Entry(20).SetGuess(300);
    t.Entry(20).SetUnits("K");
    const std::vector<std::uint8_t> bytes = EncodeDVIFile(t);
    ASSERT_EQ(bytes.size(), 1675u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 6), "DVI_1");
    for (int i = 6; i < 11; ++i)
        EXPECT_EQ(bytes[i], 0);

    // Any head is accepted; the table reads back whole.
    std::vector<std::uint8_t> other = bytes;
    other[0] = 9;
    other.push_back(0xFF);
    TDefaultVarInfoTable back;
    ErrorNumber = 0;
    ASSERT_TRUE(DecodeDVIFile(other, "a.dvi", back));
    EXPECT_EQ(back, t);
}

TEST(DefaultInfoFile, RefusesWhatNoTableCanHold)
{
    const std::vector<std::uint8_t> good = EncodeDVIFile(FactoryDefaultVarInfoTable());
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t at;  // byte changed (0: none)
        std::uint8_t value;
        int message;
        const char* fragment;
    } cases[] = {
        {"short", 1674, 0, 0, 668, "1674 bytes"},
        {"empty", 0, 0, 0, 668, "0 bytes"},
        {"format", 1675, 11 + 64 * 2 + 30, 7, 669, "display format of letter C"},
        {"digits", 1675, 11 + 64 * 25 + 31, 12, 669, "digit count of letter Z"},
        {"negative digits", 1675, 11 + 32, 0xFF, 669, "digit count of letter A"},
        {"units length", 1675, 11 + 64 + 33, 31, 669, "units text of letter B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.size));
        if (c.at)
            bytes[c.at] = c.value;
        TDefaultVarInfoTable t = FactoryDefaultVarInfoTable();
        t.Entry(1).SetGuess(7);
        const TDefaultVarInfoTable before = t;
        ErrorNumber = 0;
        EXPECT_FALSE(DecodeDVIFile(bytes, "x.dvi", t));
        EXPECT_EQ(ErrorNumber, c.message);
        EXPECT_NE(LoadMessageText(ErrorNumber).find(c.fragment), std::string::npos) << LoadMessageText(ErrorNumber);
        EXPECT_EQ(t, before);
    }
    ErrorNumber = 0;
}

TEST(DefaultInfoFile, MacroLinesNameOnlyTheChangedParts)
{
    const TDefaultVarInfoTable before = FactoryDefaultVarInfoTable();
    TDefaultVarInfoTable after = before;
    after.Entry(20).SetGuess(300);
    after.Entry(20).SetUnits("K");
    after.Entry(1).SetDisplayFormat(dvFixed);
    after.Entry(1).SetDigits(2);
    after.Entry(8).SetDisplayFormat(dvHidden);
    after.Entry(12).SetLower(0);
    after.Entry(12).SetUpper(InfinityValue);  // unchanged
    after.Entry(26).SetDigits(4);               // unchanged
    const std::vector<std::string> lines = DefVarInfoMacroLines(before, after);
    EXPECT_EQ(lines, (std::vector<std::string>{"DEFVARINFO A   DISPLAY=F2", "DEFVARINFO H   DISPLAY=H0",
                                               "DEFVARINFO L  LOWER=0", "DEFVARINFO T  GUESS=300  UNITS='K'"}));
}

TEST(UnitSystemMacroLine, WordsFollowEachFlag)
{
    TUnitSystemRec u = FactoryUnitSystem();
    EXPECT_EQ(UnitsMacroLine(u), "UNITS C kPa MASS DEG ");
    u.SetAbsoluteTemperature(true);
    EXPECT_EQ(UnitsMacroLine(u), "UNITS K kPa MASS DEG ");
    u.SetEnglishUnits(true);
    u.SetBarOrAtm(true);
    u.SetMolarBasis(true);
    u.SetRadians(true);
    EXPECT_EQ(UnitsMacroLine(u), "UNITS R atm MOLAR RAD ");
    u.SetU8(3, 2);  // a flag byte no dialog writes: no word
    EXPECT_EQ(UnitsMacroLine(u), "UNITS R MOLAR RAD ");
}

} // namespace
} // namespace kav
