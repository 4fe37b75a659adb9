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

// Writes a pivot row's entries (its values by column in x) into its step's
// row of a panel, at the positions position(column) gives for the columns
// listed: split when every value can be split (split is then true), else
// whole. The row holds the positions from Panels::RowBase(j) on (j: the
// step's place in its panel).
template <typename Position>
void WritePanelRow(PanelCell* at, std::int32_t j, const std::int32_t* columns, std::size_t count, const real* x, bool split,
                   Position position)
{
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t c = columns[k];
        PanelCell& cell = at[position(c) - Panels::RowBase(j)];
        if (split)
            SplitExactly(x[c], cell.split);
        else
            cell.value = x[c];
    }
}

// Whether every value of the columns listed can be split exactly.
inline bool AllSplit(const std::int32_t* columns, std::size_t count, const real* x)
{
    SplitReal unused;
    for (std::size_t k = 0; k < count; ++k)
        if (!SplitExactly(x[columns[k]], unused))
            return false;
    return true;
}

} // namespace kav::sparse_lu
