// Display names and drawing helpers shared by every drawing window: the
// program's numbered colours, font numbers and style codes; the drawing
// surface (DrawCanvas) that windows draw on, whether the screen, a printer,
// a picture for the clipboard or a recording that tests read back; the
// measures of the default display font; the 8-byte rectangle of stored
// records; the display form of variable names (Greek letters, accents,
// subscripts) and of Module instance names; accents over names, arrow heads
// and line-style samples.
//
// Round means the nearest integer with halves to the even neighbour;
// integer divisions truncate toward zero.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// A colour as 0xRRGGBB.
using RGBColor = std::uint32_t;
constexpr RGBColor kBlack = 0x000000;
constexpr RGBColor kWhite = 0xFFFFFF;
constexpr RGBColor kRed = 0xFF0000;
constexpr RGBColor kBlue = 0x0000FF;
constexpr RGBColor kGreen = 0x008000;
constexpr RGBColor kYellow = 0xFFFF00;

// A colour index of stored records and preferences: 1 blue, 2 red, 3 green,
// 4 purple, 5 maroon, 6 yellow, 7 lime, 8 olive, 9 aqua, 10 grey, 11 fuchsia,
// 12 navy, 13 teal, 14 silver, 15 orange, 16 white; 0 and any other black.
RGBColor ColorIndexToRGB(int index);
inline RGBColor ColorIndexToColor(int index) { return ColorIndexToRGB(index); }

// The face asked of the system for a font number: 0 and 1 "Arial", 2 "Times
// New Roman", 3 "Courier New", 4 and 8 "Symbol", 5 "Century SchoolBk",
// 6 "Bookman Old Style", 7 "MS Sans Serif". Any other number leaves name as it is.
void GetFontName(int fontNumber, std::string& name);

// Style code: 1 bold + 2 italic + 4 underline.
std::int16_t PackStyleCode(bool bold, bool italic, bool underline);
void UnpackStyleCode(std::int16_t code, bool& bold, bool& italic, bool& underline);

// Size code to points (1 8, 3 10, 4 11, 5 12, 6 14, any other 9), as the
// negative character height in pixels at the given pixels per inch.
int FontHeightForSize(int sizeCode, int pixelsPerInch);

// A font as the canvas takes it.
struct CanvasFont {
    std::string face = "Arial";
    int height = 13;        // character height in device pixels
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int escapement = 0;     // tenths of a degree, counter-clockwise
    bool operator==(const CanvasFont&) const = default;
};

struct CanvasRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const CanvasRect&) const = default;
};
struct CanvasPoint {
    int x = 0, y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

// A pen of the plots and drawn objects: colour, width in device pixels and style.
enum class PenStyle : std::uint8_t { Solid, Dotted, Dashed };
struct CanvasPen {
    RGBColor color = kBlack;
    int width = 1;
    PenStyle style = PenStyle::Solid;
    bool operator==(const CanvasPen&) const = default;
};
// The fill of a shape: none, solid, or a hatch of lines in the colour.
enum class BrushStyle : std::uint8_t { Clear, Solid, BDiagonal, FDiagonal, Cross, DiagCross, Vertical, Horizontal };
struct CanvasBrush {
    BrushStyle style = BrushStyle::Clear;
    RGBColor color = kWhite;
    bool operator==(const CanvasBrush&) const = default;
};

// The drawing surface. Text is engine text (Windows-1252); in a "Symbol"
// face its letters are the Symbol font's (a is alpha, character 165 the
// infinity sign, 182 the partial sign, 208 the angle sign). Coordinates are
// the drawing's own: the surface maps them to its device (scrolling, printer
// margins) itself.
class DrawCanvas {
public:
    virtual ~DrawCanvas() = default;
    virtual void SetFont(const CanvasFont& font) = 0;
    virtual const CanvasFont& Font() const = 0;
    virtual void SetTextColor(RGBColor color) = 0;
    // Text is drawn on a transparent background, or on an opaque one of that colour.
    virtual void SetTextBackground(bool opaque, RGBColor color) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    virtual int TextHeight(const std::string& text) = 0;
    // The distance from a line's top to its baseline in the current font
    // (texts of two fonts share a baseline when their tops differ by the
    // difference of their ascents).
    virtual int TextAscent() { return TextHeight("") * 4 / 5; }
    // Draws text with its top-left corner at (x, y).
    virtual void TextOut(int x, int y, const std::string& text) = 0;

    // Plot drawing: lines with a pen, polylines, shapes outlined with a pen
    // and filled with a brush (rectangles with rounded corners of the given
    // size), and a clipping rectangle. Surfaces without their own draw them
    // with the plain operations below.
    virtual void PenLine(int x1, int y1, int x2, int y2, const CanvasPen& pen) { Line(x1, y1, x2, y2, pen.color, pen.width); }
    virtual void Polyline(const std::vector<CanvasPoint>& points, const CanvasPen& pen)
    {
        for (std::size_t i = 1; i < points.size(); ++i)
            PenLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, pen);
    }
    virtual void PenPolygon(const std::vector<CanvasPoint>& points, const CanvasPen& pen, const CanvasBrush& brush)
    {
        Polygon(points, pen.color, brush.style == BrushStyle::Clear ? kWhite : brush.color);
    }
    virtual void PenEllipse(const CanvasRect& r, const CanvasPen& pen, const CanvasBrush& brush)
    {
        Ellipse(r, pen.color, brush.style == BrushStyle::Clear ? kWhite : brush.color);
    }
    virtual void RoundRect(const CanvasRect& r, int rounding, const CanvasPen& pen, const CanvasBrush& brush)
    {
        PenPolygon({{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}}, pen, brush);
    }
    // Drawing outside r is dropped until ClearClip.
    virtual void SetClipRect(const CanvasRect& r) {}
    virtual void ClearClip() {}
    virtual void FillRect(const CanvasRect& r, RGBColor color) = 0;
    // A one-pixel frame inside the rectangle.
    virtual void FrameRect(const CanvasRect& r, RGBColor color) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, RGBColor color, int width) = 0;
    // Inverts the colours inside the rectangle (the selection mark).
    virtual void InvertRect(const CanvasRect& r) = 0;
    virtual void Ellipse(const CanvasRect& r, RGBColor pen, RGBColor fill) = 0;
    virtual void Polygon(const std::vector<CanvasPoint>& points, RGBColor pen, RGBColor fill) = 0;
    // An arc of the ellipse in the rectangle: angles in 1/16 degree,
    // counter-clockwise from three o'clock. Surfaces without arcs of their own
    // draw it as short lines.
    virtual void Arc(const CanvasRect& r, int startAngle16, int spanAngle16, RGBColor color, int width);
    // A picture kept as its bytes (a metafile, an enhanced metafile, PNG,
    // JPEG or SVG; runtime/metafile_pictures.h) stretched into r. Surfaces
    // that cannot draw pictures leave it out.
    virtual void DrawPicture(const CanvasRect& r, const std::vector<std::uint8_t>& bytes) {}
};

// Measures of the default display font in screen pixels, scaled by the
// screen's pixels per inch / 96: the average character width and the line
// height (height plus external and internal leading). The user interface
// measures the font (MeasureDefaultFont) and hands the numbers here.
inline int AverageCharWidth = 7;
inline int TextLineHeight = 16;
inline int& DefaultCharWidth = AverageCharWidth;
inline int& DefaultLineHeight = TextLineHeight;
void SetDefaultFontMeasures(int averageWidth, int lineHeight, int screenPixelsPerInch);

// The text style of a piece of drawn text: a font number, a size in pixels
// at 96 pixels per inch, a style code (8: the Symbol face, plain) and a
// colour index; scale is the device's pixels per inch / 96. Print-in-colour
// off makes the colour black while a print job runs.
void SelectTextFont(DrawCanvas& canvas, int fontNumber, int size, int styleCode, int colorIndex, int orientation,
                    int angle, real scale, bool printing = false, bool printInColor = true);

// TSmallRect conversions (16-bit fields sign-extended; 32-bit coordinates
// cut to their low 16 bits).
CanvasRect SmallRectToRect(const TSmallRect& r);
TSmallRect RectToSmallRect(const CanvasRect& r);
void OffsetSmallRect(TSmallRect& r, int dx, int dy);
void SetSmallRect(TSmallRect& r, int left, int top, int right, int bottom);

// The display form of a variable name (in place, cut to maxLength): Greek
// letters become one Symbol-face letter (greek is then set), accent suffixes
// drawing codes ("\." dot, "*" star, "\_" bar, "\^" hat, "_" + 165 infinity,
// "_@" a base-line continuation). Only with "Display subscripts and Greek
// symbols" on; otherwise the name is left as it is.
void FormatVariableName(std::string& name, std::size_t maxLength, bool& greek);
// DefaultCharWidth times the number of characters shown.
int GetNameDisplayWidth(const std::string& name);
// "@2\1.T" with Module 2 named PUMP gives "PUMP\1: T" (at most 30 characters).
std::string MakeQualifiedDisplayName(const std::string& name);

// The bar and the caret drawn over a name drawn at x with width w; y is the
// height of the accent; h of the caret is the canvas text height of the name.
void DrawNameOverbar(DrawCanvas& canvas, const std::string& name, int x, real scale, int width, int y,
                     RGBColor color = kBlack);
void DrawNameHat(DrawCanvas& canvas, const std::string& name, int x, real scale, int width, int y,
                 RGBColor color = kBlack);

// The head of an arrow drawn from start to the tip: the tip, the first wing,
// the second wing and the inner point of a barbed head.
struct ArrowHead {
    CanvasPoint wing1, wing2, inner;
};
ArrowHead ComputeArrowHead(CanvasPoint start, CanvasPoint tip, int size, real scale);
// Arrow style 1 filled triangle, 2 white triangle, 3 circle round the tip,
// 4 barbed head; any other draws nothing.
void DrawArrowHead(DrawCanvas& canvas, CanvasPoint start, CanvasPoint tip, std::int16_t size, RGBColor color,
                   int arrowStyle, real scale);
// A sample of a line style in an owner-drawn list; selectedAndFocused draws
// the black frame.
void DrawLineStyleSample(DrawCanvas& canvas, int lineStyle, const CanvasRect& r, bool showNone,
                         bool selectedAndFocused);

void SwapIntegers(std::int32_t& a, std::int32_t& b);
void SwapSmallInts(std::int16_t& a, std::int16_t& b);

} // namespace kav
