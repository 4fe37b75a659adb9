#include "solver/sparse_lu.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "solver/blocking.h"
#include "solver/solver_state.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kav {

namespace {

constexpr real kPivotFloor = 1E-14L;
constexpr real kPivotThreshold = 0.1L;
constexpr std::int32_t kNoColumnLength = 10001;

// Array size that covers every row and column number the block's rows can hold.
std::size_t IndexSpan(const TModuleRec& m)
{
    const std::int32_t n = UnknownCount(m);
    return static_cast<std::size_t>((n > m.BlockLastRow ? n : m.BlockLastRow) + 1);
}

template <typename T>
bool AllocateWork(std::vector<T>& v, std::size_t n)
{
    try {
        v.assign(n, T{});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// One factorisation, worked on arrays rather than on the linked elements.
// The lists' order decides ties of the pivot choice and the order in which
// fill-in is made, so each row and column keeps the order its list would
// have: the fill-in of a list first, newest first (it would be put at the
// head), then the elements the lists held when factoring began, ascending.
// Elements are numbered; originals first, then fill-in in the order it is
// made. At the end the fill-in becomes linked elements in that same order and
// every element takes its value, so that the lists end as the element-wise
// elimination would leave them.
struct Factorization {
    TModuleRec& m;
    TSparseFactorWork& w;
    std::int32_t first = 0, last = 0;

    // Per element.
    std::vector<real> value;
    std::vector<std::int32_t> rowOf, columnOf;
    std::vector<TSparseElementRec*> record;  // null for fill-in not yet linked
    std::size_t originals = 0;

    // Per row and column of the block, indexed by number - first. Originals
    // ascending; fill-in in the order made (the list order reads it backwards).
    std::vector<std::vector<std::int32_t>> rowOriginals, rowFill, columnOriginals, columnFill;
    // The row's elements in unpivoted columns, in list order read backwards
    // (so that new fill-in is appended).
    std::vector<std::vector<std::int32_t>> active;
    std::vector<std::int32_t> columnLength;  // elements of each column, pivoted rows included
    std::vector<std::int32_t> place;         // element of the row being updated in each column, or -1

    // Count buckets of the unpivoted rows.
    std::vector<std::int32_t> count, next, prev, head;
    std::vector<std::uint8_t> inBucket;
    std::int32_t lowestBucket = 0;  // every bucket below it is empty

    Factorization(TModuleRec& module, TSparseFactorWork& work)
        : m(module), w(work), first(module.BlockFirstRow), last(module.BlockLastRow)
    {
    }

    bool InBlock(std::int32_t c) const { return c >= first && c <= last; }
    std::size_t Index(std::int32_t n) const { return static_cast<std::size_t>(n - first); }

    // The block's elements, from lists that RelinkSparseLists left ascending.
    bool Gather()
    {
        const std::size_t size = last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
        try {
            rowOriginals.assign(size, {});
            rowFill.assign(size, {});
            columnOriginals.assign(size, {});
            columnFill.assign(size, {});
            active.assign(size, {});
            columnLength.assign(size, 0);
            place.assign(size, -1);
            for (std::int32_t r = first; r <= last; ++r) {
                auto& row = rowOriginals[Index(r)];
                for (TSparseElementRec* e = m.RowHeads[r]; e; e = e->nextInRow) {
                    if (!InBlock(e->column))
                        continue;  // never changed: another block's column
                    const auto id = static_cast<std::int32_t>(value.size());
                    value.push_back(e->value);
                    rowOf.push_back(r);
                    columnOf.push_back(e->column);
                    record.push_back(e);
                    row.push_back(id);
                }
                active[Index(r)].assign(row.rbegin(), row.rend());
            }
            originals = value.size();
            // Column lists ascending by row, as RelinkSparseLists builds them.
            for (std::int32_t r = first; r <= last; ++r)
                for (std::int32_t id : rowOriginals[Index(r)])
                    columnOriginals[Index(columnOf[static_cast<std::size_t>(id)])].push_back(id);
            for (std::size_t c = 0; c < size; ++c)
                columnLength[c] = static_cast<std::int32_t>(columnOriginals[c].size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    std::int32_t AddFill(std::int32_t r, std::int32_t l)
    {
        const auto id = static_cast<std::int32_t>(value.size());
        value.push_back(0);
        rowOf.push_back(r);
        columnOf.push_back(l);
        record.push_back(nullptr);
        rowFill[Index(r)].push_back(id);
        columnFill[Index(l)].push_back(id);
        active[Index(r)].push_back(id);
        ++columnLength[Index(l)];
        return id;
    }

    void Insert(std::int32_t r)
    {
        const std::int32_t c = count[r];
        prev[r] = 0;
        next[r] = head[c];
        if (head[c])
            prev[head[c]] = r;
        head[c] = r;
        inBucket[r] = 1;
        lowestBucket = std::min(lowestBucket, c);
    }

    void Remove(std::int32_t r)
    {
        if (!inBucket[r])
            return;
        if (prev[r])
            next[prev[r]] = next[r];
        else
            head[count[r]] = next[r];
        if (next[r])
            prev[next[r]] = prev[r];
        prev[r] = next[r] = 0;
        inBucket[r] = 0;
    }

    // The head row of the lowest non-empty bucket, taken out; 0 when none.
    std::int32_t TakeSparsestRow()
    {
        for (std::int32_t c = std::max(lowestBucket, 0); c <= m.BlockLastRow; ++c)
            if (head[c]) {
                lowestBucket = c;
                const std::int32_t r = head[c];
                Remove(r);
                return r;
            }
        lowestBucket = m.BlockLastRow + 1;
        return 0;
    }

    // The row's count of entries in unpivoted columns, as the buckets take it.
    std::int32_t RowCount(std::int32_t r) const
    {
        return std::min(static_cast<std::int32_t>(active[Index(r)].size()), last);
    }

    // Among the row's entries of at least 0.1 times its largest, the one in
    // the shortest column (the later in list order on equal lengths); 0 when
    // the row has no entry in an unpivoted column.
    std::int32_t ChoosePivotColumn(std::int32_t f, real& pivot, real& magnitude) const
    {
        const auto& row = active[Index(f)];
        if (row.empty())
            return 0;
        real largest = 0;
        for (auto it = row.rbegin(); it != row.rend(); ++it)
            if (std::fabs(value[static_cast<std::size_t>(*it)]) >= largest)
                largest = std::fabs(value[static_cast<std::size_t>(*it)]);
        const real threshold = kPivotThreshold * largest;
        std::int32_t best = kNoColumnLength;
        std::int32_t candidate = -1;
        for (auto it = row.rbegin(); it != row.rend(); ++it) {
            const std::int32_t length = columnLength[Index(columnOf[static_cast<std::size_t>(*it)])];
            if (length <= best && std::fabs(value[static_cast<std::size_t>(*it)]) >= threshold) {
                candidate = *it;
                best = length;
            }
        }
        if (candidate < 0)
            return 0;
        pivot = value[static_cast<std::size_t>(candidate)];
        magnitude = std::fabs(pivot);
        return columnOf[static_cast<std::size_t>(candidate)];
    }

    // Calls visit(element) for column g's list in list order.
    template <typename Visit>
    void WalkColumn(std::int32_t g, Visit visit)
    {
        const auto& fill = columnFill[Index(g)];
        for (std::size_t i = fill.size(); i-- > 0;)
            visit(fill[i]);
        for (std::int32_t id : columnOriginals[Index(g)])
            visit(id);
    }

    void EliminatePivot(std::int32_t f, std::int32_t g, real pivot)
    {
        // The pivot row's entries in the columns still unpivoted; they do not
        // change while the other rows are updated.
        std::vector<std::int32_t> pivotRow;
        pivotRow.reserve(active[Index(f)].size());
        for (std::int32_t id : active[Index(f)])
            if (columnOf[static_cast<std::size_t>(id)] != g)
                pivotRow.push_back(id);
        WalkColumn(g, [&](std::int32_t ge) {
            const std::int32_t r = rowOf[static_cast<std::size_t>(ge)];
            if (w.rowStep[r] != 0)
                return;
            // Column g leaves the row's unpivoted entries; the rest are placed.
            auto& row = active[Index(r)];
            std::size_t kept = 0;
            for (std::int32_t id : row) {
                const std::int32_t c = columnOf[static_cast<std::size_t>(id)];
                if (c == g)
                    continue;
                place[Index(c)] = id;
                row[kept++] = id;
            }
            row.resize(kept);
            const real multiplier = value[static_cast<std::size_t>(ge)] / pivot;
            value[static_cast<std::size_t>(ge)] = multiplier;
            for (auto it = pivotRow.rbegin(); it != pivotRow.rend(); ++it) {
                const std::int32_t l = columnOf[static_cast<std::size_t>(*it)];
                std::int32_t& target = place[Index(l)];
                if (target < 0)
                    target = AddFill(r, l);
                value[static_cast<std::size_t>(target)] =
                    value[static_cast<std::size_t>(target)] - multiplier * value[static_cast<std::size_t>(*it)];
            }
            for (std::int32_t id : row)
                place[Index(columnOf[static_cast<std::size_t>(id)])] = -1;
        });
    }

    bool FactorBlock()
    {
        const std::size_t span = IndexSpan(m);
        if (!AllocateWork(count, span) || !AllocateWork(next, span) || !AllocateWork(prev, span) ||
            !AllocateWork(head, span) || !AllocateWork(inBucket, span))
            return false;
        for (std::int32_t r = first; r <= last; ++r)
            count[r] = RowCount(r);
        for (std::int32_t c = 0; c <= last; ++c)
            head[c] = 0;
        lowestBucket = 0;
        for (std::int32_t r = first; r <= last; ++r)
            Insert(r);

        real lastMagnitude = 0;
        std::int32_t failedStep = 0;
        try {
            for (std::int32_t k = first; k <= last && ErrorNumber <= 0; ++k) {
                std::int32_t f = 0, g = 0;
                real pivot = 0, magnitude = 0;
                std::int32_t attempts = 0;
                do {
                    ++attempts;
                    f = TakeSparsestRow();
                    if (f == 0) {
                        g = -1;
                        break;
                    }
                    magnitude = 0;
                    g = ChoosePivotColumn(f, pivot, magnitude);
                    if (g == 0) {
                        count[f] += 3;
                        if (count[f] >= first && count[f] <= last)
                            Insert(f);
                    } else {
                        lastMagnitude = magnitude;
                    }
                } while ((g <= 0 || magnitude <= kPivotFloor) && attempts < last + 1);

                if (g > 0) {
                    w.rowStep[f] = k;
                    w.rowOrder[k] = f;
                    if (magnitude > kPivotFloor) {
                        w.columnStep[g] = k;
                        w.columnOrder[k] = g;
                        EliminatePivot(f, g, pivot);
                        WalkColumn(g, [&](std::int32_t id) {
                            const std::int32_t r = rowOf[static_cast<std::size_t>(id)];
                            if (w.rowStep[r] != 0)
                                return;
                            Remove(r);
                            count[r] = RowCount(r);
                            Insert(r);
                        });
                        continue;
                    }
                }
                failedStep = k;  // no acceptable pivot for this step: the block is singular
                break;
            }
        } catch (const std::bad_alloc&) {
            Link();
            ReportOutOfMemory();
            return false;
        }
        Link();
        if (failedStep != 0) {
            const TSparseElementRec* firstElement = m.RowHeads[failedStep];
            m.lastEquation = firstElement ? firstElement->equation : nullptr;
            ErrorNumber = m.lastEquation ? 55 : 19;
            PendingHelpContext = 362;
        }
        LastPivotMagnitude = lastMagnitude;
        LastFactoredBlock = CurrentBlockNumber;
        return true;
    }

    // The fill-in made so far joins the lists, in the order it was made, and
    // every element takes its value.
    void Link()
    {
        for (std::size_t id = 0; id < value.size(); ++id) {
            if (!record[id])
                record[id] = AddSparseElement(m, rowOf[id], columnOf[id], 0, nullptr);
            record[id]->value = value[id];
        }
    }

    // Calls visit(element) for the row's list in list order.
    template <typename Visit>
    void WalkRow(std::int32_t r, Visit visit) const
    {
        const auto& fill = rowFill[Index(r)];
        for (std::size_t i = fill.size(); i-- > 0;)
            visit(fill[i]);
        for (std::int32_t id : rowOriginals[Index(r)])
            visit(id);
    }

    void NormalizeFactors()
    {
        for (std::int32_t i = first; i <= last; ++i) {
            const std::int32_t row = w.rowOrder[i];
            const std::int32_t step = w.rowStep[row];
            std::int32_t pivotElement = -1;
            WalkRow(row, [&](std::int32_t id) {
                if (pivotElement < 0 && w.columnStep[columnOf[static_cast<std::size_t>(id)]] == step)
                    pivotElement = id;
            });
            if (pivotElement < 0)
                continue;
            const real reciprocal = 1 / value[static_cast<std::size_t>(pivotElement)];
            value[static_cast<std::size_t>(pivotElement)] = reciprocal;
            WalkRow(row, [&](std::int32_t id) {
                if (w.columnStep[columnOf[static_cast<std::size_t>(id)]] > step)
                    value[static_cast<std::size_t>(id)] = value[static_cast<std::size_t>(id)] * reciprocal;
            });
        }
    }

    // Relinks, factors and numbers whatever is left unpivoted; false when the
    // factorisation could not run (error 75) or found the block singular.
    bool Factor()
    {
        RelinkSparseLists();
        if (!Gather()) {
            ReportOutOfMemory();
            return false;
        }
        for (std::int32_t c = first; c <= last; ++c)
            m.VisitMarks[c] = 0;
        if (!FactorBlock()) {
            if (ErrorNumber <= 0)
                ReportOutOfMemory();
            return false;
        }
        if (SolveObserver)
            SolveObserver->Factored(w.rowOrder.data(), w.columnOrder.data(), first, last);
        if (ErrorNumber > 0)
            return false;
        // Steps for anything left unpivoted, in ascending order.
        std::int32_t nextRowStep = first, nextColumnStep = first;
        for (std::int32_t i = first; i <= last; ++i) {
            if (w.rowStep[i] != 0 && w.rowStep[i] >= nextRowStep)
                nextRowStep = w.rowStep[i] + 1;
            if (w.columnStep[i] != 0 && w.columnStep[i] >= nextColumnStep)
                nextColumnStep = w.columnStep[i] + 1;
        }
        for (std::int32_t i = first; i <= last; ++i) {
            if (w.rowStep[i] == 0)
                w.rowStep[i] = nextRowStep++;
            if (w.columnStep[i] == 0)
                w.columnStep[i] = nextColumnStep++;
        }
        for (std::int32_t i = first; i <= last; ++i) {
            if (w.rowStep[i] <= last)
                w.rowOrder[w.rowStep[i]] = i;
            if (w.columnStep[i] <= last)
                w.columnOrder[w.columnStep[i]] = i;
        }
        NormalizeFactors();
        for (std::size_t id = 0; id < value.size(); ++id)
            record[id]->value = value[id];
        return true;
    }

    // Forward and back substitution in pivot order: row i of the pivot order
    // is row rowOrder[i], its elements in list order, each column c standing
    // at columnStep[c].
    void Substitute(std::vector<real>& v)
    {
        std::vector<real> x(v.begin() + first, v.begin() + last + 1);
        for (std::int32_t i = first; i <= last; ++i)
            x[Index(i)] = v[w.rowOrder[i]];
        for (std::int32_t i = first; i <= last; ++i)
            WalkRow(w.rowOrder[i], [&](std::int32_t id) {
                const std::int32_t c = w.columnStep[columnOf[static_cast<std::size_t>(id)]];
                if (c < i)
                    x[Index(i)] = x[Index(i)] - x[Index(c)] * value[static_cast<std::size_t>(id)];
            });
        CheckForUserBreak();
        for (std::int32_t i = first; i <= last; ++i) {
            real pivotValue = 0;
            bool found = false;
            WalkRow(w.rowOrder[i], [&](std::int32_t id) {
                if (!found && w.columnStep[columnOf[static_cast<std::size_t>(id)]] == i) {
                    pivotValue = value[static_cast<std::size_t>(id)];
                    found = true;
                }
            });
            x[Index(i)] = x[Index(i)] * pivotValue;
        }
        CheckForUserBreak();
        for (std::int32_t i = last; i >= first; --i)
            WalkRow(w.rowOrder[i], [&](std::int32_t id) {
                const std::int32_t c = w.columnStep[columnOf[static_cast<std::size_t>(id)]];
                if (c > i)
                    x[Index(i)] = x[Index(i)] - x[Index(c)] * value[static_cast<std::size_t>(id)];
            });
        CheckForUserBreak();
        for (std::int32_t c = first; c <= last; ++c)
            v[c] = x[Index(w.columnStep[c])];
    }
};

bool AllocateOrders(TModuleRec& m, TSparseFactorWork& w)
{
    const std::size_t span = IndexSpan(m);
    if (!AllocateWork(w.rowOrder, span) || !AllocateWork(w.rowStep, span) || !AllocateWork(w.columnOrder, span) ||
        !AllocateWork(w.columnStep, span)) {
        ReportOutOfMemory();
        return false;
    }
    return true;
}

} // namespace

void FactorSparseBlock(TSparseFactorWork& w)
{
    TModuleRec& m = *CurrentModule;
    if (!AllocateOrders(m, w))
        return;
    Factorization f(m, w);
    f.Factor();
}

void SolveSparseLinear(std::vector<real>& v)
{
    TModuleRec& m = *CurrentModule;
    if (v.size() < IndexSpan(m)) {
        ErrorNumber = 19;  // no vector for this block: the caller's set is inconsistent
        return;
    }
    TSparseFactorWork w;
    if (!AllocateOrders(m, w))
        return;
    CheckForUserBreak();
    Factorization f(m, w);
    if (!f.Factor())
        return;
    CheckForUserBreak();
    f.Substitute(v);
    // The lists ascending again, fill-in included.
    RelinkSparseLists();
}

} // namespace kav
