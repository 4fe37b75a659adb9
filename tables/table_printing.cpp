/*
 * Lays a table out on the print engine's canvas and offers the table windows to the Print dialog.
 * A printer object made for one print settles the row and column range, measures every column in
 * the print font, then emits blocks of columns side by side, each with a header and its rows. The
 * widths must be known before a block starts, because both the choice of its columns and their x
 * positions are sums over them. All vertical movement goes through the shared print state:
 * advancing a line may start a new page, so positions are read again after each advance. The
 * dialog sources keep only a table kind and look the window up on each call.
 */
#include "tables/table_printing.h"

#include "runtime/arithmetic.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "shell/print_engine.h"
#include "shell/print_job.h"
#include "tables/table_header_layout.h"
#include "tables/table_model.h"
#include "tables/table_variables.h"

#include <algorithm>
#include <vector>

namespace kav {
namespace {

TableVariableInfo VariableOf(std::int32_t n)
{
    TableVariableInfo info;
    GetTableVariable(n, info);
    return info;
}

// Rounds in 64 bits first and then narrows, so the result must fit an int; the pixel sizes
// computed here do.
int RoundInt(real x)
{
    return static_cast<int>(RoundToInt64(x));
}

// The table font's face by its code; other codes keep the face.
void TableFontFace(int code, std::string& face)
{
    static const char* const kFaces[] = {"Arial", "Times New Roman", "Courier New", "Symbol", "MS Sans Serif",
                                         "Century SchoolBook", "Bookman Old Style"};
    // Codes count from 1, so code 3 picks entry 2, "Courier New". The caller fills the face
    // beforehand, and that one stays for codes outside 1 to 7.
    if (code >= 1 && code <= 7)
        face = kFaces[code - 1];
}

// Maps a size code to points, not in rising order: code 1 is 9 points, while 0 and 2 are both 10.
// An unlisted code gives back the caller's fallback.
int TableFontPoints(int code, int points)
{
    switch (code) {
    case 0: case 2: return 10;
    case 1: return 9;
    case 3: return 11;
    case 4: return 12;
    case 5: return 14;
    case 6: return 16;
    default: return points;
    }
}

// One print of one table.
class TablePrinter {
public:
    // Dereferences the print state's canvas, so a caller must have checked that it is set. The
    // object keeps references to the window and canvas and is meant to live for one print only.
    TablePrinter(TTableWindow& window, std::int32_t table)
        : window_(window), number_(table), kind_(window.TableKind), canvas_(*PrintState.Canvas)
    {
        record_ = &window.TableFor(table);
    }

    void Print()
    {
        // The font comes first: every width taken below is measured in the font selected on the
        // canvas.
        ResetFont();
        rowLabel_ = kind_ == tkParametric ? "Run " : kind_ == tkArrays ? " " : "Row ";
        const std::int32_t rows = record_->Rows;
        // The sum row is counted as one more row after the last, so with 10 rows it is row 11.
        sumRows_ = kind_ == tkParametric && Preferences.SumRow() ? 1 : 0;
        if (window_.PrintSelectionOnly) {
            // A selection may run in either direction, so its corners are sorted, then clamped to
            // the table. Corners at columns 5 and 2 give 2 to 5, and a row 0 becomes row 1.
            const TGridRect& s = window_.Selection;
            firstColumn_ = std::max(1, std::min(s.Left, s.Right));
            lastColumn_ = std::min(record_->Columns(), std::max(s.Left, s.Right));
            firstRow_ = std::max(1, std::min(s.Top, s.Bottom));
            lastRow_ = std::min(rows + sumRows_, std::max(s.Top, s.Bottom));
        } else {
            firstColumn_ = 1;
            lastColumn_ = record_->Columns();
            firstRow_ = 1;
            lastRow_ = rows + sumRows_;
        }
        // Without columns nothing is printed. An empty row range is let through and still prints
        // the headers.
        if (lastColumn_ < firstColumn_)
            return;
        m_ = 4 * PrintMetrics.AvgCharWidth;
        // The label column is sized for the highest row number: 250 rows reserve "Run " plus three
        // digits, with a gap of m_ on both sides. The same width serves the other label words.
        const int digits = rows < 10 ? 1 : rows < 100 ? 2 : rows < 1000 ? 3 : 4;
        runLabelWidth_ = canvas_.TextWidth("Run ") + digits * canvas_.TextWidth("9") + 2 * m_;
        usable_ = PrintState.PageWidth - PrintMetrics.LeftMargin - PrintMetrics.RightMargin - runLabelWidth_;
        MeasureColumns();
        blockStart_ = firstColumn_;
        // PrintBlock moves blockStart_ past the columns it printed, at least one each time, so the
        // loop ends. A user stop or the end of the print run leaves it early.
        while (blockStart_ <= lastColumn_ && !UserStopFlag && PrintRunGoesOn()) {
            PrintBlock();
            AdvancePrintLines(1);
        }
        canvas_.SetTextColor(kBlack);
    }

private:
    void ResetFont()
    {
        // The face is looked up by code first and then replaced for the codes TableFontFace knows.
        // Tables print two points smaller than the chosen size: code 0 means 10 points, so 8 are
        // used, which at 600 pixels per inch is 600 * 8 / 72, rounded to 67 pixels.
        CanvasFont font;
        GetFontName(Preferences.PrinterFont(), font.face);
        TableFontFace(Preferences.PrinterFont(), font.face);
        const int points = TableFontPoints(Preferences.PrinterFontSize(), 10) - 2;
        font.height = std::max(1, RoundInt(static_cast<real>(PrintMetrics.PixelsPerInch) * points / 72));
        base_ = font;
        canvas_.SetFont(font);
        canvas_.SetTextColor(kBlack);
        canvas_.SetTextBackground(false, kWhite);
    }
    // 0 plain, 1 bold, 2 italic (the printed-style choices), as SetTablePrintFont 1..3.
    void SetStyle(int style)
    {
        // Starts from a copy of base_ each time, so bold or italic from an earlier cell never
        // carries over.
        CanvasFont font = base_;
        font.bold = style == 1;
        font.italic = style == 2;
        canvas_.SetFont(font);
    }

    const TTableColumnRec* Column(std::int32_t c) const { return record_->Column(c); }

    void HeaderTexts(const TTableColumnRec& column, std::string& name, std::string& units) const
    {
        // Parametric and Integral columns take their units from the variable they show; the other
        // kinds carry them in the column's own title. Only Parametric units get brackets, and
        // empty units stay empty so that no "[]" is printed.
        if (kind_ == tkParametric || kind_ == tkIntegral) {
            name = column.Name;
            const std::string u = VariableOf(column.VarIndex).units;
            units = kind_ == tkParametric ? (u.empty() ? std::string() : "[" + u + "]") : u;
        } else {
            name = column.Title();
            units = column.UnitsPart();
        }
    }

    // The cell's printed text; entered tells an entered Parametric value.
    std::string CellText(std::int32_t row, std::int32_t c, bool& entered) const
    {
        entered = false;
        const TTableColumnRec* column = Column(c);
        if (!column)
            return {};
        std::string text;
        std::uint8_t flag = 0;
        const std::int32_t table = number_ == 0 ? 0 : number_;
        const real value = window_.GetMyCell(table, row, c, text, 255, flag, 2);
        // A cell without a value prints as empty text, whatever text the call filled in.
        if (IsNotSet(value))
            return {};
        if (kind_ == tkParametric) {
            entered = flag == 1;
        } else if (kind_ == tkIntegral) {
            // Integral cells are formatted here from the value, replacing the text fetched above.
            // In a string column the number is a key into the stored strings, so it is rounded to
            // an integer before the lookup.
            const NumberFormat format = VariableOf(column->VarIndex).format;
            text = column->IsString ? GetStringValue(static_cast<std::int64_t>(RoundHalfEven(value)))
                                    : FormatValueText(format, value);
        }
        return text;
    }

    int MeasureText(const std::string& text)
    {
        // With formatted names the width is summed character by character: '_' and '^' take no
        // room, and everything after the first of them counts at 0.8. If each letter is 10 wide,
        // "T_in" measures 10 + 8 + 8 = 26.
        if (!Preferences.Subscripts())
            return canvas_.TextWidth(text);
        int width = 0;
        bool marked = false;
        for (char c : text) {
            if (c == '_' || c == '^') {
                marked = true;
                continue;
            }
            const int w = canvas_.TextWidth(std::string(1, c));
            width += marked ? RoundInt(0.8L * w) : w;
        }
        return width;
    }

    void MeasureColumns()
    {
        // One entry more than the last column, so a column number indexes directly. Entries before
        // firstColumn_, and those of columns without a record, stay 0.
        widths_.assign(static_cast<std::size_t>(lastColumn_) + 1, 0);
        for (std::int32_t c = firstColumn_; c <= lastColumn_; ++c) {
            const TTableColumnRec* column = Column(c);
            if (!column)
                continue;
            int& w = widths_[static_cast<std::size_t>(c)];
            std::string name, units;
            HeaderTexts(*column, name, units);
            w = std::max(w, MeasureText(name));
            if (!units.empty())
                w = std::max(w, MeasureText(units));
            // All printed rows are measured, not only those of one page, so a column keeps its
            // width and position across page breaks.
            for (std::int32_t r = firstRow_; r <= lastRow_; ++r) {
                bool entered = false;
                w = std::max(w, canvas_.TextWidth(CellText(r, c, entered)));
            }
        }
    }

    // Counts from the start of the current block, so it is valid only for columns from blockStart_
    // on. Passing blockEnd_ + 1 gives the right end of the block, including the last gap; the
    // rules are drawn to there.
    int ColumnX(std::int32_t c) const
    {
        int x = PrintMetrics.LeftMargin + runLabelWidth_;
        for (std::int32_t k = blockStart_; k < c; ++k)
            x += widths_[static_cast<std::size_t>(k)] + m_;
        return x;
    }

    // Never thinner than one pixel, even where the scaled width rounds to 0.
    int PenWidth(real factor) const { return std::max(1, RoundInt(PrintMetrics.PrintScale() * factor)); }

    // The first header of a block also chooses its columns and leaves a line above the title. A
    // repeated one keeps blockEnd_, so the rows after a page break go on under the same columns.
    void Header(bool repeated)
    {
        if (!repeated) {
            // The block: columns while they fit, at least one.
            blockEnd_ = blockStart_;
            // With 300 usable, a gap of 20 and widths 100, 120 and 90, the sum goes from 120 to
            // 260, and 370 would be too much: the block gets two columns. A column wider than the
            // page still gets a block of its own.
            int sum = widths_[static_cast<std::size_t>(blockStart_)] + m_;
            while (blockEnd_ < lastColumn_ && sum + widths_[static_cast<std::size_t>(blockEnd_) + 1] + m_ <= usable_) {
                ++blockEnd_;
                sum += widths_[static_cast<std::size_t>(blockEnd_)] + m_;
            }
            AdvancePrintLines(1);
        }
        std::string title;
        switch (kind_) {
        case tkParametric:
            title = number_ == 0 ? "Parametric Table" : "Parametric Table: " + record_->Name;
            break;
        case tkLookup:
            title = number_ == 0 ? "Lookup Table" : "Lookup Table: " + record_->Name;
            break;
        case tkArrays: title = "Arrays Table"; break;
        default: title = "Integral Table"; break;
        }
        CanvasFont font = base_;
        font.bold = true;
        font.underline = true;
        canvas_.SetFont(font);
        canvas_.SetTextColor(kBlack);
        canvas_.TextOut(PrintMetrics.LeftMargin, PrintLineY(PrintState.CurrentLine), title);
        AdvancePrintLines(1);
        canvas_.SetFont(base_);

        HeaderLayout layout;
        layout.formattedNames = Preferences.Subscripts();
        layout.lineHeight = PrintMetrics.LineHeight;
        layout.scale = PrintMetrics.PrintScale();
        layout.printing = true;
        const int nameLine = PrintState.CurrentLine;
        for (std::int32_t c = blockStart_; c <= blockEnd_; ++c) {
            const TTableColumnRec* column = Column(c);
            if (!column)
                continue;
            std::string name, units;
            HeaderTexts(*column, name, units);
            const int x = ColumnX(c);
            const int y = PrintLineY(nameLine);
            if (layout.formattedNames) {
                DrawHeaderName(canvas_, {x, y - 10, x + widths_[static_cast<std::size_t>(c)], y + PrintMetrics.LineHeight},
                               name, layout);
            } else {
                canvas_.TextOut(x + (widths_[static_cast<std::size_t>(c)] - canvas_.TextWidth(name)) / 2, y, name);
            }
        }
        AdvancePrintLines(1);
        // The units line takes up space only if some column of this block has units; otherwise the
        // rule moves up into its place.
        bool anyUnits = false;
        const int unitsLine = PrintState.CurrentLine;
        for (std::int32_t c = blockStart_; c <= blockEnd_; ++c) {
            const TTableColumnRec* column = Column(c);
            if (!column)
                continue;
            std::string name, units;
            HeaderTexts(*column, name, units);
            if (units.empty())
                continue;
            anyUnits = true;
            const int x = ColumnX(c);
            const int y = PrintLineY(unitsLine);
            if (layout.formattedNames) {
                DrawHeaderUnits(canvas_, {x, y, x + widths_[static_cast<std::size_t>(c)], y + PrintMetrics.LineHeight},
                                units, layout);
            } else {
                canvas_.TextOut(x + (widths_[static_cast<std::size_t>(c)] - canvas_.TextWidth(units)) / 2, y, units);
            }
            // Puts the table font back before the next column's units are measured and drawn.
            canvas_.SetFont(base_);
        }
        if (anyUnits)
            AdvancePrintLines(1);
        const int ruleY = PrintLineY(PrintState.CurrentLine) + PrintMetrics.LineHeight / 2;
        const int right = ColumnX(blockEnd_ + 1);
        canvas_.Line(PrintMetrics.LeftMargin, ruleY, right, ruleY, kBlack, PenWidth(1));
        VerticalRule();
        // A repeated header is printed after the row has already advanced its line, so it must
        // step past the rule itself. After a first header the row loop makes that step.
        if (repeated)
            AdvancePrintLines(1);
    }

    // Draws one line height of the divider at the current line. The header and each row add their
    // own piece, which together form the line between labels and values.
    void VerticalRule()
    {
        const int x = PrintMetrics.LeftMargin + runLabelWidth_ - m_;
        const int y = PrintLineY(PrintState.CurrentLine);
        canvas_.Line(x, y, x, y + PrintMetrics.LineHeight, kBlack, PenWidth(1));
    }

    void PrintBlock()
    {
        Header(false);
        const std::int32_t rows = record_->Rows;
        for (std::int32_t r = firstRow_; r <= lastRow_ && !UserStopFlag && PrintRunGoesOn(); ++r) {
            const bool sumRow = kind_ == tkParametric && r > rows;
            // Arrays rows are labelled by array index: with a first index of 0, row 1 is labelled
            // 0.
            std::string label = sumRow ? "Sum"
                                       : rowLabel_ + std::to_string(kind_ == tkArrays ? r + ArraysFirstIndex - 1 : r);
            // A page break shows only as a changed page count after the advance, so the count is
            // kept from before it. The y position must be taken after the repeated header, which
            // moves the line again.
            const std::int32_t page = PrintState.PageCount;
            AdvancePrintLines(1);
            if (PrintState.PageCount != page) {
                if (!PrintRunGoesOn())
                    break;
                Header(true);
            }
            const int y = PrintLineY(PrintState.CurrentLine);
            SetStyle(sumRow ? 1 : 0);
            canvas_.SetTextColor(kBlack);
            canvas_.TextOut(PrintMetrics.LeftMargin, y, label);
            for (std::int32_t c = blockStart_; c <= blockEnd_; ++c) {
                bool entered = false;
                std::string text = CellText(r, c, entered) + " ";
                // The cut includes the appended blank, so a text of 60 characters or more loses
                // it.
                if (text.size() > 60)
                    text.resize(60);
                int style = 0;
                RGBColor color = kBlack;
                if (kind_ == tkParametric) {
                    if (sumRow) {
                        style = 1;
                    } else {
                        style = entered ? Preferences.PrintedEnteredTableStyle() : Preferences.PrintedCalculatedTableStyle();
                        if (Preferences.PrintInColor())
                            color = ColorIndexToRGB(entered ? Preferences.EnteredTableColor()
                                                            : Preferences.CalculatedTableColor());
                    }
                }
                // The style must be set before the width is taken below, since right alignment
                // depends on the width in the font actually drawn.
                SetStyle(style);
                canvas_.SetTextColor(color);
                const int x = ColumnX(c);
                const int right = x + widths_[static_cast<std::size_t>(c)] + 10;
                canvas_.TextOut(right - canvas_.TextWidth(text), y, text);
            }
            canvas_.SetTextColor(kBlack);
            SetStyle(0);
            const std::size_t info = static_cast<std::size_t>(r - 1);
            // Row 1 has entry 0. A row beyond the end of the list, as the sum row can be, simply
            // has no border.
            if (r >= 1 && info < record_->RowInfo.size() && record_->RowInfo[info].Border) {
                const int ruleY = y + PrintMetrics.LineHeight * 9 / 10;
                canvas_.Line(PrintMetrics.LeftMargin, ruleY, ColumnX(blockEnd_ + 1), ruleY, kBlack, PenWidth(0.5L));
            }
            VerticalRule();
        }
        // Done even when the rows ended early, so the caller's loop always makes progress.
        blockStart_ = blockEnd_ + 1;
    }

    TTableWindow& window_;
    std::int32_t number_;
    int kind_;
    DrawCanvas& canvas_;
    const TTableRec* record_ = nullptr;
    CanvasFont base_;
    std::string rowLabel_;
    std::int32_t sumRows_ = 0;
    // The last values start below the first ones, which means an empty range until Print sets
    // them.
    std::int32_t firstColumn_ = 1, lastColumn_ = 0, firstRow_ = 1, lastRow_ = 0;
    std::int32_t blockStart_ = 1, blockEnd_ = 1;
    int m_ = 0;
    int runLabelWidth_ = 0;
    int usable_ = 0;
    std::vector<int> widths_;
};

} // namespace

void PrintTable(TTableWindow& window, std::int32_t table)
{
    // Must come before the printer is built, because its constructor dereferences the canvas.
    if (!PrintState.Canvas)
        return;
    // Another tab than the current one is printed from its own record.
    TablePrinter printer(window, table);
    printer.Print();
}

void PrintTableSelection(TTableWindow& window, const std::string& documentName)
{
    // The flag is what makes PrintTable limit itself to the selection, so it has to stay set while
    // the job runs; afterwards it is cleared, not put back to an earlier value. Table 0 is passed
    // because the selection belongs to the current table.
    window.PrintSelectionOnly = true;
    PrintOnItsOwn(documentName, [&window] { PrintTable(window, 0); });
    window.PrintSelectionOnly = false;
}

// What the Print dialog prints of the table window of a kind: each table of
// the Parametric and Lookup windows, the whole Arrays or Integral table.
class TablePrintSource : public PrintSource {
public:
    explicit TablePrintSource(int tableKind) : tableKind_(tableKind) {}
    bool Exists() const override;
    bool Showing() const override;
    int ItemCount() const override;
    std::string ItemName(int item) const override;
    bool ItemFlag(int item) const override;
    void SetItemFlag(int item, bool on) override;
    void SaveItemFlags() override;
    void RestoreItemFlags() override;
    int CurrentItem() const override;
    std::string Caption() const override;
    void PrintItem(int item) override;

private:
    int tableKind_;
};

bool TablePrintSource::Exists() const
{
    const TTableWindow* w = TableWindowOf(tableKind_);
    // A window with tabs but no table in it counts as not existing; one without tabs needs only to
    // be there.
    return w && (!w->HasTabs() || w->TabCount() > 0);
}

bool TablePrintSource::Showing() const
{
    const TTableWindow* w = TableWindowOf(tableKind_);
    return w && w->Child().Shown();
}

int TablePrintSource::ItemCount() const
{
    const TTableWindow* w = TableWindowOf(tableKind_);
    if (!w)
        return 0;
    return w->HasTabs() ? w->TabCount() : 1;
}

std::string TablePrintSource::ItemName(int item) const
{
    const TTableWindow* w = TableWindowOf(tableKind_);
    const TTableRec* t = w ? w->Table(item) : nullptr;
    return t ? t->Name : std::string();
}

bool TablePrintSource::ItemFlag(int item) const
{
    const TTableWindow* w = TableWindowOf(tableKind_);
    if (!w)
        return false;
    // A window without tabs has one item that is always marked for printing; SetItemFlag leaves it
    // alone accordingly.
    if (!w->HasTabs())
        return true;
    const TTableRec* t = w->Table(item);
    return t && t->PrintFlag != 0;
}

void TablePrintSource::SetItemFlag(int item, bool on)
{
    TTableWindow* w = TableWindowOf(tableKind_);
    if (TTableRec* t = w && w->HasTabs() ? w->Table(item) : nullptr)
        t->PrintFlag = on ? 1 : 0;
}

// Keeps each table's mark beside it, so RestoreItemFlags can undo later changes. There is one
// saved value per table: a second save overwrites the first.
void TablePrintSource::SaveItemFlags()
{
    if (TTableWindow* w = TableWindowOf(tableKind_))
        for (auto& t : w->Tables)
            t->SavedPrintFlag = t->PrintFlag;
}

void TablePrintSource::RestoreItemFlags()
{
    if (TTableWindow* w = TableWindowOf(tableKind_))
        for (auto& t : w->Tables)
            t->PrintFlag = t->SavedPrintFlag;
}

int TablePrintSource::CurrentItem() const
{
    const TTableWindow* w = TableWindowOf(tableKind_);
    // Falls back to item 1 when there is no window or no current table.
    return w && w->CurrentTable > 0 ? w->CurrentTable : 1;
}

std::string TablePrintSource::Caption() const
{
    const TTableWindow* w = TableWindowOf(tableKind_);
    if (tableKind_ != tkIntegral || !w)
        return {};
    // The run number is named only when there are several tabs. With a first run of 3 and tab
    // index 2 it is run 5; a negative index counts as the first tab.
    if (w->IntegralTabs.size() > 1)
        return "Integral Table (Run " + std::to_string(w->IntegralFirstRun + std::max(0, w->IntegralTabIndex)) + ")";
    return "Integral Table";
}

void TablePrintSource::PrintItem(int item)
{
    TTableWindow* w = TableWindowOf(tableKind_);
    if (!w)
        return;
    // An item is printed whole, so the selection flag is switched off for the call and then put
    // back as it was.
    const bool selection = w->PrintSelectionOnly;
    w->PrintSelectionOnly = false;
    PrintTable(*w, w->HasTabs() ? item : 0);
    w->PrintSelectionOnly = selection;
}

void InstallTablePrintSources()
{
    // Static because the print job is handed pointers to these objects. Their order must follow
    // the table kind values, as the loop finds each one by kind - tkParametric.
    static TablePrintSource sources[] = {TablePrintSource(tkParametric), TablePrintSource(tkLookup),
                                         TablePrintSource(tkArrays), TablePrintSource(tkIntegral)};
    for (int kind = tkParametric; kind <= tkIntegral; ++kind)
        RegisterPrintSource(TableKindToWindowKind(kind), &sources[kind - tkParametric]);
}

} // namespace kav
