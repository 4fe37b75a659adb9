// The sparse LU's forward and back substitution (see the .h).
//
// In pivot order: row i of the pivot order is row rowOrder[i], its elements
// taken in list order (as the factorisation left the lists: its fill-in
// newest first, then the elements it had, ascending), each column c standing
// at its step. Forward: each entry left of the pivot subtracts its product
// with the solution so far; then each entry is multiplied by 1 / pivot;
// back: each entry right of the pivot subtracts its product. Each sum is
// held in a register (an 80-bit store and load per entry would cost more
// than the arithmetic, and change nothing).
#include "solver/sparse_lu_substitution.h"

#include "runtime/arithmetic.h"
#include "solver/sparse_lu_analysis.h"

#include <algorithm>

namespace kav::sparse_lu {

namespace {

// The elements of row r in list order (its fill-in newest first, then the
// others ascending): visit(step, element). A row's elements mostly lie one
// after another in the order its list walks them (see MakeFillElements):
// those a few places on are asked for ahead.
template <typename Visit>
inline void WalkRowSteps(const Structure& s, std::int32_t r, const std::int32_t* stepOf, Visit visit)
{
    const std::int32_t first = s.first, last = s.last;
    for (const TSparseElementRec* e = s.module->RowHeads[first + r]; e; e = e->nextInRow) {
        __builtin_prefetch(e + 4);
        if (e->column >= first && e->column <= last)
            visit(stepOf[e->column - first], e);
    }
}

} // namespace

void Substitute(Workspace& w, std::vector<real>& v)
{
    const Structure& s = w.structure;
    const std::int32_t first = s.first, size = s.size;
    WorkArray<real>& x = w.solution;
    Remake(x, static_cast<std::size_t>(size));
    for (std::int32_t i = 0; i < size; ++i)
        x[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(w.rowOrder[static_cast<std::size_t>(i)])];
    // Each column's step from 0.
    std::vector<std::int32_t>& stepOf = w.columnSteps;
    stepOf.resize(static_cast<std::size_t>(size));
    for (std::int32_t c = 0; c < size; ++c)
        stepOf[static_cast<std::size_t>(c)] = w.columnStep[static_cast<std::size_t>(c)] - first;
    std::vector<real>& pivots = w.multipliers;  // free between factorisations
    pivots.assign(static_cast<std::size_t>(size), real{0});
    for (std::int32_t i = 0; i < size; ++i) {
        const std::int32_t r = w.rowOrder[static_cast<std::size_t>(i)] - first;
        real xi = x[static_cast<std::size_t>(i)];
        real pivot = 0;
        WalkRowSteps(s, r, stepOf.data(), [&](std::int32_t step, const TSparseElementRec* e) {
            if (step > i)
                return;
            real value;
            Move(value, e->value);
            if (step < i)
                xi = xi - x[static_cast<std::size_t>(step)] * value;
            else
                pivot = value;
        });
        x[static_cast<std::size_t>(i)] = xi;
        pivots[static_cast<std::size_t>(i)] = pivot;
    }
    CheckForUserBreak();
    for (std::int32_t i = 0; i < size; ++i)
        x[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] * pivots[static_cast<std::size_t>(i)];
    CheckForUserBreak();
    for (std::int32_t i = size; i-- > 0;) {
        const std::int32_t r = w.rowOrder[static_cast<std::size_t>(i)] - first;
        real xi = x[static_cast<std::size_t>(i)];
        WalkRowSteps(s, r, stepOf.data(), [&](std::int32_t step, const TSparseElementRec* e) {
            if (step <= i)
                return;
            real value;
            Move(value, e->value);
            xi = xi - x[static_cast<std::size_t>(step)] * value;
        });
        x[static_cast<std::size_t>(i)] = xi;
    }
    CheckForUserBreak();
    for (std::int32_t c = 0; c < size; ++c)
        v[static_cast<std::size_t>(c + first)] = x[static_cast<std::size_t>(stepOf[static_cast<std::size_t>(c)])];
}

} // namespace kav::sparse_lu
