#include "windows/ui/text_look.h"

#include "runtime/display_names.h"
#include "windows/ui/painter_canvas.h"

#include <QFont>

namespace kav {

QColor ColorIndexToQColor(int index)
{
    return ToQColor(ColorIndexToRGB(index));
}

void ApplyFontStyle(QTextCharFormat& format, int style)
{
    format.setFontWeight(style == 2 ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style == 1);
    format.setFontUnderline(style == 3);
}

} // namespace kav
