// Sparse LU factorisation and solve of one block's Jacobian, held in the
// values of the block's sparse elements. Rows are chosen by their count of
// entries (Markowitz buckets), the pivot column by its length among entries
// of at least 0.1 times the row's largest; fill-in elements join the lists.
// After factorising, a pivot element holds 1 / pivot, the lower triangle the
// multipliers and the upper triangle its entries divided by the row's pivot.
#pragma once

#include "compiler/problem_model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kav {

// The permutation arrays of one factorisation, indexed by row, column or
// step number (steps are numbered from BlockFirstRow; 0 while unpivoted).
struct TSparseFactorWork {
    std::vector<std::int32_t> rowOrder;     // step -> row
    std::vector<std::int32_t> rowStep;      // row -> step
    std::vector<std::int32_t> columnOrder;  // step -> column
    std::vector<std::int32_t> columnStep;   // column -> step
};

// Solves J s = r for the current block (BlockFirstRow..BlockLastRow of
// CurrentModule); vector holds r at the block's row numbers and receives s.
// Errors: 55 or 19 for a singular block (the failing row's equation becomes
// the module's current equation), 75, 58.
void SolveSparseLinear(std::vector<real>& vector);

// Once the unpivoted rows of a block hold on average at least this many
// entries each (the block fills in), the search answers whether a row lacks
// some of a pivot row's columns from a bit per entry rather than from the
// row's entries: the same answers. Tests change it to try both ways.
inline std::int32_t SparseFillBitsRowEntries = 12;

// A solve's factorisation keeps its steps (the plan), and the next
// factorisation of the same block takes them when the structure is the same
// and the pivot search would choose the same pivots (the same factors,
// without the search); where it would not, the block is factored afresh.
// Whether a block's next factorisation may take the kept steps; the
// benchmarks turn it off to time the search alone.
inline bool SparseReplayKeptSteps = true;
// Counted for tests: factorisations on kept steps, and those made afresh
// after a check failed.
struct TSparseRefactorCounts {
    std::int64_t kept = 0;
    std::int64_t searched = 0;
};
inline TSparseRefactorCounts SparseRefactorCounts;

// What the last factorisation did, for the benchmarks: its multiply-adds
// (an entry's update by a step, each a multiplication and a subtraction) and
// whether it took the kept steps.
struct TSparseFactorStatistics {
    std::int64_t multiplyAdds = 0;
    bool onPlan = false;
};
inline TSparseFactorStatistics SparseLastFactorisation;

// Gives back every array of the factorisations. A solve keeps them from one
// factorisation to the next and from one solve to the next, each as large as
// the largest block it has served (made again, they would be allocated and
// first touched inside the next solve's iterations); a new problem or a new
// compile gives them back, so that a small problem after a large one does
// not hold the large one's memory.
void ReleaseSparseFactorWork();
// The bytes those arrays hold now.
std::size_t SparseFactorWorkBytes();

// Relinks, clears and factors the current block; on success every row and
// column has its step. Exposed for tests of the pivot order.
void FactorSparseBlock(TSparseFactorWork& work);

} // namespace kav
