// The shared display fonts of the text windows, made from the screen font
// preferences: normal, bold, italic, small (two pixels smaller), Symbol (one
// pixel larger) and small Symbol (two pixels smaller).
#pragma once

#include "runtime/display_names.h"

namespace kav {

struct DisplayFontSet {
    CanvasFont normal, bold, italic, small, symbol, smallSymbol;
};

// The fonts for a screen of that many pixels per inch.
DisplayFontSet MakeDisplayFonts(int screenPixelsPerInch = 96);

} // namespace kav
