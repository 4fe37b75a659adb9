#include "platform/qt/qt_fonts.h"

#include <QFontInfo>

namespace kav::qt {

const std::vector<FaceSubstitute>& FaceSubstitutes()
{
    static const std::vector<FaceSubstitute> table = {
        {"MS Sans Serif", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Symbol", "DejaVu Sans"},
        {"MS LineDraw", "DejaVu Sans Mono"},
        {"Century SchoolBook", "Liberation Serif"},
        {"Century SchoolBk", "Liberation Serif"},
        {"Bookman Old Style", "Liberation Serif"},
        {"System", "DejaVu Sans"},
    };
    return table;
}

QString InstalledFace(const std::string& face)
{
    const QString name = QString::fromLatin1(face.data(), static_cast<qsizetype>(face.size()));
    for (const FaceSubstitute& s : FaceSubstitutes())
        if (name.compare(QLatin1String(s.face), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.installed);
    return QStringLiteral("Liberation Sans");
}

QFont ProgramFont(const std::string& face, int pointSize)
{
    return QFont(InstalledFace(face), pointSize);
}

QString FamilyUsed(const QFont& font)
{
    return QFontInfo(font).family();
}

} // namespace kav::qt
