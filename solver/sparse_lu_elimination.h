// The sparse LU's elimination with the pivot search: rows chosen by their
// counts, pivot columns by length above the threshold, fill-in joining the
// structure at each step, each row's arithmetic taken when it is needed.
#pragma once

#include "solver/sparse_lu_work.h"

namespace kav::sparse_lu {

struct EliminationResult {
    bool noMemory = false;       // an allocation failed (error 75 still to report)
    std::int32_t failedStep = 0;  // the step (as the module numbers it) that found no pivot, 0 when none
    std::int32_t pivots = 0;      // steps that pivoted a row and a column
    std::int64_t fillIn = 0;      // fill-in made
    std::int64_t multiplyAdds = 0;
    real lastMagnitude = 0;       // the magnitude of the last pivot candidate
};

// Factors the current block on the structure gathered in w (its lists in
// ascending order): on return every pivoted row's elements hold their
// factors (1 / pivot at the pivot, the multipliers, the upper entries
// divided by the pivot), or, when the block is singular, every element its
// value as the element-wise elimination leaves it; the fill-in has its
// elements, not yet linked into the lists. makePlan: the steps are kept for
// the block's next factorisation (see Plan) when every step took its first
// row.
EliminationResult Eliminate(TModuleRec& m, Workspace& w, bool makePlan);

// Gives back the memory of the search's arrays, and counts what they hold.
void ReleaseEliminationArrays();
std::size_t EliminationArrayBytes();

} // namespace kav::sparse_lu
