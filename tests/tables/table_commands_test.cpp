// What the table dialogs do on OK.
#include "tests/tables/table_test_support.h"

#include "tables/table_commands.h"
#include "tables/value_budget.h"

#include <functional>

namespace kav::testing {
namespace {

using TableCommands = TablesTest;

TEST_F(TableCommands, NewParametricTablesAndTheirMacroLine)
{
    const std::int32_t x = variables.Add("X"), y = variables.Add("Y");
    EXPECT_EQ(ProposedParametricName(), "Table 1");
    ASSERT_TRUE(NewParametricTable("Table 1", 3, {x}));
    EXPECT_EQ(ProposedParametricName(), "Table 2");
    MacroRecording = true;
    ASSERT_TRUE(NewParametricTable(" Table 2 ", 10, {x, y}));
    MacroRecording = false;
    EXPECT_EQ(macroLines, std::vector<std::string>{"NewTable 'Table 2'  Runs=10 X Y "});
    TTableWindow& w = *TableWindowOf(tkParametric);
    EXPECT_EQ(w.TabCount(), 2);
    EXPECT_EQ(w.Current().Rows, 10);
    EXPECT_EQ(LastRunToSolve, 10);
    EXPECT_TRUE(w.Child().Shown());
    EXPECT_EQ(variables.forgotten.back(), "tablevalue");

    ASSERT_TRUE(NewParametricTable("TABLE 2", 1, {y}));
    EXPECT_EQ(w.TableName, "TABLE 2(copy)");
    EXPECT_FALSE(NewParametricTable("   ", 1, {y}));
    EXPECT_EQ(w.TabCount(), 3);
}

TEST_F(TableCommands, ChangingTheVariablesOfATable)
{
    TTableWindow& w = Parametric({"X", "Y"}, 2);
    w.SetmyCell(0, 1, 1, 1, 1, 1);
    w.SetmyCell(0, 1, 2, 1, 2, 1);
    w.Current().Column(2)->BackColor = 5;
    const std::int32_t z = variables.Add("Z");
    ASSERT_TRUE(SetParametricColumns({2, 1, z}));
    EXPECT_EQ(ParametricColumnVars, (std::vector<std::int16_t>{2, 1, 3}));
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{2, NotSetValue}));
    EXPECT_EQ(w.Current().Column(1)->BackColor, 5);
    EXPECT_EQ(ColumnValues(w, 2), (std::vector<real>{1, NotSetValue}));
    EXPECT_EQ(ColumnValues(w, 3), (std::vector<real>{NotSetValue, NotSetValue}));
    EXPECT_EQ(w.Current().Column(3)->Name, "Z");
    ASSERT_TRUE(SetParametricColumns({2, z}));
    EXPECT_EQ(w.Current().Columns(), 2);
    EXPECT_EQ(TableColumnCounts[tkParametric], 2);
    ASSERT_TRUE(SetParametricColumns({1}));
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{NotSetValue, NotSetValue}));  // X's values went
}

TEST_F(TableCommands, SeriesFillAndClear)
{
    struct Case {
        int kind;
        real first, second;
        std::vector<real> expected;
    };
    for (const Case& c : {Case{fkLastValue, 0, 10, {0, 2, 4, 6, 8, 10}}, Case{fkIncrement, 300, 10, {300, 310, 320, 330, 340, 350}},
                          Case{fkMultiplier, 1, 2, {1, 2, 4, 8, 16, 32}}}) {
        DisposeAll(tkParametric);
        TTableWindow& w = Parametric({"T"}, 6);
        FillColumnCells(w, 1, 1, 6, false, c.first, c.kind, c.second);
        EXPECT_EQ(ColumnValues(w, 1), c.expected) << c.kind;
        EXPECT_EQ(w.Current().Column(1)->Flag(6), 1);
        EXPECT_EQ(SeriesValue(c.first, c.kind, c.second, 5, 6), c.expected[5]);
    }
    // Clearing runs that held inputs clears their results; clearing cells that
    // held only results clears just those cells.
    DisposeAll(tkParametric);
    TTableWindow& w = Parametric({"A", "B"}, 2);
    w.SetmyCell(0, 1, 1, 1, 1, 1);
    w.SetmyCell(0, 1, 5, 1, 2, 0);
    w.SetmyCell(0, 1, 6, 2, 2, 0);
    w.SetmyCell(0, 1, 2, 2, 1, 0);
    FillColumnCells(w, 1, 1, 2, true, 0, 0, 0);
    EXPECT_EQ(ColumnValues(w, 2), (std::vector<real>{NotSetValue, 6}));
    // A row range beyond the table is held to it.
    FillColumnCells(w, 1, 1, 99, false, 1, fkIncrement, 1);
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{1, 2}));
}

TEST_F(TableCommands, InsertingAndDeletingRows)
{
    struct Case {
        bool insert;
        int position;
        std::int32_t after, count;
        std::vector<real> expected;
    };
    const real n = NotSetValue;
    for (const Case& c : {Case{true, 2, 3, 2, {1, 2, 3, n, n, 4, 5}}, Case{false, 2, 4, 3, {1, 2, 3, 4}},
                          Case{true, 0, 0, 1, {n, 1, 2, 3, 4, 5}}, Case{false, 1, 0, 2, {1, 2, 3}},
                          Case{true, 2, 99, 1, {1, 2, 3, 4, 5, n}}}) {
        DisposeAll(tkLookup);
        TTableWindow& w = Lookup(1, 5);
        for (std::int32_t r = 1; r <= 5; ++r)
            w.SetmyCell(0, -1, r, r, 1, 0);
        ASSERT_TRUE(InsertOrDeleteRows(w, c.insert, c.position, c.after, c.count));
        EXPECT_EQ(ColumnValues(w, 1), c.expected);
        EXPECT_EQ(LastRunToSolve, static_cast<std::int32_t>(c.expected.size()));
    }
}

TEST_F(TableCommands, DeletingEveryRowDeletesOnlyThatTable)
{
    TTableWindow& w = Lookup(1, 4, "Keep");
    Lookup(1, 4, "Drop");
    fakes.messages.answers.push_back(platform::MsgButton::Cancel);
    EXPECT_FALSE(InsertOrDeleteRows(w, false, 1, 0, 10));
    EXPECT_EQ(w.TabCount(), 2);
    fakes.messages.answers.push_back(platform::MsgButton::OK);
    EXPECT_TRUE(InsertOrDeleteRows(w, false, 1, 0, 10));
    EXPECT_EQ(fakes.messages.boxes.back().text, LoadMessageText(416));
    ASSERT_EQ(TableWindowOf(tkLookup), &w);
    EXPECT_EQ(w.TabCount(), 1);
    EXPECT_EQ(w.TableName, "Keep");
}

TEST_F(TableCommands, LookupColumns)
{
    TTableWindow& w = Lookup(3, 2);
    w.Current().Column(3)->Name = "Third";
    EXPECT_EQ(InsertLookupColumns(1, 2), 1);
    std::vector<std::string> names;
    for (const auto& c : w.Columns())
        names.push_back(c->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Column1", "New 2", "New 3", "Column2", "Third"}));
    EXPECT_EQ(w.Current().Column(2)->Format(), (NumberFormat{nfAutomatic, 3, 0}));
    EXPECT_EQ(w.Current().Column(5)->VarIndex, 5);
    EXPECT_EQ(TableColumnCounts[tkLookup], 5);

    EXPECT_EQ(InsertLookupColumns(5, 996), 0);
    EXPECT_NE(fakes.messages.boxes.back().text.find("1000"), std::string::npos);
    EXPECT_TRUE(InsertOrDeleteLookupColumns(false, 2, 3, 9));  // deletes the two after column 3
    EXPECT_EQ(w.Current().Columns(), 3);
    EXPECT_TRUE(InsertOrDeleteLookupColumns(true, 1, 0, 1));
    EXPECT_EQ(w.Current().Column(4)->Name, "New 4");
}

// A table grows within the bounds it was made within: a Parametric table's
// 99,999 runs, and the one budget of values of the tables and plots, where
// its rows, runs or columns are added. A table of as many values as the
// budget holds is made whole (its columns' records are counted apart).
TEST_F(TableCommands, GrowingATableKeepsToTheBoundsItWasMadeWithin)
{
    // Columns' records are bounded apart from the values: 300,000 columns of
    // one row are few values but many records.
    EXPECT_EQ(TableBudgetRefusal(1, 300000),
              "the records of its 300000 columns (each as large as 16 values) take 4800000, more than the 4194304 "
              "left for the records of the tables' columns and the plots' curves (as large as 4194304 values in all)");
    EXPECT_EQ(RowsThatFit(300000), 0);
    EXPECT_EQ(RowsThatFit(262144), 16);

    TTableWindow& runs = Parametric({"X"}, kMaxParametricRuns, "Full");
    fakes.messages.boxes.clear();
    EXPECT_FALSE(InsertOrDeleteRows(runs, true, 1, 0, 1));
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "A Parametric table holds at most 99999 runs.");
    EXPECT_EQ(runs.Current().Rows, kMaxParametricRuns);
    DisposeAll(tkParametric);

    // 32,767 x 128 = 4,194,176 values: 128 left, 108 once the Parametric
    // table below holds its 2 x 10.
    TTableWindow& big = Lookup(128, 32767, "Big");
    ASSERT_EQ(big.Current().Rows, 32767);
    ASSERT_EQ(ValuesLeft(), 128);
    TTableWindow& w = Parametric({"X", "Y"}, 10);
    struct Case {
        std::function<bool()> grow;
        std::string refusal;
    };
    const std::string left = ", more than the 108 that the tables and plots can still take (they hold at most "
                             "4194304 values in all).";
    const std::int32_t z = variables.Add("Z");
    std::vector<std::int32_t> thirteen;
    for (int k = 1; k <= 13; ++k)
        thirteen.push_back(variables.Add("V" + std::to_string(k)));
    for (const Case& c :
         {Case{[&] { return InsertOrDeleteRows(w, true, 1, 0, 55); },
               "The runs were not inserted: it would have 65 rows of 2 values, 110 more than it has" + left},
          Case{[&] { return InsertOrDeleteLookupColumns(true, 1, 0, 1); },
               "The columns were not inserted: it would have 32767 rows of 129 values, 32767 more than it has" + left},
          Case{[&] { return SetParametricColumns(thirteen); },
               "The Parametric table was not changed: it would have 10 rows of 13 values, 110 more than it has" +
                   left}}) {
        fakes.messages.boxes.clear();
        EXPECT_FALSE(c.grow());
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.refusal;
        EXPECT_EQ(fakes.messages.boxes[0].text, c.refusal);
    }
    EXPECT_EQ(w.Current().Rows, 10);
    EXPECT_EQ(w.Current().Columns(), 2);
    EXPECT_EQ(big.Current().Columns(), 128);
    EXPECT_EQ(ValuesLeft(), 108);
    // What fits is done.
    EXPECT_TRUE(InsertOrDeleteRows(w, true, 1, 0, 54));
    EXPECT_EQ(w.Current().Rows, 64);
    EXPECT_TRUE(SetParametricColumns({w.Current().Column(1)->VarIndex, z}));
    EXPECT_EQ(ValuesLeft(), 0);
}

TEST_F(TableCommands, ColumnFormats)
{
    TTableWindow& w = Lookup(3, 1);
    ColumnFormatChoice choice;
    choice.format = {nfFixed, 2, 0};
    choice.color = 6;
    choice.width = 140;
    choice.title = " Temp ";
    choice.units = "C";
    choice.position = 3;
    ApplyColumnFormat(w, 1, choice, {1, 1, 1, 1});
    const TTableColumnRec& moved = *w.Current().Column(3);
    EXPECT_EQ(moved.Name, "Temp\r[C]");
    EXPECT_EQ(moved.Format(), (NumberFormat{nfFixed, 2, 0}));
    EXPECT_EQ(moved.BackColor, 6);
    EXPECT_EQ(moved.Width, 140);

    ColumnFormatChoice many;
    many.format = {nfExponential, 3, 0};
    many.color = 2;
    ApplyColumnFormat(w, 1, many, {1, 1, 2, 1});
    EXPECT_EQ(w.Current().Column(1)->Format(), (NumberFormat{nfExponential, 3, 0}));
    EXPECT_EQ(w.Current().Column(2)->BackColor, 2);
    EXPECT_EQ(w.Current().Column(3)->BackColor, 6);

    variables.Add("V");
    TTableWindow& p = Parametric({"V"}, 1);
    ColumnFormatChoice units;
    units.format = {nfFixed, 1, 0};
    units.units = "kPa";
    ApplyColumnFormat(p, 1, units, {1, 1, 1, 1});
    EXPECT_EQ(variables.list[0].format, (NumberFormat{nfFixed, 1, 0}));
    EXPECT_EQ(variables.list[0].units, "kPa");
}

TEST_F(TableCommands, DeletingChosenTables)
{
    TTableWindow& w = Lookup(1, 1, "A");
    Lookup(1, 1, "B");
    Lookup(1, 1, "C");
    DeleteTables(tkLookup, {3, 1});
    ASSERT_EQ(TableWindowOf(tkLookup), &w);
    EXPECT_EQ(w.TabCount(), 1);
    EXPECT_EQ(w.TableName, "B");
    DeleteTables(tkLookup, {1});
    EXPECT_EQ(TableWindowOf(tkLookup), nullptr);
}

} // namespace
} // namespace kav::testing
