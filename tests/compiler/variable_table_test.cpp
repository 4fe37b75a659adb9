#include "compiler_fixture.h"

#include "compiler/variable_rename.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"

#include <gmock/gmock.h>

#include <map>

namespace kav::testing {
namespace {

TEST_F(CompilerTest, HashSlotsFollowTheNameHash)
{
    // One-letter name: (88-32) + 1024*88 + 32*(-31) + 16*199 = 92360 -> slot 8361.
    EXPECT_EQ(FindVariableSlot("X"), 8361);
    // (65-32) + 1024*66 + 32*(-31) + 16*34 = 67169 -> slot 11170.
    EXPECT_EQ(FindVariableSlot("AB"), 11170);
    // A single index digit does not enter the hash: "[" stands in for it twice.
    EXPECT_EQ(FindVariableSlot("X[1]"), 9510);
    EXPECT_EQ(FindVariableSlot("X[7]"), 9510);
}

TEST_F(CompilerTest, ArrayElementsCollideAndAreToldApartByTheProbe)
{
    for (int k = 1; k <= 9; ++k)
        ASSERT_EQ(AddVariable("X[" + std::to_string(k) + "]"), k);
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(MainModule->VariableHashIndex[9509 + k], k);
        EXPECT_EQ(FindVariableByName("x[" + std::to_string(k) + "]"), k);
    }
}

TEST_F(CompilerTest, ProbePassesOccupiedSlotsAndWrapsToSlotOne)
{
    const int home = FindVariableSlot("X[1]");
    for (int s = home; s <= kVariableHashSlots; ++s)
        MainModule->VariableHashIndex[s] = -1;  // occupied, matching nothing
    EXPECT_EQ(FindVariableSlot("X[1]"), 1);
    const int n = AddVariable("X[1]");
    EXPECT_EQ(MainModule->VariableHashIndex[1], n);
    EXPECT_EQ(FindVariableByName("X[1]"), n);
}

// Names found through an index of whole names must still sit where the
// probe puts them: thousands of names that crowd a few home slots (node
// numbers, array elements, long names differing late), around slots already
// occupied by something that matches nothing, and one name added twice,
// give the same table as placing each name by the plain probe.
TEST_F(CompilerTest, CrowdedNamesTakeTheSlotsOfThePlainProbe)
{
    std::vector<std::string> names;
    for (int k = 0; k < 6000; ++k)
        names.push_back("T_" + std::to_string(k));
    for (int k = 1; k <= 1500; ++k)
        names.push_back("X[" + std::to_string(k) + "]");
    for (int k = 0; k < 1500; ++k)
        names.push_back("TEMPERATURE_OF_NODE_NUMBER_" + std::to_string(k));
    names.push_back("T_17");  // again: takes the same slot, under the new number

    const TModuleRec empty;
    std::vector<std::int16_t> expected(MainModule->VariableHashIndex.size(), 0);
    for (int s = 13990; s <= kVariableHashSlots; s += 3)
        expected[s] = MainModule->VariableHashIndex[s] = -1;  // occupied, matching nothing
    std::map<std::string, int> number;
    for (const std::string& name : names) {
        const std::string key = UpperCase(name.substr(0, 30));
        // The probe: from the home slot (the slot of an empty table) to the
        // slot holding the name or the first empty one.
        int slot = FindVariableSlotIn(empty, key);
        while (expected[slot] != 0 && !(expected[slot] > 0 && MainModule->Variable(expected[slot])->upperName == key))
            slot = slot == kVariableHashSlots ? 1 : slot + 1;
        const int n = AddVariable(name);
        ASSERT_GT(n, 0) << name;
        expected[slot] = static_cast<std::int16_t>(n);
        number[key] = n;
    }
    EXPECT_EQ(MainModule->VariableHashIndex, expected);
    for (const auto& [key, n] : number) {
        EXPECT_EQ(FindVariableByName(key), n) << key;
        EXPECT_EQ(FindVariableByName(LowerCase(key)), n) << key;
    }
    EXPECT_EQ(FindVariableByName("T_6000"), 0);
}

// The index of names: found in either case (the accented letters too), moved
// when the table grows, and after erasing, every other name still found even
// where its probe passed the erased entry (a small table wraps round).
TEST(NameSlotTable, KeepsEveryNameThroughGrowthAndErasing)
{
    TNameSlotTable table;
    std::map<std::string, int> expected;
    std::uint64_t seed = 12345;
    auto next = [&seed](int below) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(below));
    };
    auto check = [&] {
        for (const auto& [name, slot] : expected) {
            ASSERT_EQ(table.Find(name), slot) << name;
            ASSERT_EQ(table.Find(LowerCase(name)), slot) << name;
        }
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string name = (next(2) ? "T_" : "\xC9T\xC9_") + std::to_string(next(600));
        const std::string upper = UpperCase(name);
        if (next(3) == 0) {
            table.Erase(LowerCase(name));
            expected.erase(upper);
        } else {
            const int slot = 1 + next(14000);
            table.Set(upper, slot);
            expected[upper] = slot;
        }
        if (round % 500 == 0)
            check();
    }
    check();
    EXPECT_EQ(table.Find("\xE9t\xE9_1"), expected.count("\xC9T\xC9_1") ? expected["\xC9T\xC9_1"] : 0);
    EXPECT_EQ(table.Find("T_600"), 0);
    // Erasing most names at once: the keys left are still found where the
    // table packs its characters of erased keys away.
    std::size_t k = 0;
    for (auto it = expected.begin(); it != expected.end();) {
        if (k++ % 5 != 0) {
            table.Erase(it->first);
            it = expected.erase(it);
        } else {
            ++it;
        }
    }
    check();
    for (int n = 0; n < 3000; ++n) {
        const std::string name = "LONG_NAME_NUMBER_" + std::to_string(n);
        table.Set(name, 1 + n);
        if (n % 3 != 0)
            table.Erase(name);
        else
            expected[name] = 1 + n;
    }
    check();
    table.Clear();
    EXPECT_EQ(table.Find("T_1"), 0);
    table.Set("T_1", 7);
    EXPECT_EQ(table.Find("t_1"), 7);
}

// The units of a new array element come from the first element of its array
// made before it, whatever names lie between.
TEST_F(CompilerTest, NewArrayElementTakesTheFirstElementsUnits)
{
    const int a1 = AddVariable("A[1]");
    MainModule->Variable(a1)->units = "m";
    const int ab = AddVariable("AB[1]");
    MainModule->Variable(ab)->units = "s";
    AddVariable("A");
    const int a2 = AddVariable("A[2]");
    MainModule->Variable(a2)->units = "kg";
    EXPECT_EQ(MainModule->Variable(AddVariable("A[3]"))->units, "m");
    EXPECT_EQ(MainModule->Variable(AddVariable("AB[7]"))->units, "s");
    EXPECT_EQ(MainModule->Variable(AddVariable("A[4]$"))->units, "");  // a string element takes none
}

// After a rename the index finds the variable by its new name only, and new
// array elements take their units from the first element under the names
// as they now stand.
TEST_F(CompilerTest, RenamedVariablesAreFoundAndGiveUnitsUnderTheirNewNames)
{
    const int a1 = AddVariable("A[1]");
    MainModule->Variable(a1)->units = "m";
    const int a2 = AddVariable("A[2]");
    MainModule->Variable(a2)->units = "s";
    MainModule->Variable(a1)->name = "B[1]";
    ReindexVariable(*MainModule, a1, "A[1]");
    EXPECT_EQ(FindVariableByName("B[1]"), a1);
    EXPECT_EQ(FindVariableByName("A[1]"), 0);
    EXPECT_EQ(MainModule->Variable(AddVariable("A[3]"))->units, "s");
    EXPECT_EQ(MainModule->Variable(AddVariable("B[2]"))->units, "m");
    const int again = AddVariable("A[1]");
    EXPECT_EQ(FindVariableByName("A[1]"), again);
}

// A name is never cut to its first 30 characters, which would make it
// another variable: it is refused with message 18 naming it.
TEST_F(CompilerTest, LongNamesAreRefusedNotCut)
{
    const std::string thirty = "Abcdefghijklmnopqrstuvwxyz1234";
    const int n = FindOrAddVariable(thirty, 0, "");
    ASSERT_GE(n, 1) << ErrorNumber;
    EXPECT_EQ(FindOrAddVariable(thirty + "5", 0, ""), 0);
    EXPECT_EQ(ErrorNumber, 18);
    EXPECT_EQ(LoadMessageText(18),
              "The maximum length of a variable name is 30 characters.  " + thirty + "5 has 31 characters.");
    EXPECT_EQ(MainModule->variableCount, 1);
    EXPECT_EQ(MainModule->Variable(n)->name, thirty);

    // The names a header checks say the same.
    ErrorNumber = 0;
    std::string header = thirty + "[10]";
    CheckVariableName(header);
    EXPECT_EQ(ErrorNumber, 18);
    EXPECT_EQ(MessageParams[1], thirty + "[10]");
    EXPECT_EQ(MessageParams[2], "34");
}

TEST_F(CompilerTest, TenThousandAndFirstVariableIsMessage70)
{
    for (int k = 1; k <= kMaxVariables; ++k)
        ASSERT_EQ(AddVariable("V" + std::to_string(k)), k) << ErrorNumber;
    EXPECT_EQ(AddVariable("ONEMORE"), 0);
    EXPECT_EQ(ErrorNumber, 70);
    EXPECT_EQ(PendingHelpContext, 17);
    EXPECT_EQ(MainModule->variableCount, kMaxVariables);
    EXPECT_THAT(LoadMessageText(70), ::testing::StartsWith("KAV provides memory space for up to 10000 variables."));
    // Every variable is still found.
    EXPECT_EQ(FindVariableByName("v1"), 1);
    EXPECT_EQ(FindVariableByName("V10000"), 10000);
}

TEST_F(CompilerTest, NewVariablesTakeTheirFirstLetterDefaults)
{
    TDefaultVarInfoRec t = FactoryDefaultVarInfo();
    t.SetGuess(300);
    t.SetLower(0);
    t.SetUnits("K");
    t.SetDisplayFormat(dvFixed);
    t.SetDigits(2);
    DefaultVarInfoTable.Entry(20) = t;
    TDefaultVarInfoRec h = FactoryDefaultVarInfo();
    h.SetDisplayFormat(dvHidden);
    DefaultVarInfoTable.Entry(8) = h;

    const TVariableRec& temp = *MainModule->Variable(AddVariable("t_1"));
    EXPECT_EQ(temp.guess, 300);
    EXPECT_EQ(temp.lowerLimit, 0);
    EXPECT_EQ(temp.upperLimit, InfinityValue);
    EXPECT_EQ(temp.units, "K");
    EXPECT_EQ(temp.displayKind, nfFixed);
    EXPECT_EQ(temp.digits, 2);
    EXPECT_EQ(temp.displayStyle, 1);
    EXPECT_TRUE(IsNotSet(temp.value));
    EXPECT_EQ(temp.listPosition, 0);
    EXPECT_EQ(temp.arrayFirstIndex, kArrayIndexUnknown);
    EXPECT_EQ(temp.uncertaintyState, kNoUncertainty);

    const TVariableRec& hidden = *MainModule->Variable(AddVariable("H"));
    EXPECT_EQ(hidden.displayStyle, 0);
    EXPECT_EQ(hidden.displayKind, nfAutomatic);

    const TVariableRec& plain = *MainModule->Variable(AddVariable("q"));
    EXPECT_EQ(plain.guess, 1);
    EXPECT_EQ(plain.lowerLimit, -InfinityValue);
    EXPECT_EQ(plain.displayKind, nfAutomatic);
    EXPECT_EQ(plain.digits, 4);
    EXPECT_EQ(plain.units, "");

    // A module-qualified name has no letter entry: the factory defaults.
    const TVariableRec& qualified = *MainModule->Variable(AddVariable("@1\\1.T"));
    EXPECT_EQ(qualified.guess, 1);
    EXPECT_EQ(qualified.units, "");
}

TEST_F(CompilerTest, StringVariablesStartAtTheUnsetText)
{
    for (const char* name : {"a$", "B$[2]"}) {
        const TVariableRec& s = *MainModule->Variable(AddVariable(name));
        EXPECT_EQ(s.stringVariable, 1) << name;
        EXPECT_EQ(s.displayKind, nfString);
        EXPECT_EQ(s.digits, 0);
        EXPECT_EQ(s.value, 1);
        EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(s.value)), "??");
    }
}

TEST_F(CompilerTest, NewArrayElementTakesTheUnitsOfTheArray)
{
    MainModule->Variable(AddVariable("P[1]"))->units = "kPa";
    MainModule->Variable(AddVariable("PP[1]"))->units = "bar";
    EXPECT_EQ(MainModule->Variable(AddVariable("p[2]"))->units, "kPa");
    EXPECT_EQ(MainModule->Variable(AddVariable("P"))->units, "");
}

TEST_F(CompilerTest, ModuleVariableStartsFromTheMainProgramVariable)
{
    TVariableRec& main = *MainModule->Variable(AddVariable("T"));
    main.guess = 25;
    main.lowerLimit = -10;
    main.upperLimit = 100;
    main.units = "C";
    TModuleRec* pump = NewModule();
    pump->name = "Pump";
    pump->upperName = "PUMP";
    CurrentModule = pump;

    const TVariableRec& t = *pump->Variable(AddVariable("t"));
    EXPECT_EQ(t.guess, 25);
    EXPECT_EQ(t.lowerLimit, -10);
    EXPECT_EQ(t.upperLimit, 100);
    EXPECT_EQ(t.units, "C");

    // The Module's own name is no variable of it.
    EXPECT_EQ(FindOrAddVariable("pump", 0, ""), 0);
    EXPECT_EQ(ErrorNumber, 253);
    EXPECT_EQ(pump->variableCount, 1);
}

TEST_F(CompilerTest, FirstUseRegistersTheUnknownsInOrder)
{
    for (const char* name : {"c", "a", "b"})
        AddVariable(name);
    ASSERT_TRUE(MainModule->unknownsList.empty());
    NewEquation("e", 1);
    FindOrAddVariable("B", 0, "");
    FindOrAddVariable("C", 0, "");
    FindOrAddVariable("b", 0, "");
    EXPECT_EQ(MainModule->unknownsList, (std::vector<std::int16_t>{3, 1}));
    EXPECT_EQ(MainModule->firstUseList, (std::vector<std::int16_t>{3, 1}));
    EXPECT_EQ(Var("b")->listPosition, 1);
    EXPECT_EQ(Var("c")->listPosition, 2);
    // The spelling of the first use in this compile becomes the name.
    EXPECT_EQ(Var("b")->name, "B");
    // The equation saw two different unknowns.
    EXPECT_EQ(CurrentEquation->firstVariable, 3);
    EXPECT_EQ(CurrentEquation->singleVariable, 0);

    RemoveVariableFromModuleList(3);
    EXPECT_EQ(MainModule->unknownsList, (std::vector<std::int16_t>{1}));
    EXPECT_EQ(Var("c")->listPosition, 1);
}

TEST_F(CompilerTest, KnownVariablesKeepAnEquationSingle)
{
    Fix("k", 2);
    NewEquation("e", 1);
    FindOrAddVariable("x", 0, "");
    FindOrAddVariable("k", 0, "");
    EXPECT_EQ(CurrentEquation->singleVariable, 1);
}

TEST_F(CompilerTest, AuxiliaryEquationsOnlyRespellTheirVariables)
{
    AddVariable("x");
    CompilingAuxiliaryEquation = true;
    RecordVariableFirstUse(1, "X");
    CompilingAuxiliaryEquation = false;
    EXPECT_TRUE(MainModule->unknownsList.empty());
    EXPECT_EQ(Var("x")->name, "X");
}

struct NameCheck {
    const char* name;
    int error;
    const char* after;
};

class CheckName : public CompilerTest, public ::testing::WithParamInterface<NameCheck> {};

TEST_P(CheckName, ValidatesAndFoldsSubscripts)
{
    Fix("N", 3);
    std::string name = GetParam().name;
    CheckVariableName(name);
    EXPECT_EQ(ErrorNumber, GetParam().error) << GetParam().name;
    if (GetParam().error == 0) {
        EXPECT_EQ(name, GetParam().after);
    }
    if (GetParam().error == 16) {
        EXPECT_EQ(PendingHelpContext, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, CheckName,
    ::testing::Values(NameCheck{"", 0, ""}, NameCheck{"Tank_1.T", 0, "Tank_1.T"}, NameCheck{"@2\\1.x", 0, "@2\\1.x"},
                      NameCheck{"X[N+1,2]", 0, "X[4,2]"}, NameCheck{"1x", 16, ""}, NameCheck{"a+b", 16, ""},
                      NameCheck{"a{b", 16, ""}, NameCheck{"a\"b", 16, ""}, NameCheck{"abcdefghijklmnopqrstuvwxyz12345", 18, ""},
                      NameCheck{"Abcdefghijklmnopqrstuvwxyz[N]", 0, "Abcdefghijklmnopqrstuvwxyz[3]"},
                      NameCheck{"Abcdefghijklmnopqrstuvwxyz[N+97]", 18, ""}));

class RoutineTest : public CompilerTest {
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        routine = new TFunctionRec();
        routine->name = "Pwr";
        routine->upperName = "PWR";
        FunctionTable[1] = routine;
        FunctionCount = 1;
        OpenFunctionIndex = 1;
        FindOrAddLocal("Pwr", 0);  // the result comes first
    }
    TFunctionRec* routine = nullptr;
};

TEST_F(RoutineTest, LocalsAreNumberedInOrderAfterTheResult)
{
    EXPECT_EQ(FindOrAddLocal("a", 0), 1);
    EXPECT_EQ(FindOrAddLocal("b$", 0), 2);
    EXPECT_EQ(FindOrAddLocal("A", 0), 1);
    EXPECT_EQ(routine->locals->next->next->isString, 1);
    EXPECT_EQ(FindOrAddLocal("pwr", 0), 0);
    EXPECT_EQ(ErrorNumber, 0);

    routine->outputCount = 1;  // a Procedure: its name is no local
    EXPECT_EQ(FindOrAddLocal("pwr", 0), 0);
    EXPECT_EQ(ErrorNumber, 253);
    EXPECT_EQ(PendingHelpContext, 148);
}

TEST_F(RoutineTest, FindFunctionLocalGivesTheKnownValue)
{
    FindOrAddLocal("k", 0);
    routine->locals->next->known = -1;
    routine->locals->next->value = 2.5L;
    std::int32_t known = 0;
    real value = 0;
    EXPECT_EQ(FindFunctionLocal("K", known, value), 1);
    EXPECT_EQ(known, -1);
    EXPECT_EQ(value, 2.5L);
    EXPECT_EQ(FindFunctionLocal("nope", known, value), 0);
    EXPECT_EQ(known, 0);
    EXPECT_EQ(ErrorNumber, 0);
    FindFunctionLocal("X[i]", known, value);
    EXPECT_EQ(ErrorNumber, 481);
}

TEST_F(RoutineTest, LocalIndexSlots)
{
    EXPECT_EQ(FindLocalVariableSlot("A", 1), 0);  // no index yet
    TLocalVarRec* a = routine->locals;
    a->upperName = "A";
    routine->hashSize = 8;
    routine->localHash.assign(9, nullptr);
    // 1024*65 + 32*(-31) + 16*199 + 33 = 68785; 68785 mod 8 = 1 -> slot 2.
    EXPECT_EQ(FindLocalVariableSlot("A", 1), 2);
    routine->localHash[2] = a;
    EXPECT_EQ(FindLocalVariableSlot("A", 1), 2);
    routine->localHash[3] = a;
    // "Q" also starts at slot 2 (1024*81 + 2225 - 16 = 85153... mod 8 = 1) and probes on.
    EXPECT_EQ(FindLocalVariableSlot("Q", 1), 4);
    routine->hashSize = 4;
    EXPECT_EQ(FindLocalVariableSlot("A", 1), 0);
}

TEST_F(CompilerTest, StringVariableIndexIsReadAtCompileTime)
{
    const int n = AddVariable("u$");
    MainModule->Variable(n)->value = StoreStringValue("ft");
    NewEquation("x", 1);
    CurrentEquation->hasText = true;
    CurrentEquation->text = "x";
    std::string text;
    const int index = GetStringVarIndex("U$", text);
    EXPECT_EQ(text, "ft");
    EXPECT_EQ(GetStringValue(index), "ft");
    EXPECT_EQ(CurrentEquation->text, "~x");

    EXPECT_EQ(GetStringVarIndex("plain", text), 0);
    EXPECT_EQ(text, "plain");
}

TEST_F(CompilerTest, WholeNames)
{
    const std::string delims = DelimiterChars;
    EXPECT_TRUE(IsWholeNameAt("x", "x+1", 1, delims));
    EXPECT_TRUE(IsWholeNameAt("x", "a*x", 3, delims));
    EXPECT_FALSE(IsWholeNameAt("x", "max", 3, delims));
    EXPECT_FALSE(IsWholeNameAt("x", "x1", 1, delims));
    EXPECT_TRUE(IsWholeNameAt("n", "1..n]", 4, delims));
}

} // namespace
} // namespace kav::testing
