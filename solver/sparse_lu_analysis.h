// The sparse LU's analysis of the structure: the block's rows and columns
// gathered from its lists, the elements made for the fill-in and linked into
// the lists, and the check that a plan's rows are the ones the row search
// would take on the structure as it now stands.
#pragma once

#include "solver/sparse_lu_work.h"

namespace kav::sparse_lu {

enum class Gathered { done, unordered, noMemory };

// The block's structure from its lists into s (the module's current block):
// unordered when a row list is not in ascending column order (the lists
// need relinking first). expected: the entries it probably holds.
Gathered GatherStructure(TModuleRec& m, Structure& s, std::size_t expected);

// Whether s still holds the current block's lists as they stand.
bool StructureCurrent(const TModuleRec& m, const Structure& s);

// The values of a row's elements, by its entries in list order: its
// fill-in (from rowFill, newest first) then the entries of s.
template <typename Visit>
void WalkRowEntries(Workspace& w, std::int32_t r, Visit visit)
{
    const Structure& s = w.structure;
    if (w.rowFill.Count(r) > 0) {
        const bool made = w.rowFillMade[static_cast<std::size_t>(r)] != 0;
        w.rowFill.Walk(r, [&](FillEntry& e) {
            visit(made ? e.record->column - s.first : static_cast<std::int32_t>(e.column), made ? e.record : nullptr);
        });
    }
    const std::int32_t end = s.rowBegin[static_cast<std::size_t>(r) + 1];
    for (std::int32_t i = s.rowBegin[static_cast<std::size_t>(r)]; i < end; ++i)
        visit(s.column[static_cast<std::size_t>(i)], s.record[static_cast<std::size_t>(i)]);
}

// The same for a row whose fill-in has its elements.
template <typename Visit>
void WalkRowElements(Workspace& w, std::int32_t r, Visit visit)
{
    const Structure& s = w.structure;
    if (w.rowFill.Count(r) > 0)
        w.rowFill.Walk(r, [&](FillEntry& e) { visit(e.record->column - s.first, e.record); });
    const std::int32_t end = s.rowBegin[static_cast<std::size_t>(r) + 1];
    for (std::int32_t i = s.rowBegin[static_cast<std::size_t>(r)]; i < end; ++i)
        visit(s.column[static_cast<std::size_t>(i)], s.record[static_cast<std::size_t>(i)]);
}

// Elements for row r's fill-in (which holds its column until then), made in
// ascending column order, each with its value in x (by column).
void MakeFillElements(Workspace& w, std::int32_t r, const real* x);

// Every list of the block in ascending order, fill-in included, built from
// the rows held here (as RelinkSparseLists would leave them); the structure
// then holds the new lists (false when memory was short for that: it must
// be gathered again).
bool RelinkFromRows(TModuleRec& m, Workspace& w);

// The same for lists that were in ascending order before the fill-in: each
// fill element put in its place in its row's and its column's list, the
// other lists left as they are.
bool LinkFillInOrder(TModuleRec& m, Workspace& w);

// The structure's arrays with the fill-in (its elements made) merged into
// its rows, and its columns again (false when memory is short: the
// structure must then be gathered again).
bool MergeFill(Workspace& w);

// The fill-in at the heads of its row and column lists, in the order made,
// as adding each element would have put it.
void LinkFillAtHeads(TModuleRec& m, Workspace& w);

// The steps on which the row search, counting each row's entries on the
// structure s, takes the rows of rowOrder (with the columns of columnOrder,
// both within the block): all of them, or those before the first it would
// not take.
std::int32_t CheckPlannedRows(const Structure& s, const std::vector<std::int32_t>& rowOrder,
                              const std::vector<std::int32_t>& columnOrder);

// Gives back the memory of the arrays that grow with the block.
void ReleaseStructure(Structure& s);

} // namespace kav::sparse_lu
