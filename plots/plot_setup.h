// New X-Y and bar plots and overlays from table columns: the curve made from
// a template and a table (NewPlotLine), its axis labels and legend entry,
// the macro lines, the bounds proposed for an axis, and the OK and Cancel of
// the setup dialog on the values of its fields (so that the dialog, the
// macro commands and the tests share one algorithm).
#pragma once

#include "plots/plot_autoscale.h"
#include "plots/plot_records.h"
#include "plots/plot_tables.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// The display text of a column name for an axis label or a legend: with
// formatted names on, its display form (Greek letters in the Symbol font
// after "\s", "_@" as "\n"); otherwise the name.
std::string FixedVarName(const std::string& name);

// The table of a macro line: "PAR" or "LOOK" with the tab number, "ARR", "INT" with the tab number.
std::string PlotTableWord(int kind);

// The scale of an axis as the plot already has it.
struct StoredAxisScale {
    real min = 0, max = 0, step = 0;
    std::int32_t intervals = 5;
    NumberFormat format{nfAutomatic, 4, 0};
    bool log = false;
    bool exists = false;
};

// The fields of the setup dialog as OK reads them.
struct PlotSetupFields {
    std::string title;
    int xPosition = 0;                // the selected X column (list position)
    std::vector<int> yPositions;      // the selected Y columns, in list order
    std::int32_t firstRun = 1, lastRun = 1;  // as the spin fields show them
    bool spline = false, splineEnabled = false;
    bool autoUpdate = false, legend = false, errorBars = false;
    int lineStyle = 1;
    int symbol = 1;                   // 22: "Auto"
    int bar = 0;                      // bar plots: the fill 0..5
    int color = 0;                    // 16: "Auto"
    std::string minX, maxX, intervalX, minY, maxY, intervalY;
    bool intervalXEnabled = true, intervalYEnabled = true;
    char xStyle = 'A', yStyle = 'A';  // 'A' automatic, 'F' fixed, 'E' exponential
    int xDigits = 3, yDigits = 3;
    bool logX = false, logY = false, gridX = true, gridY = true;
    bool xScaleVisible = false, yScaleVisible = false;
    int xScale = 0, yScale = 0;       // 0 the lower (left) axis, 1 the upper (right)
};

// Where OK stopped: the field to focus.
enum class SetupField { None, FirstRun, LastRun, MinX, MaxX, IntervalX, MinY, MaxY, IntervalY, YLabel, Curve };

class PlotSetup {
public:
    // ---- The dialog's state.
    bool barPlot = false;
    bool overlay = false;
    bool newPlot = false;
    int tableKind = 1;
    std::int32_t plotNumber = 0;     // the plot built or overlaid (1-based)
    std::int32_t previousPlot = 0;
    TCurveRec curveTemplate;
    std::int32_t rowOffset = 0;
    StoredAxisScale lowerX, upperX, leftY, rightY;
    bool upperXFlag = false, rightYFlag = false;
    std::int32_t curveCount = 1;
    // Automatic colour and symbol sequences of the current OK.
    bool autoColor = false, autoSymbol = false;

    // Opens for a new plot (made at once, the previous one remembered) or an
    // overlay of the plot of tabIndex.
    void Activate(bool forOverlay, bool bar, int overlayTab);
    // Takes the scales the plot's curves have (activation step 4) and the table kind of its last curve.
    void TakeExistingScales();

    // One curve from the template and the current table of tableKind,
    // linked into the plot with its labels. False (after the message) when
    // a column is missing or a cell cannot be plotted; the curve is then gone.
    bool NewPlotLine();
    // The legend entry of the curve just made.
    void AddLegendItem(const TCurveRec& curve);

    // OK on the fields: every selected Y column becomes a curve. Returns
    // SetupField::None when the dialog may close, else the field to focus
    // (curves made before the failure stay).
    SetupField OK(const PlotSetupFields& fields);
    // Why OK refused the field it returned, in words for the person (empty
    // when nothing was refused or the refusal was told already).
    std::string refusal;
    // Cancel: a new plot is deleted and the previous one shown again.
    void Cancel();

    // The macro lines of a curve (before it is made).
    std::string NewPlotMacroLine() const;
    std::string OverlayPlotMacroLine() const;

    TPlotRec* Plot();

private:
    SetupField ReadCurveFields(const PlotSetupFields& f, bool firstOfOK);
    void AddAxisLabels(const TCurveRec& curve);
    std::string LabelText(const std::string& name, const std::string& units) const;
    std::string xUnits_, yUnits_;
    bool newPlotXBoundsRead_ = false;
    real xMinRead_ = 0, xMaxRead_ = 0;
};

// The range of the selected columns (list positions) of the current table
// of a kind, all rows; the format is that of the first column found.
DataRange PlotColumnsRange(int kind, const std::vector<int>& positions, NumberFormat& format);
// The bounds proposed for an axis of those columns.
AxisScaleProposal ProposeAxisScale(int kind, const std::vector<int>& positions, bool logarithmic);
// Whether a spline may be fitted over the X column at a list position: its
// values move strictly one way from row 1 on (refused for bar plots).
bool SplineAllowedFor(int kind, int xPosition, bool barPlot);
// Whether error bars can be shown: a Parametric table with run
// uncertainties where the X or the first Y variable has an uncertainty.
bool ErrorBarsAllowedFor(int kind, int xPosition, int yPosition);
// The rows proposed: Parametric the runs to solve, others all rows, the
// Arrays table as array indexes.
void PlotRowRange(int kind, std::int32_t& first, std::int32_t& last, std::int32_t& low, std::int32_t& high);

} // namespace kav
