// Sparse LU factorisation and solve of one block's Jacobian, held in the
// values of the block's sparse elements. Rows are chosen by their count of
// entries (Markowitz buckets), the pivot column by its length among entries
// of at least 0.1 times the row's largest; fill-in elements join the lists.
// After factorising, a pivot element holds 1 / pivot, the lower triangle the
// multipliers and the upper triangle its entries divided by the row's pivot.
#pragma once

#include "compiler/problem_model.h"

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

// Blocks of at most this many rows (and with rows x rows at most 128 times
// their elements) are factored with a map of every row's entries by column;
// the others by walking the rows.
// Both give the same factors; tests lower it to try the walk on small blocks.
inline std::int64_t SparseMappedRowsLimit = 2048;

// Once the unpivoted rows of a block hold at least this percentage of the
// entries they could hold, and there are between the two limits of them,
// their values are kept in a square array: the same factors, found without
// looking entries up. Tests change the limits to try it on small blocks.
inline std::int32_t SparseDensePercent = 50;
inline std::int64_t SparseDenseMinimumRows = 64;
inline std::int64_t SparseDenseRowsLimit = 1024;
// Whether the dense part delays each entry's updates until its row or column
// is pivoted (the same factors; tests turn it off to try the other way).
inline bool SparseDenseDelayedUpdates = true;

// Once the unpivoted rows of a block hold on average at least this many
// entries each (the block fills in), a row takes the updates of the steps
// that reach it only when it is needed (chosen as a pivot row, or when the
// rest turns dense), all at once and each entry's in step order: the same
// factors, with no search of the row for the entries a step updates. Tests
// lower it to try it on small blocks.
inline std::int32_t SparseLazyRowEntries = 12;
// Rows updated when needed turn dense only once the unpivoted rows hold at
// least this percentage of the entries they could hold: their panels take
// the steps of a part that is not yet full at about the cost per operation
// of the square array, and leave out the operations on entries that are
// not there. Tests lower it to try the square array after them.
inline std::int32_t SparseLazyDensePercent = 90;

// A solve's factorisation that stays sparse keeps its steps, and the next
// factorisation of the same block takes them when the structure is the same
// and the pivot search would choose the same pivots (the same factors,
// without the search); where it would not, the block is factored afresh.
// Counted for tests: factorisations on kept steps, and those made afresh
// after a check failed.
struct TSparseRefactorCounts {
    std::int64_t kept = 0;
    std::int64_t searched = 0;
};
inline TSparseRefactorCounts SparseRefactorCounts;

// Gives back the arrays of the factorisations that grow with the square of a
// block. A solve keeps them, as it keeps the others: made again, they would be
// allocated and first touched inside the next solve's iterations (for a
// block of 800, 20 MB of fresh pages at each solve), and the program's heap
// keeps the memory of arrays that size when they are freed in any case.
void ReleaseSparseFactorWork();

// Relinks, clears and factors the current block; on success every row and
// column has its step. Exposed for tests of the pivot order.
void FactorSparseBlock(TSparseFactorWork& work);

} // namespace kav
