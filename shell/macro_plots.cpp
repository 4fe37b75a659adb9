// The plot commands of the macro language: new plots and overlays from
// table columns, Modify Axis, Modify Plot, Delete Plot, the copy of a plot,
// property plots and contour plots. They build through the same setup,
// axis and plot routines as the Plots menu's dialogs, without showing them.
#include "plots/contour_setup.h"
#include "plots/plot_autoscale.h"
#include "plots/plot_draw.h"
#include "plots/plot_modify.h"
#include "plots/plot_setup.h"
#include "plots/plot_tables.h"
#include "plots/plot_window.h"
#include "plots/property_plot.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "settings/shell_state.h"
#include "shell/macro_commands.h"
#include "shell/macro_language.h"
#include "shell/macro_plots.h"
#include "tables/table_model.h"
#include "tables/table_variables.h"

#include <algorithm>
#include <sstream>

namespace kav {

namespace {

using macro::Line;
using macro::Trim;

// Tests position 0 alone: rfind with start 0 cannot match further along, so a long text is not
// searched. "LOOK2" starts with "LOOK"; "MYLOOK2" does not.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Text reported to the log (or shown from the Macro window) that also stops the run.
void Stop(const std::string& text)
{
    // The error is set here as well because ReportMacroError, outside the Macro window, just logs
    // the text and lets the run go on. A positive ErrorNumber is also what ends the option loop of
    // NewOrOverlayPlot.
    ErrorNumber = 100;
    SetErrorText(text);
    ReportMacroError(text);
}

// The table's name as a parameter of messages 372 and 373. Any kind other than the three cases is
// named as Integral.
std::string TableKindName(int kind)
{
    switch (kind) {
    case tkParametric: return "Parametric";
    case tkLookup: return "Lookup";
    case tkArrays: return "Arrays";
    default: return "Integral";
    }
}

// A plot number: 0, empty or no number gives the current plot.
std::int32_t PlotNumber(const std::string& token)
{
    // A number that is out of range, a negative one included, comes back unchanged, so callers
    // still have to ask PlotExists. With no plot open the current number has to pass that test
    // too.
    std::int32_t n = 0;
    if (!MacroInteger(token, n) || n == 0)
        n = CurrentPlotNo;
    return n;
}

// Plot numbers count from 1 while PlotRecList counts from 0: with three plots 1, 2 and 3 exist,
// and 0 and 4 do not. The size is cast to a signed type so that a negative n compares as less
// instead of wrapping round.
bool PlotExists(std::int32_t n)
{
    return n >= 1 && n <= static_cast<std::int32_t>(PlotRecList.size());
}

// Chooses plot n for this command and for later lines that give no number, since CurrentPlotNo is
// shared by them all. The tab control counts from 0, hence n - 1. Callers check PlotExists first.
void MakeCurrent(std::int32_t n)
{
    CurrentPlotNo = n;
    PlotWindow().PlotTabControlChange(n - 1);
}

// The scale of one axis of the curve being built: its data range over every
// row of the current table, proposed as the setup proposes it.
AxisScaleProposal ProposeFor(int kind, std::int32_t columnId, bool logarithmic)
{
    const PlotTable t = CurrentPlotTable(kind);
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    PlotColumnNames(t, names, ids);
    // names and ids run in parallel, so the place of the id in ids is the column index that
    // PlotColumnsRange wants. An id that the table does not have is passed as -1.
    const auto at = std::find(ids.begin(), ids.end(), columnId);
    NumberFormat format{nfAutomatic, 4, 0};
    const DataRange range =
        PlotColumnsRange(kind, {at == ids.end() ? -1 : static_cast<int>(at - ids.begin())}, format);
    return ScaleMinMax(range, logarithmic, format);
}

// NEWPLOT, NEWXYPLOT and OVERLAYPLOT.
bool NewOrOverlayPlot(const std::string& text, const std::string& upper)
{
    // Returns true on every path, failures included: true means that the line was taken, and a
    // failure is told through ErrorNumber. The work goes in order: choose or create the plot, fill
    // the curve template from the options, check it, set the scales, then let NewPlotLine add the
    // curve.
    std::string rest = text;
    const std::string keyword = UpperCase(NextMacroToken(rest));
    const bool overlay = keyword == "OVERLAYPLOT";
    TPlotWindow& window = PlotWindow();
    std::string log;
    PlotSetup setup;
    if (overlay) {
        const std::string token = NextMacroToken(rest);
        const std::int32_t n = PlotNumber(token);
        if (!PlotExists(n)) {
            SetMessageParam(1, token);
            Stop(LoadMessageText(628));
            return true;
        }
        // The plot has to be current before Activate, which is given the same plot as a 0-based
        // index.
        MakeCurrent(n);
        log = "OVERLAYXYPlot " + std::to_string(n) + " ";
        setup.Activate(true, false, n - 1);
    } else {
        log = "NEWXYPlot ";
        // The new plot exists from here on, before any option has been read, so each later failure
        // has to call dropNewPlot before it returns.
        setup.Activate(false, false, 0);
        // A full window made no plot, and said why.
        if (setup.plotNumber < 1)
            return true;
        window.PlotTabControlChange(setup.plotNumber - 1);
    }
    TPlotRec* plot = setup.Plot();
    // A new plot that gets no curve does not stay.
    const auto dropNewPlot = [&] {
        // An overlay never removes the plot it was aimed at. The plot is asked for again through
        // setup because the lambda runs later, and a plot that did receive a curve is kept.
        if (!overlay && setup.Plot() && setup.Plot()->Curves.empty()) {
            window.DisposePlot(setup.plotNumber);
            if (PlotRecList.empty())
                window.View().CloseWindow();
        }
    };

    // The curve template: a line, symbol 1, colour 1, left Y axis, a
    // Parametric table, automatic scale numbers with 3 digits.
    TCurveRec& c = setup.curveTemplate;
    // c is a reference into setup, so every setter below changes the template that NewPlotLine
    // uses. Assigning a fresh record first keeps values from an earlier setup out of the curve.
    c = TCurveRec{};
    c.SetSplineFit(false);
    c.SetAutoUpdate(false);
    c.SetLineStyle(1);
    c.SetSymbol(1);
    c.SetColor(1);
    c.SetYAxis(1);
    c.SetXAxis(1);
    c.SetSourceTableKind(tkParametric);
    // The kind is held twice, in the curve and in setup, and column lookup, scales and row offset
    // read the one in setup. The two have to be changed together, as the TABLE option does.
    setup.tableKind = tkParametric;
    for (int xy = 0; xy < 2; ++xy) {
        c.SetScaleFormat(xy, 3);
        c.SetScaleDigits(xy, 3);
        c.SetErrorBars(xy, false);
        c.SetMinorTicks(xy, 1);
        c.SetLogTicks(xy, false);
        c.SetZeroLine(xy, 0);
        // An overlay shares the axes of its plot, so it takes over the logarithmic setting of the
        // first curve; a new plot starts linear. This has to be set before ProposeFor, which
        // scales by it.
        c.SetLogScale(xy, overlay && plot && !plot->Curves.empty() && plot->Curves.front().LogScale(xy));
    }
    // Curves count from 1: an overlay on a plot with two curves becomes curve 3.
    c.SetCurveNumber(static_cast<std::int16_t>(overlay && plot ? plot->Curves.size() + 1 : 1));
    std::int32_t rowCount = std::max(0, TableRowCounts[tkParametric]);
    // Without a row option the curve runs over all rows of the table. rowsChosen records that a
    // range was given, so that a later TABLE does not put the whole table back.
    std::int32_t first = 1, last = rowCount;
    bool rowsChosen = false, xSet = false, ySet = false;
    std::string tableWord = "PAR1", xName, yName;

    // The column of a name in the current table of the chosen kind; 0 after reporting.
    const auto column = [&](const std::string& name) -> std::int32_t {
        // Reads setup.tableKind at the time of the call, so X and Y are looked up in the table
        // chosen so far and TABLE has to stand before them in the line.
        const int kind = setup.tableKind;
        const PlotTable t = CurrentPlotTable(kind);
        std::vector<std::string> names;
        std::vector<std::int32_t> ids;
        PlotColumnNames(t, names, ids);
        if (kind == tkParametric || kind == tkIntegral) {
            // Columns of Parametric and Integral tables are known by the id of their variable. The
            // name must first be a variable (else message 369) and that variable must then be a
            // column of this table (else message 372). With no find function installed no name is
            // found.
            const std::int32_t variable = TableVariables.find ? TableVariables.find(name, false) : 0;
            if (variable == 0) {
                SetMessageParam(1, name);
                Stop(LoadMessageText(369));
                return 0;
            }
            if (std::find(ids.begin(), ids.end(), variable) != ids.end())
                return variable;
        } else {
            // Lookup and Arrays columns are matched by their heading. Only the part before the
            // first carriage return is compared, without regard to case; a heading without one is
            // compared whole.
            for (std::size_t k = 0; k < names.size(); ++k)
                if (SameTextIgnoringCase(names[k].substr(0, names[k].find('\r')), name))
                    return ids[k];
        }
        SetError(372, name, TableKindName(kind));
        ReportMacroError(LoadMessageText(372));
        return 0;
    };

    // rest is moved from here and must not be read again; everything below goes through
    // restTokens.
    MacroTokens restTokens(std::move(rest));
    // Ends at the empty token that marks the end of the line, or as soon as an option has set an
    // error. Words that no branch knows are passed over.
    for (std::string token = restTokens.Next(); !token.empty() && ErrorNumber <= 0; token = restTokens.Next()) {
        const std::string u = UpperCase(token);
        if (u == "TABLE") {
            // The number follows the prefix directly: "PAR2" leaves "2", giving kind tkParametric
            // and n = 2. For "ARR" whatever follows is ignored and n stays 1. A prefix without a
            // valid number leaves kind at 0, which is reported as error 371.
            const std::string t = UpperCase(restTokens.Next());
            std::int32_t n = 1;
            int kind = 0;
            if (StartsWith(t, "PAR") && MacroInteger(t.substr(3), n))
                kind = tkParametric;
            else if (StartsWith(t, "LOOK") && MacroInteger(t.substr(4), n))
                kind = tkLookup;
            else if (StartsWith(t, "ARR"))
                kind = tkArrays;
            else if (StartsWith(t, "INT") && MacroInteger(t.substr(3), n))
                kind = tkIntegral;
            if (kind == 0) {
                SetError(371, text);
                ReportMacroError(LoadMessageText(371));
                break;
            }
            setup.tableKind = kind;
            c.SetSourceTableKind(static_cast<std::int16_t>(kind));
            // The table is switched before the row count is read and before X and Y are looked up,
            // since both work on the current table of the kind. IntegralTabIndex counts from 0, so
            // INT2 sets it to 1.
            if (TTableWindow* w = TableWindowOf(kind)) {
                if (w->HasTabs() && n >= 1 && n <= w->TabCount() && n != w->CurrentTable)
                    w->SelectTable(n);
                else if (kind == tkIntegral && n >= 1 && n <= static_cast<std::int32_t>(w->IntegralTabs.size()))
                    w->IntegralTabIndex = n - 1;
            }
            rowCount = std::max(0, TableRowCounts[kind]);
            if (!rowsChosen) {
                first = 1;
                last = rowCount;
            }
            tableWord = t;
        } else if (u == "X" || u == "Y") {
            const std::string name = restTokens.Next();
            const std::int32_t id = column(name);
            if (id == 0)
                break;
            if (u == "X") {
                c.SetXColumn(static_cast<std::int16_t>(id));
                // The curve keeps at most 30 characters of the name, while xName keeps all of it
                // for the log.
                c.SetXName(name.substr(0, 30));
                xName = name;
                xSet = true;
            } else {
                c.SetYColumn(static_cast<std::int16_t>(id));
                c.SetYName(name.substr(0, 30));
                yName = name;
                ySet = true;
            }
        } else if (const std::size_t dots = u.find(".."); dots != std::string::npos) {
            // "3..12" splits at the dots into a = 3 and b = 12. A bound outside the table is
            // ignored and leaves its old value: with 10 rows, first becomes 3 and last stays 10.
            std::int32_t a = 0, b = 0;
            if (!MacroInteger(u.substr(0, dots), a) || !MacroInteger(u.substr(dots + 2), b)) {
                SetError(371, "");
                ReportMacroError(LoadMessageText(371));
                break;
            }
            if (a >= 1 && a <= rowCount)
                first = a;
            if (b >= 1 && b <= rowCount)
                last = b;
            rowsChosen = true;
        } else if (u == "LINE" || u == "SYMBOL") {
            // The value is taken from the line even when it is no integer; the style or symbol
            // then keeps its default of 1.
            std::int32_t n = 0;
            if (MacroInteger(restTokens.Next(), n))
                u == "LINE" ? c.SetLineStyle(static_cast<std::int16_t>(n)) : c.SetSymbol(static_cast<std::int16_t>(n));
        } else if (u == "COLOR") {
            c.SetColor(static_cast<std::int16_t>(ParseColorName(restTokens.Next())));
        } else if (u == "RIGHT" && overlay) {
            // The right axis can be asked for by an overlay alone; in a new plot the word is
            // passed over and the curve stays on the left axis.
            c.SetYAxis(2);
        }
    }
    // The log line is put together before the checks, so that a line that fails is logged too,
    // with the values that had been read by then.
    log += "  TABLE=" + tableWord + "  X=" + xName + "  Y=" + yName + "  " + std::to_string(first) + ".." +
           std::to_string(last) + "  LINE=" + std::to_string(c.LineStyle()) + "  SYMBOL=" + std::to_string(c.Symbol()) +
           "  COLOR=" + std::to_string(c.Color());
    if (ErrorNumber > 0) {
        WriteMacroLog(log);
        dropNewPlot();
        return true;
    }
    // The scales and the curve need the table's window. The default Parametric kind can end here
    // too, when the line names no table.
    if (!TableWindowOf(setup.tableKind)) {
        SetError(373, TableKindName(setup.tableKind));
        WriteMacroLog(log);
        dropNewPlot();
        return true;
    }
    if (!xSet || !ySet) {
        // A curve needs both columns.
        SetError(371, text);
        WriteMacroLog(log);
        dropNewPlot();
        return true;
    }
    c.SetFirstRow(first);
    // Keeps the last row from lying before the first: "8..3" in a table of 10 rows plots row 8
    // alone.
    c.SetLastRow(std::max(first, last));
    c.SetSymbolSize(6);
    c.SetSymbolEvery(1);
    const AxisScaleProposal xs = ProposeFor(setup.tableKind, c.XColumn(), c.LogScale(0));
    const AxisScaleProposal ys = ProposeFor(setup.tableKind, c.YColumn(), c.LogScale(1));
    real xmin = xs.Min, xmax = xs.Max, ymin = ys.Min, ymax = ys.Max;
    if (overlay && plot && !plot->Curves.empty()) {
        // An overlay keeps the plot's bounds and takes the interval counts.
        const TCurveRec& firstCurve = plot->Curves.front();
        xmin = firstCurve.XMin();
        xmax = firstCurve.XMax();
        const auto right = std::find_if(plot->Curves.begin(), plot->Curves.end(),
                                        [](const TCurveRec& k) { return k.YAxis() == 2; });
        // A curve on the right axis takes its Y bounds from the first curve already there. When it
        // is the first one on that axis, yFrom is null and the bounds proposed from its own data
        // stay.
        const TCurveRec* yFrom = c.YAxis() == 2 ? (right == plot->Curves.end() ? nullptr : &*right) : &firstCurve;
        if (yFrom) {
            ymin = yFrom->YMin();
            ymax = yFrom->YMax();
        }
    }
    // When either minimum is not set there is no scale to use, so all four bounds become 0 and the
    // steps below come out as 0 as well.
    if (xmin == NotSetValue || ymin == NotSetValue)
        xmin = xmax = ymin = ymax = 0;
    c.SetXMin(xmin);
    c.SetXMax(xmax);
    c.SetYMin(ymin);
    c.SetYMax(ymax);
    c.SetXIntervals(static_cast<std::int16_t>(xs.Intervals));
    c.SetYIntervals(static_cast<std::int16_t>(ys.Intervals));
    // The step follows from the bounds finally used, not from the proposal: an overlay whose data
    // propose 4 intervals on a plot kept at 0 to 100 gets 100 / 4 = 25. A count of 0 gives step 0
    // instead of a division by zero.
    c.SetXStep(xs.Intervals > 0 ? (xmax - xmin) / xs.Intervals : 0);
    c.SetYStep(ys.Intervals > 0 ? (ymax - ymin) / ys.Intervals : 0);
    // Has to be in place before NewPlotLine adds the curve, and is read after the options because
    // TABLE may have changed the kind.
    setup.rowOffset = PlotRowOffset(setup.tableKind);
    WriteMacroLog(log);
    if (!setup.NewPlotLine()) {
        // NewPlotLine showed why; the run stops at it.
        if (ErrorNumber <= 0) {
            ErrorNumber = 100;
            SetErrorText("The plot could not be made from " + text + ".");
        }
        dropNewPlot();
        return true;
    }
    window.MPRFreshen(setup.plotNumber);
    MarkDocumentChanged();
    // The plot window comes to the front just for lines played from the Macro window; other runs
    // leave the order of the windows alone.
    if (MacroWindowPlaying) {
        MakeCurrent(setup.plotNumber);
        window.View().ShowWindow();
        window.View().BringToFront();
    }
    window.View().Invalidate();
    return true;
}

// The plot of a PLOT option, made current; false (after reporting) when it does not exist.
bool ChoosePlot(const std::string& token, std::int32_t& n, const char* suffix)
{
    std::int32_t number = 0;
    // Stricter than PlotNumber: a missing number, a word or 0 is reported and never taken to mean
    // the current plot.
    if (!MacroInteger(token, number) || !PlotExists(number)) {
        ReportMacroError("PLOT " + token + suffix);
        return false;
    }
    n = number;
    MakeCurrent(n);
    return true;
}

// MODIFYAXIS: the axis word comes straight after the command, the options in any order. They are
// collected in the fields of the axis dialog and applied together at the end, so a bad value met
// on the way leaves the axis as it was, though a PLOT option has already changed the current plot.
bool ModifyAxisLine(const std::string& text, const std::string& upper)
{
    std::string rest = text;
    NextMacroToken(rest);
    const std::string axisWord = UpperCase(NextMacroToken(rest));
    const int axis = axisWord == "X" ? paLowerX : axisWord == "Y" ? paLeftY : axisWord == "Y2" ? paRightY : -1;
    if (axis < 0) {
        ReportMacroError("Unrecognized AXIS=" + axisWord);
        return true;
    }
    // PLOT n may stand anywhere; the plot is chosen before the options apply.
    {
        // Works on a copy because the second pass reads the same options again. The first PLOT
        // found decides.
        std::string scan = rest;
        MacroTokens scanTokens(std::move(scan));
        for (std::string t = scanTokens.Next(); !t.empty(); t = scanTokens.Next())
            if (UpperCase(t) == "PLOT") {
                std::int32_t n = 0;
                if (!ChoosePlot(scanTokens.Next(), n, " is not defined."))
                    return true;
                break;
            }
    }
    if (!PlotExists(CurrentPlotNo)) {
        MacroNotDone("MODIFYAXIS: there is no plot to modify.");
        return true;
    }
    ModifyAxis modify;
    AxisFields f;
    // f starts from what SetDefaults gives for the axis, and each option overwrites its own fields
    // only. This is why the plot had to be chosen first: defaults of another plot would be applied
    // otherwise.
    if (!modify.Open(axis) || !modify.SetDefaults(axis, f)) {
        // When an error is already set it stands, and no second reason is given.
        if (ErrorNumber <= 0)
            MacroNotDone("MODIFYAXIS: plot " + std::to_string(CurrentPlotNo) + " has no " + axisWord +
                         " axis to modify.");
        return true;
    }
    bool intervalGiven = false;
    MacroTokens restTokens(std::move(rest));
    for (std::string token = restTokens.Next(); !token.empty(); token = restTokens.Next()) {
        const std::string u = UpperCase(token);
        if (u == "PLOT") {
            // The number was used by the first pass; it is taken here so that it is not read as an
            // option.
            restTokens.Next();
        } else if (u == "AUTOSCALE") {
            f.autoScale = true;
        } else if (u == "MIN" || u == "MAX" || u == "INT") {
            const std::string value = restTokens.Next();
            real x = 0;
            // The number is only checked here. The fields hold text, as typed into a dialog, and
            // Apply reads them again; the edited flags mark which bounds were given.
            if (!TryTextToExtended(value, x)) {
                ReportMacroError("Illegal " + u + "=" + value);
                return true;
            }
            if (u == "MIN") {
                f.min = value;
                f.minEdited = true;
            } else if (u == "MAX") {
                f.max = value;
                f.maxEdited = true;
            } else {
                f.interval = value;
                intervalGiven = true;
            }
        } else if (StartsWith(u, "GRID")) {
            // "Gridlines" (the recorded form) or "GRIDS ON".
            f.grid = u == "GRIDLINES" || UpperCase(restTokens.Next()) == "ON";
        } else if (u == "SHOWSCALE") {
            // Any word other than ON turns the scale off.
            f.showScale = UpperCase(restTokens.Next()) == "ON";
        } else if (u == "LINEAR") {
            f.linear = true;
        } else if (u == "LOG") {
            f.linear = false;
        } else if (u == "TICKS239") {
            f.logTicks = true;
        } else if (u == "SIZE") {
            f.size = restTokens.Next();
        } else if (u == "COLOR") {
            f.color = ParseColorName(restTokens.Next());
        } else if (u == "STYLE") {
            const std::string s = UpperCase(restTokens.Next());
            // Both flags are set each time, so any other word gives plain text.
            f.bold = s == "BOLD" || s == "BOLDITALIC";
            f.italic = s == "ITALIC" || s == "BOLDITALIC";
        } else if (u == "FORMAT") {
            const std::string format = UpperCase(restTokens.Next());
            // "F2" gives style F with 2 digits; a bare "E" gives style E with 3. Any letter but E
            // and F gives A. The digits are put back to 3 after a failed reading, in case it
            // changed them.
            const char letter = format.empty() ? 'A' : format[0];
            f.style = letter == 'E' ? 'E' : letter == 'F' ? 'F' : 'A';
            std::int32_t digits = 3;
            if (format.size() < 2 || !MacroInteger(format.substr(1), digits))
                digits = 3;
            f.digits = digits;
            // A format makes the scale visible, so SHOWSCALE OFF has to come after FORMAT in the
            // line to have effect.
            f.showScale = true;
        }
    }
    // With new bounds and no interval, the interval count stays.
    if ((f.minEdited || f.maxEdited) && !intervalGiven && f.linear) {
        const TPlotRec* plot = PlotWindow().Current();
        if (plot && !plot->Curves.empty()) {
            const TCurveRec& k = plot->Curves.front();
            const int xy = axis == paLowerX ? 0 : 1;
            // At least 1, to keep the division below defined. With new bounds 0 and 50 and 5
            // intervals the interval becomes 10; the old interval would have changed the number of
            // divisions instead.
            const int n = std::max<int>(1, xy == 0 ? k.XIntervals() : k.YIntervals());
            real min = 0, max = 0;
            TryTextToExtended(f.min, min);
            TryTextToExtended(f.max, max);
            f.interval = FormatNumberText({nfExponential, 15, 0}, (max - min) / n);
        }
    }
    // Apply answers with the field it refused, and the message quotes the text of that field. The
    // line is logged and the plot redrawn only after None.
    switch (modify.Apply(f, false)) {
    case AxisField::None: break;
    case AxisField::Min: ReportMacroError("Illegal MIN=" + f.min); return true;
    case AxisField::Max: ReportMacroError("Illegal MAX=" + f.max); return true;
    case AxisField::Interval: ReportMacroError("Illegal INT=" + f.interval); return true;
    default: ReportMacroError("Illegal SIZE=" + f.size); return true;
    }
    WriteMacroLog(text);
    PlotWindow().MPRFreshen(CurrentPlotNo);
    PlotWindow().View().Invalidate();
    return true;
}

bool ModifyPlotLine(const std::string& text, const std::string& upper)
{
    // Skips the ten letters of the command word; min keeps substr within a shorter text.
    std::string rest = Trim(text.substr(std::min(text.size(), std::size_t{10})));
    // A plot number is read only when the rest begins with a digit; "MODIFYPLOT WIDTH=5" works on
    // the current plot.
    if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
        std::int32_t n = 0;
        if (!ChoosePlot(NextMacroToken(rest), n, " is not defined"))
            return true;
    }
    TPlotWindow& window = PlotWindow();
    if (!window.Current()) {
        MacroNotDone("MODIFYPLOT: there is no plot to modify.");
        return true;
    }
    const CanvasRect before = window.Frame();
    // Changes gather in this copy, and SetFrame comes after the last word, so a bad height leaves
    // a good width before it unapplied. before is kept for moving the contents of the plot.
    CanvasRect frame = before;
    MacroTokens tokens(std::move(rest));
    for (std::string token = tokens.Next(); !token.empty(); token = tokens.Next()) {
        const std::string u = UpperCase(token);
        if (u != "WIDTH" && u != "HEIGHT")
            continue;
        const std::string value = tokens.Next();
        real v = 0;
        if (!TryTextToExtended(value, v) || v <= 0) {
            ReportMacroError(std::string(u == "WIDTH" ? "Unrecognized Width " : "Unrecognized Height ") + value);
            return true;
        }
        // Inches, or centimetres with CM after the number.
        const bool cm = UpperCase(tokens.Peek()) == "CM";
        // WIDTH=5 gives 5 * 0.875 * 96 = 420 pixels; WIDTH=10 CM gives 840 / 2.54, about 330.7,
        // rounded to 331. The room is checked on the unrounded value, before it is turned into an
        // integer.
        const real exact = v * 0.875L * (cm ? 1 / 2.54L : 1) * 96;
        // A size the plot's frame cannot hold is refused as a bad number is.
        if (exact > PlotFrameRoom(u == "WIDTH" ? frame.left : frame.top)) {
            ReportMacroError(std::string(u == "WIDTH" ? "Unrecognized Width " : "Unrecognized Height ") + value);
            return true;
        }
        const int pixels = RoundInt(exact);
        if (u == "WIDTH")
            frame.right = frame.left + pixels;
        else
            frame.bottom = frame.top + pixels;
    }
    window.SetFrame(frame);
    // Texts and objects are fitted from the old frame to the new one, which is why the new frame
    // is set first and the old one passed in. With an unchanged size there is nothing to move.
    if (!(frame == before)) {
        window.MapPlotText(before, false);
        window.MapObjects(before);
    }
    WriteMacroLog(text);
    window.MPRFreshen(CurrentPlotNo);
    window.View().Invalidate();
    MarkDocumentChanged();
    return true;
}

bool DeletePlotLine(const std::string& text, const std::string& upper)
{
    // The place is found in the upper-cased line and used in the line as written, so the two have
    // to agree position by position. Ten is the length of the word.
    const std::size_t at = upper.find("DELETEPLOT");
    std::string rest = text.substr(at + 10);
    const std::string token = NextMacroToken(rest);
    const std::int32_t n = PlotNumber(token);
    // Without a number the current plot is meant, so a failure has two wordings: no plot to delete
    // at all, or no plot of the number given.
    if (!PlotExists(n)) {
        MacroNotDone("DELETEPLOT: " + (Trim(token).empty() || n == 0 ? std::string("there is no plot to delete.")
                                                                     : "plot " + token + " does not exist."));
        return true;
    }
    PlotWindow().DisposePlot(n);
    // As Delete Plot marks it.
    MarkDocumentChanged();
    return true;
}

bool CopyPlotLine(const std::string& text, const std::string& upper)
{
    // "COPY PLOTWINDOW n" or "COPY PLOT n".
    std::string rest = text;
    NextMacroToken(rest);
    const std::string word = UpperCase(NextMacroToken(rest));
    // What follows "PLOT" may hold the number already: "PLOT3" leaves "3", and "PLOTWINDOW2"
    // leaves "WINDOW2", cut to "2". When it has no digit the number is the next token.
    std::string number = word.substr(4);
    const std::size_t digits = number.find_first_of("0123456789");
    number = digits == std::string::npos ? NextMacroToken(rest) : number.substr(digits);
    std::int32_t n = 0;
    if (!MacroInteger(number, n) || !PlotExists(n)) {
        MacroNotDone("COPY: plot " + (number.empty() ? std::string("(no number)") : number) +
                     " does not exist; nothing was copied.");
        return true;
    }
    // CopytoClip takes no number, so the plot has to be made current first.
    MakeCurrent(n);
    PlotWindow().UnselectAll();
    PlotWindow().CopytoClip();
    return true;
}

// PROPPLOT fluid type n values m values [DOQLINES]: the property plot
// dialog's last choices filled, then the dialog activated and its OK run
// without showing it. Words end at a blank.
bool PropertyPlotLine(const std::string& text, const std::string& upper)
{
    // Read from the upper-cased line, so the type can be compared as it is, and the substance is
    // looked up and named in messages in capitals. Unlike the other commands, "=" does not
    // separate words here.
    std::istringstream words(upper.substr(std::min(upper.size(), std::size_t{8})));
    std::string fluid, type;
    words >> fluid >> type;
    static const char* const kTypes[] = {"TS", "TV", "PV", "PH", "PSY", "HS", "TH"};
    const auto known = std::find(std::begin(kTypes), std::end(kTypes), type);
    if (fluid.empty() || known == std::end(kTypes)) {
        SetError(371, text);
        ReportMacroError(LoadMessageText(371));
        return true;
    }
    // A group: its count and that many values; more than ten are read and
    // cut to ten. A missing value fails the line without a plot.
    const auto group = [&words](std::vector<std::string>& values) {
        std::string word;
        std::int32_t n = 0;
        // "2 100 200" gives two values and "0" an empty group. The count itself is required even
        // when there are no values, since the second group is read from where the first one ends.
        if (!(words >> word) || !MacroInteger(word, n) || n < 0)
            return false;
        for (std::int32_t k = 0; k < n; ++k) {
            if (!(words >> word))
                return false;
            if (values.size() < 10)
                values.push_back(word.substr(0, 30));
        }
        return true;
    };
    std::vector<std::string> first, second;
    if (!group(first) || !group(second)) {
        MacroNotDone("PROPPLOT: a group of lines lacks its count or one of its values; no plot was made: " + text);
        return true;
    }
    std::string last;
    words >> last;
    const bool qualityLines = last == "DOQLINES";
    // A substance that is not there is said to be missing, never the last
    // one chosen plotted in its place.
    const std::int32_t row = FindSubstanceRow(fluid);
    if (row < 1 || row > SubstanceCount) {
        MacroNotDone("PROPPLOT: " + fluid + " is not a substance; no plot was made.");
        return true;
    }

    // The stored type is the position in kTypes, 0 for TS and 2 for PV, so the order of that array
    // must not be changed.
    PropPlotLast.Type = static_cast<std::uint8_t>(known - std::begin(kTypes));
    // PropPlotLast keeps its values between plots. Clearing the checks drops the lines of an
    // earlier plot; their texts may stay because an unchecked one is not chosen.
    PropPlotLast.FirstChecked.fill(0);
    PropPlotLast.SecondChecked.fill(0);
    for (std::size_t k = 0; k < first.size(); ++k) {
        // The entries count from 1 here, so value k of the group goes to k + 1.
        PropPlotLast.FirstTexts[k + 1] = first[k];
        PropPlotLast.FirstChecked[k + 1] = 1;
    }
    for (std::size_t k = 0; k < second.size(); ++k) {
        PropPlotLast.SecondTexts[k + 1] = second[k];
        PropPlotLast.SecondChecked[k + 1] = 1;
    }
    PropPlotLast.ShowQualityLines = qualityLines;
    // The counts written are those of the values kept: a line giving 12 values is logged with 10.
    std::string log = "PROPPLOT " + type + " " + std::to_string(first.size());
    for (const std::string& v : first)
        log += " " + v;
    log += " " + std::to_string(second.size());
    for (const std::string& v : second)
        log += " " + v;
    if (qualityLines)
        log += " DOQLines";
    WriteMacroLog(log);

    PropertyPlotDialog dialog;
    dialog.FormCreate();
    PropPlotLast.Fluid = SubstanceTable[static_cast<std::size_t>(row)].AlphaRank - 1;
    dialog.FormActivate();
    // OKBtnClick may have told its failure already, as an error or as a box counted by the log.
    // Comparing the count before and after keeps a second reason from being added to it.
    const int failures = MacroFailureCount();
    if (!dialog.OKBtnClick().plotMade && ErrorNumber <= 0 && MacroFailureCount() == failures)
        MacroNotDone("PROPPLOT: the " + type + " plot of " + fluid + " could not be made from " + text + ".");
    return true;
}

// NEWCONTOURPLOT: the line the contour setup's OK records, read back.
bool ContourPlotLine(const std::string& text, const std::string&)
{
    // The line is logged as written, and only after the plot was made. On failure the run is
    // stopped, unless an error is already set, which then stands.
    if (RunContourPlotMacroLine(text))
        WriteMacroLog(text);
    else if (ErrorNumber <= 0)
        Stop("Could not make the contour plot: " + text);
    return true;
}

} // namespace

// Shows plot n, or the current one for 0, and makes it current for the lines that follow. False
// when there is no such plot, with nothing changed; the reason is left to the caller.
bool ShowMacroPlot(int n)
{
    const std::int32_t plot = n == 0 ? CurrentPlotNo : n;
    if (!PlotExists(plot))
        return false;
    MakeCurrent(plot);
    PlotWindow().View().ShowWindow();
    PlotWindow().View().BringToFront();
    return true;
}

// Has to run before a macro uses these commands, since an empty slot takes no line. NEWPLOT,
// NEWXYPLOT and OVERLAYPLOT share one slot and are told apart by the handler. Print and PrintSetup
// are not filled here.
void InstallPlotMacroCommands()
{
    SetMacroCommand(MacroSlot::Plot, NewOrOverlayPlot);
    SetMacroCommand(MacroSlot::ModifyAxis, ModifyAxisLine);
    SetMacroCommand(MacroSlot::ModifyPlot, ModifyPlotLine);
    SetMacroCommand(MacroSlot::DeletePlot, DeletePlotLine);
    SetMacroCommand(MacroSlot::CopyPlot, CopyPlotLine);
    SetMacroCommand(MacroSlot::PropertyPlot, PropertyPlotLine);
    SetMacroCommand(MacroSlot::ContourPlot, ContourPlotLine);
}

} // namespace kav
