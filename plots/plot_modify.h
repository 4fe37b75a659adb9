// Changing a plot after it was made: one axis (scale, ticks, grid, format
// and font of its numbers), the curves (style, data source, axes, error
// bars, deletion, X and Y exchanged) and the frame, with Cancel putting back
// what was there and one Undo of the plot window taking back the whole
// change. The dialogs show and read the fields below; the algorithms are here.
#pragma once

#include "plots/plot_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// ---- Modify Axis.

struct AxisFields {
    bool autoScale = false;
    std::string min, max, interval;
    bool minEdited = false, maxEdited = false;
    bool linear = true;
    bool logTicks = false;
    bool grid = false;
    bool zeroLine = false;
    std::string minorTicks = "0";
    bool ticksMode = true;  // "# Ticks/Division"; false: "# Grids/Division"
    bool showScale = true;
    char style = 'A';       // 'A', 'F', 'E'
    int digits = 3;
    int font = 0;
    std::string size = "10";
    bool bold = false, italic = false;
    int color = 0;
    // Colour-band plots hide the scale kind, grid, zero line and ticks.
    bool bands = false;
};

enum class AxisField { None, Min, Max, Interval, MinorTicks, Size };

class ModifyAxis {
public:
    // Opens on the current plot: the plot's undo copies are taken afresh
    // (so that Undo reverts the whole change) and a backup for Cancel.
    bool Open(int axisIndex);
    // The fields of axis a; false (after a beep) when no curve carries it.
    bool SetDefaults(int axisIndex, AxisFields& fields);
    // Stores the fields into the curves and the settings; the refused field otherwise.
    AxisField Apply(const AxisFields& fields, bool recordMacro = true);
    // Another axis chosen: the fields are applied (without a macro line) and the new axis shown.
    AxisField ChangeAxis(const AxisFields& fields, int newAxis, AxisFields& shown);
    // OK: Apply, then items inside the frame keep their data positions.
    AxisField OK(const AxisFields& fields);
    void Cancel();
    std::string MacroLine(const AxisFields& fields) const;

    int axis = paLowerX;
    bool rightAxisPresent = false;
    bool sharedYRange = false;

private:
    TCurveRec* EditedCurve(int axisIndex, int& xy);
    void MapItems();
    std::vector<TCurveRec> backupCurves_;
    std::int16_t backupColor_[4]{}, backupStyle_[4]{}, backupFont_[4]{}, backupSize_[4]{};
    bool backupAuto_[4]{};
    real oldXMin_ = 0, oldXMax_ = 1, oldYMin_ = 0, oldYMax_ = 1;
    bool oldXLog_ = false, oldYLog_ = false;
};

// ---- Modify Plot.

// The most pixels a plot frame may span from an edge at `from` (its left or
// top): the frame's edges are stored as 16-bit numbers, so a width or height
// that would carry the far edge past 32767 is refused, never cut.
int PlotFrameRoom(int from);

// One line of the curve list: number, fit prefix and body.
std::string DescribeCurve(const TCurveRec& curve);

struct CurveFields {
    int lineStyle = 1, color = 0, symbol = 0, symbolSize = 6, symbolEvery = 1;
    bool spline = false, splineEnabled = false;
    bool autoUpdate = false, autoUpdateEnabled = false, dataEnabled = false;
    bool errorX = false, errorY = false, errorXEnabled = false, errorYEnabled = false;
    bool upperX = false, rightY = false;  // X2RB and Y2RB checked
    bool axesEnabled = false;
    bool bands = false;                   // a colour-band curve: the line group is hidden
};

struct PlotFields {
    std::string title;
    bool whiteBackground = false;
    int borderColor = 0, gridColor = 0, gridStyle = 0;
    bool thickBorder = false;
    std::string width, height;  // inches or centimetres as shown
    bool exchange = false, exchangeShown = false;
    bool gridShown = false;
    bool bandedLegend = false, bandedLegendShown = false;
};

enum class PlotField { None, Width, Height, Data };

// A data source chosen for a curve by the automatic plot data dialog.
struct CurveSource {
    int tableKind = 1;
    std::int32_t tableNumber = 0;  // tab, from 1 (0 none)
    TTableRec* table = nullptr;
    std::int32_t firstRow = 1, lastRow = 1;
    std::int32_t xColumn = 0, yColumn = 0;  // identifiers
    std::string xName, yName;
};

class ModifyPlot {
public:
    // Opens on the current plot: undo copies and a backup; the last curve selected.
    bool Open();
    std::vector<std::string> CurveList() const;
    int selected = -1;  // list position of the selected curve
    CurveFields ShowCurve(int position);
    PlotFields ShowPlot(bool english) const;
    // Selecting another curve drops the pending data change of the one before.
    void SelectCurve(int position);
    PlotField ApplyChanges(const CurveFields& curve, PlotFields& plot, bool english);
    void ExchangeXAndY();
    void DeleteCurve();
    void CheckX2Y2Scales();
    // OK: false when the plot went with its last curve.
    PlotField OK(const CurveFields& curve, PlotFields& plot, bool english);
    void Cancel();
    std::string MacroLine(const PlotFields& plot, bool english) const;

    // The automatic plot data dialog's choice for the selected curve.
    CurveSource CurrentSource() const;
    void SetDataChange(const CurveSource& source);
    bool HasPendingChange() const;
    bool upperXExists = false, rightYExists = false;

private:
    struct Scale {
        real min = 0, max = 0, step = 0;
        std::int16_t digits = 0;
        std::uint8_t format = 3;
    };
    struct DataChange {
        std::size_t curve = 0;
        CurveSource next;
        // What the curve had before.
        std::int16_t kind = 0;
        std::int32_t tableNumber = 0;
        TTableRec* table = nullptr;
        std::int32_t firstRow = 0, lastRow = 0;
        long double lineValue = 0;
        std::int32_t pointCount = 0;
        std::vector<real> x, y;
        std::int16_t xColumn = 0, yColumn = 0;
        std::string xName, yName;
        bool applied = false;
        bool done = false;
    };
    TCurveRec* Selected();
    bool ApplyDataChange();
    void DropDataChange(bool putBack);
    void RestoreSource(TCurveRec& c, const DataChange& d, bool points);
    std::vector<TPlotTextRec> textBackup_;
    std::int16_t whiteAtOpen_ = 0;
    std::vector<DataChange> changes_;
    Scale lowerX_, upperX_, leftY_, rightY_;
};

// The OK of the automatic plot data dialog for one axis: the column at
// position of the table (kind, tab) with its rows scanned for empty cells.
// Returns 0 when fine, the first empty row otherwise (-1: no such column);
// the column's identifier and name are given back.
std::int32_t CheckDataColumn(int kind, std::int32_t tableNumber, int position, std::int32_t first, std::int32_t last,
                             std::int32_t& id, std::string& name);

} // namespace kav
