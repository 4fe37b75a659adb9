/*
 * Turns the choices made in a plot dialog into curves of a plot, and works out what the dialog
 * proposes beforehand. Activate picks or makes the plot, clears curveTemplate and reads the scales
 * already on the plot. OK then checks the fields, fills curveTemplate through ReadCurveFields once
 * per Y column, and NewPlotLine copies the template, loads the points from the table and appends
 * the curve. The axis scales and the upperXFlag and rightYFlag members carry what earlier curves
 * settled to the next one. Activate must run before OK or Cancel, because both act on the plot
 * number it sets.
 */
#include "plots/plot_setup.h"
#include "plots/property_plot.h"

#include "compiler/variable_utilities.h"
#include "plots/plot_window.h"
#include "runtime/arithmetic.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/macro_words.h"
#include "tables/table_services.h"
#include "tables/table_variables.h"
#include "tables/value_budget.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kav {

namespace {

// A field of the dialog as the number checks read it.
class TextField : public platform::EditField {
public:
    explicit TextField(std::string text) : text_(std::move(text)) {}
    std::string Text() override { return text_; }
    void SetFocus() override { focused = true; }
    void SelectAll() override {}
    bool focused = false;

private:
    std::string text_;
};

// The scale format of a style letter: "E" exponential 0, "F" fixed 1, "A" automatic 3.
std::uint8_t FormatCodeOf(char style)
{
    // Any letter other than E and F counts as automatic.
    return style == 'E' ? 0 : style == 'F' ? 1 : 3;
}

// Reads one axis of a curve into a form that later curves can take over: xy is 0 for X, anything
// else for Y.
StoredAxisScale ScaleOf(const TCurveRec& c, int xy)
{
    StoredAxisScale s;
    s.min = xy == 0 ? c.XMin() : c.YMin();
    s.max = xy == 0 ? c.XMax() : c.YMax();
    s.step = xy == 0 ? c.XStep() : c.YStep();
    s.intervals = xy == 0 ? c.XIntervals() : c.YIntervals();
    s.log = c.LogScale(xy);
    const int f = c.ScaleFormat(xy);
    s.format = {static_cast<std::uint8_t>(f == 1 ? nfFixed : f == 0 ? nfExponential : nfAutomatic), c.ScaleDigits(xy), 0};
    // Marks the scale as read from a real curve. ReadCurveFields tests this before it prefers
    // lowerX or leftY, since a scale reset by Activate holds no usable numbers.
    s.exists = true;
    return s;
}

// Clamps instead of wrapping, so 40000 becomes 32767 and not a negative coordinate or count.
std::int16_t I16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

std::string Cut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

} // namespace

// Builds the text form of a variable name for labels and legends. With the subscript preference
// off the name goes through unchanged; otherwise it gets the font and position codes that plot
// texts use.
std::string FixedVarName(const std::string& name)
{
    if (!Preferences.Subscripts())
        return name;
    std::string shown = name;
    bool greek = false;
    FormatVariableName(shown, 80, greek);
    if (greek)
        shown = "\\s" + shown;
    // Only the first "_@" is replaced, so "T_@x" becomes "T\nx" and a later "_@" would stay as it
    // is.
    const auto at = shown.find("_@");
    if (at != std::string::npos)
        shown.replace(at, 2, "\\n");
    return shown;
}

// Names the source table in a macro line. Parametric table 3 gives "PAR3", while the integral tab
// index counts from 0, so index 0 gives "INT1". Without an open table window the number falls back
// to 1, and the arrays table carries no number.
std::string PlotTableWord(int kind)
{
    const TTableWindow* w = TableWindowOf(kind);
    switch (kind) {
    case tkParametric: return "PAR" + std::to_string(w ? std::max(1, w->CurrentTable) : 1);
    case tkLookup: return "LOOK" + std::to_string(w ? std::max(1, w->CurrentTable) : 1);
    case tkArrays: return "ARR";
    default: return "INT" + std::to_string(w ? std::max(0, w->IntegralTabIndex) + 1 : 1);
    }
}

// Looks the plot up by its number, which counts from 1, and gives null when there is no such plot.
// The pointer goes straight into PlotRecList, so fetch it again after a call that may add or
// delete plots, as OK does.
TPlotRec* PlotSetup::Plot()
{
    if (plotNumber < 1 || plotNumber > static_cast<std::int32_t>(PlotRecList.size()))
        return nullptr;
    return &PlotRecList[static_cast<std::size_t>(plotNumber - 1)];
}

void PlotSetup::Activate(bool forOverlay, bool bar, int overlayTab)
{
    TPlotWindow& w = PlotWindow();
    // Taken before CreateMPRPtr and the assignments below change the current plot, so that Cancel
    // can go back to it; 0 means there was none.
    previousPlot = PlotRecList.empty() ? 0 : CurrentPlotNo;
    barPlot = bar && !forOverlay;
    overlay = forOverlay;
    newPlot = !forOverlay;
    curveTemplate = TCurveRec{};
    upperXFlag = rightYFlag = false;
    lowerX = upperX = leftY = rightY = StoredAxisScale{};
    newPlotXBoundsRead_ = false;
    if (forOverlay) {
        // Tabs count from 0 and plots from 1, so tab 2 is plot 3.
        CurrentPlotNo = overlayTab + 1;
        plotNumber = CurrentPlotNo;
    } else {
        // A full window makes no plot: the current one stays current.
        plotNumber = w.CreateMPRPtr();
        if (plotNumber > 0)
            CurrentPlotNo = plotNumber;
    }
    // Has to come last: it finds the plot through plotNumber and fills the scales and flags that
    // were cleared above.
    TakeExistingScales();
}

// Reads the plot's axes back from its curves. The first curve on the upper X or right Y axis
// defines that axis, and later curves on it are rewritten to the same bounds, step, intervals and
// log setting, so one axis never carries two scales. It also sets the curve count and table kind
// the dialog starts with; without a plot these are 1 and parametric.
void PlotSetup::TakeExistingScales()
{
    TPlotRec* plot = Plot();
    curveCount = 1;
    tableKind = tkParametric;
    if (!plot)
        return;
    bool firstUpperX = true, firstRightY = true;
    for (TCurveRec& c : plot->Curves) {
        if (c.XAxis() == 2) {
            if (firstUpperX) {
                upperX = ScaleOf(c, 0);
                upperXFlag = true;
                firstUpperX = false;
            } else {
                c.SetXMin(upperX.min);
                c.SetXMax(upperX.max);
                c.SetXStep(upperX.step);
                c.SetXIntervals(I16(upperX.intervals));
                c.SetLogScale(0, upperX.log);
                c.SetScaleDigits(0, upperX.format.digits);
            }
        } else {
            // There is no first-curve test here, so the last curve on the lower axis supplies
            // lowerX; leftY works the same way.
            lowerX = ScaleOf(c, 0);
        }
        if (c.YAxis() == 2) {
            if (firstRightY) {
                rightY = ScaleOf(c, 1);
                rightYFlag = true;
                firstRightY = false;
            } else {
                c.SetYMin(rightY.min);
                c.SetYMax(rightY.max);
                c.SetYStep(rightY.step);
                c.SetYIntervals(I16(rightY.intervals));
                c.SetLogScale(1, rightY.log);
                c.SetScaleDigits(1, rightY.format.digits);
            }
        } else {
            leftY = ScaleOf(c, 1);
        }
    }
    // This is the number of the next curve, not of the existing ones: with three curves it is 4.
    // OK derives the automatic symbol and color from it.
    curveCount = static_cast<std::int32_t>(plot->Curves.size()) + 1;
    if (!plot->Curves.empty()) {
        // The dialog starts on the table the newest curve came from; a kind outside 1 to 4 falls
        // back to the parametric table.
        tableKind = plot->Curves.back().SourceTableKind();
        if (tableKind < 1 || tableKind > 4)
            tableKind = tkParametric;
    }
}

// Joins the display name and the units for an axis label. Parametric and integral units go in
// brackets, those of other tables follow bare. Only parametric units pass through
// ResolveStringVariableText first. With no units the name stands alone.
std::string PlotSetup::LabelText(const std::string& name, const std::string& units) const
{
    std::string text = FixedVarName(name);
    if (!units.empty()) {
        if (tableKind == tkParametric)
            text += std::string(!text.empty() && text[0] == '\\' ? "  \\[" : "  [") + ResolveStringVariableText(units) + "]";
        else if (tableKind == tkIntegral)
            text += "  [" + units + "]";
        else
            text += "  " + units;
    }
    // The infinity sign after "_" is a Symbol-font character.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '_' && static_cast<unsigned char>(text[i + 1]) == 165) {
            // The code goes between the underscore and the sign, so the underscore keeps its
            // effect and only what follows changes font. The search stops at the first match.
            text.insert(i + 1, "\\s");
            break;
        }
    // Cut last, so that the inserted codes count towards the limit of 80 bytes.
    return Cut(text, 80);
}

// Adds the X and Y labels a newly added curve calls for: both for curve 1, and one more when a
// curve is the first on the upper X or right Y axis. This relies on OK raising upperXFlag and
// rightYFlag only after NewPlotLine has returned; raised earlier, the second axis would get no
// label.
void PlotSetup::AddAxisLabels(const TCurveRec& curve)
{
    TPlotRec* plot = Plot();
    if (!plot)
        return;
    TPlotWindow& w = PlotWindow();
    const PreferencesRec& p = Preferences;
    const TSmallRect F = plot->Settings.Frame();
    const int h = DefaultLineHeight;
    if (curve.CurveNumber() == 1 || (curve.XAxis() == 2 && !upperXFlag)) {
        const std::string text = LabelText(curve.XName(), xUnits_);
        const bool upper = curve.XAxis() == 2;
        // The label is a quarter larger than the axis numbers: size 12 gives 15.
        TPlotTextRec& t = w.NewText(plotNumber, text, 0, 0, p.AxisFont(paLowerX), p.AxisFontSize(paLowerX) * 5 / 4, 1, 0,
                                    false);
        const int width = GetNameDisplayWidth(text);
        // With a line height of 10 the label sits 18 above the frame's top or 12 below its bottom,
        // which leaves room for the axis numbers.
        const int top = upper ? F.top - h * 9 / 5 : F.bottom + h * 6 / 5;
        // Centers the text on the frame: for a frame from 100 to 500 and a text 80 wide, the left
        // edge is 300 - 40 = 260.
        t.SetBounds({I16((F.left + F.right + 1) / 2 - width / 2), I16(top), 999, 999});
        if (upper) {
            TPlotSettingsRec& s = plot->Settings;
            // The upper axis starts with the look of the lower one, so both X axes match until the
            // user changes them.
            s.SetAxisColor(paUpperX, s.AxisColor(paLowerX));
            s.SetAxisStyle(paUpperX, s.AxisStyle(paLowerX));
            s.SetAxisFont(paUpperX, s.AxisFont(paLowerX));
            s.SetAxisFontSize(paUpperX, s.AxisFontSize(paLowerX));
            // A label that would sit above 30 pushes the plot by the missing amount: a top of 12
            // gives a shift of 18. Only the current plot is moved and redrawn.
            if (top < 30 && plotNumber == CurrentPlotNo) {
                w.MovePlot(0, 30 - top);
                w.MPRFreshen(CurrentPlotNo);
            }
        }
    }
    if (curve.CurveNumber() == 1 || (curve.YAxis() == 2 && !rightYFlag)) {
        const std::string text = LabelText(curve.YName(), yUnits_);
        const bool right = curve.YAxis() == 2;
        if (right) {
            TPlotSettingsRec& s = plot->Settings;
            s.SetAxisColor(paRightY, s.AxisColor(paLeftY));
            s.SetAxisStyle(paRightY, s.AxisStyle(paLeftY));
            s.SetAxisFont(paRightY, s.AxisFont(paLeftY));
            s.SetAxisFontSize(paRightY, s.AxisFontSize(paLeftY));
        }
        TPlotTextRec& t = w.NewText(plotNumber, text, 1, 0, p.AxisFont(paLeftY), p.AxisFontSize(paLeftY) * 5 / 4, 1, 0,
                                    false);
        const int kind = curve.ScaleFormat(1);
        const NumberFormat f{static_cast<std::uint8_t>(kind == 1 ? nfFixed : kind == 3 ? nfAutomatic : nfExponential),
                             curve.ScaleDigits(1), 0};
        // The longer of the two bound texts stands for the widest number on the axis, so the label
        // can be placed clear of the numbers.
        const std::size_t chars =
            std::max(FormatValueText(f, curve.YMin()).size(), FormatValueText(f, curve.YMax()).size());
        // Five characters of width 7 give 55, which puts the label 60 left of the frame, or 50
        // right of it for the right axis.
        const int W = static_cast<int>(chars) * DefaultCharWidth + 20;
        int left = right ? F.right + W - 5 : F.left - W - 5;
        // Keeps the label inside the window when the frame lies close to the left edge.
        if (left < 5)
            left = 5;
        const int width = GetNameDisplayWidth(text);
        // The text width is measured along the height here, so the label is centered on the middle
        // of the frame's side.
        t.SetBounds({I16(left), I16((F.top + F.bottom) / 2 - width / 2), 999, 999});
    }
}

// Adds the curve's Y name inside the frame, one size smaller than the axis numbers. The text is
// tied to the curve by its number, and the same number spaces the entries: curve 3 sits 36 below
// the frame's top.
void PlotSetup::AddLegendItem(const TCurveRec& curve)
{
    TPlotRec* plot = Plot();
    if (!plot)
        return;
    const PreferencesRec& p = Preferences;
    TPlotTextRec& t = PlotWindow().NewText(plotNumber, FixedVarName(curve.YName()), 0, curve.CurveNumber(),
                                           p.AxisFont(paLowerX), p.AxisFontSize(paLowerX) - 1, 0, 0, true);
    const TSmallRect F = plot->Settings.Frame();
    t.SetBounds({I16(F.left + 30), I16(F.top + 12 * curve.CurveNumber()), 999, 999});
}

// Makes one curve from curveTemplate and the current table. Everything is built in a local copy
// that is appended only after each value has been read and checked, so a false return leaves the
// plot's curve list as it was. It needs the template, tableKind and rowOffset already set by OK.
bool PlotSetup::NewPlotLine()
{
    TPlotRec* plot = Plot();
    if (!plot)
        return false;
    TCurveRec c = curveTemplate;
    // The copy must not start with points, errors or a table link left from the template; they are
    // filled again below.
    c.XValues.clear();
    c.YValues.clear();
    c.XErrors.clear();
    c.YErrors.clear();
    c.HasXErrors = c.HasYErrors = false;
    c.SourceTable = nullptr;
    // Read from the template now and written back after the byte ranges of the record have been
    // cleared.
    const std::int32_t first = curveTemplate.FirstRow(), last = curveTemplate.LastRow();
    if (!overlay)
        c.SetCurveNumber(1);
    c.SetSourceTableNumber(0);
    // The upper limits are exclusive: bytes 188 to 203 are cleared here and 232 to 523 below, with
    // the 32-bit field at 204 zeroed separately.
    for (std::size_t off = 188; off < 204; ++off)
        c.SetU8(off, 0);
    for (std::size_t off = 232; off < 524; ++off)
        c.SetU8(off, 0);
    c.SetI32(204, 0);
    c.SetLineValue(TCurveRec::kTableCurveLineValue);
    c.SetFirstRow(first);
    c.SetLastRow(last);
    // Both ends count, so rows 3 to 7 give 5 points. A range that runs backwards gives less than 1
    // and is turned away below.
    const std::int32_t count = last - first + 1;
    c.SetPointCount(count);
    if (count < 1)
        return false;
    // A curve's points are counted against the one budget of the tables and
    // plots, and a plot holds a bounded number of curves.
    const int perPoint = 2 + (c.ErrorBars(0) ? 1 : 0) + (c.ErrorBars(1) ? 1 : 0);
    // Asked before any memory is taken. Each point costs 2 values plus 1 for each axis with error
    // bars, so a curve with both costs 4 per point.
    if (const std::string why = NewCurveRefusal(Plot(), count, perPoint); !why.empty()) {
        RefusePlotMaking("The plot line was not made: " + why + ".");
        return false;
    }

    PlotTable t = CurrentPlotTable(tableKind);
    for (int xy = 0; xy < 2; ++xy) {
        std::vector<real>& values = xy == 0 ? c.XValues : c.YValues;
        std::vector<real>& errors = xy == 0 ? c.XErrors : c.YErrors;
        try {
            values.assign(static_cast<std::size_t>(count), 0);
            if (c.ErrorBars(xy)) {
                errors.assign(static_cast<std::size_t>(count), 0);
                (xy == 0 ? c.HasXErrors : c.HasYErrors) = true;
            }
        } catch (const std::bad_alloc&) {
            // The partly filled vectors belong to the local curve and are released on return, so
            // only the error number and the message remain.
            ErrorNumber = 75;
            SetMessageParam(1, IntegerToText(ErrorNumber, 120));
            ShowMessageBox(LoadMessageText(413), 4, true);
            return false;
        }
        // The curve stores a column id, not a position, so the column is searched for by id each
        // time.
        const std::int32_t id = xy == 0 ? c.XColumn() : c.YColumn();
        // A missing table gives no column either, so the test below covers both cases before t is
        // used any further.
        const TTableColumnRec* column = t ? FindColumnById(*t.columns, id) : nullptr;
        if (!column) {
            ShowMessageBox(LoadMessageText(414), 4, true);
            return false;
        }
        if (tableKind == tkParametric || tableKind == tkLookup) {
            c.SetSourceTableNumber(t.window->CurrentTable);
            c.SourceTable = t.table;
        } else if (tableKind == tkIntegral) {
            // When the first column holds run snapshots, the curve gets the number of the run
            // shown: tab index 2 with a first run of 5 gives 7. Without snapshots the number is 1.
            const bool runs = !t.columns->empty() && !t.columns->front()->RunSnapshots.empty();
            c.SetSourceTableNumber(runs ? std::max(0, t.window->IntegralTabIndex) + t.window->IntegralFirstRun : 1);
        }
        const bool log = c.LogScale(xy);
        for (std::int32_t r = first; r <= last; ++r) {
            const real v = t.Value(*column, r);
            // An unset cell stops the curve, and so does a value of 0 or less on a logarithmic
            // axis, which has no place for it.
            const int message = v == NotSetValue ? 429 : (log && v <= 0) ? 430 : 0;
            if (message != 0) {
                // Turns the table row back into the number the user sees: with an offset of 1,
                // table row 1 is reported as 0.
                SetMessageParam(1, IntegerToText(r - rowOffset, 120));
                ShowMessageBox(LoadMessageText(message), 0, true);
                return false;
            }
            // Points are stored from index 0 whatever the first row is: with first at 3, row 3
            // goes to index 0.
            values[static_cast<std::size_t>(r - first)] = v;
            if (c.ErrorBars(xy) && tableKind == tkParametric)
                errors[static_cast<std::size_t>(r - first)] = PlotErrorAmount(t, *column, r, v);
        }
    }
    // The local curve is moved from here, so use Curves.back() and not c from this point on.
    plot->Curves.push_back(std::move(c));
    AddAxisLabels(plot->Curves.back());
    // A cycle drawn over a property plot: labels it runs through move aside.
    if (overlay && IsPropertyPlot(*plot))
        PlacePropertyLabelsAgain(static_cast<std::int32_t>(plot - PlotRecList.data()) + 1);
    return true;
}

// Writes the template as a macro line. The rows are table rows with the offset already added, not
// the numbers typed in the dialog.
std::string PlotSetup::NewPlotMacroLine() const
{
    const TCurveRec& c = curveTemplate;
    return "NewPlot  Table=" + PlotTableWord(tableKind) + "  X=" + c.XName() + "  Y=" + c.YName() +
           "  Rows=" + std::to_string(c.FirstRow()) + ".." + std::to_string(c.LastRow()) +
           "  Line=" + std::to_string(c.LineStyle()) + "  Symbol=" + std::to_string(c.Symbol()) +
           "  Color=" + std::to_string(c.Color());
}

// Differs from the new-plot line in naming the target plot, writing the color as a name and ending
// in RIGHT when the curve is not on Y axis 1. ReadCurveFields must have set the axis first.
std::string PlotSetup::OverlayPlotMacroLine() const
{
    const TCurveRec& c = curveTemplate;
    return "OverlayPlot " + std::to_string(CurrentPlotNo) + " Table=" + PlotTableWord(tableKind) + "  X=" + c.XName() +
           "  Y=" + c.YName() + "  Rows=" + std::to_string(c.FirstRow()) + ".." + std::to_string(c.LastRow()) +
           "  Line=" + std::to_string(c.LineStyle()) + "  Symbol=" + std::to_string(c.Symbol()) +
           "  Color=" + GetColorName(c.Color()) + (c.YAxis() != 1 ? "  RIGHT" : "");
}

// Checks the fields and makes one curve for each chosen Y column. The result names the field that
// stopped the work, or None when all is done; Curve is also returned when there is no plot or a
// curve could not be made. For a refused field, refusal holds the text to show.
SetupField PlotSetup::OK(const PlotSetupFields& f)
{
    TPlotRec* plot = Plot();
    if (!plot)
        return SetupField::Curve;
    ErrorNumber = 0;
    refusal.clear();
    TCurveRec& c = curveTemplate;
    c.SetSourceTableKind(static_cast<std::int16_t>(tableKind));
    rowOffset = PlotRowOffset(tableKind);
    const PlotTable t = CurrentPlotTable(tableKind);
    const std::int32_t rows = t.rows;
    // Rows: numbers as shown (array indexes for the Arrays table) into table rows.
    const std::int32_t first = f.firstRun + rowOffset;
    // The check is on table rows but the message speaks in shown numbers: with an offset of 1 and
    // 10 rows, 0 to 9 are accepted.
    if (first < 1 || first > rows) {
        SoundBeep();
        refusal = "The first run must be between " + std::to_string(1 - rowOffset) + " and " +
                  std::to_string(rows - rowOffset) + ".";
        return SetupField::FirstRun;
    }
    if (f.lastRun < first - rowOffset) {
        SoundBeep();
        refusal = "The last run must not be before the first run (" + std::to_string(f.firstRun) + ").";
        return SetupField::LastRun;
    }
    // A last run past the end is shortened, not refused: 50 in a table of 10 rows with no offset
    // becomes 10.
    const std::int32_t last = std::min(f.lastRun, rows - rowOffset) + rowOffset;
    c.SetFirstRow(first);
    c.SetLastRow(last);
    c.SetSplineFit(f.spline);
    c.SetSplineAllowed(f.splineEnabled);
    c.SetAutoUpdate(f.autoUpdate);
    c.SetLineStyle(static_cast<std::int16_t>(f.lineStyle));
    // Entry 22 of the symbol list and entry 16 of the color list mean automatic. Bar plots have no
    // automatic symbol.
    autoSymbol = !barPlot && f.symbol == 22;
    autoColor = f.color == 16;
    // Bar patterns share the symbol field from 16 up, so bar 2 is stored as 18. An automatic
    // symbol starts from the curve count, and an automatic color one lower: the second curve gets
    // symbol 2 and color 1.
    c.SetSymbol(static_cast<std::int16_t>(barPlot ? f.bar + 16 : autoSymbol ? curveCount : f.symbol));
    c.SetColor(static_cast<std::int16_t>(autoColor ? curveCount - 1 : f.color));
    c.SetSymbolSize(6);
    c.SetSymbolEvery(1);

    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    PlotColumnNames(t, names, ids);
    // The same positions index names, ids and the table's columns, so all three must stay in one
    // order. A bad X position ends the work, while a bad Y position is just skipped in the loop.
    if (f.xPosition < 0 || f.xPosition >= static_cast<int>(ids.size()) || f.yPositions.empty())
        return SetupField::Curve;
    bool firstOfOK = true;
    for (int yPosition : f.yPositions) {
        if (yPosition < 0 || yPosition >= static_cast<int>(ids.size()))
            continue;
        // 1. Columns, names and units.
        c.SetXColumn(static_cast<std::int16_t>(ids[static_cast<std::size_t>(f.xPosition)]));
        c.SetYColumn(static_cast<std::int16_t>(ids[static_cast<std::size_t>(yPosition)]));
        c.SetXName(Cut(names[static_cast<std::size_t>(f.xPosition)], 30));
        c.SetYName(Cut(names[static_cast<std::size_t>(yPosition)], 30));
        xUnits_ = PlotColumnUnits(t, *(*t.columns)[static_cast<std::size_t>(f.xPosition)]);
        yUnits_ = PlotColumnUnits(t, *(*t.columns)[static_cast<std::size_t>(yPosition)]);
        const SetupField refused = ReadCurveFields(f, firstOfOK);
        if (refused != SetupField::None)
            return refused;
        // Macro lines are written before the curve is made.
        if (overlay) {
            RecordMacroLine(OverlayPlotMacroLine());
        } else {
            c.SetCurveNumber(1);
            RecordMacroLine(NewPlotMacroLine());
        }
        // Must be set before NewPlotLine, which sizes the error vectors and counts the point
        // budget by these flags.
        c.SetErrorBars(0, f.errorBars);
        c.SetErrorBars(1, f.errorBars);
        if (!NewPlotLine())
            return SetupField::Curve;
        // A copy, so that the scales and the legend below describe the finished curve while the
        // template already moves on to the next one.
        const TCurveRec made = Plot()->Curves.back();
        // The axes the curve used are the plot's now: a further OK takes them.
        if (made.XAxis() == 2) {
            upperXFlag = true;
            upperX = ScaleOf(made, 0);
        } else {
            lowerX = ScaleOf(made, 0);
        }
        if (made.YAxis() == 2) {
            rightYFlag = true;
            rightY = ScaleOf(made, 1);
        } else {
            leftY = ScaleOf(made, 1);
        }
        // From the second Y column on, curves are added to the plot just made. newPlot stays true,
        // so the grid settings and the prompt for the Y label still apply.
        overlay = true;
        c.SetCurveNumber(static_cast<std::int16_t>(c.CurveNumber() + 1));
        // Automatic colors run from 0 to 15 and start again at 0; automatic symbols run from 1 to
        // 15 and start again at 1.
        if (autoColor)
            c.SetColor(static_cast<std::int16_t>(c.Color() >= 15 ? 0 : c.Color() + 1));
        if (autoSymbol)
            c.SetSymbol(static_cast<std::int16_t>(c.Symbol() >= 15 ? 1 : c.Symbol() + 1));
        c.SetSymbolSize(6);
        c.SetSymbolEvery(1);
        if (f.legend)
            AddLegendItem(made);
        firstOfOK = false;
    }
    plot = Plot();
    // Several Y columns on a new plot: the Y label is asked for.
    if (newPlot && f.yPositions.size() >= 2 && plot) {
        std::string label;
        for (std::size_t k = 0; k < f.yPositions.size(); ++k) {
            const int y = f.yPositions[k];
            if (y >= 0 && y < static_cast<int>(names.size()))
                label += (label.empty() ? "" : ",  ") + names[static_cast<std::size_t>(y)];
        }
        // The joined names, such as "T,  P,  h", are the proposal, and the prompt hands the edited
        // text back in the same string.
        if (!PlotDialogs.inputText || !PlotDialogs.inputText(LoadMessageText(431), label))
            return SetupField::YLabel;
        plot = Plot();
        // Curve 1 adds its X label first and its Y label second, before any legend entry, so item
        // 1 is the Y label.
        if (plot && plot->TextItemList.size() >= 2) {
            TPlotTextRec& t2 = plot->TextItemList[1];
            t2.SetText(Cut(label, 80));
            const TSmallRect F = plot->Settings.Frame();
            TSmallRect b = t2.Bounds();
            // The new text has another length, so the label is centered on the frame's height
            // again; its left edge stays.
            b.top = I16((F.top + F.bottom) / 2 - GetNameDisplayWidth(Cut(label, 80)) / 2);
            t2.SetBounds(b);
        }
    }
    // Finish.
    plot = Plot();
    if (!plot)
        return SetupField::None;
    plot->Title = Cut(f.title, 80);
    TPlotWindow& w = PlotWindow();
    // Plot numbers count from 1 and tabs from 0, hence the 1 taken off on the next line.
    CurrentPlotNo = plotNumber;
    w.PlotTabControlChange(plotNumber - 1);
    w.View().ShowWindow();
    w.View().BringToFront();
    w.MPRFreshen(CurrentPlotNo);
    if (!newPlot)
        w.CheckHotWire();
    w.View().Invalidate();
    MarkDocumentChanged();
    return SetupField::None;
}

// Moves the fields into curveTemplate in a fixed order: formats, bounds, intervals, then axes. The
// intervals need the bounds already stored, and the overlay part comes last because it replaces
// field values with the scale of an axis that already exists. The first bad field ends the reading
// and is returned, with its text in refusal.
SetupField PlotSetup::ReadCurveFields(const PlotSetupFields& f, bool firstOfOK)
{
    TCurveRec& c = curveTemplate;
    // 2. Formats.
    c.SetScaleFormat(0, FormatCodeOf(f.xStyle));
    c.SetScaleDigits(0, static_cast<std::int16_t>(f.xDigits));
    c.SetLogScale(0, f.logX);
    // Grid lines belong to the plot, so an overlay does not set them.
    if (newPlot) {
        c.SetGridLines(0, f.gridX);
        if (!rightYFlag)
            c.SetGridLines(1, f.gridY);
    }
    // The list counts from 0 and axes from 1: entry 1 is the upper axis. With the list hidden the
    // curve goes on axis 1.
    const int xAxis = f.xScaleVisible ? f.xScale + 1 : 1;
    // 3. X bounds.
    // A refused bound says what is wrong with it: the number check only beeps.
    auto readBound = [&](const std::string& text, SetupField which, int rangeCode, real low, real& out) {
        TextField field(text);
        bool ok = true;
        // Range code 0 takes any number; code 1 also demands one greater than low, which is why
        // the minimum is always read before the maximum.
        out = CheckEditNumber(field, rangeCode, low, 0, ok);
        if (!ok) {
            const bool x = which == SetupField::MinX || which == SetupField::MaxX;
            const std::string axis = x ? "X" : "Y";
            if (rangeCode == 1) {
                real typed = 0;
                refusal = "The maximum of the " + axis + " axis must be a number greater than its minimum, " +
                          FormatValueText({nfAutomatic, 6, 0}, low) + ".";
                // Typing the minimum again as the maximum usually comes from data without spread,
                // so that case gets an extra hint.
                if (TryTextToExtended(text, typed) && typed == low)
                    refusal += "  The data hold a single value: give the axis a range around it.";
            } else {
                refusal = "The minimum of the " + axis + " axis must be a number.";
            }
        }
        return ok ? SetupField::None : which;
    };
    real xmin = 0, xmax = 0;
    // The X fields count only for a new plot or for the first curve on the upper axis. In the
    // other cases the axis exists, and its stored bounds are used.
    const bool newAxisFromFields = !overlay || (xAxis == 2 && !upperXFlag);
    if (newAxisFromFields) {
        if (firstOfOK || !newPlotXBoundsRead_) {
            if (SetupField r = readBound(f.minX, SetupField::MinX, 0, 0, xmin); r != SetupField::None)
                return r;
            if (SetupField r = readBound(f.maxX, SetupField::MaxX, 1, xmin, xmax); r != SetupField::None)
                return r;
            xMinRead_ = xmin;
            xMaxRead_ = xmax;
            newPlotXBoundsRead_ = true;
        } else {
            // A later Y column of the same OK shares the X bounds that were accepted for the first
            // one.
            xmin = xMinRead_;
            xmax = xMaxRead_;
        }
    } else if (xAxis == 2) {
        xmin = upperX.min;
        xmax = upperX.max;
    } else {
        xmin = lowerX.min;
        xmax = lowerX.max;
    }
    if (f.logX && (xmin <= 0 || xmax <= 0)) {
        SoundBeep();
        refusal = "The bounds of a logarithmic X axis must be greater than 0.";
        return xmin <= 0 ? SetupField::MinX : SetupField::MaxX;
    }
    c.SetXMin(xmin);
    c.SetXMax(xmax);
    // 4. Y bounds, unless the curve goes on an existing right axis.
    if (!rightYFlag) {
        c.SetScaleFormat(1, FormatCodeOf(f.yStyle));
        c.SetScaleDigits(1, static_cast<std::int16_t>(f.yDigits));
        c.SetLogScale(1, f.logY);
        real ymin = 0, ymax = 0;
        if (SetupField r = readBound(f.minY, SetupField::MinY, 0, 0, ymin); r != SetupField::None)
            return r;
        if (SetupField r = readBound(f.maxY, SetupField::MaxY, 1, ymin, ymax); r != SetupField::None)
            return r;
        if (f.logY && (ymin <= 0 || ymax <= 0)) {
            SoundBeep();
            refusal = "The bounds of a logarithmic Y axis must be greater than 0.";
            return ymin <= 0 ? SetupField::MinY : SetupField::MaxY;
        }
        c.SetYMin(ymin);
        c.SetYMax(ymax);
    }
    // 5. Intervals.
    auto interval = [&](const std::string& text, bool enabled, real min, real max, bool x) {
        real d = 0;
        const bool number = TryTextToExtended(text, d);
        if (!number || d <= 0 || (enabled && d > max - min)) {
            if (x) {
                c.SetXStep(0);
                c.SetXIntervals(5);
            } else {
                c.SetYStep(0);
                c.SetYIntervals(5);
            }
            SoundBeep();
            refusal = std::string("The interval of the ") + (x ? "X" : "Y") +
                      " axis must be a number greater than 0" +
                      (enabled ? " and no larger than the axis's range, " + FormatValueText({nfAutomatic, 6, 0}, max - min)
                               : std::string()) +
                      ".";
            return false;
        }
        // The step is kept as typed and the count is rounded: 0 to 100 by 20 gives 5, and 0 to 1
        // by 0.3 gives 3.
        const std::int16_t n = I16(RoundInt((max - min) / d));
        if (x) {
            c.SetXStep(d);
            c.SetXIntervals(n);
        } else {
            c.SetYStep(d);
            c.SetYIntervals(n);
        }
        return true;
    };
    if (!interval(f.intervalX, f.intervalXEnabled, c.XMin(), c.XMax(), true))
        return SetupField::IntervalX;
    if (!rightYFlag && !interval(f.intervalY, f.intervalYEnabled, c.YMin(), c.YMax(), false))
        return SetupField::IntervalY;
    // 7. The rest of the template.
    c.SetMinorTicks(0, 1);
    c.SetMinorTicks(1, 1);
    c.SetLogTicks(0, false);
    c.SetLogTicks(1, false);
    c.SetZeroLine(0, 0);
    c.SetZeroLine(1, 0);
    // The default is the lower and left axis, which a new plot's first curve keeps; only the
    // overlay part below can choose others.
    c.SetYAxis(1);
    c.SetXAxis(1);
    c.SetContourTableNumber(0);
    // 8. Axes of an overlay.
    if (overlay) {
        c.SetYAxis(static_cast<std::int16_t>(f.yScaleVisible ? f.yScale + 1 : 1));
        c.SetXAxis(static_cast<std::int16_t>(xAxis));
        const TPlotRec* plot = Plot();
        c.SetCurveNumber(static_cast<std::int16_t>(plot ? plot->Curves.size() + 1 : 1));
        // Three cases follow. A curve on an existing right axis takes that axis's scale. A curve
        // on the left axis takes the scale of the plot's first curve. The first curve on a right
        // axis matches neither branch and keeps what was read from the fields.
        if (rightYFlag && f.yScaleVisible && f.yScale == 1) {
            c.SetYAxis(2);
            c.SetYMin(rightY.min);
            c.SetYMax(rightY.max);
            c.SetYStep(rightY.step);
            c.SetYIntervals(I16(rightY.intervals));
            c.SetLogScale(1, rightY.log);
        } else if (rightYFlag || !(f.yScaleVisible && f.yScale == 1)) {
            c.SetYAxis(1);
            if (plot && !plot->Curves.empty()) {
                const TCurveRec& first = plot->Curves.front();
                c.SetYMin(first.YMin());
                c.SetYMax(first.YMax());
                c.SetYStep(first.YStep());
                c.SetLogScale(1, first.LogScale(1));
                c.SetScaleFormat(1, first.ScaleFormat(1));
                c.SetScaleDigits(1, first.ScaleDigits(1));
                c.SetYIntervals(I16(leftY.exists ? leftY.intervals : first.YIntervals()));
            }
        }
        // The bounds of an existing axis were taken above; its step, intervals and log setting
        // follow here, so all curves on it agree. The first curve on the upper axis keeps the
        // field values.
        if (xAxis == 2 && upperXFlag) {
            c.SetXStep(upperX.step);
            c.SetXIntervals(I16(upperX.intervals));
            c.SetLogScale(0, upperX.log);
        } else if (xAxis == 1 && lowerX.exists) {
            c.SetXStep(lowerX.step);
            c.SetXIntervals(I16(lowerX.intervals));
            c.SetLogScale(0, lowerX.log);
        }
    }
    return SetupField::None;
}

// Undoes Activate. Only a plot made for this dialog is deleted; for an overlay nothing is changed.
void PlotSetup::Cancel()
{
    TPlotWindow& w = PlotWindow();
    if (newPlot) {
        w.DisposePlot(plotNumber);
        // Checked against the list as it stands after the deletion, so a number that no longer
        // fits is not made current. With no plots left the window is closed.
        if (previousPlot >= 1 && previousPlot <= static_cast<std::int32_t>(PlotRecList.size())) {
            CurrentPlotNo = previousPlot;
            w.PlotTabControlChange(previousPlot - 1);
        } else if (PlotRecList.empty()) {
            w.View().CloseWindow();
        }
    }
}

// ---- What the dialog proposes.

DataRange PlotColumnsRange(int kind, const std::vector<int>& positions, NumberFormat& format)
{
    // Collects the range over the full height of the given columns, not just the rows chosen for
    // the curve. Positions outside the table are skipped, and without a table the range comes back
    // as constructed.
    DataRange range;
    const PlotTable t = CurrentPlotTable(kind);
    bool formatTaken = false;
    if (!t)
        return range;
    for (int position : positions) {
        if (position < 0 || position >= static_cast<int>(t.columns->size()))
            continue;
        const TTableColumnRec& column = *(*t.columns)[static_cast<std::size_t>(position)];
        if (!formatTaken) {
            // The first valid column decides the number format for the whole axis; with no valid
            // column the caller's format stands.
            format = PlotColumnFormat(t, column);
            formatTaken = true;
        }
        for (std::int32_t r = 1; r <= t.rows; ++r)
            range.Add(t.Value(column, r));
    }
    return range;
}

AxisScaleProposal ProposeAxisScale(int kind, const std::vector<int>& positions, bool logarithmic)
{
    // The format used when no column supplies one: automatic with 4 digits.
    NumberFormat format{nfAutomatic, 4, 0};
    const DataRange range = PlotColumnsRange(kind, positions, format);
    return ScaleMinMax(range, logarithmic, format);
}

// A spline needs X values that strictly rise or strictly fall. The first two rows set the
// direction and each later pair must keep it: 1, 2, 3 and 3, 2, 1 pass, while 1, 2, 2 does not.
// Bar plots never allow one, but a kind outside 1 to 9 is accepted before that test.
bool SplineAllowedFor(int kind, int xPosition, bool barPlot)
{
    if (kind < 1 || kind > 9)
        return true;
    if (barPlot)
        return false;
    const PlotTable t = CurrentPlotTable(kind);
    if (!t || xPosition < 0 || xPosition >= static_cast<int>(t.columns->size()))
        return true;
    const TTableColumnRec& column = *(*t.columns)[static_cast<std::size_t>(xPosition)];
    // With fewer than two rows there is no order to break, and the comparison below would read a
    // missing row.
    if (t.rows < 2)
        return true;
    const bool decreasing = t.Value(column, 1) > t.Value(column, 2);
    for (std::int32_t r = 2; r < t.rows; ++r) {
        const real a = t.Value(column, r), b = t.Value(column, r + 1);
        // Written as a negated comparison so that equal neighbors fail in either direction.
        if (decreasing ? !(b < a) : !(b > a))
            return false;
    }
    return true;
}

// Error bars need a parametric table with run uncertainties, and at least one of the two columns
// must be a variable with an uncertainty source and a set uncertainty. The other column may have
// none.
bool ErrorBarsAllowedFor(int kind, int xPosition, int yPosition)
{
    if (kind != tkParametric)
        return false;
    const PlotTable t = CurrentPlotTable(kind);
    if (!t || !t.window || t.window->RunUncertainties.empty())
        return false;
    auto hasUncertainty = [&](int position) {
        if (position < 0 || position >= static_cast<int>(t.columns->size()))
            return false;
        TableVariableInfo v;
        return GetTableVariable((*t.columns)[static_cast<std::size_t>(position)]->VarIndex, v) &&
               v.uncertaintySource >= 0 && v.uncertainty != NotSetValue;
    };
    return hasUncertainty(yPosition) || hasUncertainty(xPosition);
}

// Gives the dialog its proposed rows in first and last and the allowed limits in low and high, all
// in shown numbers.
void PlotRowRange(int kind, std::int32_t& first, std::int32_t& last, std::int32_t& low, std::int32_t& high)
{
    const PlotTable t = CurrentPlotTable(kind);
    const std::int32_t rows = t ? t.rows : 0;
    low = 1;
    // Kept at 1 or more even for an empty table, because std::clamp below needs an upper limit
    // that is not under its lower one.
    high = std::max(1, rows);
    if (kind == tkParametric) {
        first = std::clamp(FirstRunToSolve, 1, high);
        last = std::clamp(LastRunToSolve, 1, high);
    } else if (kind == tkArrays) {
        low = ArraysFirstIndex;
        // Array rows are shown by index: 10 rows from index 0 give 0 to 9.
        high = rows + ArraysFirstIndex - 1;
        first = low;
        // With no rows high is one below low, so last is held at low and the proposal never runs
        // backwards.
        last = std::max(low, high);
    } else {
        first = 1;
        last = high;
    }
}

} // namespace kav
