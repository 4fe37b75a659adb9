// The one table that maps the face names the program uses (its Windows-era
// names: "MS Sans Serif", "Arial", "Courier New", ...) to installed Linux
// faces: the metric-compatible Liberation faces where they exist, DejaVu for
// the system, line-drawing and symbol faces.
#pragma once

#include <QFont>
#include <QString>

#include <string>
#include <vector>

namespace kav::qt {

struct FaceSubstitute {
    const char* face;       // the program's name
    const char* installed;  // the face asked of the system
};

// Every entry, in the order the Preferences dialog lists them.
const std::vector<FaceSubstitute>& FaceSubstitutes();

// The installed face for a program face name (compared without regard to
// case); a name outside the table is asked of the system as Liberation Sans.
QString InstalledFace(const std::string& face);

// A font of the program's face at a point size.
QFont ProgramFont(const std::string& face, int pointSize);

// The family the system actually draws a font with.
QString FamilyUsed(const QFont& font);

} // namespace kav::qt
