#include "platform/qt/qt_text.h"

#include "runtime/text_encoding.h"

namespace kav::qt {

QString ToQString(const std::string& ansi)
{
    const std::string utf8 = AnsiToUtf8(ansi);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace kav::qt
