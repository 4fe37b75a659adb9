// The table functions end to end: each equation is compiled with the table
// finders installed and evaluated by the interpreter against lookup files
// or stand-ins for the table windows.
#include "tests/evaluator/table_test_support.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

class TableAccess : public testing::TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        // Column 1: 10, 20, 30, 40; column 2: 100 .. 400; columns 3 and 4 more of the same.
        Write("grid.csv", "10,100,1000,5\n20,200,2000,6\n30,300,3000,7\n40,400,4000,8\n");
        // Column 1: 1, 2, 4, 8; row 2 holds one value four times.
        Write("powers.csv", "1,3,3,3\n2,2,2,2\n4,5,6,7\n8,9,10,11\n");
        // The Fluid column holds strings and Tc holds numbers, with the value for Ammonia left
        // unset. Row 2 can thus be found by name while its Tc cannot be read.
        WriteBytes("fluids.lkt", testing::LktBytes({{"Fluid", {}, {"Water", "Ammonia", "R134a"}},
                                                    {"Tc", {647.1L, NotSetValue, 374.2L}}},
                                                   3));
    }
    // With warnings switched off, positions outside a table are moved to the nearest cell where
    // they would otherwise be reported. The name hides the global list inside the tests, which
    // therefore write kav::Warnings.
    void Warnings(bool on) { Preferences.SetDisplayWarningMessages(on); }
};

// Fractional rows and columns interpolate linearly: row 2, column 1.5 lies halfway between 20 and
// 200, giving 110. File names match in any case, and the columns of a file without headings are
// called Column1, Column2 and so on.
TEST_F(TableAccess, LookupReadsAndInterpolatesCells)
{
    struct Case {
        const char* expression;
        real expected;
    } cases[] = {
        {"Lookup('grid.csv', 2.5, 1)", 25},
        {"Lookup('grid.csv', 2, 1.5)", 110},
        {"Lookup('grid.csv', 2.5, 1.5)", 137.5},  // bilinear: 110 and 165
        {"Lookup('grid.csv', 4.5, 1)", 40},       // nothing beyond the last row
        {"Lookup('grid.csv', 3, 'Column3')", 3000},
        {"Lookup('GRID.CSV', 1, 2)", 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueOf(c.expression), c.expected) << c.expression;
}

// Whole rows 0 and 5 fail for a table of four rows, although 4.5 was accepted in the test above.
// With warnings off the same kind of call takes the first or last row.
TEST_F(TableAccess, RowOutsideTheTable)
{
    EXPECT_EQ(EvaluationError("Lookup('grid.csv', 0, 1)"), 168);
    EXPECT_EQ(MessageParams[1], "0");
    EXPECT_EQ(MessageParams[2], "Lookup");
    EXPECT_EQ(LoadMessageText(168), "Row 0 is outside the range of the Lookup table.");
    EXPECT_EQ(EvaluationError("Lookup('grid.csv', 5, 1)"), 168);
    Warnings(false);
    EXPECT_EQ(ValueOf("Lookup('grid.csv', 0, 1)"), 10);
    EXPECT_EQ(ValueOf("Lookup('grid.csv', 7, 2)"), 400);
}

TEST_F(TableAccess, ColumnBeyondTheLastIsOnlyAWarning)
{
    // The result 5 is the cell in the last column of row 1, not the column number asked for.
    EXPECT_EQ(ValueOf("Lookup('grid.csv', 1, 5)"), 5);
    ASSERT_EQ(kav::Warnings.lines.size(), 1u);
    EXPECT_EQ(kav::Warnings.lines[0], "Column 5 is outside the range of the Lookup table.");
    // Below the first column is an error.
    EXPECT_EQ(EvaluationError("Lookup('grid.csv', 1, 0)"), 169);
    EXPECT_EQ(MessageParams[1], "0");
    Warnings(false);
    // Empties the list of the warning collected above, so the final check shows that the calls
    // with warnings off added none.
    SetupForWarnings();
    EXPECT_EQ(ValueOf("Lookup('grid.csv', 1, 0)"), 10);
    EXPECT_EQ(ValueOf("Lookup('grid.csv', 1, 9)"), 5);
    EXPECT_TRUE(kav::Warnings.lines.empty());
}

// The reverse of Lookup: given a value, find its position. In column 1 of powers.csv the value 3
// lies halfway between 2 in row 2 and 4 in row 3, so the row is 2.5.
TEST_F(TableAccess, LookupRowAndLookupColFindFractionalPositions)
{
    struct Case {
        const char* expression;
        real expected;
    } cases[] = {
        {"LookupRow('powers.csv', 1, 3)", 2.5L},
        {"LookupRow('powers.csv', 1, 0)", 1},    // below the first value: the nearer end
        {"LookupRow('powers.csv', 1, 100)", 4},
        {"LookupRow('powers.csv', 'Column1', 6)", 3.5L},
        {"LookupCol('powers.csv', 3, 6.5)", 3.5L},
        {"LookupCol('powers.csv', 2, 2)", 4},    // all equal: ties go to the far end
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueOf(c.expression), c.expected) << c.expression;
    EXPECT_EQ(EvaluationError("LookupRow('powers.csv', 5, 3)"), 68);
    EXPECT_EQ(EvaluationError("LookupCol('powers.csv', 0, 3)"), 68);
}

TEST_F(TableAccess, StringCellsOfABinaryFile)
{
    HEquation eq = MainLine("s$ = Lookup$('fluids.lkt', 3, 'Fluid')");
    ASSERT_NE(eq, nullptr);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    // The equation is evaluated directly because the result is text. With s$ at 0 the residual is
    // the negated string index.
    Var("s$")->value = 0;
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(-EvaluateEquation(eq, 0))), "R134a");
    // The search ignores case: the cell reads Ammonia.
    EXPECT_EQ(ValueOf("Lookup$Row('fluids.lkt', 'Fluid', 'ammonia')"), 2);

    EXPECT_EQ(EvaluationError("Lookup$Row('fluids.lkt', 'Fluid', 'Propane')"), 624);
    EXPECT_EQ(MessageParams[1], "Propane");
    // The column is reported by number although the call names it.
    EXPECT_EQ(MessageParams[2], "1");
    // A number column read as a string, a string column read as a number,
    // and a cell without a value.
    EXPECT_EQ(EvaluationError("Lookup('fluids.lkt', 1, 'Fluid')"), 67);
    EXPECT_EQ(EvaluationError("Lookup$Row('fluids.lkt', 'Tc', 'Water')"), 67);
    EXPECT_EQ(EvaluationError("Lookup('fluids.lkt', 2, 'Tc')"), 67);
    // The row and column in the text come from the last of the three failing calls, the unset cell
    // in row 2 of Tc.
    EXPECT_EQ(LoadMessageText(67), "A non-numeric value was encountered in row 2, column 2 of the Lookup table.");
}

// Column 2 is the cube of column 1. At 2.5 the line between 8 and 27 gives 17.5, the parabola
// through the first three rows gives 16, and four points reproduce the cube exactly, as 3.9 shows
// with 59.319. The derivatives equal 3x^2, so 2.5 gives 18.75.
TEST_F(TableAccess, InterpolationAndDerivatives)
{
    Write("cubes.csv", "1,1\n2,8\n3,27\n4,64\n5,125\n");
    struct Case {
        const char* expression;
        real expected;
    } cases[] = {
        {"Interpolate1('cubes.csv', 'Column2', 'Column1', Column1=2.5)", 17.5L},
        {"Interpolate2('cubes.csv', 'Column2', 'Column1', Column1=2.5)", 16},
        {"Interpolate3('cubes.csv', 'Column2', 'Column1', Column1=3.9)", 59.319L},
        {"Interpolate('cubes.csv', 'Column2', 'Column1', Column1=1)", 1},
        // Outside the values the end points extrapolate.
        {"Interpolate1('cubes.csv', 'Column2', 'Column1', Column1=0)", -6},
        {"Interpolate1('cubes.csv', 'Column2', 'Column1', Column1=6)", 186},
        {"Differentiate('cubes.csv', 'Column2', 'Column1', Column1=2.5)", 18.75L},
        {"Differentiate('cubes.csv', 'Column2', 'Column1', Column1=4.5)", 60.75L},
        // The value given for the first column: x where y = 17.5.
        {"Interpolate1('cubes.csv', 'Column2', 'Column1', Column2=17.5)", 2.5L},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(static_cast<double>(ValueOf(c.expression)), static_cast<double>(c.expected), 1e-12)
            << c.expression;
    // A column that is not monotonic: the scan from the start finds the first crossing.
    Write("wave.csv", "1,0\n2,10\n3,0\n4,10\n5,1\n");
    // Column2 passes 5 several times; the first time is between rows 1 and 2, halfway, hence 1.5.
    EXPECT_EQ(ValueOf("Interpolate1('wave.csv', 'Column1', 'Column2', Column2=5)"), 1.5L);
}

TEST_F(TableAccess, InterpolationFailures)
{
    Write("three.csv", "1,2\n2,4\n3,8\n");
    // A cubic needs four rows, and this file has three.
    EXPECT_EQ(EvaluationError("Interpolate3('three.csv', 'Column2', 'Column1', Column1=1.5)"), 325);
    EXPECT_EQ(PendingHelpContext, 183);
    Write("twins.csv", "1,2\n2,4\n2,5\n3,8\n");
    // Two rows share the value 2 in Column1, so the difference between them, by which the
    // interpolation divides, is 0.
    EXPECT_EQ(EvaluationError("Interpolate2('twins.csv', 'Column2', 'Column1', Column1=2.5)"), 4);
    // The derivative of a constant cannot be inverted.
    Write("flat.csv", "1,0\n2,0\n3,0\n4,0\n");
    EXPECT_EQ(EvaluationError("Differentiate('flat.csv', 'Column1', 'Column2', Column1=2)"), 4);
    // Fewer rows than points: the polynomial through the rows there are.
    Write("two.csv", "1,10\n3,30\n");
    // With two rows the parabola becomes a straight line: halfway between 10 and 30 is 20.
    EXPECT_EQ(ValueOf("Interpolate2('two.csv', 'Column2', 'Column1', Column1=2)"), 20);
}

TEST_F(TableAccess, ComplexEvaluationGivesARealResult)
{
    MainModule->complexMode = 1;
    // The real-part equation of y = Lookup(...) + 1.
    HEquation eq = MainLine("y = Lookup('grid.csv', 2, 2) + 1");
    ASSERT_NE(eq, nullptr);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    // In complex mode y exists as y_r and y_i. The equation returned is the one for the real part,
    // so y_r is the target to set to 0.
    TVariableRec* y = Var("y_r");
    ASSERT_NE(y, nullptr);
    y->value = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 201);
    EXPECT_EQ(ErrorNumber, 0);
}

// No windows are installed here. A call that names no table means the Lookup window and fails on
// evaluation, but Interpolate without a table name already fails while compiling.
TEST_F(TableAccess, TablesOfWindowsThatDoNotExist)
{
    EXPECT_EQ(EvaluationError("Lookup(2, 3)"), 66);
    EXPECT_EQ(PendingHelpContext, 8);
    EXPECT_EQ(EvaluationError("LookupRow(1, 3)"), 66);
    EXPECT_EQ(EvaluationError("Lookup('Parametric', 1, 1)"), 304);
    EXPECT_EQ(CompileError("Interpolate('y', 'x', x=1)"), 305);
    EXPECT_EQ(EvaluationError("TableValue('Table 1', 1, 1)"), 304);
    EXPECT_EQ(PendingHelpContext, 6);
}

TEST_F(TableAccess, TablesOfTheLookupWindow)
{
    testing::FakeTableWindows windows;
    windows.tables[tkLookup] = {{"Lookup 1", {"A", "B\r[kPa]"}, {{1, 2, 3}, {10, 20, 30}}},
                                {"Data", {"A", "B"}, {{5, 6, 7, 8}, {50, 60, 70, 80}}}};
    // The second table is made current to show that a call without a table name still reads the
    // first: 20 and not 60.
    windows.current[tkLookup] = 2;
    windows.Install();
    EXPECT_EQ(ValueOf("Lookup(2, 'B')"), 20);  // the first table
    EXPECT_EQ(ValueOf("Lookup('data', 2, 'B')"), 60);
    EXPECT_EQ(ValueOf("LookupRow('Data', 'A', 6.5)"), 2.5L);
    EXPECT_EQ(ValueOf("Interpolate1('Data', 'B', 'A', A=7.5)"), 75);
    EXPECT_EQ(ValueOf("NLookupRows('DATA')"), 4);
    // The table is known while compiling, so a wrong column name is caught there and not during
    // evaluation.
    EXPECT_EQ(CompileError("Lookup('Data', 1, 'C')"), 356);
    ErrorNumber = 0;
    // The table name may come from a string variable, which is fixed here before the call is
    // compiled.
    Fix("T$", StoreStringValue("Lookup 1"));
    EXPECT_EQ(ValueOf("Lookup(T$, 3, 'b')"), 30);
}

TEST_F(TableAccess, TableValueReadsTheParametricTable)
{
    Fix("X", 0);
    Fix("Z", 0);
    testing::FakeTableWindows windows;
    windows.tables[tkParametric] = {{"Table 1", {"X", "Z"}, {{1, 2, 3}, {4, 5, 6}}},
                                    {"Table 2", {"X", "Z"}, {{7, 8, 9}, {10, 11, NotSetValue}}}};
    windows.Install();
    // Ties the columns of the Parametric table to variables by number, so X and Z must exist by
    // now; the Fix calls above create them.
    ParametricColumnVars = {static_cast<std::int16_t>(VariableNumber("X")),
                            static_cast<std::int16_t>(VariableNumber("Z"))};
    EXPECT_EQ(ValueOf("TableValue('Table 1', 2, 2)"), 5);
    EXPECT_EQ(ValueOf("TableValue('table 2', 3, 'X')"), 9);
    // Two tables were read but one selection is recorded: the read from Table 1 needed no switch.
    EXPECT_EQ(windows.selections, (std::vector<std::string>{"1:2"}));
    EXPECT_EQ(EvaluationError("TableValue('Table 2', 1, 'Y')"), 78);
    EXPECT_EQ(MessageParams[1], "Y");
    EXPECT_EQ(EvaluationError("TableValue('Table 2', 4, 1)"), 77);
    EXPECT_EQ(PendingHelpContext, 124);
    // The cell at row 3, column 2 exists but has no value, which is a different error from a row
    // outside the table.
    EXPECT_EQ(EvaluationError("TableValue('Table 2', 3, 2)"), 79);
    EXPECT_EQ(EvaluationError("TableValue('Table 9', 1, 1)"), 646);
    EXPECT_EQ(MessageParams[1], "Table 9");
}

TEST_F(TableAccess, FunctionStatementSetsALookupCell)
{
    testing::FakeTableWindows windows;
    windows.tables[tkLookup] = {{"Lookup 1", {"A", "B"}, {{1, 2}, {NotSetValue, NotSetValue}}}};
    windows.Install();
    // The first statement writes the cell and the second reads it back, so the result shows that
    // the write took effect before the next statement ran.
    Routine("Store", {"r", "v"}, {"Lookup('Lookup 1', r, 2) := v*2", "Store := Lookup('Lookup 1', r, 2)"});
    EXPECT_EQ(ValueOf("Store(2, 21)"), 42);
    EXPECT_EQ(windows.tables[tkLookup][0].cells[1][1], 42);
    // A second call overwrites the cell, which already has a value.
    EXPECT_EQ(ValueOf("Store(2, 5)"), 10);

    Routine("Outside", {"r"}, {"Lookup('Lookup 1', r, 1) := 0", "Outside := 1"});
    EXPECT_EQ(EvaluationError("Outside(3)"), 168);
    ErrorNumber = 0;
    // The row of an assigned cell may be a plain argument such as r, as in Store, but not an
    // expression.
    Routine("Shifted", {"r"}, {"Lookup('Lookup 1', r+1, 1) := 0", "Shifted := 1"});
    EXPECT_EQ(EvaluationError("Shifted(1)"), 167);
    ErrorNumber = 0;
    // Files can be read by Lookup but not assigned to, even where the row and column exist.
    Routine("ToFile", {"r"}, {"Lookup('grid.csv', r, 1) := 0", "ToFile := 1"});
    EXPECT_EQ(EvaluationError("ToFile(1)"), 153);
}

} // namespace
} // namespace kav
