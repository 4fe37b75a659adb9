// The tables as data: Parametric, Lookup, Arrays and Integral tables, each
// kind held by one table window (TTableWindow, the engine side of the window
// that shows it). Columns keep 80-bit values and one input flag per cell; the
// Parametric and Lookup windows keep several named tables as tabs.
//
// Everything here is plain C++; the Qt window (tables/ui) observes a window
// through TableWindowView and draws what the window holds. Cell access by
// table number, row and column (GetMyCell, SetmyCell) serves the evaluator,
// Solve Table, plots, macros and documents.
//
// Coordinates: rows and columns are 1-based data coordinates. Grid
// coordinates add the header row and column: grid row r shows data row r,
// grid row 0 is the header; grid column c shows column c, column 0 the labels.
#pragma once

#include "platform/services.h"
#include "runtime/byte_record.h"
#include "runtime/number_text.h"
#include "settings/results_record.h"
#include "tables/table_kinds.h"
#include "tables/table_services.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kav {

constexpr std::size_t kMaxColumnName = 30;    // a column's Name, units included
constexpr std::int32_t kDefaultColumnWidth = 90;
constexpr std::size_t kTableRecSize = 643;    // the stored TTableRec
constexpr std::int32_t kMaxLookupColumns = 1000;
// The runs a Parametric table may have (its dialog's range).
constexpr std::int32_t kMaxParametricRuns = 99999;

// The background colours by code 0..7: white, aqua, gray, yellow, teal,
// fuchsia, lime, buff.
struct TableColor {
    std::uint8_t r, g, b;
};
inline constexpr std::array<TableColor, 8> TableColors{{{255, 255, 255},
                                                         {0, 255, 255},
                                                         {192, 192, 192},
                                                         {255, 255, 0},
                                                         {0, 128, 128},
                                                         {255, 0, 255},
                                                         {0, 255, 0},
                                                         {255, 255, 206}}};

// One column of a table.
struct TTableColumnRec {
    std::int32_t ColumnNumber = 0;  // 1-based position
    // Parametric and Integral: the variable (main program, 1-based). Lookup
    // and Arrays: the column id (its position when built or moved; deleting
    // another column leaves it).
    std::int32_t VarIndex = 0;
    std::int32_t Width = kDefaultColumnWidth;  // pixels, as last laid out
    // Parametric and Integral: the variable's name when the column was made.
    // Lookup and Arrays: the title, possibly followed by a carriage return and
    // the units in square brackets; at most 30 characters in all.
    std::string Name;
    // Entry i is row i + 1: rows 1..rows, then the Sum slot, then a spare entry.
    std::vector<real> Values;
    std::vector<std::uint8_t> InputFlags;
    std::uint8_t FormatKind = nfAutomatic;
    std::uint16_t FormatDigits = 3;
    std::uint8_t FormatExtra = 0;      // the third format byte, carried for files
    std::int32_t OldId = 0;            // working field of renumbering
    std::int32_t BackColor = 0;        // TableColors code 0..7
    std::uint8_t IsString = 0;
    std::int32_t UncertWidth = 25;     // widest cell text drawn, pixels
    std::uint8_t FillKind = 0;         // 0 Last value, 1 Increment, 2 Multiplier
    real LastValue = NotSetValue;
    std::vector<std::vector<real>> RunSnapshots;  // Integral table: one value copy per solved run
    std::int16_t SavedVarIndex = 0;    // variable number in the document last written
    // Parametric: the units that a solve gave the variable when the column's
    // computed values were written (the header shows them while the
    // variable's units are a later solve's), and whether any were written.
    std::string ComputedUnits;
    bool HasComputedUnits = false;

    std::int32_t ValuesSize() const { return static_cast<std::int32_t>(Values.size()) * 10; }
    std::int32_t FlagCount() const { return static_cast<std::int32_t>(InputFlags.size()); }
    NumberFormat Format() const { return {FormatKind, static_cast<std::int16_t>(FormatDigits), FormatExtra}; }
    void SetFormat(NumberFormat f)
    {
        FormatKind = f.kind;
        FormatDigits = static_cast<std::uint16_t>(f.digits);
        FormatExtra = f.extra;
    }
    // Whether row (1-based) has a cell, and its value (NotSetValue outside).
    bool HasRow(std::int32_t row) const { return row >= 1 && static_cast<std::size_t>(row) <= Values.size(); }
    real Value(std::int32_t row) const { return HasRow(row) ? Values[static_cast<std::size_t>(row - 1)] : NotSetValue; }
    std::uint8_t Flag(std::int32_t row) const
    {
        return row >= 1 && static_cast<std::size_t>(row) <= InputFlags.size() ? InputFlags[static_cast<std::size_t>(row - 1)]
                                                                              : 0;
    }
    // The title before the carriage return, and the text after it (empty without one).
    std::string Title() const;
    std::string UnitsPart() const;
};

using TableColumnList = std::vector<std::unique_ptr<TTableColumnRec>>;

// Row information of one grid row.
struct TTableRowInfo {
    std::uint8_t Border = 0;     // 1: a line under the row
    std::uint8_t Spare = 0;
    std::int16_t BackColor = -1; // TableColors code, -1 none
    bool operator==(const TTableRowInfo&) const = default;
};

// A grid selection (grid coordinates).
struct TGridRect {
    std::int32_t Left = 1, Top = -1, Right = 1, Bottom = -1;
    bool operator==(const TGridRect&) const = default;
};

// One table: its saved state and its columns. Parametric and Lookup windows
// keep one per tab (TableLists); Arrays and Integral windows have one.
struct TTableRec {
    std::int32_t Number = 0;        // 1-based place in the kind's list
    std::int32_t Rows = 0;          // rows (runs)
    std::int32_t GridRows = 0;      // rows + header + Sum row
    std::int32_t GridColumns = 0;   // columns + 1
    std::int32_t SumRows = 0;
    std::int32_t LeftCol = 1;
    std::int32_t TopRow = 1;
    std::int32_t WindowHeight = 0;
    std::int32_t WindowWidth = 0;
    std::string Name;               // the tab caption, at most 255 characters
    std::string SourceFile;         // the lookup file the table was read from
    std::vector<TTableRowInfo> RowInfo;
    TGridRect Selection;
    std::int32_t EditCol = -1;
    std::int32_t EditRow = -1;
    std::int32_t FirstRun = 1;
    std::int32_t LastRun = 0;
    double SourceFileDate = 0;
    // Chosen for printing, and the copy the print selection's Cancel restores.
    std::uint8_t PrintFlag = 0;
    std::uint8_t SavedPrintFlag = 0;
    TableColumnList ColumnList;
    // The record as last stored or read: bytes nobody here interprets (the
    // reserved fields, the print flags of the printing code) survive.
    ByteRecord<kTableRecSize> Stored;

    std::int32_t Columns() const { return static_cast<std::int32_t>(ColumnList.size()); }
    // Column whose ColumnNumber is c; nullptr when none.
    TTableColumnRec* Column(std::int32_t c) const;

    // The 643 stored bytes: Stored with every field above written at its offset.
    ByteRecord<kTableRecSize> Encode() const;
    // What a reader takes from stored bytes: Name, LeftCol, TopRow, FirstRun,
    // LastRun, SourceFile and SourceFileDate; the bytes are kept.
    void Decode(const ByteRecord<kTableRecSize>& bytes);
};

class TTableWindow;

// The Qt window of a table window, as the engine tells it what changed.
class TableWindowView {
public:
    virtual ~TableWindowView() = default;
    // The window as a child window (kind, shown flag, Show and Hide).
    virtual platform::ChildWindow& Child() = 0;
    // The shape changed (rows, columns, tabs, current table): lay out again.
    virtual void TableReset() = 0;
    // Values or looks changed: repaint the grid.
    virtual void Repaint() = 0;
    // The grid's current cell moves to (column, row) and is scrolled into view.
    virtual void FocusCell(std::int32_t column, std::int32_t row) {}
    // The engine no longer holds the window: the view frees itself later and
    // must not reach the engine any more.
    virtual void Release() = 0;
};

// Makes the view of a new table window; installed by the program's windows.
// Without it (tests, command-line runs) a window has a headless child window.
inline TableWindowView* (*CreateTableWindowView)(TTableWindow& window) = nullptr;

// The save-or-append dialog of the recorder (a file name and "Append to
// existing file"); false for Cancel. Installed by the program's windows.
inline bool (*AskSaveAppend)(const std::string& caption, std::string& fileName, bool& append) = nullptr;

// Per-kind globals (index = TableKind 1..4; entry 0 unused).
inline std::int32_t CurrentTableKind = tkParametric;
inline std::array<TTableWindow*, 5> TableWindows{};
inline std::array<std::int32_t, 5> TableRowCounts{0, -10, -10, -10, -10};
inline std::array<std::int32_t, 5> TableColumnCounts{};
// The first index of the Arrays table's first row.
inline std::int32_t ArraysFirstIndex = 1;
// The format of new lookup columns: automatic with 3 digits.
inline NumberFormat LookupDefaultFormat{nfAutomatic, 3, 0};
// Uncertainties are appended to Parametric cells while set (Uncertainty
// Propagation Table).
inline bool TableUncertaintyDisplay = false;

// The window of a kind, nullptr when it does not exist.
inline TTableWindow* TableWindowOf(int kind)
{
    return kind >= tkParametric && kind <= tkIntegral ? TableWindows[static_cast<std::size_t>(kind)] : nullptr;
}

// A column of n + 1 empty cells for a window kind (4 Parametric: flags 0;
// other kinds: flags 1); nullptr after reporting an allocation failure.
std::unique_ptr<TTableColumnRec> NewTableColumn(std::int32_t n, int windowKind);

// How the Sum row is kept by SetmyCell: above 0 the Parametric Sum cell is
// updated; below 0 a Lookup cell written by an equation.
class TTableWindow {
public:
    // The kind is CurrentTableKind: creation (FormCreate) and the first table
    // (MultipleTableSetup) from TableRowCounts and TableColumnCounts. Use
    // CreateTableWindow, which registers it.
    explicit TTableWindow(int kind);
    ~TTableWindow();
    TTableWindow(const TTableWindow&) = delete;
    TTableWindow& operator=(const TTableWindow&) = delete;

    const int TableKind;
    int WindowKind() const { return TableKindToWindowKind(TableKind); }
    // Parametric and Lookup windows keep several tables as tabs.
    bool HasTabs() const { return TableKind == tkParametric || TableKind == tkLookup; }

    // ---- The tables.
    // The tables in tab order (TableLists of the kind): every tab's record.
    std::vector<std::unique_ptr<TTableRec>> Tables;
    // 1-based number of the current table; 0 before the first (and always
    // for Arrays and Integral windows, which have no list).
    std::int32_t CurrentTable = 0;
    TTableRec& Current() const { return *current_; }
    TableColumnList& Columns() const { return current_->ColumnList; }
    std::int32_t TabCount() const { return HasTabs() ? static_cast<std::int32_t>(Tables.size()) : 0; }
    // The record of tab t (1-based); nullptr outside the list.
    TTableRec* Table(std::int32_t t) const;
    // The table a cell operation means: t when it is a valid other tab, else the current one.
    TTableRec& TableFor(std::int32_t t) const;

    // ---- Window state of the current table.
    std::int32_t SumRows = 0;
    std::string TableName;
    std::vector<real> RunUncertainties;  // Parametric: one per row, empty when none
    std::int32_t GridRowCount() const { return current_->GridRows; }
    std::int32_t GridColumnCount() const { return current_->GridColumns; }
    TGridRect Selection;
    std::int32_t EditRow = -1, EditCol = -1;
    std::string EditText;
    real EditValue = NotSetValue;
    bool EditRefused = false;
    bool EditIsString = false;
    std::int32_t ShownFirstRun = 1, ShownLastRun = 1;
    std::int32_t ClickedColumn = 0;
    std::int32_t PopupRow = 0;
    bool PrintSelectionOnly = false;
    std::string Caption = "myTable";
    // Arrays window: the calculation whose values it was built from (none:
    // read from a document, whose calculation does not stand).
    ResultsStamp BuiltFrom;
    // Integral window: the run shown by the first tab and the tab captions.
    std::int32_t IntegralFirstRun = 0;
    std::vector<std::string> IntegralTabs;
    std::int32_t IntegralTabIndex = -1;

    // ---- Cell access.
    // The value of a cell; writes its display text (cut to maxLength) and its
    // input flag. wanted: 0 number, 1 string, 2 either; a mismatch returns
    // -999 with error 247. A column the table lacks returns 0, a row it lacks
    // NotSetValue, both with an empty text and flag 0.
    real GetMyCell(std::int32_t table, std::int32_t row, std::int32_t column, std::string& text,
                   std::size_t maxLength, std::uint8_t& flag, int wanted) const;
    real GetMyCell(std::int32_t table, std::int32_t row, std::int32_t column, int wanted) const;
    // Stores a value; inputMode above 0 a user entry, 0 a computed value,
    // below 0 a flag update without side effects. A column or row the table
    // lacks beeps and stores nothing.
    void SetmyCell(std::int32_t table, std::int32_t sumRowMode, real value, std::int32_t row, std::int32_t column,
                   std::int32_t inputMode);
    void ClearTableRun(std::int32_t run);
    void FillSumAvg(std::int32_t column);
    // Whether the column holds strings, and whether it exists.
    bool StrVarType(std::int32_t column, bool& found);
    void MultipleTableRowsCols(std::int32_t table, std::int32_t& rows, std::int32_t& columns) const;
    bool ExistingName(const std::string& name, std::int32_t& table) const;
    void HeaderInfo(const TTableColumnRec& column, std::string& name, std::string& units) const;
    // The column's display format (Parametric and Integral: the variable's).
    NumberFormat CellFormat(const TTableColumnRec& column) const;
    void ManageRowInfo();

    // ---- Tables as tabs.
    // Builds a new current table from TableRowCounts and TableColumnCounts
    // (and ParametricColumnVars); for Parametric and Lookup appends its record
    // and tab. False with ErrorNumber 405 after an allocation failure.
    bool MultipleTableSetup();
    // Stores the window's state of its current table in its record.
    void MultipleTableRefresh();
    // Makes tab t (1-based) current, committing a pending edit first; false
    // when the edit was refused (the current table stays).
    bool SelectTable(std::int32_t t);
    // Deletes table N; another tab becomes current first when it was current.
    void DeleteSingleTable(std::int32_t n);
    // Renames and moves the current table (the tab dialog's OK).
    void RenameAndMoveTable(const std::string& title, std::int32_t position);

    // ---- Column order.
    void RenumberTableColumns();
    void MoveTableColumn(std::int32_t column, std::int32_t position);
    void UpdatePlotColumnRefs();

    // ---- Editing in place.
    void GridSetEditText(std::int32_t column, std::int32_t row, const std::string& text);
    // The text an editor of that cell starts with.
    std::string GridGetEditText(std::int32_t column, std::int32_t row) const;
    // Commits the pending edit; false (with a beep) when its text is no number.
    bool RegisterEdit();
    // Whether a cell may be selected (the Parametric Sum row may not).
    bool CellSelectable(std::int32_t column, std::int32_t row) const;
    void SelectAll();
    void ClearSelection();

    // ---- The view.
    TableWindowView* View() const { return view_; }
    platform::ChildWindow& Child() const;
    void Repaint() const;
    void Reset() const;
    void AttachView(TableWindowView* view) { view_ = view; }

    // The Integral window: copies the Integral Table's data into its columns.
    void SyncIntegralTable();

    // ---- Editing commands (table_editing.cpp).
    // The selected cells as text: tab between cells, CR LF between rows, no
    // line end after the last; with names, a names line and a units line
    // first. A selection beyond the last column is cut to it.
    std::string SelectionText(bool withNames) const;
    // Copies the selection (names when Shift is held) to the clipboard and
    // records the Copy macro line; the selection shrinks to its first cell.
    void CopytoClip();
    // Pastes the clipboard's text from the current cell (the selection's
    // top-left cell) on; false when a field was refused (message 248).
    bool Paste();
    void ClearSelectedCells();
    void Cut();
    // Deletes the selected rows, the selected columns or, asking first, the
    // whole table (Delete key, Delete Row(s), Delete column).
    void Clear();
    // Deletes one column; the last column takes its table along (and the
    // window with the last table). False when the window went.
    bool DeleteColumn(std::int32_t column);
    // Inserts n empty rows after row after (held to 0..rows), or deletes -n
    // rows after it when n < 0. False after an allocation failure, which
    // leaves the table as it was.
    bool ReshapeRows(std::int32_t after, std::int32_t n);
    bool InsertTableRows(std::int32_t after, std::int32_t n);
    // Deletes the current table, asking nothing: another tab becomes
    // current, or the window goes with its last table. False when it went.
    bool DeleteCurrentTable();
    void ToggleBorder();
    void SetRowColor(std::int16_t code);
    bool BottomRowHasBorder() const;
    void MakeUndo();
    void Undo();
    void DisposeUndo() { UndoColumns = {}; }
    bool HasUndo() const { return UndoColumns.valid; }
    // The popup menus' choice of items for a right click.
    bool SelectionWithinOneNumericColumn() const;

    // For the Undo of the editing commands (table_editing.cpp).
    struct UndoCopy {
        TableColumnList columns;
        std::int32_t rows = 0, columnCount = 0, kind = 0, gridColumns = 0, gridRows = 0;
        bool valid = false;
    };
    UndoCopy UndoColumns;

private:
    friend TTableWindow* CreateTableWindow();
    void BuildColumns(std::int32_t rows, std::int32_t columns);
    void SetMultipleTableList();
    void LoadCurrentGlobals();
    TTableRec* current_ = nullptr;
    TableWindowView* view_ = nullptr;
    std::unique_ptr<platform::ChildWindow> headless_;
};

// Creates the window of CurrentTableKind with its first table (from the
// counts) and registers it in TableWindows and ChildWindows; an existing
// window of that kind gets a new table instead. nullptr when the first table
// could not be built, and when the table does not fit in the values the
// tables and plots may still hold (tables/value_budget.h): then nothing is
// made and an error box says why.
TTableWindow* CreateTableWindow();
// Destroys the window of a kind: frees its tables, sets its row count to -10
// and column count to 0 and clears its TableWindows and ChildWindows entries.
void DestroyTableWindow(int kind);
// The Arrays window's values are those of the results as now noted: a
// table's runs built it before their record was noted; an uncertainty
// analysis that ends well leaves the values of the solve it began from. Only
// where the window was built from the record numbered from (any, with
// kAnyResults).
inline constexpr std::uint32_t kAnyResults = 0xFFFFFFFFu;
void KeepArraysWithResults(std::uint32_t from);
// Deletes every table of the kind and its window.
void DisposeAll(int kind);

// The plots' curves that read a Lookup or Arrays column by id follow a move
// (installed by the plots): the table kind and (old id, new id) pairs.
inline void (*RenumberPlotColumns)(int tableKind, const std::vector<std::pair<std::int32_t, std::int32_t>>& map) = nullptr;

// Registers the window hooks of tables/table_services.h (cell access for the
// evaluator, the Parametric cells of integrals, disposal at New).
void InstallTableModel();

} // namespace kav
