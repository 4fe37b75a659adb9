// Engine text (Windows-1252) to and from Qt's strings, through the one table.
#pragma once

#include <QString>
#include <string>

namespace kav::qt {

QString ToQString(const std::string& ansi);
std::string FromQString(const QString& text);

} // namespace kav::qt
