// The records that hold every plot of the problem: the plot (`TPlotRec`) with
// its persistent settings block (`TPlotSettingsRec`), its curves
// (`TCurveRec`), its text items (`TPlotTextRec`) and the line, rectangle,
// ellipse and picture items shared with the diagram (`TObjectItemRec`).
//
// The four stored records are kept as their bytes with typed accessors at
// their stored offsets, so that documents carry every byte, reserved ones
// included, whatever part of the program reads them. What the stored bytes
// only point to (point and error arrays, the next curve, a picture) lives
// beside the bytes; the pointer fields of the bytes mean nothing here.
#pragma once

#include "runtime/byte_record.h"
#include "runtime/number_text.h"
#include "runtime/small_rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

struct TTableRec;

// The older 6-byte real: byte 0 the binary exponent biased by 129 (0 means
// the value 0), bytes 1..5 the mantissa below a hidden leading 1, least
// significant byte first, the sign in the top bit of byte 5.
long double GetReal48(const std::uint8_t* p);
// The nearest 6-byte real (0 for values too small; the largest one for values too large).
void PutReal48(std::uint8_t* p, long double v);

// Axis index of the arrays of four in the settings block.
enum PlotAxisIndex : int { paUpperX = 0, paLowerX = 1, paLeftY = 2, paRightY = 3 };

// Colours in stored records are the stored colour value 0x00BBGGRR (blue
// in the high byte); the program's colours are 0xRRGGBB.
constexpr std::uint32_t StoredColorFromRGB(std::uint32_t rgb)
{
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
constexpr std::uint32_t RGBFromStoredColor(std::uint32_t stored) { return StoredColorFromRGB(stored); }

TSmallRect GetSmallRect(const std::uint8_t* p);
void PutSmallRect(std::uint8_t* p, const TSmallRect& r);

// The 421-byte persistent settings of a plot. In the plot record it follows
// the four frame fields, so record offset = settings offset + 8.
struct TPlotSettingsRec : ByteRecord<421> {
    static constexpr std::size_t kOlderSize = 79;   // the older-format prefix
    static constexpr std::size_t kOldestSize = 77;  // documents before version 3.9

    TSmallRect Frame() const { return GetSmallRect(bytes.data()); }
    void SetFrame(const TSmallRect& r) { PutSmallRect(bytes.data(), r); }
    std::int16_t ResolutionX() const { return I16(8); }
    void SetResolutionX(std::int16_t v) { SetI16(8, v); }
    std::int16_t ResolutionY() const { return I16(10); }
    void SetResolutionY(std::int16_t v) { SetI16(10, v); }
    std::int16_t SubstanceRow() const { return I16(12); }
    void SetSubstanceRow(std::int16_t v) { SetI16(12, v); }
    bool AutoScale(int axis) const { return U8(14 + axis) == 1; }
    void SetAutoScale(int axis, bool on) { SetU8(14 + axis, on); }
    std::int16_t WhiteBackground() const { return I16(18); }
    void SetWhiteBackground(std::int16_t v) { SetI16(18, v); }
    std::int16_t AxisColor(int axis) const { return I16(20 + 2 * axis); }
    void SetAxisColor(int axis, std::int16_t v) { SetI16(20 + 2 * axis, v); }
    std::int16_t AxisStyle(int axis) const { return I16(28 + 2 * axis); }
    void SetAxisStyle(int axis, std::int16_t v) { SetI16(28 + 2 * axis, v); }
    std::int16_t AxisFont(int axis) const { return I16(36 + 2 * axis); }
    void SetAxisFont(int axis, std::int16_t v) { SetI16(36 + 2 * axis, v); }
    std::int16_t AxisFontSize(int axis) const { return I16(44 + 2 * axis); }
    void SetAxisFontSize(int axis, std::int16_t v) { SetI16(44 + 2 * axis, v); }
    std::int16_t BorderColor() const { return I16(52); }
    void SetBorderColor(std::int16_t v) { SetI16(52, v); }
    bool ThickBorder() const { return U8(54) == 1; }
    void SetThickBorder(bool on) { SetU8(54, on); }
    std::int16_t MajorTickLength() const { return I16(57); }
    void SetMajorTickLength(std::int16_t v) { SetI16(57, v); }
    std::int16_t MinorTickLength() const { return I16(59); }
    void SetMinorTickLength(std::int16_t v) { SetI16(59, v); }
    std::int16_t GridStyle() const { return I16(61); }
    void SetGridStyle(std::int16_t v) { SetI16(61, v); }
    std::int16_t GridColor() const { return I16(63); }
    void SetGridColor(std::int16_t v) { SetI16(63, v); }
    std::int16_t ToolBarLeft() const { return I16(65); }
    void SetToolBarLeft(std::int16_t v) { SetI16(65, v); }
    std::int16_t ToolBarTop() const { return I16(67); }
    void SetToolBarTop(std::int16_t v) { SetI16(67, v); }
    bool BandedLegend() const { return U8(77) == 1; }
    void SetBandedLegend(bool on) { SetU8(77, on); }
    bool ToolBarVisible() const { return U8(78) == 1; }
    void SetToolBarVisible(bool on) { SetU8(78, on); }
    std::int16_t WindowHeight() const { return I16(357); }
    void SetWindowHeight(std::int16_t v) { SetI16(357, v); }
    std::int16_t WindowWidth() const { return I16(359); }
    void SetWindowWidth(std::int16_t v) { SetI16(359, v); }
    std::int16_t AxisOffset(int axis) const { return I16(361 + 2 * axis); }
    void SetAxisOffset(int axis, std::int16_t v) { SetI16(361 + 2 * axis, v); }
};

// Curve kinds with a meaning of their own; other values are plain curves.
enum CurveKindCode : std::uint8_t { ckContourLines = 4, ckColourBands = 5 };

// One curve: 524 stored bytes and the arrays they refer to. The first curve
// of a plot also carries the lower X and left Y axes; the first later curve
// on the upper X (right Y) axis carries that axis.
struct TCurveRec : ByteRecord<524> {
    static constexpr std::size_t kOlderSize = 180;   // the older-format prefix
    static constexpr std::size_t kOldestSize = 509;  // documents before version 3.0
    // LineValue of a curve made from a table.
    static constexpr long double kTableCurveLineValue = -999;

    std::vector<real> XValues, YValues;  // PointCount values each
    // The error amounts (PointCount values), present only when the curve has them.
    bool HasXErrors = false, HasYErrors = false;
    std::vector<real> XErrors, YErrors;
    // The source table's record (Parametric and Lookup tables): compared with
    // the table lists, never followed before it is found there.
    TTableRec* SourceTable = nullptr;

    // Point counts and row numbers are 32-bit: the stored 16-bit field holds
    // a value that fits, a larger one stands in the first reserved int32s
    // (point count at 232, first row at 236, last row at 240) with the
    // 16-bit field at 32767. Records of values that fit keep those bytes zero.
    std::int32_t PointCount() const { return Wide(0, 232); }
    void SetPointCount(std::int32_t v) { SetWide(0, 232, v); }
    std::uint8_t CurveKind() const { return U8(10); }
    void SetCurveKind(std::uint8_t v) { SetU8(10, v); }
    bool SplineFit() const { return U8(11) == 1; }
    void SetSplineFit(bool on) { SetU8(11, on); }
    // Pairs of per-axis fields: index 0 X, 1 Y.
    bool LogScale(int xy) const { return U8(12 + xy) == 1; }
    void SetLogScale(int xy, bool on) { SetU8(12 + xy, on); }
    bool GridLines(int xy) const { return U8(14 + xy) == 1; }
    void SetGridLines(int xy, bool on) { SetU8(14 + xy, on); }
    real XMin() const { return Real80(16); }
    void SetXMin(real v) { SetReal80(16, v); }
    real YMin() const { return Real80(26); }
    void SetYMin(real v) { SetReal80(26, v); }
    real XMax() const { return Real80(36); }
    void SetXMax(real v) { SetReal80(36, v); }
    real YMax() const { return Real80(46); }
    void SetYMax(real v) { SetReal80(46, v); }
    std::int32_t FirstRow() const { return Wide(56, 236); }
    void SetFirstRow(std::int32_t v) { SetWide(56, 236, v); }
    std::int32_t LastRow() const { return Wide(58, 240); }
    void SetLastRow(std::int32_t v) { SetWide(58, 240, v); }
    std::int16_t XColumn() const { return I16(60); }
    void SetXColumn(std::int16_t v) { SetI16(60, v); }
    std::int16_t YColumn() const { return I16(62); }
    void SetYColumn(std::int16_t v) { SetI16(62, v); }
    std::int16_t XIntervals() const { return I16(64); }
    void SetXIntervals(std::int16_t v) { SetI16(64, v); }
    std::int16_t YIntervals() const { return I16(66); }
    void SetYIntervals(std::int16_t v) { SetI16(66, v); }
    std::string XName() const { return ShortString(68, 30); }
    void SetXName(std::string_view s) { SetShortString(68, 30, s); }
    std::string YName() const { return ShortString(99, 30); }
    void SetYName(std::string_view s) { SetShortString(99, 30, s); }
    long double LineValue() const { return GetReal48(bytes.data() + 130); }
    void SetLineValue(long double v) { PutReal48(bytes.data() + 130, v); }
    bool SplineAllowed() const { return U8(136) == 1; }
    void SetSplineAllowed(bool on) { SetU8(136, on); }
    bool LogTicks(int xy) const { return U8(137 + xy) == 1; }
    void SetLogTicks(int xy, bool on) { SetU8(137 + xy, on); }
    bool ErrorBars(int xy) const { return U8(139 + xy) != 0; }
    void SetErrorBars(int xy, bool on) { SetU8(139 + xy, on); }
    std::int16_t SourceTableKind() const { return I16(149); }
    void SetSourceTableKind(std::int16_t v) { SetI16(149, v); }
    std::int16_t YAxis() const { return I16(151); }
    void SetYAxis(std::int16_t v) { SetI16(151, v); }
    std::int16_t CurveNumber() const { return I16(153); }
    void SetCurveNumber(std::int16_t v) { SetI16(153, v); }
    std::int16_t ScaleDigits(int xy) const { return I16(155 + 2 * xy); }
    void SetScaleDigits(int xy, std::int16_t v) { SetI16(155 + 2 * xy, v); }
    std::uint8_t ScaleFormat(int xy) const { return U8(159 + xy); }
    void SetScaleFormat(int xy, std::uint8_t v) { SetU8(159 + xy, v); }
    std::int16_t MinorTicks(int xy) const { return I16(161 + 2 * xy); }
    void SetMinorTicks(int xy, std::int16_t v) { SetI16(161 + 2 * xy, v); }
    std::int16_t SymbolSize() const { return I16(165); }
    void SetSymbolSize(std::int16_t v) { SetI16(165, v); }
    std::int16_t SymbolEvery() const { return I16(167); }
    void SetSymbolEvery(std::int16_t v) { SetI16(167, v); }
    std::int16_t LineStyle() const { return I16(169); }
    void SetLineStyle(std::int16_t v) { SetI16(169, v); }
    std::int16_t Symbol() const { return I16(171); }
    void SetSymbol(std::int16_t v) { SetI16(171, v); }
    std::int16_t Color() const { return I16(173); }
    void SetColor(std::int16_t v) { SetI16(173, v); }
    bool AutoUpdate() const { return U8(175) == 1; }
    void SetAutoUpdate(bool on) { SetU8(175, on); }
    std::int16_t ZeroLine(int xy) const { return I16(176 + 2 * xy); }
    void SetZeroLine(int xy, std::int16_t v) { SetI16(176 + 2 * xy, v); }
    std::int32_t SourceTableNumber() const { return I32(184); }
    void SetSourceTableNumber(std::int32_t v) { SetI32(184, v); }
    std::int16_t XAxis() const { return I16(208); }
    void SetXAxis(std::int16_t v) { SetI16(208, v); }
    std::int16_t ContourTableNumber() const { return I16(210); }
    void SetContourTableNumber(std::int16_t v) { SetI16(210, v); }
    real XStep() const { return Real80(212); }
    void SetXStep(real v) { SetReal80(212, v); }
    real YStep() const { return Real80(222); }
    void SetYStep(real v) { SetReal80(222, v); }

    // A curve from the Parametric table with error bars is followed in a
    // document by an error-bar entry.
    bool HasErrorBarEntry() const { return SourceTableKind() == 1 && (U8(139) != 0 || U8(140) != 0); }

private:
    std::int32_t Wide(std::size_t narrow, std::size_t wide) const
    {
        const std::int32_t w = I32(wide);
        return w > 32767 || w < -32768 ? w : I16(narrow);
    }
    void SetWide(std::size_t narrow, std::size_t wide, std::int32_t v)
    {
        const bool fits = v >= -32768 && v <= 32767;
        SetI16(narrow, static_cast<std::int16_t>(fits ? v : (v > 0 ? 32767 : -32768)));
        SetI32(wide, fits ? 0 : v);
    }
};

// A text item of a plot: 152 stored bytes.
struct TPlotTextRec : ByteRecord<152> {
    static constexpr std::size_t kOlderSize = 122;
    // LegendSymbol of the title item a document adds after a plot's text items.
    static constexpr std::int16_t kTitleItemMark = -99;

    std::string Text() const { return ShortString(0, 80); }
    void SetText(std::string_view s) { SetShortString(0, 80, s); }
    TSmallRect Bounds() const { return GetSmallRect(bytes.data() + 81); }
    void SetBounds(const TSmallRect& r) { PutSmallRect(bytes.data() + 81, r); }
    TSmallRect SavedBounds() const { return GetSmallRect(bytes.data() + 93); }
    void SetSavedBounds(const TSmallRect& r) { PutSmallRect(bytes.data() + 93, r); }
    std::int16_t LegendSymbol() const { return I16(101); }
    void SetLegendSymbol(std::int16_t v) { SetI16(101, v); }
    std::int16_t Color() const { return I16(103); }
    void SetColor(std::int16_t v) { SetI16(103, v); }
    std::int16_t Size() const { return I16(105); }
    void SetSize(std::int16_t v) { SetI16(105, v); }
    std::int16_t FontIndex() const { return I16(107); }
    void SetFontIndex(std::int16_t v) { SetI16(107, v); }
    float State() const;
    void SetState(float v);
    std::int16_t Style() const { return I16(113); }
    void SetStyle(std::int16_t v) { SetI16(113, v); }
    bool Opaque() const { return U8(115) == 1; }
    void SetOpaque(bool on) { SetU8(115, on); }
    bool Framed() const { return U8(116) == 1; }
    void SetFramed(bool on) { SetU8(116, on); }
    std::uint8_t Orientation() const { return U8(117); }
    void SetOrientation(std::uint8_t v) { SetU8(117, v); }
    std::int16_t Angle() const { return I16(118); }
    void SetAngle(std::int16_t v) { SetI16(118, v); }
    bool Selected() const { return U8(120) == 1; }
    void SetSelected(bool on) { SetU8(120, on); }
    bool AlignMark() const { return U8(121) == 1; }
    void SetAlignMark(bool on) { SetU8(121, on); }
    // The text is drawn as written, without subscripts, superscripts or
    // accents (a substance's name such as Steam_IAPWS); a byte that is 0 at
    // creation and that older programs carry.
    bool Literal() const { return U8(122) == 1; }
    void SetLiteral(bool on) { SetU8(122, on); }
    bool ShowVarName() const { return U8(127) == 1; }
    void SetShowVarName(bool on) { SetU8(127, on); }
    bool ShowVarUnits() const { return U8(128) == 1; }
    void SetShowVarUnits(bool on) { SetU8(128, on); }
    bool AutoUpdateValue() const { return U8(129) == 1; }
    void SetAutoUpdateValue(bool on) { SetU8(129, on); }
    std::int16_t VariableNumber() const { return I16(130); }
    void SetVariableNumber(std::int16_t v) { SetI16(130, v); }
};

enum ObjectKindCode : std::uint8_t { okLine = 0, okRectangle = 1, okEllipse = 2, okPicture = 3 };

// A line, rectangle, ellipse (plots and diagram) or picture (diagram): 115
// stored bytes; a picture keeps its enhanced-metafile stream beside them.
struct TObjectItemRec : ByteRecord<115> {
    static constexpr std::size_t kOlderSize = 67;

    std::vector<std::uint8_t> Picture;  // the picture's stream (kind 3 only)

    std::uint8_t ObjectKind() const { return U8(0); }
    void SetObjectKind(std::uint8_t v) { SetU8(0, v); }
    std::int16_t LineWidth() const { return I16(1); }
    void SetLineWidth(std::int16_t v) { SetI16(1, v); }
    TSmallRect Points() const { return GetSmallRect(bytes.data() + 5); }
    void SetPoints(const TSmallRect& r) { PutSmallRect(bytes.data() + 5, r); }
    // Stored colour values (see StoredColorFromRGB).
    std::uint32_t LineColor() const { return static_cast<std::uint32_t>(I32(13)); }
    void SetLineColor(std::uint32_t v) { SetI32(13, static_cast<std::int32_t>(v)); }
    std::uint32_t FillColor() const { return static_cast<std::uint32_t>(I32(17)); }
    void SetFillColor(std::uint32_t v) { SetI32(17, static_cast<std::int32_t>(v)); }
    TSmallRect Handle(int k) const { return GetSmallRect(bytes.data() + 21 + 8 * k); }
    void SetHandle(int k, const TSmallRect& r) { PutSmallRect(bytes.data() + 21 + 8 * k, r); }
    std::uint8_t ArrowKind() const { return U8(53); }
    void SetArrowKind(std::uint8_t v) { SetU8(53, v); }
    bool Selected() const { return U8(54) == 1; }
    void SetSelected(bool on) { SetU8(54, on); }
    bool Fixed() const { return U8(55) == 1; }
    void SetFixed(bool on) { SetU8(55, on); }
    bool SingleArrow() const { return U8(56) == 1; }
    void SetSingleArrow(bool on) { SetU8(56, on); }
    std::int16_t WindowNumber() const { return I16(57); }
    void SetWindowNumber(std::int16_t v) { SetI16(57, v); }
    std::int16_t Rounding() const { return I16(59); }
    void SetRounding(std::int16_t v) { SetI16(59, v); }
    std::int16_t AlignMark() const { return I16(61); }
    void SetAlignMark(std::int16_t v) { SetI16(61, v); }
    std::int16_t FillStyle() const { return I16(65); }
    void SetFillStyle(std::int16_t v) { SetI16(65, v); }
    TSmallRect SavedPoints() const { return GetSmallRect(bytes.data() + 67); }
    void SetSavedPoints(const TSmallRect& r) { PutSmallRect(bytes.data() + 67, r); }
};

// One plot tab with its settings, curves, items and undo state.
struct TPlotRec {
    std::int16_t FrameLeft = 0, FrameRight = 0, FrameBottom = 0, FrameTop = 0;
    TPlotSettingsRec Settings;
    std::int32_t PlotNumber = 0;               // tab position + 1
    std::vector<TCurveRec> Curves;             // the curve list (FirstCurve and Next)
    std::vector<TPlotTextRec> TextItemList;
    std::vector<TPlotTextRec> UndoTextItemList;
    std::vector<TObjectItemRec> ObjectItemList;
    std::vector<TObjectItemRec> UndoObjectItemList;
    std::int32_t FirstSelectedText = -1;       // index in TextItemList, -1 for none
    std::int32_t OldFrameRight = 0, OldFrameBottom = 0;
    std::int32_t AnchorIndex = -1;
    std::uint8_t AnchorKind = 0;
    std::string Title;                         // at most 80 characters
    std::uint8_t UndoFlags = 0;
    std::vector<TCurveRec> UndoCurves;
    std::uint8_t PrintFlag = 0;
    std::uint8_t SavedPrintFlag = 0;
    std::int32_t TextUnderMouse = -1;
};

// The height of the plot window's tab strip above the plots.
constexpr std::int16_t kPlotTabHeight = 21;

// A new plot record numbered number: the frame from the preferences'
// default plot rectangle below the tab strip, the axes, border, grid and
// ticks from the new-plot preferences, the reserved areas zero, the tool bar
// at the frame's upper left, the window size around the frame, "Plot " and
// the number as its title.
TPlotRec NewPlotRecord(std::int32_t number);

// The plots in tab order (entry k is tab k, PlotNumber k + 1) and the number
// of the plot shown (0 when none).
inline std::vector<TPlotRec> PlotRecList;
inline std::int32_t CurrentPlotNo = 0;

// Empties PlotRecList (a new problem, or a document about to be read).
void DisposePlotRecords();

} // namespace kav
