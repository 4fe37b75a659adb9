#include "compiler/build_budget.h"

#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "runtime/error_state.h"

namespace kav {

namespace {

int BudgetScopes = 0;

} // namespace

bool SpendCompileBudget(std::int64_t bytes)
{
    // Only a compile counts: a lone equation compiled outside one (the curve
    // fit's) is not charged to the compile before it.
    if (BudgetScopes == 0)
        return true;
    if (bytes < 0)
        bytes = 0;
    if (CompileBudgetSpent > kCompileBudgetBytes - bytes) {
        // The compile ends at this error and shows it at its line, once,
        // naming the budget, not a lack of memory.
        SetError(486, std::to_string(kCompileBudgetBytes >> 20), std::to_string(CurrentLineNumber));
        return false;
    }
    CompileBudgetSpent += bytes;
    return true;
}

std::int64_t BuiltEquationBytes(const TEquationRec& eq)
{
    return kEquationRecordBytes + static_cast<std::int64_t>(eq.text.size()) +
           4 * static_cast<std::int64_t>(eq.code.size()) + 10 * static_cast<std::int64_t>(eq.constants.size()) +
           4 * static_cast<std::int64_t>(eq.stringConstants.size());
}

CompileBudgetScope::CompileBudgetScope()
{
    if (BudgetScopes++ == 0)
        CompileBudgetSpent = 0;
}

CompileBudgetScope::~CompileBudgetScope()
{
    --BudgetScopes;
}

} // namespace kav
