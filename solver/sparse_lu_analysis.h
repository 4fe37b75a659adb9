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

// The columns of row r's entries in list order: its fill-in made so far
// (newest first), then the entries the structure holds.
template <typename Visit>
void WalkRowColumns(Workspace& w, std::int32_t r, Visit visit)
{
    const Structure& s = w.structure;
    if (w.rowFill.Count(r) > 0)
        w.rowFill.Walk(r, [&](std::int32_t c) { visit(c); });
    const std::int32_t end = s.rowBegin[static_cast<std::size_t>(r) + 1];
    for (std::int32_t i = s.rowBegin[static_cast<std::size_t>(r)]; i < end; ++i)
        visit(s.column[static_cast<std::size_t>(i)]);
}

// The elements of row r in the block's columns, in list order (the row's
// fill-in stands at its head once made): visit(column, element).
template <typename Visit>
void WalkRowElements(const Structure& s, std::int32_t r, Visit visit)
{
    const std::int32_t first = s.first, last = s.last;
    for (TSparseElementRec* e = s.module->RowHeads[first + r]; e; e = e->nextInRow)
        if (e->column >= first && e->column <= last)
            visit(e->column - first, e);
}

// Elements for row r's fill-in (which holds its columns until then), made
// in ascending column order, each with its value in x (by column), and put
// at the head of the row's list in the order the fill-in was made.
void MakeFillElements(Workspace& w, std::int32_t r, const real* x);

// Every list of the block in ascending order, fill-in included (as
// RelinkSparseLists would leave them); the structure then holds the new
// lists (false when memory was short for that: it must be gathered again).
bool RelinkFromRows(TModuleRec& m, Workspace& w);

// The same for lists that were in ascending order before the fill-in: each
// fill element put in its place in its row's and its column's list, the
// other lists left as they are.
bool LinkFillInOrder(TModuleRec& m, Workspace& w);

// The fill-in at the heads of its column lists, in the order made, as
// adding each element would have put it (it stands so in its rows' lists
// already).
void LinkFillAtColumnHeads(TModuleRec& m, Workspace& w);

// The steps on which the row search, counting each row's entries on the
// structure s, takes the rows of rowOrder (with the columns of columnOrder,
// both within the block): all of them, or those before the first it would
// not take.
std::int32_t CheckPlannedRows(const Structure& s, const std::vector<std::int32_t>& rowOrder,
                              const std::vector<std::int32_t>& columnOrder);

} // namespace kav::sparse_lu
