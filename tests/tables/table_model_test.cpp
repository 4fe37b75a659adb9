// The table data: columns, cell access, the Sum row, macro lines, column
// moves, tabs and the stored table record.
#include "tests/tables/table_test_support.h"

#include "compiler/variable_info.h"
#include "runtime/byte_record.h"

namespace kav::testing {
namespace {

using TableModel = TablesTest;

TEST_F(TableModel, NewColumnsHoldRowsPlusTwoEmptyCells)
{
    struct Case {
        int windowKind;
        std::uint8_t flag;
    };
    for (const Case c : {Case{4, 0}, Case{6, 1}, Case{8, 1}, Case{10, 1}}) {
        auto column = NewTableColumn(4, c.windowKind);
        ASSERT_TRUE(column);
        EXPECT_EQ(column->Values.size(), 5u);
        EXPECT_EQ(column->ValuesSize(), 50);
        EXPECT_EQ(column->FlagCount(), 5);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(column->Values[i], NotSetValue);
            EXPECT_EQ(column->InputFlags[i], c.flag) << c.windowKind;
        }
    }
}

TEST_F(TableModel, CellReadsByKindOfValueWanted)
{
    variables.Add("X");
    variables.Add("N$", {nfAutomatic, 4, 0}, true);
    TTableWindow& w = Parametric({"X", "N$"}, 3);
    const std::int32_t steam = StoreStringValue("steam");
    w.SetmyCell(0, 1, 9.99E+3993L, 1, 1, 1);
    w.SetmyCell(0, 1, steam, 1, 2, 1);

    std::string text = "unchanged";
    std::uint8_t flag = 9;
    EXPECT_EQ(w.GetMyCell(0, 2, 1, text, 255, flag, 0), NotSetValue);
    EXPECT_EQ(text, "");
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(w.GetMyCell(0, 1, 1, text, 255, flag, 0), 9.99E+3993L);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(flag, 1);

    text = "kept";
    EXPECT_EQ(w.GetMyCell(0, 1, 2, text, 255, flag, 0), -999);
    EXPECT_EQ(ErrorNumber, 247);
    EXPECT_EQ(text, "kept");
    ErrorNumber = 0;
    EXPECT_EQ(w.GetMyCell(0, 1, 1, text, 255, flag, 1), -999);
    EXPECT_EQ(ErrorNumber, 247);
    ErrorNumber = 0;
    EXPECT_EQ(w.GetMyCell(0, 1, 2, text, 255, flag, 2), steam);
    EXPECT_EQ(text, "steam");
    EXPECT_EQ(ErrorNumber, 0);

    // Outside the table: a missing column reads 0, a missing row no value.
    EXPECT_EQ(w.GetMyCell(0, 1, 7, text, 255, flag, 2), 0);
    EXPECT_EQ(w.GetMyCell(0, 99, 1, text, 255, flag, 2), NotSetValue);
    EXPECT_EQ(text, "");
}

TEST_F(TableModel, EnteringAndErasingAnInputClearsTheRun)
{
    TTableWindow& w = Parametric({"A", "B", "C"}, 3);
    // Run 2: A entered, B and C computed.
    w.SetmyCell(0, 1, 1, 2, 1, 1);
    w.SetmyCell(0, 1, 10, 2, 2, 0);
    w.SetmyCell(0, 1, 20, 2, 3, 0);
    EXPECT_EQ(w.Current().Column(2)->Flag(2), 0);
    EXPECT_EQ(w.Current().Column(1)->Flag(2), 1);

    // A computed value leaves the flag as it is and clears nothing.
    w.SetmyCell(0, 1, 11, 2, 2, 0);
    EXPECT_EQ(w.Current().Column(3)->Value(2), 20);

    // A new input clears the run's computed cells.
    w.SetmyCell(0, 1, 5, 2, 1, 1);
    EXPECT_EQ(w.Current().Column(2)->Value(2), NotSetValue);
    EXPECT_EQ(w.Current().Column(3)->Value(2), NotSetValue);
    EXPECT_EQ(w.Current().Column(1)->Value(2), 5);

    // Erasing the input: flag 0, run cleared (the cell itself is not an input any more).
    w.SetmyCell(0, 1, 7, 2, 2, 0);
    w.SetmyCell(0, 1, NotSetValue, 2, 1, 1);
    EXPECT_EQ(w.Current().Column(1)->Flag(2), 0);
    EXPECT_EQ(w.Current().Column(2)->Value(2), NotSetValue);

    // Storing the value a cell holds changes nothing, not even the document mark.
    w.SetmyCell(0, 1, 3, 1, 1, 1);
    DocumentSaved = true;
    w.SetmyCell(0, 1, 3, 1, 1, 1);
    EXPECT_TRUE(DocumentSaved);
}

TEST_F(TableModel, CellOperationsRefuseRowsAndColumnsOutsideTheTable)
{
    TTableWindow& w = Parametric({"A"}, 2);
    for (const auto& [row, column] : {std::pair{0, 1}, {-5, 1}, {4, 1}, {100000, 1}, {1, 0}, {1, 2}}) {
        fakes.messages.beeps.clear();
        ResetBeepState();
        w.SetmyCell(0, 1, 42, row, column, 1);
        EXPECT_EQ(fakes.messages.beeps.size(), 1u) << row << "," << column;
    }
    EXPECT_EQ(ColumnValues(w, 1), (std::vector<real>{NotSetValue, NotSetValue}));
    w.ClearTableRun(0);
    w.ClearTableRun(3);
    w.FillSumAvg(9);
}

TEST_F(TableModel, SumRowFollowsChangesUntilRecomputed)
{
    SetSumRow(true);
    variables.Add("S$", {nfAutomatic, 4, 0}, true);
    TTableWindow& w = Parametric({"X", "S$"}, 3);
    EXPECT_EQ(w.SumRows, 1);
    EXPECT_EQ(w.GridRowCount(), 5);
    EXPECT_FALSE(w.CellSelectable(1, 4));
    EXPECT_TRUE(w.CellSelectable(1, 3));

    w.FillSumAvg(1);
    EXPECT_EQ(w.Current().Column(1)->Value(4), NotSetValue);  // no set cell
    w.SetmyCell(0, 1, 2, 1, 1, 1);
    w.SetmyCell(0, 1, 4, 2, 1, 1);
    w.FillSumAvg(1);
    EXPECT_EQ(w.Current().Column(1)->Value(4), 6);
    w.SetmyCell(0, 1, 5, 1, 1, 1);  // 2 -> 5 adds 3
    EXPECT_EQ(w.Current().Column(1)->Value(4), 9);
    w.SetmyCell(0, 1, 1, 3, 1, 1);  // into an empty cell: unknown until recomputed
    EXPECT_EQ(w.Current().Column(1)->Value(4), NotSetValue);
    w.FillSumAvg(1);
    EXPECT_EQ(w.Current().Column(1)->Value(4), 10);

    w.SetmyCell(0, 1, StoreStringValue("a"), 1, 2, 1);
    w.FillSumAvg(2);
    EXPECT_EQ(w.Current().Column(2)->Value(4), NotSetValue);
}

TEST_F(TableModel, RecordedCellEntries)
{
    struct Case {
        char decimal, separator;
        int kind;
        std::int32_t inputMode;
        const char* line;  // nullptr: nothing recorded
    };
    for (const Case c : {Case{'.', ',', tkParametric, 1, "Parametric['Table 1',3,2]=1.5"},
                         Case{',', ';', tkParametric, 1, "Parametric['Table 1',3;2]=1,5"},
                         Case{'.', ',', tkParametric, 0, nullptr},
                         Case{'.', ',', tkLookup, 0, "Lookup['Lookup 1',3,2]=1.5"}}) {
        for (int k = 1; k <= 4; ++k)
            DestroyTableWindow(k);
        LocaleDecimalSeparator = c.decimal;
        ArgumentSeparator = c.separator;
        TTableWindow& w = c.kind == tkParametric ? Parametric({"A", "B"}, 4) : Lookup(2, 4);
        macroLines.clear();
        MacroRecording = true;
        w.SetmyCell(0, 1, 1.5L, 3, 2, c.inputMode);
        MacroRecording = false;
        if (c.line)
            EXPECT_EQ(macroLines, std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(macroLines.empty());
    }
}

TEST_F(TableModel, MovingALookupColumnRenumbersItAndThePlotCurves)
{
    TTableWindow& w = Lookup(4, 2);
    static std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    seen.clear();
    RenumberPlotColumns = [](int kind, const std::vector<std::pair<std::int32_t, std::int32_t>>& map) {
        EXPECT_EQ(kind, tkLookup);
        seen = map;
    };
    w.MoveTableColumn(2, 4);
    RenumberPlotColumns = nullptr;
    std::vector<std::int32_t> oldIds, numbers;
    for (const auto& c : w.Columns()) {
        oldIds.push_back(c->OldId);
        numbers.push_back(c->ColumnNumber);
    }
    EXPECT_EQ(oldIds, (std::vector<std::int32_t>{1, 3, 4, 2}));
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3, 4}));
    // A curve of old columns 3 (x) and 2 (y) now names columns 2 and 4.
    auto newId = [&](std::int32_t old) {
        for (auto [from, to] : seen)
            if (from == old)
                return to;
        return old;
    };
    EXPECT_EQ(newId(3), 2);
    EXPECT_EQ(newId(2), 4);
    EXPECT_EQ(variables.forgotten, std::vector<std::string>{"lookup"});
}

TEST_F(TableModel, TabsKeepTheirOwnTablesAndRunRanges)
{
    TTableWindow& w = Parametric({"A"}, 3, "First");
    w.SetmyCell(0, 1, 1, 1, 1, 1);
    FirstRunToSolve = 2;
    LastRunToSolve = 3;
    w.MultipleTableRefresh();
    Parametric({"B"}, 5, "Second");
    EXPECT_EQ(w.TabCount(), 2);
    EXPECT_EQ(w.CurrentTable, 2);
    EXPECT_EQ(TableRowCounts[tkParametric], 5);

    ASSERT_TRUE(w.SelectTable(1));
    EXPECT_EQ(w.TableName, "First");
    EXPECT_EQ(TableRowCounts[tkParametric], 3);
    EXPECT_EQ(FirstRunToSolve, 2);
    EXPECT_EQ(LastRunToSolve, 3);
    EXPECT_EQ(ParametricColumnVars, std::vector<std::int16_t>{1});
    EXPECT_EQ(w.Current().Column(1)->Value(1), 1);

    // A cell of the other tab, by its table number.
    w.SetmyCell(2, 1, 7, 4, 1, 1);
    EXPECT_EQ(w.GetMyCell(2, 4, 1, 2), 7);
    std::int32_t rows = 0, columns = 0;
    w.MultipleTableRowsCols(2, rows, columns);
    EXPECT_EQ(rows, 5);
    std::int32_t found = 0;
    EXPECT_TRUE(w.ExistingName("SECOND", found));
    EXPECT_EQ(found, 2);

    // Deleting the current table makes the other one current.
    w.DeleteSingleTable(1);
    EXPECT_EQ(w.TabCount(), 1);
    EXPECT_EQ(w.CurrentTable, 1);
    EXPECT_EQ(w.TableName, "Second");
    EXPECT_EQ(w.Current().Number, 1);
}

TEST_F(TableModel, MovingATabRenumbersTheTables)
{
    TTableWindow& w = Lookup(1, 1, "L1");
    Lookup(1, 1, "L2");
    Lookup(1, 1, "L3");
    w.SelectTable(2);
    w.RenameAndMoveTable("Moved", 1);
    std::vector<std::string> names;
    for (std::int32_t t = 1; t <= w.TabCount(); ++t) {
        names.push_back(w.Table(t)->Name);
        EXPECT_EQ(w.Table(t)->Number, t);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Moved", "L1", "L3"}));
    EXPECT_EQ(w.CurrentTable, 1);
    EXPECT_EQ(w.TableName, "Moved");
}

TEST_F(TableModel, EditsInPlace)
{
    TTableWindow& w = Parametric({"A"}, 3);
    w.GridSetEditText(1, 1, "1 000");
    EXPECT_TRUE(w.RegisterEdit());
    EXPECT_EQ(w.Current().Column(1)->Value(1), 1000);
    EXPECT_EQ(w.EditRow, -1);

    // The same text as shown stores nothing.
    DocumentSaved = true;
    w.GridSetEditText(1, 1, "1000");
    EXPECT_TRUE(w.RegisterEdit());
    EXPECT_TRUE(DocumentSaved);

    // Not a number: refused with a beep; the edit stays pending.
    w.GridSetEditText(1, 2, "abc");
    EXPECT_FALSE(w.RegisterEdit());
    EXPECT_TRUE(w.EditRefused);
    EXPECT_EQ(w.EditRow, 2);
    EXPECT_EQ(w.GridGetEditText(1, 2), "abc");
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);
    EXPECT_EQ(w.Selection, (TGridRect{1, 2, 1, 2}));
    // ...and blocks a switch of tab.
    Parametric({"B"}, 2, "Other");
    EXPECT_EQ(w.CurrentTable, 2);
    w.GridSetEditText(1, 1, "x");
    EXPECT_FALSE(w.SelectTable(1));
    EXPECT_EQ(w.CurrentTable, 2);

    // A pending edit is committed into the old table and the editor opens
    // the same cell of the new one with its text.
    w.GridSetEditText(1, 1, "42");
    ASSERT_TRUE(w.SelectTable(1));
    EXPECT_EQ(w.Table(2)->Column(1)->Value(1), 42);
    EXPECT_EQ(w.EditRow, 1);
    EXPECT_EQ(w.EditText, "1000");
}

TEST_F(TableModel, StoredRecordKeepsItsLayoutAndUnknownBytes)
{
    TTableWindow& w = Lookup(2, 3, "Steam");
    TTableRec& r = w.Current();
    r.SourceFile = "steam.lkt";
    r.SourceFileDate = 45000.5;
    r.LeftCol = 2;
    r.TopRow = 3;
    r.FirstRun = 1;
    r.LastRun = 3;
    r.Stored.SetU8(630, 0x5A);  // a byte another part of the program keeps
    const ByteRecord<kTableRecSize> bytes = r.Encode();
    EXPECT_EQ(bytes.I32(0), 1);
    EXPECT_EQ(bytes.I32(4), 3);
    EXPECT_EQ(bytes.I32(8), 2);
    EXPECT_EQ(bytes.I32(12), 4);
    EXPECT_EQ(bytes.I32(16), 3);
    EXPECT_EQ(bytes.ShortString(48, 255), "Steam");
    EXPECT_EQ(bytes.ShortString(304, 255), "steam.lkt");
    EXPECT_EQ(bytes.I32(560), 4);
    EXPECT_EQ(bytes.I32(603), 1);
    EXPECT_EQ(bytes.I32(607), 3);
    EXPECT_EQ(bytes.U8(630), 0x5A);

    TTableRec back;
    back.Decode(bytes);
    EXPECT_EQ(back.Name, "Steam");
    EXPECT_EQ(back.SourceFile, "steam.lkt");
    EXPECT_EQ(back.SourceFileDate, 45000.5);
    EXPECT_EQ(back.LeftCol, 2);
    EXPECT_EQ(back.TopRow, 3);
    EXPECT_EQ(back.LastRun, 3);
    EXPECT_EQ(back.Encode().U8(630), 0x5A);
}

TEST_F(TableModel, HeaderInfoSplitsNameAndUnits)
{
    TTableWindow& w = Lookup(2, 1);
    w.Current().Column(1)->Name = "T\r[C]";
    w.Current().Column(2)->Name = "P";
    std::string name, units;
    w.HeaderInfo(*w.Current().Column(1), name, units);
    EXPECT_EQ(name, "T");
    EXPECT_EQ(units, "C");
    w.HeaderInfo(*w.Current().Column(2), name, units);
    EXPECT_EQ(name, "P");
    EXPECT_EQ(units, "");

    variables.Add("V", {nfAutomatic, 4, 0}, false, "m/s");
    TTableWindow& p = Parametric({"V"}, 1);
    p.HeaderInfo(*p.Current().Column(1), name, units);
    EXPECT_EQ(name, "V");
    EXPECT_EQ(units, "m/s");
}

TEST_F(TableModel, RenamedVariablesRetitleEveryParametricTable)
{
    variables.Add("V");
    variables.Add("W");
    TTableWindow& p = Parametric({"V", "W"}, 1);
    InstallTableModel();
    ASSERT_NE(RefreshParametricColumnTitles, nullptr);
    variables.list[0].name = "Velocity";
    RefreshParametricColumnTitles();
    EXPECT_EQ(p.Current().Column(1)->Name, "Velocity");
    EXPECT_EQ(p.Current().Column(2)->Name, "W");
}

TEST_F(TableModel, WindowsRegisterAndLeave)
{
    TTableWindow& w = Lookup(2, 2);
    EXPECT_EQ(TableWindowOf(tkLookup), &w);
    EXPECT_EQ(ChildWindows[wkLookupTable], &w.Child());
    EXPECT_EQ(w.Child().Kind(), wkLookupTable);
    DisposeAll(tkLookup);
    EXPECT_EQ(TableWindowOf(tkLookup), nullptr);
    EXPECT_EQ(ChildWindows[wkLookupTable], nullptr);
    EXPECT_EQ(TableRowCounts[tkLookup], -10);
    EXPECT_EQ(TableColumnCounts[tkLookup], 0);
}

TEST_F(TableModel, AParametricColumnOfNoVariableStopsTheBuild)
{
    variables.Add("A");
    ParametricColumnVars = {1, 9, 1};
    TableRowCounts[tkParametric] = 2;
    TableColumnCounts[tkParametric] = 3;
    CurrentTableKind = tkParametric;
    TTableWindow& w = *CreateTableWindow();
    EXPECT_EQ(w.Current().Columns(), 1);
    EXPECT_EQ(TableColumnCounts[tkParametric], 1);
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);
}

} // namespace
} // namespace kav::testing
