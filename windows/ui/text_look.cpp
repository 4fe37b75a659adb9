#include "windows/ui/text_look.h"

#include <QFont>

namespace kav {

QColor ColorIndexToColor(int index)
{
    static const QRgb kColors[] = {0x0000FF, 0xFF0000, 0x008000, 0x800080, 0x800000, 0xFFFF00, 0x00FF00, 0x808000,
                                   0x00FFFF, 0x808080, 0xFF00FF, 0x000080, 0x008080, 0xC0C0C0, 0xFF8000, 0xFFFFFF};
    if (index >= 1 && index <= 16)
        return QColor(kColors[index - 1]);
    return QColor(Qt::black);
}

void ApplyFontStyle(QTextCharFormat& format, int style)
{
    format.setFontWeight(style == 2 ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style == 1);
    format.setFontUnderline(style == 3);
}

} // namespace kav
