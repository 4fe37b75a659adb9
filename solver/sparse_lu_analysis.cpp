// The sparse LU's analysis of the structure (see sparse_lu_analysis.h).
//
// A factorisation starts from the block's lists in ascending order (as
// blocking and every solve leave them). Their order decides ties of the
// pivot choice and the order in which rows are updated, so the arrays keep
// it: each row's entries in list order, each column's rows ascending. The
// fill-in a factorisation makes is kept by row and by column, newest first,
// as the lists would hold it at their heads; its elements are made when its
// row is pivoted (its values are then final), and the lists take them at the
// end: relinked ascending after a solve, or with the fill-in at their heads
// (as the element-wise elimination leaves them) after a factorisation
// alone or one that failed.
#include "solver/sparse_lu_analysis.h"

#include "solver/blocking.h"

#include <algorithm>

namespace kav::sparse_lu {

namespace {

// Each column's rows, ascending, from the rows.
void IndexColumns(Structure& s)
{
    const auto n = static_cast<std::size_t>(s.size);
    s.columnBegin.resize(n + 1);
    s.columnBegin[0] = 0;
    for (std::size_t c = 0; c < n; ++c)
        s.columnBegin[c + 1] = s.columnBegin[c] + s.columnLength[c];
    Remake(s.columnRows, static_cast<std::size_t>(s.columnBegin[n]));
    std::vector<std::int32_t> next(s.columnBegin.begin(), s.columnBegin.end() - 1);
    for (std::int32_t r = 0; r < s.size; ++r)
        for (std::int32_t i = s.rowBegin[static_cast<std::size_t>(r)]; i < s.rowBegin[static_cast<std::size_t>(r) + 1]; ++i)
            s.columnRows[static_cast<std::size_t>(next[static_cast<std::size_t>(s.column[static_cast<std::size_t>(i)])]++)] = r;
}

} // namespace

Gathered GatherStructure(TModuleRec& m, Structure& s, std::size_t expected)
{
    const std::int32_t first = m.BlockFirstRow, last = m.BlockLastRow;
    const std::int32_t size = last >= first ? last - first + 1 : 0;
    s.current = false;
    try {
        const auto n = static_cast<std::size_t>(size);
        s.rowBegin.resize(n + 1);
        s.outsideBegin.resize(n + 1);
        s.column.clear();
        s.record.clear();
        s.outside.clear();
        // Made once at the size expected (the last structure with its fill-in).
        if (s.column.capacity() < expected) {
            WorkArray<std::int32_t>().swap(s.column);
            WorkArray<TSparseElementRec*>().swap(s.record);
            s.column.reserve(expected);
            s.record.reserve(expected);
        }
        s.columnLength.assign(n, 0);
        for (std::int32_t r = 0; r < size; ++r) {
            s.rowBegin[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(s.column.size());
            s.outsideBegin[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(s.outside.size());
            std::int32_t previous = 0;
            for (TSparseElementRec* e = m.RowHeads[first + r]; e; e = e->nextInRow) {
                if (e->column <= previous)
                    return Gathered::unordered;
                previous = e->column;
                if (e->column >= first && e->column <= last) {
                    const std::int32_t c = e->column - first;
                    s.column.push_back(c);
                    s.record.push_back(e);
                    ++s.columnLength[static_cast<std::size_t>(c)];
                } else {
                    s.outside.push_back(e);
                }
            }
        }
        s.rowBegin[n] = static_cast<std::int32_t>(s.column.size());
        s.outsideBegin[n] = static_cast<std::int32_t>(s.outside.size());
        s.size = size;
        IndexColumns(s);
    } catch (const std::bad_alloc&) {
        return Gathered::noMemory;
    }
    s.module = &m;
    s.first = first;
    s.last = last;
    s.size = size;
    s.changes = SparseStructureChanges;
    s.current = true;
    return Gathered::done;
}

bool StructureCurrent(const TModuleRec& m, const Structure& s)
{
    return s.current && s.module == &m && s.first == m.BlockFirstRow && s.last == m.BlockLastRow &&
           s.changes == SparseStructureChanges;
}

void MakeFillElements(Workspace& w, std::int32_t r, const real* x)
{
    const auto row = static_cast<std::size_t>(r);
    if (w.rowFillMade[row] || w.rowFill.Count(r) == 0) {
        w.rowFillMade[row] = 1;
        return;
    }
    // Made in column order, so that the row's elements lie together in the
    // order its relinked list walks them.
    static thread_local std::vector<FillEntry*> entries;
    entries.clear();
    w.rowFill.Walk(r, [&](FillEntry& e) { entries.push_back(&e); });
    std::sort(entries.begin(), entries.end(), [](const FillEntry* a, const FillEntry* b) { return a->column < b->column; });
    const std::int32_t first = w.structure.first;
    for (FillEntry* entry : entries) {
        const auto c = static_cast<std::int32_t>(entry->column);
        auto* e = new TSparseElementRec;
        e->row = r + first;
        e->column = c + first;
        Move(e->value, x[c]);
        entry->record = e;
    }
    w.rowFillMade[row] = 1;
}

namespace {

// The structure's arrays with each row's fill-in merged in (the rows'
// elements ascending): the rows move towards the end, from the last, so that
// no entry is written before it has been read. sortedFill(r) gives row r's
// fill-in elements by column. False when memory is short.
template <typename SortedFill>
bool MergeFillIntoArrays(Workspace& w, SortedFill sortedFill)
{
    Structure& s = w.structure;
    const auto n = static_cast<std::size_t>(s.size);
    std::int64_t total = s.Entries();
    for (std::size_t r = 0; r < n; ++r)
        total += w.rowFill.Count(static_cast<std::int32_t>(r));
    try {
        s.column.resize(static_cast<std::size_t>(total));
        s.record.resize(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::int32_t out = static_cast<std::int32_t>(total);
    for (std::int32_t r = s.size; r-- > 0 && out != s.rowBegin[static_cast<std::size_t>(r) + 1];) {
        const auto row = static_cast<std::size_t>(r);
        const std::vector<TSparseElementRec*>& fill = sortedFill(r);
        const std::int32_t begin = s.rowBegin[row];
        std::int32_t i = s.rowBegin[row + 1];
        std::size_t j = fill.size();
        s.rowBegin[row + 1] = out;
        while (i > begin || j > 0) {
            --out;
            if (j == 0 || (i > begin && s.column[static_cast<std::size_t>(i - 1)] + s.first > fill[j - 1]->column)) {
                --i;
                s.column[static_cast<std::size_t>(out)] = s.column[static_cast<std::size_t>(i)];
                s.record[static_cast<std::size_t>(out)] = s.record[static_cast<std::size_t>(i)];
            } else {
                --j;
                s.column[static_cast<std::size_t>(out)] = fill[j]->column - s.first;
                s.record[static_cast<std::size_t>(out)] = fill[j];
            }
        }
    }
    return true;
}

// The columns again, after the rows changed.
bool IndexColumnsAgain(Structure& s)
{
    try {
        s.columnLength.assign(static_cast<std::size_t>(s.size), 0);
        for (const std::int32_t c : s.column)
            ++s.columnLength[static_cast<std::size_t>(c)];
        IndexColumns(s);
    } catch (const std::bad_alloc&) {
        s.current = false;
        return false;
    }
    s.changes = SparseStructureChanges;
    s.current = true;
    return true;
}

} // namespace

bool RelinkFromRows(TModuleRec& m, Workspace& w)
{
    Structure& s = w.structure;
    const std::int32_t first = s.first, last = s.last;
    for (std::int32_t c = first; c <= last; ++c)
        m.ColumnHeads[c] = nullptr;
    TSparseElementRec** columnHeads = m.ColumnHeads.data() + first;
    std::vector<TSparseElementRec*> fill;
    // The rows from the last, so that each column's list, built from its
    // head as the rows are linked, ends ascending; each row's list from its
    // end: the elements beyond the block's last column, then the block's
    // (the elements it had and its fill-in merged), then those before its
    // first column.
    for (std::int32_t r = s.size; r-- > 0;) {
        const auto row = static_cast<std::size_t>(r);
        fill.clear();
        w.rowFill.Walk(r, [&](FillEntry& e) { fill.push_back(e.record); });
        std::sort(fill.begin(), fill.end(), [](const TSparseElementRec* a, const TSparseElementRec* b) { return a->column < b->column; });
        TSparseElementRec* next = nullptr;
        auto link = [&next](TSparseElementRec* e) {
            e->nextInRow = next;
            next = e;
        };
        auto linkInBlock = [&](TSparseElementRec* e) {
            link(e);
            e->nextInColumn = columnHeads[e->column - first];
            columnHeads[e->column - first] = e;
        };
        TSparseElementRec* const* away = s.outside.data() + s.outsideBegin[row];
        std::int32_t a = s.outsideBegin[row + 1] - s.outsideBegin[row];
        while (a > 0 && away[a - 1]->column > last)
            link(away[--a]);
        const std::int32_t begin = s.rowBegin[row];
        std::int32_t i = s.rowBegin[row + 1];
        std::size_t j = fill.size();
        while (i > begin || j > 0) {
            if (j == 0 || (i > begin && s.column[static_cast<std::size_t>(i - 1)] + first > fill[j - 1]->column))
                linkInBlock(s.record[static_cast<std::size_t>(--i)]);
            else
                linkInBlock(fill[--j]);
        }
        while (a > 0)
            link(away[--a]);
        m.RowHeads[r + first] = next;
    }
    return MergeFill(w);
}

bool LinkFillInOrder(TModuleRec& m, Workspace& w)
{
    Structure& s = w.structure;
    const std::int32_t first = s.first;
    // Each row's fill-in by column, merged into its list.
    std::vector<TSparseElementRec*> all;
    for (std::int32_t r = 0; r < s.size; ++r) {
        if (w.rowFill.Count(r) == 0)
            continue;
        const std::size_t from = all.size();
        w.rowFill.Walk(r, [&](FillEntry& e) { all.push_back(e.record); });
        std::sort(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(),
                  [](const TSparseElementRec* a, const TSparseElementRec* b) { return a->column < b->column; });
        TSparseElementRec** link = &m.RowHeads[r + first];
        for (std::size_t k = from; k < all.size(); ++k) {
            TSparseElementRec* e = all[k];
            while (*link && (*link)->column < e->column)
                link = &(*link)->nextInRow;
            e->nextInRow = *link;
            *link = e;
            link = &e->nextInRow;
        }
    }
    // Each column's by row, merged into its list.
    std::stable_sort(all.begin(), all.end(), [](const TSparseElementRec* a, const TSparseElementRec* b) { return a->column < b->column; });
    for (std::size_t k = 0; k < all.size();) {
        TSparseElementRec** link = &m.ColumnHeads[all[k]->column];
        for (const std::int32_t column = all[k]->column; k < all.size() && all[k]->column == column; ++k) {
            TSparseElementRec* e = all[k];
            while (*link && (*link)->row < e->row)
                link = &(*link)->nextInColumn;
            e->nextInColumn = *link;
            *link = e;
            link = &e->nextInColumn;
        }
    }
    return MergeFill(w);
}

bool MergeFill(Workspace& w)
{
    Structure& s = w.structure;
    std::vector<TSparseElementRec*> fill;
    const bool merged = MergeFillIntoArrays(w, [&](std::int32_t r) -> const std::vector<TSparseElementRec*>& {
        fill.clear();
        w.rowFill.Walk(r, [&](FillEntry& e) { fill.push_back(e.record); });
        std::sort(fill.begin(), fill.end(), [](const TSparseElementRec* a, const TSparseElementRec* b) { return a->column < b->column; });
        return fill;
    });
    if (!merged) {
        s.current = false;
        return false;
    }
    return IndexColumnsAgain(s);
}

void LinkFillAtHeads(TModuleRec& m, Workspace& w)
{
    const Structure& s = w.structure;
    const std::int32_t first = s.first;
    // Every fill element by (row, column), to find a column's.
    std::vector<TSparseElementRec*> all;
    std::vector<TSparseElementRec*> row;
    for (std::int32_t r = 0; r < s.size; ++r) {
        if (w.rowFill.Count(r) == 0)
            continue;
        row.clear();
        w.rowFill.Walk(r, [&](FillEntry& e) { row.push_back(e.record); });
        // Oldest first: each goes to the head, so the newest ends first.
        for (std::size_t k = row.size(); k-- > 0;) {
            TSparseElementRec* e = row[k];
            e->nextInRow = m.RowHeads[e->row];
            m.RowHeads[e->row] = e;
            all.push_back(e);
        }
    }
    std::sort(all.begin(), all.end(), [](const TSparseElementRec* a, const TSparseElementRec* b) {
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    auto find = [&](std::int32_t r, std::int32_t c) {
        auto it = std::lower_bound(all.begin(), all.end(), std::pair{r, c}, [](const TSparseElementRec* e, std::pair<std::int32_t, std::int32_t> k) {
            return e->row != k.first ? e->row < k.first : e->column < k.second;
        });
        return it != all.end() && (*it)->row == r && (*it)->column == c ? *it : nullptr;
    };
    std::vector<std::int32_t> rows;
    for (std::int32_t c = 0; c < s.size; ++c) {
        if (w.columnFill.Count(c) == 0)
            continue;
        rows.clear();
        w.columnFill.Walk(c, [&](std::int32_t r) { rows.push_back(r); });
        for (std::size_t k = rows.size(); k-- > 0;)
            if (TSparseElementRec* e = find(rows[k] + first, c + first)) {
                e->nextInColumn = m.ColumnHeads[e->column];
                m.ColumnHeads[e->column] = e;
            }
    }
}

std::int32_t CheckPlannedRows(const Structure& s, const std::vector<std::int32_t>& rowOrder,
                              const std::vector<std::int32_t>& columnOrder)
{
    const std::int32_t size = s.size;
    RowBuckets b;
    b.Start(size, s.last);
    std::vector<std::int32_t> live(static_cast<std::size_t>(size));
    std::vector<std::uint8_t> pivoted(static_cast<std::size_t>(size), 0);
    for (std::int32_t r = 0; r < size; ++r) {
        live[static_cast<std::size_t>(r)] = s.rowBegin[static_cast<std::size_t>(r) + 1] - s.rowBegin[static_cast<std::size_t>(r)];
        b.count[r] = b.Capped(live[static_cast<std::size_t>(r)]);
    }
    for (std::int32_t r = 0; r < size; ++r)
        b.Insert(r);
    for (std::int32_t k = 0; k < size; ++k) {
        const std::int32_t row = rowOrder[static_cast<std::size_t>(k)], column = columnOrder[static_cast<std::size_t>(k)];
        if (b.TakeSparsest() != row)
            return k;
        pivoted[static_cast<std::size_t>(row)] = 1;
        for (std::int32_t i = s.columnBegin[static_cast<std::size_t>(column)]; i < s.columnBegin[static_cast<std::size_t>(column) + 1]; ++i) {
            const std::int32_t r = s.columnRows[static_cast<std::size_t>(i)];
            if (pivoted[static_cast<std::size_t>(r)])
                continue;
            --live[static_cast<std::size_t>(r)];
            b.Remove(r);
            b.count[r] = b.Capped(live[static_cast<std::size_t>(r)]);
            b.Insert(r);
        }
    }
    return size;
}

void ReleaseStructure(Structure& s)
{
    s = Structure{};
}

} // namespace kav::sparse_lu
