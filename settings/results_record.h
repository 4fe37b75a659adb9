// What the results windows show: the values and residuals that one
// calculation left, and how it ended. The calculations write it where they
// end (the solve, Solve Table, Min/Max, the uncertainty analysis), every
// compile and a new problem clear it; the windows read it when they draw.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

enum class ResultsKind : std::uint8_t {
    None,           // nothing was calculated for the problem as it stands
    Solution,       // a calculation ended with its solution
    LastIteration,  // a calculation failed: the values its last iteration left
};

struct ResultsRecord {
    ResultsKind kind = ResultsKind::None;
    // Which run or point the values belong to, as a phrase that follows the
    // caption: " of Run 2", " at u = 3.167", " of Run 2 at u = 3.167".
    std::string where;
    // A caption of its own in place of "Solution" (the uncertainty analysis).
    std::string heading;
    // An input changed after the calculation (a Diagram input field).
    bool outOfDate = false;
    // Equations of the calculation lost their texts (a table changed what
    // they read): their residuals are not listed until a compile of the
    // same problem gives the texts back.
    bool textsDropped = false;
    // The compile the calculation ran on (CompileCount then), and the problem
    // it compiled (the text and the Diagram window's equations).
    std::uint32_t compile = 0;
    std::string problem;
    // The values came with a document that was saved with its solution
    // shown: the solution of the equations as they were saved (storedText),
    // calculated before the document was opened. No residuals come with
    // them. ofEarlierEquations: the document itself says that its equations
    // were edited after the solution was found (SolutionIsOfOtherEquations
    // when it was saved): the solution is of none of the equations it holds.
    // textEdited: the equations as they now stand are not those of the
    // solution (they were edited since the calculation, or since the
    // document was saved), and the windows say whose solution they show.
    bool stored = false;
    bool textEdited = false;
    bool ofEarlierEquations = false;
    std::string storedText;
};

inline ResultsRecord Results;
// Counts every calculation noted and every record cleared: a window built
// from one calculation compares it to know whether a later one stands.
// Starts at 1: a stamp of 0 is of no calculation that can stand.
inline std::uint32_t ResultsNumber = 1;
// What a window built from the record keeps of it.
struct ResultsStamp {
    ResultsKind kind = ResultsKind::None;
    std::string where;
    std::uint32_t number = 0;
};
// Counts every change of the compiled equation records that the residuals of
// a calculation do not survive: the records freed, a compile that stopped
// part way, an equation compiled apart. A compile of the same problem keeps
// the records (and the residuals) and counts nothing.
inline std::uint32_t CompileCount = 0;
// The problem of the compile that ran last (see ResultsRecord::problem).
inline std::string CompiledProblem;
// Told whenever the record changes or a compile ends: the results windows
// draw again (installed by the user interface).
inline void (*ResultsChanged)() = nullptr;
// What an analysis adds to the solution it leaves (the Min/Max heading, the
// uncertainties) is kept beside the record by the results windows' part; it
// belongs to that one record and goes whenever the record is replaced or
// cleared (a calculation, a compile of other equations, New, Open).
// Installed with the engine's parts.
inline void (*ForgetAnalysisResults)() = nullptr;

// A calculation ended on the compile that ran last.
void NoteResults(ResultsKind kind, std::string where = {}, std::string heading = {});
// Nothing calculated for the problem as it stands (a new problem, a compile
// of other equations, a calculation that never ran).
void ClearResults();
// A document was read with the solution it was saved with (equationText:
// its equations as read). The first compile of those equations takes the
// solution as its own; a compile of other equations clears it. With
// ofEarlierEquations the document said that the solution is of equations
// it no longer holds: the windows say so, and the first compile of the
// equations as read keeps it for them to say it (until the equations are
// edited and compiled, or a calculation replaces it).
void NoteStoredResults(std::string equationText, bool ofEarlierEquations = false);
// The equations were edited: a solution says, while they differ from its
// own, that it is the solution of earlier equations (of the equations as
// they were saved, when it came with the document).
void NoteEquationTextEdited();
// What the Solution window says above a solution that is not of the
// equations as they stand; empty otherwise.
std::string StoredResultsNotice();
// Whether a solution stands (kind Solution) that is not of these equations
// (the Equations text as a save writes it): they were edited after the
// calculation, or it came with a document whose equations were edited
// before it was saved. A document saved so says it, and opens saying it.
bool SolutionIsOfOtherEquations(const std::string& equationText);
// A compile ended (failed: it stopped part way): a calculation of another
// problem no longer stands.
void NoteCompileEnded(bool failed);
void MarkResultsOutOfDate();
// The texts of equations the calculation solved were dropped.
void NoteEquationTextsDropped();
// The Solution window's caption: "Solution", "Last Iteration Values of Run 2" ...
std::string ResultsCaption(bool complexMode);
// The Residuals window's caption.
std::string ResidualsCaption();
// Whether the equations' residuals are those of the recorded calculation: no
// compile ran since it.
bool ResidualsCurrent();
// The record as it stands, for a window built from it now.
ResultsStamp StampOfResults();
// The Arrays table's caption: its own, then whether its values are the last
// iteration values of a failed calculation and whether a later calculation
// (or an input changed since) left them out of date.
std::string ArraysCaption(const std::string& caption, const ResultsStamp& builtFrom);
void TellResultsChanged();

} // namespace kav
