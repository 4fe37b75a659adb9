// Contour plots: a new plot of how one table column, the contour variable,
// varies over two others. The data are three columns of a table (one
// scattered point per row) or a rectangle of cells read as a regular grid;
// they are interpolated to a grid (contour_grid.h) and shown as isometric
// lines (one curve per level) or colour bands (one curve carrying the grid).
//
// This is the engine of the Contour Plot Setup dialog: the tables and
// columns it offers, the ranges it proposes, and OK on the values of its
// fields, shared by the Qt dialog (plots/ui) and the macro command, whose
// line OK records and RunContourPlotMacroLine reads back.
#pragma once

#include "plots/contour_grid.h"
#include "plots/plot_autoscale.h"
#include "plots/plot_records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// The last choices, kept while the program runs.
inline std::int32_t ContourSmoothing = 1;    // 0..5
inline std::int32_t ContourResolution = 15;  // 12..32
inline bool ContourBands = false;            // colour bands, else isometric lines
inline bool ContourLabels = true;            // "Label contours" / "Include legend"
inline bool ContourFromTable2D = false;      // "2-D table data"

// The dialog's fields as OK reads them.
struct ContourSetupFields {
    std::string title;
    bool twoDimensional = false;
    int xPosition = 0, yPosition = 1, zPosition = 2;  // list positions (0-based)
    // Rows as shown (3-column data: the spin edits; 2-D data: the row edits).
    std::string firstRow = "1", lastRow = "1";
    std::string firstColumn = "1", lastColumn = "1";  // 2-D data
    std::string minX, maxX, intervalX, minY, maxY, intervalY, minZ, maxZ, intervalZ;
    char xStyle = 'A', yStyle = 'A';  // 'A' automatic, 'F' fixed, 'E' exponential
    int xDigits = 3, yDigits = 3;
    bool logX = false, logY = false, gridX = true, gridY = true;
    bool bands = false;
    bool legend = true;
    int smoothing = 1;    // 0..5
    int resolution = 15;  // 12..32
};

// Where OK stopped: the field to focus, or Failed (a message was shown and
// the dialog stays open), or Aborted.
enum class ContourField {
    None,
    FirstRow,
    LastRow,
    LastColumn,
    MinX,
    MaxX,
    MinY,
    MaxY,
    MinZ,
    MaxZ,
    IntervalZ,
    Failed,
    Aborted,
};

class ContourSetup {
public:
    // ---- The table.
    int ChosenKind = 1;
    std::array<int, 5> TableChoice{};  // by kind: the tab position chosen
    std::int32_t RowOffset = 0;

    // The kinds whose table window exists, in kind order.
    static std::vector<int> TableKinds();
    // The kind the dialog proposes: that of the current plot's last curve
    // when it names one of the kinds, else 1; the first existing kind when
    // that window does not exist.
    static int ProposedKind();
    // The tabs the table list shows for a kind (empty: the list is hidden).
    static std::vector<std::string> TableNames(int kind);
    // The tab proposed for a kind: the current plot's last curve's table when
    // it is of that kind, else the first.
    static int ProposedTab(int kind);
    // Makes tab position tab (0-based) of kind current in its window.
    void ChooseTable(int kind, int tab);
    // The column list of the chosen table: names and identifiers.
    void ColumnNames(std::vector<std::string>& names, std::vector<std::int32_t>& ids) const;
    std::int32_t RowCount() const;
    std::int32_t ColumnCount() const;
    // The rows proposed, as shown.
    void ProposedRows(std::int32_t& first, std::int32_t& last) const;
    // The bounds proposed for axis 1 (X), 2 (Y) or 3 (the contour variable)
    // from the column at a list position (axis 3 with 2-D data: every column).
    AxisScaleProposal ProposeRange(int axis, int position, bool twoDimensional, bool logarithmic) const;
    // The fields the dialog shows first for the chosen table.
    ContourSetupFields ProposedFields() const;

    // ---- OK. A refusal or a failure leaves no plot behind.
    ContourField OK(const ContourSetupFields& f, ContourProgress& progress);
    // The macro line of the last OK that got as far as recording it.
    const std::string& MacroLine() const { return macroLine_; }
    // The number of the plot made (0 when none).
    std::int32_t PlotNumber() const { return plotNumber_; }

    // ---- What OK works on.
    TCurveRec Template;
    ContourPoints Points;
    // The least and greatest z of the data as collected, before thinning.
    real DataZLeast = 0, DataZMost = 0;
    std::int32_t FirstColumn = 1, LastColumn = 1;
    std::int32_t XColumnId = 0, YColumnId = 0, ZColumnId = 0;
    real ContourMin = 0, ContourMax = 0, ContourInterval = 0, ShapeParameter = 0;
    bool TwoDimensional = false;

private:
    ContourField MakePlot(const ContourSetupFields& f, ContourProgress& progress);
    bool CollectColumnPoints(std::int32_t firstRow, std::int32_t lastRow);
    bool CollectTableGridPoints(std::int32_t firstRow, std::int32_t lastRow);
    void NoteDataZRange();
    void AddAxisTitles(const std::string& xName, const std::string& yName);
    void AddContourLabel(const TCurveRec& c, real level);
    void AbandonPlot();
    std::string MakeMacroLine(const ContourSetupFields& f, const std::vector<std::string>& names) const;

    std::int32_t plotNumber_ = 0;
    std::string macroLine_;
};

// The macro line of a contour plot, read back: "NEWCONTOURPLOT" followed by
// the words OK records (TABLE= X= Y= Z= ROWS= COLUMNS= DATA= XMIN= ...
// TITLE=). Makes the plot as the dialog's OK would, without showing anything.
// Returns false with ErrorNumber set (371 an option it cannot read, 372 a
// column the table lacks, 373 no such table) or the error of OK.
bool RunContourPlotMacroLine(const std::string& line);

} // namespace kav
