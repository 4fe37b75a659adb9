// How a table's column headers and its top-left cell are drawn: the column
// name typeset with Greek letters, accents and subscripts (T_in shows T with
// the subscript in; X[3] X with subscript 3), the units line with its
// superscripts and subscripts, and the Solve Table marker with the run range.
// The same drawing serves the window and printing (on any DrawCanvas).
#pragma once

#include "runtime/display_names.h"

#include <string>

namespace kav {

struct HeaderLayout {
    bool formattedNames = true;  // "Display subscripts and Greek symbols"
    int lineHeight = 16;         // L: the line height of the header font
    real scale = 1;              // printer line height / screen line height when printing
    bool printing = false;
};

// Measures the name and, with draw, draws it with its top-left at (x, y) in
// the canvas's current font; returns the width. The font is restored.
int LayoutHeaderName(DrawCanvas& canvas, bool draw, int x, int y, const std::string& name, const HeaderLayout& layout);
// The name centred (at least 1 pixel from the left) at top + 10.
void DrawHeaderName(DrawCanvas& canvas, const CanvasRect& rect, const std::string& name, const HeaderLayout& layout);
// The units text with "^" superscripts and "_" subscripts; returns the width.
int LayoutUnitsText(DrawCanvas& canvas, bool draw, int x, int y, const std::string& units, const HeaderLayout& layout);
// The units centred in the lower part of the header rectangle.
void DrawHeaderUnits(DrawCanvas& canvas, const CanvasRect& rect, const std::string& units, const HeaderLayout& layout);

// The lime triangle of the Parametric window's top-left cell and the run
// range first..last under it; the marker's rectangle comes back.
CanvasRect DrawSolveMarker(DrawCanvas& canvas, const CanvasRect& cell, std::int32_t first, std::int32_t last);

// The label of a data row: "Run n" or "Sum" (Parametric), "Row n" (Lookup and
// Integral), "[i]" (Arrays, i counted from ArraysFirstIndex).
std::string RowLabel(int tableKind, std::int32_t row, std::int32_t rows, std::int32_t arraysFirstIndex);

} // namespace kav
