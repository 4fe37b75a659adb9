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

// The entries of row r in list order: visit(step, element) for its fill-in
// (newest first), then for the others, whose elements are asked for some
// entries ahead (each is a cache line of its own).
template <typename Visit>
inline void WalkRowSteps(Workspace& w, std::int32_t r, const std::int32_t* stepOf, Visit visit)
{
    const Structure& s = w.structure;
    if (w.rowFill.Count(r) > 0)
        w.rowFill.Walk(r, [&](FillEntry& e) { visit(stepOf[e.record->column - s.first], e.record); });
    constexpr std::int32_t kAhead = 8;
    const std::int32_t begin = s.rowBegin[static_cast<std::size_t>(r)], end = s.rowBegin[static_cast<std::size_t>(r) + 1];
    const std::int32_t* column = s.column.data();
    TSparseElementRec* const* record = s.record.data();
    for (std::int32_t i = begin; i < std::min(end, begin + kAhead); ++i)
        __builtin_prefetch(&record[i]->value);
    for (std::int32_t i = begin; i < end; ++i) {
        if (i + kAhead < end)
            __builtin_prefetch(&record[i + kAhead]->value);
        visit(stepOf[column[i]], record[i]);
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
        WalkRowSteps(w, r, stepOf.data(), [&](std::int32_t step, const TSparseElementRec* e) {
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
        WalkRowSteps(w, r, stepOf.data(), [&](std::int32_t step, const TSparseElementRec* e) {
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
