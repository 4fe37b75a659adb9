/*
 * Checks the default variable settings kept per first letter and the lookup of named constants.
 * The settings are stored as fixed-size byte records, so the tests compare accessor results with
 * raw bytes and send a whole table through ToBytes and FromBytes. The constants live in the global
 * ConstantList.
 */
#include "variables/constants.h"
#include "variables/default_var_info.h"
#include "runtime/number_text.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(DefaultVarInfo, FactoryEntryAndItsStoredBytes)
{
    const TDefaultVarInfoRec r = FactoryDefaultVarInfo();
    EXPECT_EQ(r.Guess(), 1);
    EXPECT_EQ(r.Lower(), -InfinityValue);
    EXPECT_EQ(r.Upper(), InfinityValue);
    EXPECT_EQ(r.DisplayFormat(), dvAutomatic);
    EXPECT_EQ(r.Digits(), 4);
    EXPECT_EQ(r.Units(), "");
    EXPECT_EQ(r.bytes[30], 3);
    EXPECT_EQ(r.bytes[31], 4);
    EXPECT_EQ(r.bytes[33], 0);
    EXPECT_EQ(GetReal80(&r.bytes[0]), 1);
}

TEST(DefaultVarInfo, TableRoundTripsItsBytesLetterByLetter)
{
    TDefaultVarInfoTable t = FactoryDefaultVarInfoTable();
    t.Entry(20).SetGuess(300);
    t.Entry(20).SetUnits("K");
    const auto bytes = t.ToBytes();
    // 26 letters of 64 bytes each give 1664. Entry(20) counts from 1, so its record starts at 19 *
    // 64 = 1216, with the units' length at offset 33 and their text from 34.
    EXPECT_EQ(bytes.size(), 1664u);
    EXPECT_EQ(GetReal80(&bytes[19 * 64]), 300);
    EXPECT_EQ(bytes[19 * 64 + 33], 1);
    EXPECT_EQ(bytes[19 * 64 + 34], 'K');
    TDefaultVarInfoTable back;
    back.FromBytes(bytes.data());
    EXPECT_EQ(back, t);
}

TEST(DefaultVarInfo, EntryOfANameIsItsUpperCaseFirstLetter)
{
    EXPECT_EQ(DefaultVarInfoIndex("A1"), 1);
    EXPECT_EQ(DefaultVarInfoIndex("t"), 20);
    EXPECT_EQ(DefaultVarInfoIndex("Z"), 26);
    // Entries run from 1 to 26; 0 means the name does not begin with a letter.
    EXPECT_EQ(DefaultVarInfoIndex("@1\\x"), 0);
    EXPECT_EQ(DefaultVarInfoIndex(""), 0);
}

TEST(Constants, FoundByNameWithoutRegardToCase)
{
    ConstantList.push_back(std::make_unique<TConstantRec>(TConstantRec{"R#", "gas constant", "8.314", "", 8.314L, 1.986L, "kJ/kmol-K", "Btu/lbmol-R"}));
    ConstantList.push_back(std::make_unique<TConstantRec>(TConstantRec{"g#", "gravity", "", "", 9.81L, 32.17L, "m/s^2", "ft/s^2"}));
    EXPECT_EQ(FindConstant("G#"), 1);
    // Unlike the letter entries, constants are numbered from 0, so a miss is -1.
    EXPECT_EQ(FindConstant("r#"), 0);
    EXPECT_EQ(FindConstant("q#"), -1);
    EXPECT_EQ(ConstantList[1]->Units(true), "ft/s^2");
    EXPECT_EQ(ConstantList[0]->Value(false), 8.314L);
    ConstantList.clear();
}

} // namespace
} // namespace kav
