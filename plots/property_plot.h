// Property plots: the thermodynamic diagram of one substance as a new plot
// (T-s, T-v, P-v, P-h, h-s or T-h with the saturation dome, lines of constant
// property and lines of constant quality, or the psychrometric chart of
// moist air). The plot knows no thermodynamics: every line comes from the
// substance's plot-curve operation (TSubstance::MakePlotCurve), one request
// per line. This is the engine of the Property Plot Information dialog: its
// controls as state, their handlers, and OK, which makes the curves, scales
// the axes, titles them, labels the lines and titles the plot. The Qt dialog
// (plots/ui) shows this state; the PROPPLOT macro command drives it without
// showing it.
#pragma once

#include "plots/plot_records.h"
#include "properties/substance.h"
#include "runtime/display_names.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kav {

struct LabelPlacement;

// The last choices, kept while the program runs (written by a successful
// OK and by the PROPPLOT macro command, read when the dialog opens).
struct PropPlotLastChoices {
    std::int32_t Fluid = -1;  // list position; negative: no property plot made yet
    std::uint8_t Type = 0;    // PlotType 0..6
    std::array<std::string, 11> FirstTexts{};  // entries 1..10 (the dialog uses 1..6)
    std::array<std::uint8_t, 11> FirstChecked{};
    std::array<std::string, 11> SecondTexts{};
    std::array<std::uint8_t, 11> SecondChecked{};
    bool ShowQualityLines = true;
};
inline PropPlotLastChoices PropPlotLast;

// Plot types as the dialog numbers them (the curve codes use type + 1).
enum PropPlotType : std::uint8_t {
    pptTs = 0,
    pptTv = 1,
    pptPv = 2,
    pptPh = 3,
    pptPsychrometric = 4,
    pptHs = 5,
    pptTh = 6,
};

// Fluid classes from the kind of the substance row.
enum PropPlotFluidClass : std::int32_t { pfIdealGas = 1, pfRealFluid = 2, pfMoistAir = 3 };

// NiceRound(a, x): x cut to a + 1 significant digits, values above 20
// raised to a multiple of 5 (NiceRound(1, 37) = 40, NiceRound(2, 0.01234) = 0.012).
real NiceRound(std::int32_t a, real x);

// The unit text of a plot quantity in the current unit system, with the
// rich-text codes of plot texts for the axis titles; empty for relative
// humidity and quality. Choosing one sets digits to the fixed-format digit
// count of the quantity (0 temperature, enthalpy and kPa, 1 psia, 2 bar and
// atm, 3 entropy and volume); the empty texts leave it.
enum PlotQuantity : std::int32_t {
    pqTemperature,
    pqPressure,
    pqEnthalpy,
    pqEntropy,
    pqVolumeTitle,  // with superscripts, for axis titles
    pqVolume,       // plain, for the dialog and the labels
    pqNone,
};
std::string PropertyPlotUnitText(PlotQuantity q, std::int16_t& digits);

// One group of six line choices (check box, edit, caption and unit label by
// position 1..6; entry 0 unused).
struct PropPlotGroup {
    std::array<bool, 7> Checked{};
    std::array<std::string, 7> Text{};
    std::array<std::string, 7> Caption{};
    std::array<std::string, 7> Units{};
    bool Visible = true;
    // " [X] Include lines of ...": the third character is X or a blank.
    std::string Title;
};

// Where OK stopped: the control to focus.
enum class PropPlotField { None, FirstEdit, SecondEdit, Pressure, TLow, THigh };

struct PropPlotOutcome {
    PropPlotField field = PropPlotField::None;
    int position = 0;    // the edit's position 1..6 for the group edits
    bool plotMade = false;
};

// Whether the plot is a property plot (its first curve is a line of the diagram).
bool IsPropertyPlot(const TPlotRec& plot);

// The width of a text in a proportional sans-serif font of the size (points
// at 96 pixels per inch), from typical character widths: enough to tell
// whether two labels would cover each other or the frame.
int EstimatedTextWidth(const std::string& text, int size);

// After a curve was added to a property plot (an overlay): each line label
// that now has another line, or another label, over it moves along its own
// line to the nearest place with room, as labels are placed; one without
// room anywhere stays. Returns the number of labels moved.
int PlacePropertyLabelsAgain(std::int32_t plotNumber);

class PropertyPlotDialog {
public:
    // ---- Controls.
    std::vector<std::int32_t> ListRows;  // row of list entry k (alphabetical order)
    std::int32_t ListIndex = 0;          // the selection
    std::array<bool, 7> TypeEnabled{true, true, true, true, false, true, true};
    bool TypeGroupVisible = true;
    bool QualityVisible = true;
    bool QualityChecked = true;
    PropPlotGroup First, Second;
    bool PsychrometricControlsVisible = false;  // PressureGB, TemperatureGB and MollierCB
    bool MollierChecked = false;
    std::string PressureUnits, TempUnits1, TempUnits2;
    std::string TLowText, THighText, PressureText;

    // ---- State.
    std::int32_t FluidIndex = 0;
    std::uint8_t PlotType = 0;
    std::int32_t FluidClass = pfRealFluid;
    PlotCurveValues FirstValues{};
    std::array<real, 5> QualityValues{};
    std::int32_t QualityCount = 0;
    std::array<real, 7> SecondValues{};
    std::array<std::int32_t, 7> SecondTags{};
    std::int32_t SecondCount = 0;
    std::int32_t GroupBox1ClickY = 0, GroupBox2ClickY = 0;

    // ---- Handlers.
    void FormCreate();
    void FormActivate();
    void ListBox1Click();
    // TSBClick ... THBClick: the type of the button (P-h first shows group 2).
    void TypeClick(std::uint8_t type);
    // Presses in a group box's caption strip (the top 10 pixels) toggle its lines.
    void GroupBoxMouseDown(int group, int y);
    void GroupBoxClick(int group);
    void EditMouseDown(int group, int position);
    void EditExit(int group, int position);
    void doQualityBClick();
    // Makes the plot. While a macro runs a refusal only ends the command.
    PropPlotOutcome OKBtnClick();

    // The row of the substance at alphabetical rank k (1-based).
    static std::int32_t SubAlpha(std::int32_t k);
    // The macro line of the last successful OK (empty before one).
    const std::string& MacroLine() const { return macroLine_; }

private:
    // A label's anchor in data units: a first point (9999, 9999 for no
    // label) and, for an inclined label, the point it leans toward.
    struct LineLabel {
        real x1 = 9999, y1 = 9999, x2 = 0, y2 = 0;
        int orientation = 0;  // 0 horizontal, 1 vertical, 2 inclined
        real value = 0;
        // The point of its line the anchor stands at (1-based), from which a
        // label without room there moves along its line.
        std::int32_t point = 0;
        // The line's place in the plot's list of curves: the one curve the
        // label may lie on.
        std::int32_t curve = -1;
    };
    // The corners of a label's text as it will be drawn (its font's size
    // estimated), for the overlap test.
    using LabelBox = std::array<CanvasPoint, 4>;
    void FillGroupDefaults(PropPlotGroup& g, const PlotCurveValues& values, std::int32_t count, std::int32_t a,
                           std::int16_t digits);
    bool ReadSecondGroupValues(PropPlotOutcome& out);
    void SetUnitLabels(PropPlotGroup& g, const std::string& caption, PlotQuantity q);
    // AddPropertyCurve: nothing for a line without points.
    bool AddPropertyCurve(std::int32_t code, const std::vector<real>& x, const std::vector<real>& y, int lineStyle,
                          int color, bool spline, real value, bool logX, bool logY);
    void FinishPlot();
    void AddAxisTitles();
    // " value units ", the unit text without its brackets.
    std::string LabelText(const LineLabel& label, const std::string& unitText) const;
    // A place with room for the label with the text: at its anchor, else
    // along its line; the label that stands at place `ignored` (when not -1)
    // is left out, as one being moved.
    bool FindLabelPlace(const LineLabel& label, const std::string& text, std::int32_t ignored,
                        LabelPlacement& chosen) const;
    // The label that stands at place j takes the text and the place.
    void SetLabelPlace(std::size_t j, const std::string& text, const LabelPlacement& p);
    // False where the line has no label: no anchor, or no room for one.
    bool AddLineLabel(const LineLabel& label, const std::string& units, int color);
    void AddLabels();
    void AddPlotTitle();
    void ScalePropertyAxis(int axis);
    int ValueToPixel(const TCurveRec& c, int axis, real v) const;
    LineLabel AnchorFor(int group, std::int32_t k, const std::vector<real>& x, const std::vector<real>& y) const;

    std::int16_t displayDigits_ = 4;
    std::int32_t plotNumber_ = 0;
    std::int32_t row_ = 0;
    TCurveRec template_;
    std::array<LineLabel, 7> firstLabels_{}, secondLabels_{};
    std::array<LineLabel, 5> qualityLabels_{};
    std::array<bool, 7> secondDrawn_{};
    // The labels placed so far on the plot being made, and the plot's lines
    // in pixels (by their place in the list of curves), which a label keeps
    // clear of.
    std::vector<LabelBox> placedLabels_;
    // For each label placed: its text item's place in the plot and its anchor.
    struct PlacedLabel {
        std::size_t text = 0;
        LineLabel label;
    };
    std::vector<PlacedLabel> placedInfo_;
    std::vector<std::vector<CanvasPoint>> curvePixels_;
    std::string macroLine_;
};

} // namespace kav
