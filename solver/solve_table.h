// Solve Table: the compiled problem solved once per run (row) of the current
// Parametric table. The input cells of a run fix their variables; after the
// run every column variable's value is written back into the row. The
// problem is compiled once, and blocked once when every run of the range
// has the same inputs.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

// The settings of the Solve Table dialog, kept between commands.
inline bool TableUpdateGuesses = false;
inline bool TableStopOnWarning = false;
// "Use input from Diagram" as the person last chose it in the dialog (the
// document keeps it): every Solve Table runs with it, whatever the commands
// between (Solve turns UseDiagramInputs on) left, so that a recorded
// SolveTable line replays what the person did.
inline bool TableUseDiagramInputs = true;

// Uncertainty Propagation Table: the per-run propagation right after each
// run's solve; installed by the uncertainty command.
inline void (*ComputeRunUncertainty)(std::int32_t run) = nullptr;

// How many times the last run loop blocked the equations (benchmarks and
// tests read it: a range whose runs share their inputs is blocked once).
inline std::int32_t TableRunBlockings = 0;

// The run loop over firstRun..lastRun, the range that FirstRunToSolve and
// LastRunToSolve hold (what the runs read while they solve: integrals, table
// directives); leaves ErrorNumber as the command's result. The guesses come
// back as they were on every path.
void RunTableRows(std::int32_t firstRun, std::int32_t lastRun);
// The command: the loop, its report, the window shown, the recorder's lines.
// macroLine, when given, is recorded while recording, and only when the runs
// did not fail (before the question for the results' file).
void DoSolveTableCommand(std::int32_t firstRun, std::int32_t lastRun, const std::string& macroLine = {});
// Holds the runs asked to the current Parametric table, as the Solve Table
// dialog does (and the macro command SOLVETABLE with it): a first run outside
// 1..rows becomes 1; a last run below the first becomes the first, one past
// the table the last row. Sets FirstRunToSolve and LastRunToSolve.
void SetRunsToSolve(std::int32_t firstRun, std::int32_t lastRun);
// The Solve Table dialog's OK: item 0 solves every table in turn, item k
// table k over the runs typed (held to the table).
void SolveTables(std::int32_t item, std::int32_t firstRun, std::int32_t lastRun, const std::string& firstText,
                 const std::string& lastText);

// The 1-based column of the current Parametric table bound to the variable (0 when none).
std::int32_t FindParametricColumn(std::int32_t variable);
// Writes the values of the column variables that the problem uses into row run.
void WriteRunResults(std::int32_t run);

} // namespace kav
