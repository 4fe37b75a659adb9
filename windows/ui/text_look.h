// Colours and font styles of the text windows by their codes.
#pragma once

#include <QColor>
#include <QTextCharFormat>

namespace kav {

// The colour of a colour index (ColorIndexToRGB, the program's one table).
// (A name of its own: the engine's ColorIndexToColor returns the RGB value,
// and two functions of one name and argument would be one to the linker.)
QColor ColorIndexToQColor(int index);

// Style code 0 plain, 1 italic, 2 bold, 3 underline: sets all three properties.
void ApplyFontStyle(QTextCharFormat& format, int style);

} // namespace kav
