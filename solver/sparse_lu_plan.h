// The sparse LU's factorisation on a plan: a block factored again on the
// steps its last factorisation took.
#pragma once

#include "solver/sparse_lu_work.h"

namespace kav::sparse_lu {

// Whether the plan in w was made by the last factorisation, of the current
// block, on the lists as they still stand (as its own solve left them).
bool PlanStands(const TModuleRec& m, const Workspace& w);

// Whether to try the plan now: a replay that fails wastes what it did, so
// after each that failed the next are tried half as often.
bool PlanWorthTrying(const Workspace& w);

// Factors the current block on the plan (whose structure w holds gathered),
// each pivot checked against the pivot search's rule; true when every pivot
// passed, the elements then holding their factors. False when the block must
// be factored afresh: the elements are as they were.
bool FactorOnPlan(TModuleRec& m, Workspace& w);

} // namespace kav::sparse_lu
