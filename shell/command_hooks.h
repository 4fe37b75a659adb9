// Commands of subsystems that join the program later. The main window and
// start-up run each one when it is installed; until then the menu item that
// needs it stays disabled and the start-up step that needs it is skipped.
#pragma once

#include <functional>
#include <string>

namespace kav {

struct ShellCommandHooks {
    // Check/Format (Ctrl+K): the whole command, with its guards and the error
    // report that selects a failing equation.
    std::function<void()> checkFormat;
    // The quiet start-up compile that also solves the equations with a single unknown.
    std::function<void()> compileIfChangedQuietly;
    // Resets the whole problem (start-up, New, Open, Exit).
    std::function<void()> resetForNewProblem;
    // Reads a document named on the command line or HELLO.KAV; false when
    // it was not opened (the reason was reported).
    std::function<bool(const std::string& path)> readDocument;
    // Loads the user library (external routines, library, textbook and substance files).
    std::function<void()> readExternals;
    // Runs a macro file; the program ends when it ends.
    std::function<void(const std::string& path)> runMacroFile;
    // The question before the document is replaced; false when the user cancels.
    std::function<bool()> canClear;
    // A textbook file becomes the textbook menu (the user library holds one).
    std::function<void(const std::string& path)> loadTextbook;
};

inline ShellCommandHooks CommandHooks;

} // namespace kav
