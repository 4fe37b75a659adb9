// The outside programs that tests start, each with the Debian package that
// brings it. tools/setup installs every one of them (a test checks that); a
// test that cannot start its program fails with a message naming the
// package, never with empty output.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace kav::testing {

struct OutsideProgram {
    const char* program;
    const char* package;
    // Part of every Debian system (an Essential package): tools/setup need not name it.
    bool essential = false;
    // The option that makes it say its version and end.
    const char* versionOption = "-v";
};

inline constexpr OutsideProgram kPdfToText{"pdftotext", "poppler-utils"};
inline constexpr OutsideProgram kPdfToPpm{"pdftoppm", "poppler-utils"};
inline constexpr OutsideProgram kPdfInfo{"pdfinfo", "poppler-utils"};
// The interpreter of the scripts that diagram link buttons start in tests.
inline constexpr OutsideProgram kShell{"sh", "dash", true};

// The X server, window manager and property reader of the test of the start
// under a real window manager.
inline constexpr OutsideProgram kXvfb{"Xvfb", "xvfb", false, "-help"};
inline constexpr OutsideProgram kOpenbox{"openbox", "openbox", false, "--version"};
inline constexpr OutsideProgram kXprop{"xprop", "x11-utils", false, "-version"};
// Keys and clicks sent to the windows there, as a person's.
inline constexpr OutsideProgram kXdotool{"xdotool", "xdotool", false, "--version"};

inline constexpr OutsideProgram kOutsidePrograms[] = {kPdfToText, kPdfToPpm, kPdfInfo, kShell, kXvfb, kOpenbox, kXprop, kXdotool};

// What a failure to start the program says.
inline std::string NotStartedText(const OutsideProgram& p)
{
    return std::string(p.program) + " could not be started: it comes with the Debian package " + p.package +
           ", which tools/setup installs (run tools/setup, or apt-get install " + p.package + ").";
}

// Runs the program and returns its standard output. A program that does not
// start, or that fails, fails the test with what it said.
inline QByteArray RunOutsideProgram(const OutsideProgram& p, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(QString::fromLatin1(p.program), arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << NotStartedText(p);
        return {};
    }
    if (!process.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << p.program << " did not end within " << timeoutMs / 1000 << " s";
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << p.program << " " << arguments.join(QLatin1Char(' ')).toStdString() << " failed with status "
                      << process.exitCode() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

} // namespace kav::testing
