// A row brought up to date: the updates of the steps that reach it, taken
// from the panels of their pivot rows when the row is needed (chosen as a
// pivot row), each entry's in step order. Shared by the elimination and the
// factorisation on a plan.
#pragma once

#include "solver/sparse_lu_work.h"

namespace kav::sparse_lu {

// Takes the runs (consecutive steps of one panel each, in step order) on the
// row whose values by column are x: each run's multipliers in step order,
// each made once the run's earlier steps have updated its entry, left in x
// at their columns; then every entry the run's steps reach, each taking them
// in step order with its value held in a register. firstColumns: by step,
// the column a panel's first step pivots. Returns the multiply-adds made.
std::int64_t TakeRuns(real* x, const Panels& panels, const std::int32_t* firstColumns, const Run* runs, std::size_t count,
                      std::vector<real>& multipliers);

// Among the entries of a row in unpivoted columns, visited in list order by
// walk(visit(column)), those of at least 0.1 times the largest magnitude;
// of them the one in the shortest column, the later in list order on equal
// lengths. Returns its column (-1 when the row has no such entry) with its
// signed value and magnitude.
template <typename Walk>
std::int32_t ChoosePivotColumn(Walk walk, const real* x, const std::int32_t* columnStep, const std::int32_t* columnLength,
                               real& pivot, real& magnitude)
{
    real largest = 0;
    bool any = false;
    walk([&](std::int32_t c) {
        if (columnStep[c] != 0)
            return;
        any = true;
        if (std::fabs(x[c]) >= largest)
            largest = std::fabs(x[c]);
    });
    if (!any)
        return -1;
    const real threshold = kPivotThreshold * largest;
    std::int32_t best = kNoColumnLength;
    std::int32_t candidate = -1;
    walk([&](std::int32_t c) {
        if (columnStep[c] != 0)
            return;
        if (columnLength[c] <= best && std::fabs(x[c]) >= threshold) {
            candidate = c;
            best = columnLength[c];
        }
    });
    if (candidate < 0)
        return -1;
    pivot = x[candidate];
    magnitude = std::fabs(pivot);
    return candidate;
}

} // namespace kav::sparse_lu
