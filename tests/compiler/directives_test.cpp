// The directives of the equation text: settings changed at once ($WARN,
// $UNITS, $ARRAY, $COMPLEX), requests recorded for after the solve
// ($SaveLookup, $IntegralTable, $Export) and their errors.
#include "compiler/directives.h"

#include "driver_fixture.h"
#include "tables/table_services.h"

#include <string>
#include <vector>

namespace kav::testing {
namespace {

// Replaces the table window hooks with a list of tab names, so that lookup directives can be
// tested without a real table window. Tests either hand a single line to Run or pass a whole text
// through Solve.
class DirectivesTest : public DriverTest {
protected:
    // Static because the hooks are plain function pointers: the lambdas assigned to them cannot
    // capture the fixture object.
    static inline std::vector<std::string> lookupTabs;
    static inline int arraysFreed = 0;

    bool (*savedExists)(int) = nullptr;
    std::int32_t (*savedCount)(int) = nullptr;
    std::string (*savedCaption)(int, std::int32_t) = nullptr;
    void (*savedFreeArrays)() = nullptr;

    void SetUp() override
    {
        DriverTest::SetUp();
        // Must follow DriverTest::SetUp, whose ResetState sets DirectiveHandler to null.
        InstallDirectiveHandler();
        savedExists = TableWindowExists;
        savedCount = TableTabCount;
        savedCaption = TableTabCaption;
        savedFreeArrays = FreeArraysTableWindow;
        // Static members outlive a test, so both are set anew here. "Lookup 1" is table 1 and
        // "Steam" is table 2.
        lookupTabs = {"Lookup 1", "Steam"};
        arraysFreed = 0;
        // Only window kind 2 exists, and only while it has tabs, so a test removes the window by
        // clearing lookupTabs.
        TableWindowExists = [](int kind) { return kind == 2 && !lookupTabs.empty(); };
        TableTabCount = [](int) { return static_cast<std::int32_t>(lookupTabs.size()); };
        // Tabs are numbered from 1, the vector from 0.
        TableTabCaption = [](int, std::int32_t t) { return lookupTabs[static_cast<std::size_t>(t - 1)]; };
        FreeArraysTableWindow = [] { ++arraysFreed; };
    }
    void TearDown() override
    {
        // The original hooks are back in place before DriverTest::TearDown resets the problem.
        TableWindowExists = savedExists;
        TableTabCount = savedCount;
        TableTabCaption = savedCaption;
        FreeArraysTableWindow = savedFreeArrays;
        // ResetState does not cover this global; a value left at 1 would make later tests look as
        // if they were inside a Function.
        OpenFunctionIndex = 0;
        DriverTest::TearDown();
    }

    // One directive line as the line loop hands it over; true when it was handled.
    static bool Run(const std::string& text)
    {
        // Clears what an earlier line reported, so that the checks after Run see this line's error
        // and parameters. UserStopFlag is not cleared; tests that raise it must reset it
        // themselves.
        ErrorNumber = 0;
        MessageParams = {};
        std::string line = text;
        bool handled = false;
        DirectiveProcessor(line, handled);
        return handled;
    }
};

TEST_F(DirectivesTest, OnOffSettings)
{
    struct Case {
        const char* text;
        bool before;
        bool after;
    };
    // Keywords and arguments ignore case, and blanks inside the argument are dropped, so " O N "
    // counts as ON. MAYBE is tried from both states to show that an unknown word keeps the setting
    // instead of forcing one value, and that it raises no error.
    const Case warnings[] = {
        {"$WARN OFF", true, false},     {"$WARN ON", false, true},     {"$WARNINGS OFF", true, false},
        {"$warnings on", false, true},  {"$WARN  O N ", false, true},  {"$WARN MAYBE", true, true},
        {"$WARN MAYBE", false, false},
    };
    for (const Case& c : warnings) {
        SCOPED_TRACE(c.text);
        Preferences.SetDisplayWarningMessages(c.before);
        EXPECT_TRUE(Run(c.text));
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_EQ(Preferences.DisplayWarningMessages(), c.after);
    }

    const Case arrays[] = {
        {"$ARRAY ON", false, true},
        {"$ARRAYS OFF", true, false},
        {"$Array   on", false, true},
        {"$ARRAY SOMETIMES", true, true},
    };
    for (const Case& c : arrays) {
        SCOPED_TRACE(c.text);
        Preferences.SetFlag(PreferencesRec::kArraysWindow, c.before);
        arraysFreed = 0;
        EXPECT_TRUE(Run(c.text));
        EXPECT_EQ(Preferences.ArraysWindow(), c.after);
        // One call is expected only when the flag goes from on to off; ON and the unknown word
        // SOMETIMES must leave the count at 0.
        EXPECT_EQ(arraysFreed, c.before && !c.after ? 1 : 0) << "only OFF frees the Arrays table window";
    }
}

TEST_F(DirectivesTest, UnitsWords)
{
    struct Case {
        const char* text;
        bool english, molar, absolute, barOrAtm, radians;
    };
    // Each from the factory unit system: SI, mass, C, kPa, degrees.
    const Case cases[] = {
        {"$UNITS ENG F PSIA", true, false, false, false, false},
        {"$UNITS SI MOLAR K", false, true, true, false, false},
        {"$UNITS RADIANS BAR R", false, false, true, true, true},
        {"$UNITSYSTEM ENG MOLE DEGREES ATM", true, true, false, true, false},
        {"$units eng mass kpa c", true, false, false, false, false},
        {"$UNITS ENGLISH CELSIUS KELVIN PA", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A directive changes only the settings its words name, so without this reset the English
        // units left on by the fifth case would still be on in the sixth, which expects them off.
        UnitSystem = FactoryUnitSystem();
        EXPECT_TRUE(Run(c.text));
        EXPECT_EQ(UnitSystem.EnglishUnits(), c.english);
        EXPECT_EQ(UnitSystem.MolarBasis(), c.molar);
        EXPECT_EQ(UnitSystem.AbsoluteTemperature(), c.absolute);
        EXPECT_EQ(UnitSystem.BarOrAtm(), c.barOrAtm);
        EXPECT_EQ(UnitSystem.Radians(), c.radians);
    }
    // Temperature and pressure words leave the choice of SI or English alone.
    UnitSystem = FactoryUnitSystem();
    // English is set by hand because the factory system is SI; otherwise a directive that wrongly
    // switched to SI would go unnoticed.
    UnitSystem.SetEnglishUnits(true);
    Run("$UNITS K BAR");
    EXPECT_TRUE(UnitSystem.EnglishUnits());
    // Radians set the angle factor with the flag.
    Run("$UNITS RAD");
    EXPECT_EQ(UnitSystem.AngleFactor(), 1.0L);
}

TEST_F(DirectivesTest, SaveLookupRequests)
{
    CurrentLineNumber = 7;
    struct Case {
        const char* text;
        const char* file;  // recorded file text
        std::int32_t table;
    };
    // Table names match without regard to case, so 'steam' finds table 2. A quoted file name
    // without an extension gets ".LKT", and a string variable such as File$ is recorded by its
    // name, without quotes.
    const Case cases[] = {
        {"$SaveLookup 'Lookup 1' 'out.csv'", "out.csv", 1},
        {"$SAVELOOKUP 'steam'   'out.txt'", "out.txt", 2},
        {"$SAVELOOK 'Lookup 1' 'a.lkt'", "a.lkt", 1},
        {"$SaveLookup 'Steam' 'results'", "results.LKT", 2},
        {"$SaveLookup 'Steam' ?", "?7", 2},
        {"$SaveLookup 'Steam' File$", "File$", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Requests are appended to a global list, so it is emptied to let each case expect exactly
        // one entry.
        SaveLookupList.clear();
        SaveLookupPending = false;
        EXPECT_TRUE(Run(c.text));
        EXPECT_EQ(ErrorNumber, 0);
        ASSERT_EQ(SaveLookupList.size(), 1u);
        EXPECT_EQ(SaveLookupList[0].text, c.file);
        EXPECT_EQ(SaveLookupList[0].table, c.table);
        EXPECT_TRUE(SaveLookupPending);
    }

    // A table named by a string variable is recorded as minus its number.
    SaveLookupList.clear();
    EXPECT_TRUE(Run("$SaveLookup Table$ 'x.csv'"));
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_EQ(SaveLookupList.size(), 1u);
    // The directive itself enters Table$ among the variables, since nothing in this test declares
    // it. Variable numbers start at 1, so the negative value cannot be confused with a table
    // number or with 0.
    const int v = FindVariableByName("Table$");
    ASSERT_GT(v, 0);
    EXPECT_EQ(SaveLookupList[0].table, -v);

    // The empty name stands for the only table.
    lookupTabs = {"Lookup 1"};
    // With a single tab the empty name is recorded as 0, not as table 1. With two tabs the same
    // name is an error, as the next test shows.
    SaveLookupList.clear();
    EXPECT_TRUE(Run("$SaveLookup '' 'x.csv'"));
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_EQ(SaveLookupList.size(), 1u);
    EXPECT_EQ(SaveLookupList[0].table, 0);
}

TEST_F(DirectivesTest, SaveLookupErrors)
{
    struct Case {
        const char* text;
        int error;
        const char* param1;
        const char* param2;
    };
    // The file name 'out.' fails with 645 because its final point counts as an empty extension,
    // while a name with no point would get ".LKT". An unquoted out.lkt gives 649, as a missing
    // file name does, and an unquoted table name without a final "$" gives 648 with the word as
    // second parameter.
    const Case cases[] = {
        {"$SaveLookup", 647, "", ""},
        {"$SaveLookup   ", 647, "", ""},
        {"$SaveLookup 'Lookup 1", 647, "", ""},
        {"$SaveLookup 'Lookup 1' ''", 647, "", ""},
        {"$SaveLookup 'Lookup 1' 'out.dat'", 645, "", ""},
        {"$SaveLookup 'Lookup 1' 'out.'", 645, "", ""},
        {"$SaveLookup 'Lookup 1' out.lkt", 649, "$SaveLookup directive", ""},
        {"$SaveLookup 'Lookup 1'", 649, "$SaveLookup directive", ""},
        {"$SaveLookup 'Nowhere' 'out.lkt'", 643, "Nowhere", ""},
        {"$SaveLookup '' 'out.lkt'", 643, "", ""},
        {"$SaveLookup Table 'out.lkt'", 648, "Lookup table name", "Table"},
        {"$SaveLookup $ 'out.lkt'", 648, "Lookup table name", "$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SaveLookupList.clear();
        SaveLookupPending = false;
        EXPECT_TRUE(Run(c.text)) << "a failing directive is still handled";
        EXPECT_EQ(ErrorNumber, c.error);
        EXPECT_EQ(MessageParams[1], c.param1);
        EXPECT_EQ(MessageParams[2], c.param2);
        // A failing directive must leave no partial request: both the list and the pending flag
        // stay as they were before the line.
        EXPECT_TRUE(SaveLookupList.empty());
        EXPECT_FALSE(SaveLookupPending);
    }

    // Without a Lookup table window there is nothing to save.
    lookupTabs.clear();
    EXPECT_TRUE(Run("$SaveLookup 'Lookup 1' 'out.csv'"));
    EXPECT_EQ(ErrorNumber, 647);

    // Inside a Function or Procedure neither lookup directive is allowed.
    lookupTabs = {"Lookup 1"};
    // A nonzero index stands for a Function or Procedure being compiled, which spares the test a
    // full function text.
    OpenFunctionIndex = 1;
    EXPECT_TRUE(Run("$SaveLookup 'Lookup 1' 'out.csv'"));
    EXPECT_EQ(ErrorNumber, 650);
    // The directive name in the text comes from the message parameters, so it is checked before
    // the next Run clears them.
    EXPECT_EQ(LoadMessageText(650), "The $SaveLookup directive must be placed in the main body of the program.");
    EXPECT_TRUE(Run("$OpenLookup 'data.lkt'"));
    EXPECT_EQ(ErrorNumber, 650);
    EXPECT_EQ(MessageParams[1], "$OpenLookup");
    OpenFunctionIndex = 0;
}

TEST_F(DirectivesTest, ErrorsStopTheCompileAtTheDirectiveLine)
{
    Solve("x = 1\n$SaveLookup 'Lookup 1' 'out.dat'\ny = 2");
    EXPECT_EQ(ErrorNumber, 645);
    EXPECT_EQ(LastBoxText(), LoadMessageText(645));
    // rfind with position 0 matches only at the start, so this asks whether the selection begins
    // with the directive.
    EXPECT_EQ(Selected().rfind("$SaveLookup", 0), 0u);
    EXPECT_EQ(Var("y"), nullptr);
    EXPECT_FALSE(ProblemCompiled);
}

TEST_F(DirectivesTest, IntegralTableAndExportAreRecorded)
{
    struct Case {
        const char* text;
        const char* integralTable;
        std::vector<std::string> exports;
    };
    // The blanks between the keyword and its argument are dropped, but those inside the argument
    // stay: "$INTEGRALTABLE    t  x" is recorded as "t  x".
    const Case cases[] = {
        {"$IntegralTable t:0.5 x y", "t:0.5 x y", {}},
        {"$INTEGRALTABLE    t  x", "t  x", {}},
        {"$Export 'out.csv' a b", "", {"'out.csv' a b"}},
        {"$EXPORT   /A CLIPBOARD x", "", {"/A CLIPBOARD x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IntegralTableDirectiveText.clear();
        // The integral table is a single text, while exports are added to a list, which would
        // otherwise keep the entries of earlier cases.
        ExportDirectiveList.clear();
        EXPECT_TRUE(Run(c.text));
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_EQ(IntegralTableDirectiveText, c.integralTable);
        EXPECT_EQ(ExportDirectiveList, c.exports);
    }

    // The records are made anew by every compile.
    Solve("$Export 'a.csv' x\n$Export 'b.csv' x\n$IntegralTable x:1 x\nx = 1");
    EXPECT_EQ(ErrorNumber, 0);
    // The same text is solved twice on purpose. If the list were not emptied when a compile
    // starts, it would hold four entries here instead of two.
    Solve("$Export 'a.csv' x\n$Export 'b.csv' x\n$IntegralTable x:1 x\nx = 1");
    EXPECT_EQ(ExportDirectiveList, (std::vector<std::string>{"'a.csv' x", "'b.csv' x"}));
    EXPECT_EQ(IntegralTableDirectiveText, "x:1 x");
    // A text without directives must also clear both records, or an old request would be carried
    // out after this solve.
    Solve("x = 1");
    EXPECT_TRUE(ExportDirectiveList.empty());
    EXPECT_TRUE(IntegralTableDirectiveText.empty());

    // A "$" line that is no known directive goes on to the equation compiler.
    EXPECT_FALSE(Run("$TABSTOPS 1"));
    EXPECT_FALSE(Run("x = 1"));
}

TEST_F(DirectivesTest, ComplexModeChangeStopsTheCompile)
{
    // A first compile in complex mode has nothing to convert.
    Solve("$COMPLEX ON");
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_TRUE(Preferences.Flag(PreferencesRec::kComplexMode));
    EXPECT_EQ(MainModule->complexMode, 1);
    // The mode can change freely here because the text before it held only the directive and left
    // no equations of the other mode.
    Solve("$COMPLEX OFF\nx = 1");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(MainModule->complexMode, 0);
    EXPECT_TRUE(fakes.messages.boxes.empty()) << "no equations were compiled before";
    EXPECT_EQ(Value("x"), 1);

    // Equations of the other mode exist: message 264, and the compile ends at the line.
    Solve("$COMPLEX ON\nx = 1\ny = 2");
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(LastBoxText(), LoadMessageText(264));
    EXPECT_EQ(LastBox()->kind, 4);
    EXPECT_TRUE(UserStopFlag);
    EXPECT_EQ(MainModule->complexMode, 1);
    EXPECT_TRUE(Preferences.Flag(PreferencesRec::kComplexMode));
    EXPECT_EQ(Var("y"), nullptr) << "nothing after the directive is compiled";
    EXPECT_FALSE(ProblemCompiled);

    // The same mode again changes nothing; an argument that is neither ON nor OFF neither.
    fakes.messages.boxes.clear();
    // Run does not reset this flag, so the stop raised just above would make the checks in the
    // loop fail.
    UserStopFlag = false;
    for (const char* text : {"$COMPLEX ON", "$COMPLEXMODE  o n", "$COMPLEX MAYBE"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Run(text));
        EXPECT_FALSE(UserStopFlag);
        EXPECT_EQ(MainModule->complexMode, 1);
    }
    EXPECT_TRUE(fakes.messages.boxes.empty());
    // A longer spelling of the keyword takes its argument as well.
    EXPECT_TRUE(Run("$COMPLEXMODE OFF"));
    EXPECT_EQ(MainModule->complexMode, 0);
    // Equations compiled earlier still exist, so switching back to OFF stops the compile just as
    // ON did.
    EXPECT_TRUE(UserStopFlag);
    UserStopFlag = false;
}

} // namespace
} // namespace kav::testing
