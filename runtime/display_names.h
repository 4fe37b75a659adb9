// Display names and drawing helpers shared by every drawing window: the
// program's numbered colours, font numbers and style codes; the measures of
// the default display font; the 8-byte rectangle of stored records; the
// display form of variable names (Greek letters, accents, subscripts);
// accents over names, arrow heads and line-style samples. The drawing
// surface itself is DrawCanvas (runtime/draw_canvas.h).
//
// Round means the nearest integer with halves to the even neighbour;
// integer divisions truncate toward zero.
#pragma once

#include "runtime/draw_canvas.h"
#include "runtime/number_text.h"
#include "runtime/small_rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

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
