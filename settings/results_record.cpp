/*
 * Keeps the one shared record of what the last calculation left and words the captions and notices
 * drawn from it. Calculations and document loading replace the record whole, while edits, dropped
 * texts and changed inputs only set flags on it. A compile then decides whether the record
 * survives, by comparing its problem with CompiledProblem, so that global and CompileCount must be
 * up to date before a calculation is noted or a compile is reported ended. Replacing or clearing
 * also advances ResultsNumber, which is how a window holding an older stamp finds itself outdated.
 */
#include "settings/results_record.h"

#include "platform/services.h"

#include <utility>

namespace kav {

void TellResultsChanged()
{
    if (ResultsChanged)
        ResultsChanged();
}

namespace {

void Forget()
{
    if (ForgetAnalysisResults)
        ForgetAnalysisResults();
}

} // namespace

void NoteResults(ResultsKind kind, std::string where, std::string heading)
{
    // Runs while the old record still stands, since the analysis extras belong to that one.
    Forget();
    Results.kind = kind;
    Results.where = std::move(where);
    Results.heading = std::move(heading);
    Results.outOfDate = false;
    // Ties the values to the current compile: once CompileCount moves on, say from 4 to 5,
    // ResidualsCurrent turns false. textsDropped is left as it was; a successful compile or a full
    // reset clears it.
    Results.compile = CompileCount;
    Results.problem = CompiledProblem;
    Results.stored = false;
    Results.textEdited = false;
    Results.ofEarlierEquations = false;
    Results.storedText.clear();
    ++ResultsNumber;
    TellResultsChanged();
}

void ClearResults()
{
    Forget();
    Results = ResultsRecord{};
    ++ResultsNumber;
    TellResultsChanged();
}

void NoteStoredResults(std::string equationText, bool ofEarlierEquations)
{
    Forget();
    // The reset leaves problem empty, which marks a stored solution that no compile has adopted
    // yet; NoteCompileEnded tests for it.
    Results = ResultsRecord{};
    Results.kind = ResultsKind::Solution;
    Results.stored = true;
    Results.ofEarlierEquations = ofEarlierEquations;
    Results.storedText = std::move(equationText);
    ++ResultsNumber;
    TellResultsChanged();
}

void NoteEquationTextEdited()
{
    if (Results.kind != ResultsKind::Solution)
        return;
    // Whether the solution is of the equations as they now stand: those the
    // calculation compiled, or those the document was saved with.
    const bool edited = SolutionIsOfOtherEquations(platform::Current().editor->Text()) && !Results.ofEarlierEquations;
    // Listeners are told only when the answer flips, not at each edit. Typing the original text
    // back flips it to false again.
    if (edited == Results.textEdited)
        return;
    Results.textEdited = edited;
    TellResultsChanged();
}

std::string StoredResultsNotice()
{
    if (Results.kind != ResultsKind::Solution)
        return {};
    // Tested before textEdited, which stays false for such a solution.
    if (Results.stored && Results.ofEarlierEquations)
        return "Stored with the document: the solution of its equations before they were edited.";
    if (!Results.textEdited)
        return {};
    if (Results.stored)
        return "Stored with the document: the solution of the equations as they were saved.";
    return "The solution of the equations before they were edited.";
}

namespace {

// The equation text of a compiled problem (without the Diagram window's equations).
std::string EquationsOf(const std::string& problem) { return problem.substr(0, problem.find('\x01')); }

} // namespace

bool SolutionIsOfOtherEquations(const std::string& equationText)
{
    if (Results.kind != ResultsKind::Solution)
        return false;
    if (Results.stored)
        return Results.ofEarlierEquations || equationText != Results.storedText;
    return equationText != EquationsOf(Results.problem);
}

void NoteCompileEnded(bool failed)
{
    // A compile of the same problem keeps the records the calculation left
    // (their residuals included); one that stopped part way does not.
    if (failed)
        ++CompileCount;
    // A stored solution belongs to the first compile of the equations it
    // was saved with (the Diagram window's equations are the document's
    // too); the text alone is compared.
    if (Results.stored && Results.problem.empty() && !failed &&
        EquationsOf(CompiledProblem) == Results.storedText) {
        // Takes the whole compiled problem, not just its text; otherwise the comparison below
        // would find a difference and clear the solution just matched.
        Results.problem = CompiledProblem;
        Results.compile = CompileCount;
    }
    if (Results.kind != ResultsKind::None && Results.problem != CompiledProblem) {
        ClearResults();
        // ClearResults has already told the listeners.
        return;
    }
    if (!failed)
        Results.textsDropped = false;
    TellResultsChanged();
}

void NoteEquationTextsDropped()
{
    if (Results.kind == ResultsKind::None || Results.textsDropped)
        return;
    Results.textsDropped = true;
    TellResultsChanged();
}

void MarkResultsOutOfDate()
{
    if (Results.kind == ResultsKind::None || Results.outOfDate)
        return;
    // Stays set through a compile of the same problem; only replacing or clearing the record
    // resets it.
    Results.outOfDate = true;
    TellResultsChanged();
}

std::string ResultsCaption(bool complexMode)
{
    std::string caption;
    switch (Results.kind) {
    case ResultsKind::None:
        caption = "Solution";
        break;
    case ResultsKind::Solution:
        // A heading replaces the where phrase too, and suppresses the complex mode suffix below.
        // Without one, where " of Run 2" in complex mode with a changed input gives "Solution of
        // Run 2 (Complex Mode) (out of date)".
        caption = Results.heading.empty() ? "Solution" + Results.where : Results.heading;
        if ((Results.stored && Results.ofEarlierEquations) || (!Results.stored && Results.textEdited))
            caption += " of earlier equations";
        else if (Results.stored && Results.textEdited)
            caption += " of the equations as saved";
        break;
    case ResultsKind::LastIteration:
        caption = "Last Iteration Values" + Results.where;
        break;
    }
    if (complexMode && Results.heading.empty())
        caption += " (Complex Mode)";
    if (Results.outOfDate)
        caption += " (out of date)";
    return caption;
}

std::string ResidualsCaption()
{
    // Without current residuals the caption names no run.
    if (!ResidualsCurrent())
        return "Residuals";
    std::string caption = Results.kind == ResultsKind::LastIteration ? "Residuals of the Last Iteration Values"
                                                                      : "Residuals";
    caption += Results.where;
    if (Results.outOfDate)
        caption += " (out of date)";
    return caption;
}

bool ResidualsCurrent()
{
    // A stored solution brings no residuals: the document keeps none.
    return Results.kind != ResultsKind::None && !Results.stored && Results.compile == CompileCount &&
           !Results.textsDropped;
}

ResultsStamp StampOfResults() { return {Results.kind, Results.where, ResultsNumber}; }

std::string ArraysCaption(const std::string& caption, const ResultsStamp& builtFrom)
{
    std::string out = caption;
    // Uses the stamp's own kind and where, because the record may since describe another
    // calculation.
    if (builtFrom.kind == ResultsKind::LastIteration)
        out += " (Last Iteration Values" + builtFrom.where + ")";
    // A table stamped 7 is out of date once ResultsNumber is 8, even if the newer record is itself
    // current.
    if (builtFrom.number != ResultsNumber || Results.outOfDate)
        out += " (out of date)";
    return out;
}

} // namespace kav
