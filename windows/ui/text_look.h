// Colours and font styles of the text windows by their codes.
#pragma once

#include <QColor>
#include <QTextCharFormat>

namespace kav {

// Colour index 1 blue, 2 red, 3 dark green, 4 purple, 5 maroon, 6 yellow,
// 7 lime, 8 olive, 9 aqua, 10 grey, 11 fuchsia, 12 navy, 13 teal, 14 silver,
// 15 orange, 16 white; any other black.
QColor ColorIndexToColor(int index);

// Style code 0 plain, 1 italic, 2 bold, 3 underline: sets all three properties.
void ApplyFontStyle(QTextCharFormat& format, int style);

} // namespace kav
