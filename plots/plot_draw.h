// Drawing one plot on a canvas: the mapping of values to pixels, the axes
// with their ticks, grids and scale numbers, the curves (lines, splines,
// symbols, bars, error bars, contour lines and colour bands), the frame and
// zero lines, and the plot's object and text items. The same code draws on
// the screen, a printed page, an exported picture and the recording canvas
// of the tests; only the drawing state below differs.
//
// Round means the nearest integer with halves to the even neighbour; integer
// divisions truncate toward zero.
#pragma once

#include "plots/plot_records.h"
#include "runtime/display_names.h"

#include <cstdint>
#include <array>
#include <string>
#include <vector>

namespace kav {

// Round half to even into an int (saturating); Trunc toward zero.
int RoundInt(real x);
int TruncInt(real x);

// ln x / 2.3025851, with x <= 0 taken as 1E-9.
real PlotLog10(real x);
// base^exponent as exp(exponent ln base) for base > 0, else 0.
real PlotPower(real base, real exponent);

// How and where a plot is drawn.
struct PlotDrawState {
    // The drawing scale: 1 on the screen, larger on a printer or a picture.
    real PlotScale = 1;
    // Points at which a smoothed curve is evaluated.
    std::int32_t SplineResolution = 200;
    bool Printing = false;
    bool PrintPreview = false;
    bool PrintInColor = true;
    // Copying the plot as a picture (CopyingBitmap: the bitmap copy).
    bool CopyingPlot = false;
    bool CopyingBitmap = false;
    bool CopyInColor = true;
    // Drawing into a picture (no clipping region: segments are clipped one
    // by one) or a bitmap.
    bool MetafileMode = false;
    bool BitmapMode = false;
    // Rich text (subscripts, Greek letters, accents) in text items.
    bool Subscripts = true;
    // Whether selection marks and handles are drawn (not on paper or pictures).
    bool ShowSelection() const { return !Printing && !MetafileMode; }
    // Curve lines, pens, text and objects drawn black.
    bool Blacken() const { return (Printing && !PrintInColor) || (CopyingPlot && !CopyInColor); }
};

// The plot line styles as pens (style 1 solid ... 16 dotted grid).
CanvasPen PlotPen(int style, int colorIndex, const PlotDrawState& state, const CanvasPen& current);

// The 22 plot symbols (kinds above 21 are reduced by 21); bars (16..21)
// with barCount > 0 stand from y down to the frame's bottom, else fill the
// rectangle given (legend samples and dialog lists).
void DrawPlotSymbol(DrawCanvas& canvas, int x, int y, int kind, int colorIndex, int size, int barCount,
                    const CanvasRect& frame, const PlotDrawState& state);

// Text anchored at (x, y): horizontal 1 left, 2 centre, 3 right; vertical 1 top, 2 centre, 3 bottom.
struct TextAlignment {
    int horizontal = 1, vertical = 1;
};
void OutTextxyP(DrawCanvas& canvas, int x, int y, const std::string& text, bool opaque, TextAlignment alignment);

// A dashed or dotted line whose pattern carries on from one segment to the
// next (a dotted pen: dashes 5, gaps 3; any other: dashes 12, gaps 4, times
// the scale), drawn with a solid pen.
struct DashState {
    bool penDown = true;
    real remaining = 0;
};
void DrawDottedLine(DrawCanvas& canvas, CanvasPoint from, CanvasPoint to, DashState& dash, const CanvasPen& pen,
                    real scale);

// The cubic spline through points (Forsythe, Malcolm and Moler, SPLINE and
// SEVAL): end conditions matched to third divided differences, a straight
// line through two points.
struct CubicSpline {
    std::vector<real> x, y, b, c, d;
    // False when the X values do not increase strictly (no spline).
    bool Compute();
    real Evaluate(real u) const;
};

// The text a variable-bound text item shows now (its Text otherwise).
std::string PlotTextItemText(const TPlotTextRec& item);

class PlotRenderer {
public:
    // Draws plot (its frame edges FrameLeft..FrameBottom in device pixels);
    // text items are measured on the way (their Bounds change).
    PlotRenderer(DrawCanvas& canvas, TPlotRec& plot, const PlotDrawState& state);

    // The whole plot: curves with their axes, then objects and text items.
    void DisplayPlot();

    // The rectangle covering the frame and every item as drawn.
    CanvasRect DrawnExtent{};
    // An axis whose tick step is not above 0 (or gives too many ticks) was met; its ticks were not drawn.
    bool BadAxisStep = false;
    // Where the scale numbers of each axis (by axis index) were drawn; empty
    // (left > right) for an axis without numbers.
    std::array<CanvasRect, 4> ScaleNumberBounds{{{0, 0, -1, -1}, {0, 0, -1, -1}, {0, 0, -1, -1}, {0, 0, -1, -1}}};

    // Value to pixel on the axes of curve c: axis 1 horizontal, 2 vertical.
    int ValueToPixel(const TCurveRec& c, int axis, real v) const;
    // One text item (measured when its right or bottom is 999).
    void DrawPlotTextItem(TPlotTextRec& item);
    // Measures a text item without drawing it.
    void MeasureTextItem(TPlotTextRec& item);
    void DrawObjectItems();
    void DrawTextItems();
    // The dotted outline of a text item's rectangle.
    void FrameText(const CanvasRect& r);

    // Ticks of an axis (for tests): value, pixel, labelled, text.
    struct Tick {
        real value = 0;
        int pixel = 0;
        bool labelled = false;
        bool pastEnd = false;
        std::string text;
    };
    std::vector<Tick> AxisTicks(const TCurveRec& c, int axis) const;

private:
    struct TickState {
        real previous = 0;
        int decades = 0;
    };
    bool NextScaleTick(const TCurveRec& c, int axis, int step, TickState& st, Tick& out) const;
    bool AxisStepUsable(const TCurveRec& c, int axis) const;
    void DrawCurveWithAxes(TCurveRec& c);
    void HorizontalAxisPass(TCurveRec& c, int t);
    void VerticalAxisPass(TCurveRec& c, int t);
    void MinorTicks(const TCurveRec& c, bool horizontal, int a, int b);
    void DrawScaleNumber(int index, int x, int y, const std::string& text);
    void AxisFont(int index);
    void DrawFrame();
    void DrawZeroLines(const TCurveRec& c);
    void DrawCurveLine(TCurveRec& c);
    void DrawPolylineCurve(const TCurveRec& c, const CanvasPen& pen);
    void DrawSplineCurve(const TCurveRec& c, const CanvasPen& pen);
    void DrawContourLines(const TCurveRec& c, const CanvasPen& pen);
    void DrawColourBands(const TCurveRec& c);
    void DrawBandLegend(int bands, real last, real step);
    RGBColor BandColor(int k, int bands) const;
    void DrawCurveSymbols(const TCurveRec& c);
    void DrawErrorBars(const TCurveRec& c);
    void Segment(CanvasPoint a, CanvasPoint b, const CanvasPen& pen, bool dotted, DashState& dash);
    bool ClipSegmentToFrame(CanvasPoint& a, CanvasPoint& b) const;
    void ClipToFrame();
    void Unclip();
    void Extend(int x, int y);
    // A scale number's box joins the drawn extent and its axis's bounds.
    void ScaleNumberBox(int index, const CanvasRect& box);
    void MeasureOrDrawText(TPlotTextRec& item, bool draw);
    bool X2ScaleExists() const;
    bool AllOnLeft() const;
    CanvasRect FrameRect() const { return {plot_.FrameLeft, plot_.FrameTop, plot_.FrameRight, plot_.FrameBottom}; }

    DrawCanvas& canvas_;
    TPlotRec& plot_;
    PlotDrawState state_;
    CanvasPen pen_;
    int scaleColor_ = 0;
    bool x2AxisDone_ = false, y2AxisDone_ = false, yGridDone_ = false;
    int previousNumberEnd_ = -1000;
    int lastLabelY_ = -1000;
    std::size_t splinePoints_ = 0;
    bool firstCurve_ = false;
};

} // namespace kav
