// Clipboard, deleting and inserting rows and columns, row looks and undo.
#include "tests/tables/table_test_support.h"

namespace kav::testing {
namespace {

using TableEditing = TablesTest;

void Fill(TTableWindow& w, const std::vector<std::vector<real>>& rows)
{
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            w.SetmyCell(0, 1, rows[r][c], static_cast<std::int32_t>(r) + 1, static_cast<std::int32_t>(c) + 1, 1);
}

TEST_F(TableEditing, CopyGivesTabSeparatedTextWithCrLf)
{
    variables.Add("A", {nfAutomatic, 4, 0}, false, "m");
    variables.Add("B");
    TTableWindow& w = Parametric({"A", "B"}, 3);
    Fill(w, {{1, 2}, {3, 4}});
    w.Selection = {1, 1, 5, 2};  // past the last column: cut to it
    MacroRecording = true;
    w.CopytoClip();
    MacroRecording = false;
    EXPECT_EQ(fakes.clipboard.GetText(), "1\t2\r\n3\t4");
    EXPECT_EQ(macroLines, std::vector<std::string>{"Copy ParametricTable 'Table 1' R1 C1:R2 C5"});
    EXPECT_EQ(w.Selection, (TGridRect{1, 1, 1, 1}));

    fakes.keyboard.shift = true;
    w.Selection = {1, 1, 2, 1};
    w.CopytoClip();
    fakes.keyboard.shift = false;
    EXPECT_EQ(fakes.clipboard.GetText(), "A\tB\r\n[m]\t\r\n1\t2");
}

TEST_F(TableEditing, PasteFillsFromTheCurrentCell)
{
    struct Case {
        const char* text;
        TGridRect at;
        std::vector<std::vector<real>> expected;  // rows of the 3 x 3 table afterwards
    };
    const real n = NotSetValue;
    const Case cases[] = {
        // Three fields into the last two columns: the third is dropped and
        // the next line starts again in the start column.
        {"1\t2\t3\r\n4\t5\t6", {2, 1, 2, 1}, {{n, 1, 2}, {n, 4, 5}, {n, n, n}}},
        // More lines than rows below the start: the rest is dropped.
        {"7\n8\n9\n10", {1, 2, 1, 2}, {{n, n, n}, {7, n, n}, {8, n, n}}},
        // An empty field empties its cell.
        {"\t5", {1, 1, 1, 1}, {{n, 5, n}, {n, n, n}, {n, n, n}}},
    };
    for (const Case& c : cases) {
        DisposeAll(tkLookup);
        TTableWindow& w = Lookup(3, 3);
        fakes.clipboard.SetText(c.text);
        w.Selection = c.at;
        EXPECT_TRUE(w.Paste()) << c.text;
        for (std::int32_t col = 1; col <= 3; ++col) {
            std::vector<real> expected;
            for (const auto& row : c.expected)
                expected.push_back(row[static_cast<std::size_t>(col - 1)]);
            EXPECT_EQ(ColumnValues(w, col), expected) << c.text << " column " << col;
        }
    }
}

TEST_F(TableEditing, PasteOfTextIntoANumberColumnStopsWithMessage248)
{
    TTableWindow& w = Parametric({"A", "B"}, 3);
    fakes.clipboard.SetText("1\nabc\n3");
    w.Selection = {1, 1, 1, 1};
    MacroRecording = true;
    EXPECT_FALSE(w.Paste());
    MacroRecording = false;
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("'abc'"), std::string::npos);
    EXPECT_NE(fakes.messages.boxes[0].text.find("row 2 column 1"), std::string::npos);
    EXPECT_TRUE(macroLines.empty());
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{1, NotSetValue, NotSetValue}));
    // Undo restores the table as it was before the paste; a second Undo redoes.
    w.Undo();
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{NotSetValue, NotSetValue, NotSetValue}));
    w.Undo();
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{1, NotSetValue, NotSetValue}));
}

TEST_F(TableEditing, PasteIntoAStringColumnAndTheMacroLine)
{
    TTableWindow& w = Lookup(2, 2);
    w.Current().Column(2)->SetFormat({nfString, 0, 0});
    fakes.clipboard.SetText("1\t  air  \r\n2\twater");
    w.Selection = {1, 1, 1, 1};
    MacroRecording = true;
    EXPECT_TRUE(w.Paste());
    MacroRecording = false;
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(w.Current().Column(2)->Value(1))), "air");
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(w.Current().Column(2)->Value(2))), "water");
    EXPECT_EQ(macroLines, std::vector<std::string>{"Paste Lookup 'Lookup 1' R1 C1"});
}

TEST_F(TableEditing, DeletingRowsShiftsTheRest)
{
    TTableWindow& w = Parametric({"A", "B"}, 5);
    Fill(w, {{1}, {2}, {3}, {4}, {5}});
    w.Selection = {1, 2, 2, 3};
    w.Clear();
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{1, 4, 5}));
    EXPECT_EQ(LastRunToSolve, 3);
    EXPECT_EQ(TableRowCounts[tkParametric], 3);
    EXPECT_EQ(w.GridRowCount(), 4);
    w.Undo();
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{1, 2, 3, 4, 5}));
}

TEST_F(TableEditing, DeletingEveryCellAsksAndTakesOnlyTheCurrentTable)
{
    TTableWindow& w = Parametric({"A"}, 2, "One");
    Parametric({"B"}, 2, "Two");
    for (const auto answer : {platform::MsgButton::Cancel, platform::MsgButton::OK}) {
        fakes.messages.answers.push_back(answer);
        w.SelectAll();
        w.Clear();
    }
    ASSERT_EQ(fakes.messages.boxes.size(), 2u);
    EXPECT_EQ(fakes.messages.boxes[0].text, LoadMessageText(392));
    ASSERT_EQ(TableWindowOf(tkParametric), &w);
    EXPECT_EQ(w.TabCount(), 1);
    EXPECT_EQ(w.TableName, "One");

    // The last table takes the window along.
    fakes.messages.answers.push_back(platform::MsgButton::OK);
    w.SelectAll();
    w.Clear();
    EXPECT_EQ(TableWindowOf(tkParametric), nullptr);
}

TEST_F(TableEditing, DeletingColumns)
{
    TTableWindow& w = Lookup(3, 2);
    w.Current().Column(3)->Name = "Last";
    w.Selection = {1, 1, 2, 3};  // columns 1..2, every row
    w.Clear();
    ASSERT_EQ(w.Current().Columns(), 1);
    EXPECT_EQ(w.Current().Column(1)->Name, "Last");
    EXPECT_EQ(TableColumnCounts[tkLookup], 1);
    EXPECT_EQ(variables.forgotten.size(), 2u);
    // A selection of some columns and some rows does nothing.
    w.Selection = {1, 1, 1, 1};
    w.Clear();
    EXPECT_EQ(w.Current().Columns(), 1);
    // Arrays and Integral tables refuse with a beep.
    TableRowCounts[tkArrays] = 1;
    TableColumnCounts[tkArrays] = 1;
    CurrentTableKind = tkArrays;
    CreateTableWindow()->Clear();
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);
}

TEST_F(TableEditing, InsertedRowsAndUndo)
{
    TTableWindow& w = Lookup(1, 5);
    for (std::int32_t r = 1; r <= 5; ++r)
        w.SetmyCell(0, 1, r, r, 1, 0);
    ASSERT_TRUE(w.InsertTableRows(3, 2));
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{1, 2, 3, NotSetValue, NotSetValue, 4, 5}));
    EXPECT_EQ(w.Current().Column(1)->Flag(4), 1);
    w.Undo();
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{1, 2, 3, 4, 5}));
    w.Undo();
    EXPECT_EQ(w.Current().Rows, 7);
    // An insert position beyond the table is held to its last row.
    ASSERT_TRUE(w.InsertTableRows(99, 1));
    EXPECT_EQ(w.Current().Rows, 8);
    EXPECT_EQ(w.Current().Column(1)->Value(8), NotSetValue);
    EXPECT_EQ(w.Current().Column(1)->Value(7), 5);
}

TEST_F(TableEditing, BordersFrameASelectionAndColoursFillItsRows)
{
    TTableWindow& w = Lookup(1, 6);
    w.Selection = {1, 2, 1, 4};
    w.ToggleBorder();
    std::vector<int> borders;
    for (const TTableRowInfo& r : w.Current().RowInfo)
        borders.push_back(r.Border);
    // A line above the first row (under row 1) and under the last (row 4).
    EXPECT_EQ(borders, (std::vector<int>{1, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(w.Selection, (TGridRect{1, 2, 1, 2}));
    w.Selection = {1, 5, 1, 6};
    w.SetRowColor(3);
    EXPECT_EQ(w.Current().RowInfo[4].BackColor, 3);
    EXPECT_EQ(w.Current().RowInfo[5].BackColor, 3);
    EXPECT_EQ(w.Current().RowInfo[3].BackColor, -1);
    // Rows inserted carry their looks along.
    w.InsertTableRows(0, 1);
    EXPECT_EQ(w.Current().RowInfo[0].Border, 0);
    EXPECT_EQ(w.Current().RowInfo[1].Border, 1);
}

} // namespace
} // namespace kav::testing
