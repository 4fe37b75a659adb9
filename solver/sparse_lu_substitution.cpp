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

namespace kav::sparse_lu {

void Substitute(Workspace& w, std::vector<real>& v)
{
    const Structure& s = w.structure;
    const std::int32_t first = s.first, size = s.size;
    WorkArray<real>& x = w.solution;
    Remake(x, static_cast<std::size_t>(size));
    for (std::int32_t i = 0; i < size; ++i)
        x[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(w.rowOrder[static_cast<std::size_t>(i)])];
    std::vector<real>& pivots = w.multipliers;  // free between factorisations
    pivots.assign(static_cast<std::size_t>(size), real{0});
    const std::int32_t* columnStep = w.columnStep.data();
    auto stepOf = [&](std::int32_t c) { return columnStep[c] - first; };
    for (std::int32_t i = 0; i < size; ++i) {
        const std::int32_t r = w.rowOrder[static_cast<std::size_t>(i)] - first;
        real xi = x[static_cast<std::size_t>(i)];
        real pivot = 0;
        WalkRowElements(w, r, [&](std::int32_t c, TSparseElementRec* e) {
            const std::int32_t step = stepOf(c);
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
        WalkRowElements(w, r, [&](std::int32_t c, TSparseElementRec* e) {
            const std::int32_t step = stepOf(c);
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
        v[static_cast<std::size_t>(c + first)] = x[static_cast<std::size_t>(stepOf(c))];
}

} // namespace kav::sparse_lu
