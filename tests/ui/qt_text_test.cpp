/*
 * Round-trips Windows-1252 engine text through QString, including a character that has no byte
 * there.
 */
#include "platform/qt/qt_text.h"

#include <gtest/gtest.h>

namespace kav::qt {
namespace {

TEST(QtText, EngineTextCrossesTheBoundaryIntact)
{
    // The literal is split because \xB0C would read as one hex escape.
    const std::string ansi = "T = 25 \xB0" "C, \x80 5, \xB5m";
    const QString q = ToQString(ansi);
    EXPECT_EQ(q, QString::fromUtf8("T = 25 °C, € 5, µm"));
    EXPECT_EQ(FromQString(q), ansi);
    EXPECT_EQ(FromQString(QString::fromUtf8("√2")), "?2");
}

} // namespace
} // namespace kav::qt
