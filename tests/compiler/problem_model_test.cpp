#include "compiler_fixture.h"

#include "runtime/byte_record.h"

namespace kav::testing {
namespace {

TEST(StoredVariable, FieldsStandAtTheirOffsets)
{
    TVariableRec v;
    v.name = "Tank_Pressure";
    v.value = 101.325L;
    v.guess = 100;
    v.lowerLimit = -InfinityValue;
    v.upperLimit = 5000;
    v.blockingMark = 1;
    v.listPosition = -1;
    v.displayKind = nfFixed;
    v.digits = 3;
    v.units = "kPa";
    v.guessSource = 4;
    v.lowerSource = 5;
    v.upperSource = 6;
    v.blockNumber = 9;
    v.arrayFirstIndex = 2;
    v.arrayColumn = 3;
    v.displayStyle = 7;

    const StoredVariable b = EncodeStoredVariable(v);
    EXPECT_EQ(b[0], 13);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1]), 13), "Tank_Pressure");
    EXPECT_EQ(GetReal80(&b[31]), 101.325L);
    EXPECT_EQ(GetReal80(&b[41]), 100);
    EXPECT_EQ(GetReal80(&b[51]), -InfinityValue);
    EXPECT_EQ(GetReal80(&b[61]), 5000);
    EXPECT_EQ(b[71], 1);
    EXPECT_EQ(GetI16LE(&b[72]), -1);
    EXPECT_EQ(b[74], nfFixed);
    EXPECT_EQ(GetI16LE(&b[75]), 3);
    EXPECT_EQ(b[77], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[78]), 3), "kPa");
    EXPECT_EQ(GetI16LE(&b[108]), 4);
    EXPECT_EQ(GetI16LE(&b[110]), 5);
    EXPECT_EQ(GetI16LE(&b[112]), 6);
    EXPECT_EQ(GetI16LE(&b[114]), 0);  // the block number is not stored
    EXPECT_EQ(GetI16LE(&b[116]), 2);
    EXPECT_EQ(GetI16LE(&b[118]), 3);
    EXPECT_EQ(GetI16LE(&b[120]), 7);

    TVariableRec back;
    DecodeStoredVariable(b, back);
    EXPECT_EQ(back.name, v.name);
    EXPECT_EQ(back.value, v.value);
    EXPECT_EQ(back.lowerLimit, v.lowerLimit);
    EXPECT_EQ(back.listPosition, -1);
    EXPECT_EQ(back.units, "kPa");
    EXPECT_EQ(back.upperSource, 6);
    EXPECT_EQ(back.blockNumber, 0);
    EXPECT_EQ(back.arrayFirstIndex, kArrayIndexUnknown);  // recomputed after reading
    EXPECT_EQ(back.arrayColumn, 0);
    EXPECT_EQ(back.displayStyle, 7);
}

// Units a solve gave are stored with the mark that says so, and come back
// marked (the next solve replaces them); units the user gave come back as
// the user's. The mark names nothing without units.
TEST(StoredVariable, AutomaticUnitsTravelMarkedAndLongTextsAreCut)
{
    TVariableRec v;
    v.name = std::string(35, 'a');
    v.units = "kJ/kg";
    v.unitsAutomatic = 1;
    const StoredVariable b = EncodeStoredVariable(v);
    EXPECT_EQ(b[0], 30);
    EXPECT_EQ(b[77], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[78]), 5), "kJ/kg");
    EXPECT_EQ(GetI16LE(&b[114]), 1);
    TVariableRec automatic;
    DecodeStoredVariable(b, automatic);
    EXPECT_EQ(automatic.units, "kJ/kg");
    EXPECT_EQ(automatic.unitsAutomatic, 1);
    EXPECT_EQ(automatic.blockNumber, 0);
    v.unitsAutomatic = 0;
    TVariableRec given;
    DecodeStoredVariable(EncodeStoredVariable(v), given);
    EXPECT_EQ(given.units, "kJ/kg");
    EXPECT_EQ(given.unitsAutomatic, 0);
    v.units.clear();
    v.unitsAutomatic = 1;
    EXPECT_EQ(GetI16LE(&EncodeStoredVariable(v)[114]), 0);
    StoredVariable bad = b;
    bad[0] = 200;  // a length the field cannot hold
    TVariableRec back;
    DecodeStoredVariable(bad, back);
    EXPECT_EQ(back.name.size(), 30u);
}

TEST_F(CompilerTest, NewModulesAreNumberedByPosition)
{
    EXPECT_EQ(ModuleList.size(), 1u);
    EXPECT_EQ(MainModule->moduleNumber, 0);
    EXPECT_TRUE(MainModule->HasSparseStructure());
    EXPECT_EQ(MainModule->origin, "Main");
    EXPECT_EQ(MainModule->VariableHashIndex.size(), 14001u);
    TModuleRec* m = NewModule();
    EXPECT_EQ(m->moduleNumber, 1);
    EXPECT_FALSE(m->HasSparseStructure());
    EXPECT_EQ(m->endStart, 32766);
    EXPECT_EQ(m->headerHasColon, 1);
    EXPECT_EQ(MainModule, ModuleList[0]);
}

} // namespace
} // namespace kav::testing
