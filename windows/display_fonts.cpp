/*
 * Derives a set of screen fonts from the preferred face and size, each variant being a copy of a
 * finished one with a few fields changed, so the order of the copies matters.
 */
#include "windows/display_fonts.h"

#include "documents/startup.h"
#include "runtime/arithmetic.h"
#include "settings/preferences.h"

namespace kav {

DisplayFontSet MakeDisplayFonts(int screenPixelsPerInch)
{
    DisplayFontSet set;
    const int points = ScreenFontPoints(Preferences.ScreenFontSize());
    // A point is 1/72 inch, so 12 points at 96 pixels per inch give 16.
    const int height = static_cast<int>(RoundToInt64(static_cast<real>(points) * screenPixelsPerInch / 72));
    set.normal.face = ScreenFontName(Preferences.ScreenFont());
    set.normal.height = height;
    set.bold = set.normal;
    set.bold.bold = true;
    set.italic = set.normal;
    set.italic.italic = true;
    set.small = set.normal;
    set.small.height = height - 2;
    set.symbol = set.normal;
    set.symbol.face = "Symbol";
    set.symbol.height = height + 1;
    set.smallSymbol = set.symbol;
    set.smallSymbol.height = height - 2;
    return set;
}

} // namespace kav
