// What the compiler uses of the Diagram window: its input fields, which give
// values (and, through drop-down items, equations) to the problem before the
// equation text is compiled; and the commands of other parts of the program
// that the diagram's buttons start, installed by those parts.
#pragma once

#include "diagram/diagram_records.h"

#include <functional>
#include <string>
#include <vector>

namespace kav {

// Set while the Diagram window's input fields enter the calculation.
inline bool UseDiagramInputs = false;
// Set while the Diagram window's Calculate button runs Solve or Min/Max
// without dialogs.
inline bool QuietDiagramCalculation = false;
// The Calculate button's "Skip confirmations": a Min/Max runs at once with
// its last settings, the progress summary does not wait.
inline bool& SkipConfirmations = QuietDiagramCalculation;

// New problem: the Diagram window hides itself and lets go of what it made
// of the lists; installed by the window. The lists themselves are emptied by
// the reset (ClearDiagramModel).
inline void (*ResetDiagramWindow)() = nullptr;
// The diagram's part of a new problem: the lists emptied, then the window reset.
void ResetDiagram();

// Commits the value being typed into a diagram input field before a
// calculation; false when the value is refused (the calculation then does
// not start). Installed by the Diagram window.
inline bool (*CommitDiagramInputEdit)() = nullptr;
// Repaints every diagram window (after a solve, after input changes).
inline void (*InvalidateAllDiagramWindows)() = nullptr;
// After a document is read: every input field shows its variable.
inline void (*RefreshDiagramAfterRead)() = nullptr;

// The commands the buttons and drop-downs start, installed by the parts of
// the program that own them; an empty entry means the command is not there.
struct DiagramCommandHooks {
    // The main window's Calculate menu commands.
    std::function<void()> solve, solveTable, minMax, minMaxTable;
    // The tabs of the Parametric table window (0 when it does not exist),
    // and a run of every row of tab i (1-based) as Solve Table or Min/Max
    // Table without their dialogs.
    std::function<int()> parametricTabs;
    std::function<void(int tab, bool minMax)> runTableTab;
    // The quick update after a drop-down choice carrying equations: compile
    // and solve the equations with a single unknown, errors not reported.
    std::function<void()> quickUpdate;
    // Opening a document from a link button: the save question (false when
    // cancelled), then the reading.
    std::function<bool()> canClear;
    std::function<void(const std::string& path)> openDocument;
    // A prepared problem (1 to 5) of a distributable program.
    std::function<void(int problem)> openPreparedProblem;
    // Plays a macro file with its arguments ("%%1" .. ), without ending the
    // program; installed by the macro player.
    std::function<void(const std::string& path, const std::vector<std::string>& arguments)> playMacro;
    // Shows plot n (1-based) in the plot window with its button back to the
    // diagram window of that index.
    std::function<void(int plot, int windowIndex)> showPlot;
    // The Add Diagram Text command (compile quietly, then the text dialog).
    std::function<void()> addDiagramText;
};
inline DiagramCommandHooks DiagramCommands;

} // namespace kav
