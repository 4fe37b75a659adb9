#include "settings/results_record.h"

#include <utility>

namespace kav {

void TellResultsChanged()
{
    if (ResultsChanged)
        ResultsChanged();
}

void NoteResults(ResultsKind kind, std::string where, std::string heading)
{
    Results.kind = kind;
    Results.where = std::move(where);
    Results.heading = std::move(heading);
    Results.outOfDate = false;
    Results.compile = CompileCount;
    Results.problem = CompiledProblem;
    ++ResultsNumber;
    TellResultsChanged();
}

void ClearResults()
{
    Results = ResultsRecord{};
    ++ResultsNumber;
    TellResultsChanged();
}

void NoteCompileEnded(bool failed)
{
    // A compile of the same problem keeps the records the calculation left
    // (their residuals included); one that stopped part way does not.
    if (failed)
        ++CompileCount;
    if (Results.kind != ResultsKind::None && Results.problem != CompiledProblem) {
        ClearResults();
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
        caption = Results.heading.empty() ? "Solution" + Results.where : Results.heading;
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
    return Results.kind != ResultsKind::None && Results.compile == CompileCount && !Results.textsDropped;
}

ResultsStamp StampOfResults() { return {Results.kind, Results.where, ResultsNumber}; }

std::string ArraysCaption(const std::string& caption, const ResultsStamp& builtFrom)
{
    std::string out = caption;
    if (builtFrom.kind == ResultsKind::LastIteration)
        out += " (Last Iteration Values" + builtFrom.where + ")";
    if (builtFrom.number != ResultsNumber || Results.outOfDate)
        out += " (out of date)";
    return out;
}

} // namespace kav
