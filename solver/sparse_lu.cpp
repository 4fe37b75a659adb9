#include "solver/sparse_lu.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "solver/blocking.h"
#include "solver/solver_state.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <utility>

namespace kav {

namespace {

constexpr real kPivotFloor = 1E-14L;
constexpr real kPivotThreshold = 0.1L;
constexpr std::int32_t kNoColumnLength = 10001;
// An entry whose column has been pivoted (columns are numbered from 0 within
// the block).
constexpr std::int32_t kDead = -1;
// Room left behind each row's arrays for fill-in before they move.
constexpr std::int32_t kRowSlack = 1;

// Array size that covers every row and column number the block's rows can hold.
std::size_t IndexSpan(const TModuleRec& m)
{
    const std::int32_t n = UnknownCount(m);
    return static_cast<std::size_t>((n > m.BlockLastRow ? n : m.BlockLastRow) + 1);
}

// An allocator that leaves new elements of plain types uninitialised: the
// factorisation's arrays are written before they are read, and clearing
// millions of elements that are about to be overwritten costs as much as
// the work itself.
template <typename T>
struct Uninitialised : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = Uninitialised<U>;
    };
    Uninitialised() = default;
    template <typename U>
    Uninitialised(const Uninitialised<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using WorkArray = std::vector<T, Uninitialised<T>>;

// A row's part of one of the shared arrays: a row that outgrows its room
// moves to the end with twice the room.
struct Span {
    std::int32_t begin = 0, count = 0, capacity = 0;
};

// The arrays of the factorisations, kept from one to the next and from one
// solve to the next, so that they are not allocated at every iteration.
// Everything is numbered within the block (row and column first - 1 + k are
// k), so that the work of a block is in proportion to the block, whatever the
// size of the whole set.
struct FactorWorkspace {
    // Each row's elements by slot: the originals ascending, then fill-in in
    // the order made.
    std::vector<Span> slots;
    WorkArray<std::int32_t> slotColumn;
    WorkArray<real> slotValue;
    WorkArray<TSparseElementRec*> slotRecord;  // null for fill-in not yet made
    std::vector<std::int32_t> originals;
    // Each row's entries in unpivoted columns, in list order read backwards
    // (so that new fill-in is appended), by column and slot (the value is the
    // slot's); a dead entry's column is kDead.
    std::vector<Span> active;
    WorkArray<std::int32_t> activeColumn, activeSlot;
    std::vector<std::int32_t> live;
    // Elements in columns outside the block (a set with more unknowns than
    // equations keeps them); never changed, kept in their lists' places.
    std::vector<Span> outside;
    WorkArray<TSparseElementRec*> outsideRecord;
    // Rows of each column's elements: the originals ascending (a column's
    // range in columnOriginalRows), the fill-in newest first (a list).
    std::vector<std::int32_t> columnOriginalBegin;
    WorkArray<std::int32_t> columnOriginalRows;
    std::vector<std::int32_t> columnFillHead, fillRow, fillNext;
    std::vector<std::int32_t> columnLength;  // elements of each column, pivoted rows included
    std::vector<std::pair<std::int32_t, std::int32_t>> fill;  // (row, slot) in the order made
    // Steps (numbered from the block's first row, 0 while unpivoted) and orders.
    std::vector<std::int32_t> rowOrder, rowStep, columnOrder, columnStep;
    // The pivot row of the current step: its entries in list order, and for
    // each column its step and place there (step << 32 | place).
    std::vector<std::int32_t> pivotColumns;
    std::vector<real> pivotValues;
    std::vector<std::int64_t> pivotKey;
    std::vector<std::int64_t> rowMark;  // by column: the last row update that holds it
    std::vector<std::int32_t> where;    // the map of mapped blocks: row * size + column
    // Count buckets of the unpivoted rows: the heads of counts up to the
    // block's size + 2 in an array, of any higher count (a row whose entries
    // are not numbers grows by 3 at each look) in a map.
    std::vector<std::int32_t> count, next, prev, head;
    std::map<std::int32_t, std::int32_t> higherHeads;
    std::vector<std::uint8_t> inBucket;
    // The dense part: once the unpivoted rows hold enough entries, their
    // values in the unpivoted columns are kept in a square array (rows and
    // columns numbered among those left), with a bit for each entry that
    // exists; the same arithmetic on the same entries in the same order,
    // without looking entries up.
    std::vector<std::int32_t> denseRow, denseColumn;  // block row, column -> dense number, -1 outside
    WorkArray<real> dense;
    std::vector<std::uint64_t> present;
    std::vector<std::uint64_t> pivotBits;
    std::vector<real> pivotDense;                 // the pivot row's values by dense column
    std::vector<std::int32_t> pivotDenseColumns;  // its entries' dense columns in list order
    // Substitution and relinking.
    WorkArray<real> x;
    std::vector<std::int32_t> sorted;  // a row's fill-in slots by column
    std::vector<std::int32_t> pivotSlot;  // each row's slot of its pivot, -1 when none
};

FactorWorkspace*& WorkspaceSlot()
{
    static FactorWorkspace* workspace = nullptr;
    return workspace;
}

FactorWorkspace& Workspace()
{
    FactorWorkspace*& w = WorkspaceSlot();
    if (!w)
        w = new FactorWorkspace;
    return *w;
}

template <typename T>
void Assign(std::vector<T>& v, std::size_t n, const T& value)
{
    v.assign(n, value);
}

// An array of n elements whose old contents are not needed: one too small is
// let go before the new one is made, so that the two are never held together.
template <typename T, typename A>
void Remake(std::vector<T, A>& v, std::size_t n)
{
    if (v.capacity() < n)
        std::vector<T, A>().swap(v);
    v.resize(n);
}

// One factorisation, worked on arrays rather than on the linked elements.
// The lists' order decides ties of the pivot choice and the order in which
// fill-in is made, so each row and column keeps the order its list would
// have: the fill-in of a list first, newest first (it would be put at the
// head), then the elements the lists held when factoring began, ascending.
// Each row keeps its entries in unpivoted columns together, so that updating
// a row stays within them; an entry whose column is pivoted is marked dead
// there and its value, final from then on, goes to its slot. At the end the
// fill-in becomes elements, made in the order it was made, every element
// takes its value, and the lists end as the element-wise elimination would
// leave them.
struct Factorization {
    TModuleRec& m;
    std::int32_t first = 0, last = 0;
    std::int32_t size = 0;  // rows of the block
    FactorWorkspace& s = Workspace();
    std::int64_t updates = 0;
    // Blocks of up to SparseMappedRowsLimit rows, dense enough, keep for each
    // row and column the place of the row's entry among its unpivoted entries
    // (-1 when none): a row is then updated by the pivot row's entries alone.
    bool mapped = false;
    bool allocationFailed = false;
    bool relinked = false;  // whether RelinkSparseLists ran before factoring
    std::int32_t lowestBucket = 0;  // every bucket below it is empty
    std::int32_t highestBucket = 0;  // no row can stand in a bucket above it
    // solving: a solve follows, which relinks the lists from the rows held
    // here; otherwise the lists are left as the factorisation made them.
    bool solving = false;
    // Entries of the unpivoted rows in unpivoted columns.
    std::int64_t activeEntries = 0;
    std::int32_t pivots = 0;  // steps that pivoted a row and a column: all when it equals size
    bool denseMode = false;
    std::int32_t denseSize = 0, words = 0;

    Factorization(TModuleRec& module, bool solve)
        : m(module), first(module.BlockFirstRow), last(module.BlockLastRow),
          size(module.BlockLastRow >= module.BlockFirstRow ? module.BlockLastRow - module.BlockFirstRow + 1 : 0),
          solving(solve)
    {
    }

    bool InBlock(std::int32_t c) const { return c >= first && c <= last; }

    // ---- Rows --------------------------------------------------------------

    std::int32_t SlotColumn(std::int32_t r, std::int32_t slot) const { return s.slotColumn[static_cast<std::size_t>(s.slots[r].begin + slot)]; }
    real& SlotValue(std::int32_t r, std::int32_t slot) { return s.slotValue[static_cast<std::size_t>(s.slots[r].begin + slot)]; }
    TSparseElementRec*& SlotRecord(std::int32_t r, std::int32_t slot) { return s.slotRecord[static_cast<std::size_t>(s.slots[r].begin + slot)]; }

    // Room for one more slot of row r.
    void GrowSlots(std::int32_t r)
    {
        if (s.slots[r].count < s.slots[r].capacity)
            return;
        MoveSlots(r, s.slots[r].capacity * 2 + kRowSlack);
    }

    // Row r's slots at the end of the arrays, with room for capacity.
    void MoveSlots(std::int32_t r, std::int32_t capacity)
    {
        Span& span = s.slots[r];
        const auto begin = static_cast<std::int32_t>(s.slotColumn.size());
        s.slotColumn.resize(static_cast<std::size_t>(begin + capacity));
        s.slotValue.resize(static_cast<std::size_t>(begin + capacity));
        s.slotRecord.resize(static_cast<std::size_t>(begin + capacity));
        std::copy_n(s.slotColumn.begin() + span.begin, span.count, s.slotColumn.begin() + begin);
        std::copy_n(s.slotValue.begin() + span.begin, span.count, s.slotValue.begin() + begin);
        std::copy_n(s.slotRecord.begin() + span.begin, span.count, s.slotRecord.begin() + begin);
        span.begin = begin;
        span.capacity = capacity;
    }

    void GrowActive(std::int32_t r)
    {
        if (s.active[r].count < s.active[r].capacity)
            return;
        MoveActive(r, s.active[r].capacity * 2 + kRowSlack);
    }

    void MoveActive(std::int32_t r, std::int32_t capacity)
    {
        Span& span = s.active[r];
        const auto begin = static_cast<std::int32_t>(s.activeColumn.size());
        s.activeColumn.resize(static_cast<std::size_t>(begin + capacity));
        s.activeSlot.resize(static_cast<std::size_t>(begin + capacity));
        std::copy_n(s.activeColumn.begin() + span.begin, span.count, s.activeColumn.begin() + begin);
        std::copy_n(s.activeSlot.begin() + span.begin, span.count, s.activeSlot.begin() + begin);
        span.begin = begin;
        span.capacity = capacity;
    }

    std::int32_t* WhereRow(std::int32_t r) { return s.where.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(size); }

    // The block's elements from its row lists. False when a row list is not
    // in ascending column order (the lists need relinking first) or memory is
    // short (allocationFailed).
    bool Gather()
    {
        try {
            const auto n = static_cast<std::size_t>(size);
            s.slots.resize(n);
            s.active.resize(n);
            s.outside.resize(n);
            s.originals.resize(n);
            s.live.resize(n);
            s.fill.clear();
            s.fillRow.clear();
            s.fillNext.clear();
            Assign(s.columnFillHead, n, -1);
            Assign(s.columnLength, n, 0);
            // The rows' sizes first, so that every array is made once at its size.
            std::size_t inside = 0, outside = 0;
            for (std::int32_t r = 0; r < size; ++r) {
                std::int32_t previous = 0, count = 0, away = 0;
                for (const TSparseElementRec* e = m.RowHeads[first + r]; e; e = e->nextInRow) {
                    if (e->column <= previous)
                        return false;
                    previous = e->column;
                    if (InBlock(e->column)) {
                        ++count;
                        ++s.columnLength[static_cast<std::size_t>(e->column - first)];
                    } else {
                        ++away;
                    }
                }
                s.slots[r] = Span{static_cast<std::int32_t>(inside), count, count + kRowSlack};
                s.active[r] = s.slots[r];
                s.outside[r] = Span{static_cast<std::int32_t>(outside), away, away};
                s.originals[r] = count;
                s.live[r] = count;
                inside += static_cast<std::size_t>(count + kRowSlack);
                outside += static_cast<std::size_t>(away);
            }
            Remake(s.slotColumn, inside);
            Remake(s.activeColumn, inside);
            Remake(s.activeSlot, inside);
            Remake(s.slotValue, inside);
            Remake(s.slotRecord, inside);
            Remake(s.outsideRecord, outside);
            // Each column's original rows, ascending.
            s.columnOriginalBegin.resize(n + 1);
            s.columnOriginalBegin[0] = 0;
            for (std::size_t c = 0; c < n; ++c)
                s.columnOriginalBegin[c + 1] = s.columnOriginalBegin[c] + s.columnLength[c];
            s.columnOriginalRows.resize(static_cast<std::size_t>(s.columnOriginalBegin[n]));
            s.rowMark.assign(s.columnOriginalBegin.begin(), s.columnOriginalBegin.end() - 1);  // each column's next place
            std::int64_t* place = s.rowMark.data();
            std::int32_t* originalRows = s.columnOriginalRows.data();
            for (std::int32_t r = 0; r < size; ++r) {
                const Span slots = s.slots[r];
                std::int32_t* columns = s.slotColumn.data() + slots.begin;
                real* values = s.slotValue.data() + slots.begin;
                TSparseElementRec** records = s.slotRecord.data() + slots.begin;
                TSparseElementRec** away = s.outsideRecord.data() + s.outside[r].begin;
                // The active entries are the originals read backwards.
                std::int32_t* activeColumns = s.activeColumn.data() + slots.begin + slots.count;
                std::int32_t* activeSlots = s.activeSlot.data() + slots.begin + slots.count;
                std::int32_t k = 0;
                for (TSparseElementRec* e = m.RowHeads[first + r]; e; e = e->nextInRow) {
                    if (!InBlock(e->column)) {
                        *away++ = e;
                        continue;
                    }
                    const std::int32_t c = e->column - first;
                    columns[k] = c;
                    values[k] = e->value;
                    records[k] = e;
                    *--activeColumns = c;
                    *--activeSlots = k;
                    ++k;
                    originalRows[place[c]++] = r;
                }
            }
            Assign(s.pivotKey, n, std::int64_t{-1});
            Assign(s.rowMark, n, std::int64_t{-1});
            // The map pays when the rows are many times denser than a band.
            const std::size_t elements = s.columnOriginalRows.size();
            mapped = n > 0 && static_cast<std::int64_t>(n) <= SparseMappedRowsLimit && n * n <= 128 * elements;
            if (mapped) {
                s.where.assign(n * n, -1);
                for (std::int32_t r = 0; r < size; ++r)
                    MapRow(r);
            }
        } catch (const std::bad_alloc&) {
            allocationFailed = true;
            return false;
        }
        return true;
    }

    // The places of a row's live entries in its map.
    void MapRow(std::int32_t r)
    {
        const Span& active = s.active[r];
        std::int32_t* at = WhereRow(r);
        const std::int32_t* columns = s.activeColumn.data() + active.begin;
        for (std::int32_t i = 0; i < active.count; ++i)
            if (columns[i] != kDead)
                at[columns[i]] = i;
    }

    void AddFill(std::int32_t r, std::int32_t l, real value)
    {
        GrowSlots(r);
        Span& slots = s.slots[r];
        const std::int32_t slot = slots.count++;
        const auto at = static_cast<std::size_t>(slots.begin + slot);
        s.slotColumn[at] = l;
        s.slotValue[at] = value;
        s.slotRecord[at] = nullptr;
        GrowActive(r);
        Span& active = s.active[r];
        if (mapped)
            WhereRow(r)[l] = active.count;
        const auto i = static_cast<std::size_t>(active.begin + active.count++);
        s.activeColumn[i] = l;
        s.activeSlot[i] = slot;
        ++s.live[r];
        ++activeEntries;
        s.fillNext.push_back(s.columnFillHead[l]);
        s.fillRow.push_back(r);
        s.columnFillHead[l] = static_cast<std::int32_t>(s.fillRow.size()) - 1;
        ++s.columnLength[l];
        s.fill.emplace_back(r, slot);
    }

    // Drops the dead entries of a row once they outnumber the live ones.
    void Compact(std::int32_t r)
    {
        Span& active = s.active[r];
        const std::int32_t n = active.count;
        if (n < 16 || s.live[r] * 2 > n)
            return;
        std::int32_t* columns = s.activeColumn.data() + active.begin;
        std::int32_t* slots = s.activeSlot.data() + active.begin;
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < n; ++i)
            if (columns[i] != kDead) {
                columns[kept] = columns[i];
                slots[kept] = slots[i];
                ++kept;
            }
        active.count = kept;
        if (mapped)
            MapRow(r);
    }

    // ---- Buckets -----------------------------------------------------------

    std::int32_t& Head(std::int32_t c)
    {
        if (c <= highestBucket)
            return s.head[c];
        return s.higherHeads.try_emplace(c, -1).first->second;
    }

    void Insert(std::int32_t r)
    {
        const std::int32_t c = s.count[r];
        std::int32_t& head = Head(c);
        s.prev[r] = -1;
        s.next[r] = head;
        if (head >= 0)
            s.prev[head] = r;
        head = r;
        s.inBucket[r] = 1;
        lowestBucket = std::min(lowestBucket, c);
    }

    void Remove(std::int32_t r)
    {
        if (!s.inBucket[r])
            return;
        if (s.prev[r] >= 0) {
            s.next[s.prev[r]] = s.next[r];
        } else {
            const std::int32_t c = s.count[r];
            Head(c) = s.next[r];
            if (c > highestBucket && s.next[r] < 0)
                s.higherHeads.erase(c);
        }
        if (s.next[r] >= 0)
            s.prev[s.next[r]] = s.prev[r];
        s.prev[r] = s.next[r] = -1;
        s.inBucket[r] = 0;
    }

    // The head row of the lowest non-empty bucket, taken out; -1 when none.
    std::int32_t TakeSparsestRow()
    {
        for (std::int32_t c = std::max(lowestBucket, 0); c <= highestBucket; ++c)
            if (s.head[c] >= 0) {
                lowestBucket = c;
                const std::int32_t r = s.head[c];
                Remove(r);
                return r;
            }
        if (!s.higherHeads.empty()) {
            const auto [c, r] = *s.higherHeads.begin();
            lowestBucket = c;
            Remove(r);
            return r;
        }
        lowestBucket = last + 1;
        return -1;
    }

    // The row's count of entries in unpivoted columns, as the buckets take it.
    std::int32_t RowCount(std::int32_t r) const { return std::min(s.live[r], last); }

    // ---- Elimination -------------------------------------------------------

    // Among the row's entries of at least 0.1 times its largest, the one in
    // the shortest column (the later in list order on equal lengths); -1 when
    // the row has no entry in an unpivoted column. slot receives its slot.
    std::int32_t ChoosePivotColumn(std::int32_t f, real& pivot, real& magnitude, std::int32_t& slot) const
    {
        if (s.live[f] == 0)
            return -1;
        if (denseMode)
            return ChooseDensePivotColumn(f, pivot, magnitude, slot);
        const Span& active = s.active[f];
        const std::int32_t* columns = s.activeColumn.data() + active.begin;
        const std::int32_t* slots = s.activeSlot.data() + active.begin;
        const real* values = s.slotValue.data() + s.slots[f].begin;
        real largest = 0;
        for (std::int32_t i = active.count; i-- > 0;)
            if (columns[i] != kDead && std::fabs(values[slots[i]]) >= largest)
                largest = std::fabs(values[slots[i]]);
        const real threshold = kPivotThreshold * largest;
        std::int32_t best = kNoColumnLength;
        std::int32_t candidate = -1;
        for (std::int32_t i = active.count; i-- > 0;) {
            if (columns[i] == kDead)
                continue;
            const std::int32_t length = s.columnLength[columns[i]];
            if (length <= best && std::fabs(values[slots[i]]) >= threshold) {
                candidate = i;
                best = length;
            }
        }
        if (candidate < 0)
            return -1;
        slot = slots[candidate];
        pivot = values[slot];
        magnitude = std::fabs(pivot);
        return columns[candidate];
    }

    // Calls visit(row) for the rows of column g's list in list order.
    template <typename Visit>
    void WalkColumn(std::int32_t g, Visit visit)
    {
        for (std::int32_t node = s.columnFillHead[g]; node >= 0; node = s.fillNext[static_cast<std::size_t>(node)])
            visit(s.fillRow[static_cast<std::size_t>(node)]);
        const std::int32_t* rows = s.columnOriginalRows.data();
        for (std::int32_t k = s.columnOriginalBegin[g]; k < s.columnOriginalBegin[g + 1]; ++k)
            visit(rows[k]);
    }

    // Updates the unpivoted rows of column g's list in list order; each then
    // moves at once to the bucket of its new count.
    template <typename Update>
    void UpdateColumnRows(std::int32_t g, Update update)
    {
        WalkColumn(g, [&](std::int32_t r) {
            if (s.rowStep[r] != 0)
                return;
            update(r);
            Remove(r);
            s.count[r] = RowCount(r);
            Insert(r);
        });
    }

    // EliminatePivot's update of one row, through the row's map: the same
    // arithmetic on the same entries, and fill-in made in the same order.
    void UpdateMappedRow(std::int32_t r, std::int32_t g, real pivot)
    {
        std::int32_t* at = WhereRow(r);
        const std::int32_t gi = at[g];
        const Span& active = s.active[r];
        const auto gk = static_cast<std::size_t>(active.begin + gi);
        real& entry = SlotValue(r, s.activeSlot[gk]);
        const real multiplier = entry / pivot;
        entry = multiplier;
        s.activeColumn[gk] = kDead;
        at[g] = -1;
        --s.live[r];
        --activeEntries;
        const std::size_t pivotCount = s.pivotColumns.size();
        for (std::size_t k = 0; k < pivotCount; ++k) {
            const std::int32_t c = s.pivotColumns[k];
            const std::int32_t i = at[c];
            if (i >= 0) {
                real& v = SlotValue(r, s.activeSlot[static_cast<std::size_t>(s.active[r].begin + i)]);
                v = v - multiplier * s.pivotValues[k];
            } else {
                const real zero = 0;
                AddFill(r, c, zero - multiplier * s.pivotValues[k]);
            }
        }
        Compact(r);
    }

    void EliminatePivot(std::int32_t f, std::int32_t g, std::int32_t step, real pivot)
    {
        if (denseMode) {
            EliminateDense(f, g, pivot);
            return;
        }
        // The pivot row's entries in the columns still unpivoted, in list
        // order; they do not change while the other rows are updated.
        s.pivotColumns.clear();
        s.pivotValues.clear();
        {
            const Span& active = s.active[f];
            for (std::int32_t i = active.count; i-- > 0;) {
                const auto k = static_cast<std::size_t>(active.begin + i);
                const std::int32_t c = s.activeColumn[k];
                if (c == kDead || c == g)
                    continue;
                s.pivotKey[c] = (static_cast<std::int64_t>(step) << 32) | static_cast<std::int64_t>(s.pivotColumns.size());
                s.pivotColumns.push_back(c);
                s.pivotValues.push_back(SlotValue(f, s.activeSlot[k]));
            }
        }
        const std::size_t pivotCount = s.pivotColumns.size();
        auto update = [&](std::int32_t r) {
            if (mapped) {
                UpdateMappedRow(r, g, pivot);
                return;
            }
            const Span& active = s.active[r];
            const std::int32_t n = active.count;
            std::int32_t* columns = s.activeColumn.data() + active.begin;
            const std::int32_t* slots = s.activeSlot.data() + active.begin;
            real* values = s.slotValue.data() + s.slots[r].begin;
            std::int32_t gi = 0;
            while (columns[gi] != g)
                ++gi;
            // Column g leaves the row's unpivoted entries, keeping the multiplier.
            const real multiplier = values[slots[gi]] / pivot;
            values[slots[gi]] = multiplier;
            columns[gi] = kDead;
            --s.live[r];
            --activeEntries;
            const std::int64_t stamp = ++updates;
            const std::int64_t* key = s.pivotKey.data();
            const real* pivotValue = s.pivotValues.data();
            std::size_t met = 0;
            for (std::int32_t i = 0; i < n; ++i) {
                if (columns[i] == kDead)
                    continue;
                const std::int64_t k = key[columns[i]];
                if ((k >> 32) != step)
                    continue;
                real& v = values[slots[i]];
                v = v - multiplier * pivotValue[k & 0xFFFFFFFF];
                ++met;
            }
            // The pivot row's other columns are new to this row: fill-in, made
            // in the pivot row's list order.
            if (met < pivotCount) {
                std::int64_t* mark = s.rowMark.data();
                for (std::int32_t i = 0; i < n; ++i)
                    if (columns[i] != kDead)
                        mark[columns[i]] = stamp;
                for (std::size_t k = 0; k < pivotCount; ++k)
                    if (mark[s.pivotColumns[k]] != stamp) {
                        const real zero = 0;
                        AddFill(r, s.pivotColumns[k], zero - multiplier * s.pivotValues[k]);
                    }
            }
            Compact(r);
        };
        UpdateColumnRows(g, update);
    }

    // ---- The dense part ----------------------------------------------------

    bool Live(std::int32_t column) const { return column != kDead && s.columnStep[column] == 0; }

    // Takes the unpivoted rows and columns into the square array; false when
    // memory is short (the factorisation goes on as it was).
    bool SwitchToDense(std::int32_t remaining)
    {
        try {
            const auto n = static_cast<std::size_t>(remaining);
            const std::size_t w = (n + 63) / 64;
            s.denseRow.assign(static_cast<std::size_t>(size), -1);
            s.denseColumn.assign(static_cast<std::size_t>(size), -1);
            std::int32_t rows = 0, columns = 0;
            for (std::int32_t r = 0; r < size; ++r)
                if (s.rowStep[r] == 0)
                    s.denseRow[r] = rows++;
            for (std::int32_t c = 0; c < size; ++c)
                if (s.columnStep[c] == 0)
                    s.denseColumn[c] = columns++;
            if (rows != remaining || columns != remaining)
                return false;
            // Each row with room for every column it may still receive, made
            // at once (a row of the dense part fills up step by step).
            std::size_t room = 0;
            for (std::int32_t r = 0; r < size; ++r)
                if (s.denseRow[r] >= 0)
                    room += static_cast<std::size_t>(s.slots[r].count + remaining - s.live[r] + kRowSlack);
            const std::size_t slotsEnd = s.slotColumn.size(), activeEnd = s.activeColumn.size();
            s.slotColumn.reserve(slotsEnd + room);
            s.slotValue.reserve(slotsEnd + room);
            s.slotRecord.reserve(slotsEnd + room);
            s.activeColumn.reserve(activeEnd + room);
            s.activeSlot.reserve(activeEnd + room);
            for (std::int32_t r = 0; r < size; ++r)
                if (s.denseRow[r] >= 0) {
                    const std::int32_t wanted = s.slots[r].count + remaining - s.live[r] + kRowSlack;
                    MoveSlots(r, wanted);
                    MoveActive(r, wanted);
                }
            Remake(s.dense, n * n);
            s.present.assign(n * w, 0);
            s.pivotBits.assign(w, 0);
            s.pivotDense.assign(n, 0);
            for (std::int32_t r = 0; r < size; ++r) {
                const std::int32_t d = s.denseRow[r];
                if (d < 0)
                    continue;
                const Span& active = s.active[r];
                const real* values = s.slotValue.data() + s.slots[r].begin;
                for (std::int32_t i = 0; i < active.count; ++i) {
                    const auto k = static_cast<std::size_t>(active.begin + i);
                    const std::int32_t c = s.activeColumn[k];
                    if (!Live(c))
                        continue;
                    const auto j = static_cast<std::size_t>(s.denseColumn[c]);
                    s.dense[static_cast<std::size_t>(d) * n + j] = values[s.activeSlot[k]];
                    s.present[static_cast<std::size_t>(d) * w + j / 64] |= std::uint64_t{1} << (j % 64);
                }
            }
        } catch (const std::bad_alloc&) {
            WorkArray<real>().swap(s.dense);
            return false;
        }
        denseMode = true;
        denseSize = remaining;
        words = (remaining + 63) / 64;
        mapped = false;
        std::vector<std::int32_t>().swap(s.where);
        return true;
    }

    real* DenseRow(std::int32_t r) { return s.dense.data() + static_cast<std::size_t>(s.denseRow[r]) * static_cast<std::size_t>(denseSize); }
    const real* DenseRow(std::int32_t r) const { return s.dense.data() + static_cast<std::size_t>(s.denseRow[r]) * static_cast<std::size_t>(denseSize); }

    // ChoosePivotColumn on the square array.
    std::int32_t ChooseDensePivotColumn(std::int32_t f, real& pivot, real& magnitude, std::int32_t& slot) const
    {
        const Span& active = s.active[f];
        const std::int32_t* columns = s.activeColumn.data() + active.begin;
        const real* values = DenseRow(f);
        const std::int32_t* dense = s.denseColumn.data();
        real largest = 0;
        for (std::int32_t i = active.count; i-- > 0;)
            if (Live(columns[i]) && std::fabs(values[dense[columns[i]]]) >= largest)
                largest = std::fabs(values[dense[columns[i]]]);
        const real threshold = kPivotThreshold * largest;
        std::int32_t best = kNoColumnLength;
        std::int32_t candidate = -1;
        for (std::int32_t i = active.count; i-- > 0;) {
            if (!Live(columns[i]))
                continue;
            const std::int32_t length = s.columnLength[columns[i]];
            if (length <= best && std::fabs(values[dense[columns[i]]]) >= threshold) {
                candidate = i;
                best = length;
            }
        }
        if (candidate < 0)
            return -1;
        slot = s.activeSlot[static_cast<std::size_t>(active.begin + candidate)];
        pivot = values[dense[columns[candidate]]];
        magnitude = std::fabs(pivot);
        return columns[candidate];
    }

    // A fill-in entry of a row in the dense part (its value is in the array).
    void AddDenseFill(std::int32_t r, std::int32_t l)
    {
        GrowSlots(r);
        Span& slots = s.slots[r];
        const std::int32_t slot = slots.count++;
        const auto at = static_cast<std::size_t>(slots.begin + slot);
        s.slotColumn[at] = l;
        s.slotValue[at] = 0;
        s.slotRecord[at] = nullptr;
        GrowActive(r);
        Span& active = s.active[r];
        const auto i = static_cast<std::size_t>(active.begin + active.count++);
        s.activeColumn[i] = l;
        s.activeSlot[i] = slot;
        ++s.live[r];
        ++activeEntries;
        s.fillNext.push_back(s.columnFillHead[l]);
        s.fillRow.push_back(r);
        s.columnFillHead[l] = static_cast<std::int32_t>(s.fillRow.size()) - 1;
        ++s.columnLength[l];
        s.fill.emplace_back(r, slot);
    }

    // EliminatePivot on the square array.
    void EliminateDense(std::int32_t f, std::int32_t g, real pivot)
    {
        const std::size_t w = static_cast<std::size_t>(words);
        std::uint64_t* pivotBits = s.pivotBits.data();
        std::fill(pivotBits, pivotBits + w, 0);
        s.pivotColumns.clear();
        s.pivotDenseColumns.clear();
        {
            const Span& active = s.active[f];
            const real* values = DenseRow(f);
            for (std::int32_t i = active.count; i-- > 0;) {
                const std::int32_t c = s.activeColumn[static_cast<std::size_t>(active.begin + i)];
                if (!Live(c))  // column g is pivoted already
                    continue;
                const std::int32_t j = s.denseColumn[c];
                s.pivotColumns.push_back(c);
                s.pivotDenseColumns.push_back(j);
                s.pivotDense[static_cast<std::size_t>(j)] = values[j];
                pivotBits[j / 64] |= std::uint64_t{1} << (j % 64);
            }
        }
        const std::int32_t gj = s.denseColumn[g];
        const real* pivotValues = s.pivotDense.data();
        auto update = [&](std::int32_t r) {
            real* values = DenseRow(r);
            std::uint64_t* present = s.present.data() + static_cast<std::size_t>(s.denseRow[r]) * w;
            // Column g leaves the row's unpivoted entries, keeping the multiplier.
            const real multiplier = values[gj] / pivot;
            values[gj] = multiplier;
            --s.live[r];
            --activeEntries;
            bool fill = false;
            for (std::size_t b = 0; b < w; ++b) {
                std::uint64_t both = pivotBits[b] & present[b];
                fill = fill || (pivotBits[b] & ~present[b]) != 0;
                const std::size_t base = b * 64;
                if (both == ~std::uint64_t{0}) {
                    for (std::size_t t = 0; t < 64; ++t)
                        values[base + t] = values[base + t] - multiplier * pivotValues[base + t];
                    continue;
                }
                while (both != 0) {
                    const std::size_t j = base + static_cast<std::size_t>(__builtin_ctzll(both));
                    both &= both - 1;
                    values[j] = values[j] - multiplier * pivotValues[j];
                }
            }
            // The pivot row's other columns are new to this row: fill-in, made
            // in the pivot row's list order.
            if (!fill)
                return;
            for (std::size_t k = 0; k < s.pivotDenseColumns.size(); ++k) {
                const auto j = static_cast<std::size_t>(s.pivotDenseColumns[k]);
                std::uint64_t& word = present[j / 64];
                const std::uint64_t bit = std::uint64_t{1} << (j % 64);
                if (word & bit)
                    continue;
                word |= bit;
                const real zero = 0;
                values[j] = zero - multiplier * pivotValues[j];
                AddDenseFill(r, s.pivotColumns[k]);
            }
        };
        UpdateColumnRows(g, update);
    }

    // The values of the dense part back in the rows' slots.
    void LeaveDense()
    {
        if (!denseMode)
            return;
        for (std::int32_t r = 0; r < size; ++r) {
            if (s.denseRow[r] < 0)
                continue;
            const real* values = DenseRow(r);
            const Span& slots = s.slots[r];
            for (std::int32_t slot = 0; slot < slots.count; ++slot) {
                const auto k = static_cast<std::size_t>(slots.begin + slot);
                const std::int32_t j = s.denseColumn[s.slotColumn[k]];
                if (j >= 0)
                    s.slotValue[k] = values[j];
            }
        }
        denseMode = false;
        WorkArray<real>().swap(s.dense);
    }

    bool FactorBlock()
    {
        // Bucket values: a row's count is at most the block's size, or up to
        // the last row when its count grew by 3 (below).
        highestBucket = std::min(last, size + 2);
        s.higherHeads.clear();
        try {
            // Set for every row below before any is read.
            s.count.resize(static_cast<std::size_t>(size));
            s.next.resize(static_cast<std::size_t>(size));
            s.prev.resize(static_cast<std::size_t>(size));
            s.inBucket.resize(static_cast<std::size_t>(size));
            Assign(s.head, static_cast<std::size_t>(std::max(highestBucket, 0) + 1), -1);
            Assign(s.pivotSlot, static_cast<std::size_t>(size), -1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        activeEntries = 0;
        for (std::int32_t r = 0; r < size; ++r) {
            s.count[r] = RowCount(r);
            activeEntries += s.live[r];
        }
        lowestBucket = 0;
        for (std::int32_t r = 0; r < size; ++r)
            Insert(r);

        real lastMagnitude = 0;
        std::int32_t failedStep = 0;
        try {
            for (std::int32_t k = first; k <= last && ErrorNumber <= 0; ++k) {
                const std::int32_t remaining = last - k + 1;
                if (!denseMode && remaining >= SparseDenseMinimumRows && remaining <= SparseDenseRowsLimit &&
                    activeEntries * 100 >= static_cast<std::int64_t>(SparseDensePercent) * remaining * remaining)
                    SwitchToDense(remaining);
                std::int32_t f = -1, g = -1, slot = -1;
                real pivot = 0, magnitude = 0;
                std::int32_t attempts = 0;
                bool noRow = false;
                do {
                    ++attempts;
                    f = TakeSparsestRow();
                    if (f < 0) {
                        noRow = true;
                        break;
                    }
                    magnitude = 0;
                    g = ChoosePivotColumn(f, pivot, magnitude, slot);
                    if (g < 0) {
                        s.count[f] += 3;
                        if (s.count[f] >= first && s.count[f] <= last)
                            Insert(f);
                    } else {
                        lastMagnitude = magnitude;
                    }
                } while ((g < 0 || magnitude <= kPivotFloor) && attempts < last + 1);

                if (!noRow && g >= 0) {
                    s.rowStep[f] = k;
                    s.rowOrder[k - first] = f + first;
                    activeEntries -= s.live[f];
                    if (magnitude > kPivotFloor) {
                        s.columnStep[g] = k;
                        s.columnOrder[k - first] = g + first;
                        s.pivotSlot[f] = slot;
                        ++pivots;
                        EliminatePivot(f, g, k, pivot);
                        continue;
                    }
                }
                failedStep = k;  // no acceptable pivot for this step: the block is singular
                break;
            }
        } catch (const std::bad_alloc&) {
            allocationFailed = true;
        }
        LeaveDense();
        MakeFillRecords();
        // The values go to the elements now when the factors end here (or
        // an observer may look at them); otherwise as the rows are normalised.
        if (allocationFailed || failedStep != 0 || ErrorNumber > 0 || SolveObserver)
            StoreValues();
        if (allocationFailed || failedStep != 0 || ErrorNumber > 0 || !solving) {
            // The lists as the element-wise elimination leaves them: relinked,
            // with the fill-in put at the heads as it was made.
            if (!relinked)
                RelinkSparseLists();
            LinkFillAtHeads();
        }
        if (allocationFailed) {
            ReportOutOfMemory();
            return false;
        }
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

    // Records for the fill-in, in the order it was made.
    void MakeFillRecords()
    {
        try {
            for (const auto& [r, slot] : s.fill) {
                auto* e = new TSparseElementRec;
                e->row = r + first;
                e->column = SlotColumn(r, slot) + first;
                SlotRecord(r, slot) = e;
            }
        } catch (const std::bad_alloc&) {
            allocationFailed = true;
            // What was made is linked and so freed with the lists; the rest is dropped.
            std::size_t made = 0;
            while (made < s.fill.size() && SlotRecord(s.fill[made].first, s.fill[made].second))
                ++made;
            s.fill.resize(made);
        }
    }

    // The fill-in at the heads of its row and column lists, in the order made,
    // as AddSparseElement puts it.
    void LinkFillAtHeads()
    {
        for (const auto& [r, slot] : s.fill) {
            TSparseElementRec* e = SlotRecord(r, slot);
            e->nextInRow = m.RowHeads[e->row];
            m.RowHeads[e->row] = e;
            e->nextInColumn = m.ColumnHeads[e->column];
            m.ColumnHeads[e->column] = e;
        }
    }

    // Every list of the block in ascending order, fill-in included, as
    // RelinkSparseLists leaves them, built from the rows held here.
    void RelinkFromRows()
    {
        std::vector<std::int32_t>& fillSorted = s.sorted;
        for (std::int32_t c = first; c <= last; ++c)
            m.ColumnHeads[c] = nullptr;
        // The rows from the last, so that each column's list, built from its
        // head as the rows are linked, ends ascending.
        TSparseElementRec** columnHeads = m.ColumnHeads.data() + first;
        for (std::int32_t r = size; r-- > 0;) {
            const Span& slots = s.slots[r];
            TSparseElementRec* const* records = s.slotRecord.data() + slots.begin;
            const std::int32_t* columns = s.slotColumn.data() + slots.begin;
            const std::int32_t originals = s.originals[r];
            // The fill-in slots of the row by column (a few by insertion).
            fillSorted.clear();
            for (std::int32_t slot = originals; slot < slots.count; ++slot)
                fillSorted.push_back(slot);
            if (fillSorted.size() > 16)
                std::sort(fillSorted.begin(), fillSorted.end(),
                          [columns](std::int32_t a, std::int32_t b) { return columns[a] < columns[b]; });
            else
                for (std::size_t k = 1; k < fillSorted.size(); ++k)
                    for (std::size_t i = k; i > 0 && columns[fillSorted[i - 1]] > columns[fillSorted[i]]; --i)
                        std::swap(fillSorted[i - 1], fillSorted[i]);
            // The row's list from its end: the elements beyond the block's
            // last column, then the block's (originals and fill-in merged),
            // then those before its first column.
            const Span& outside = s.outside[r];
            TSparseElementRec* const* away = s.outsideRecord.data() + outside.begin;
            TSparseElementRec* next = nullptr;
            auto link = [&next](TSparseElementRec* e) {
                e->nextInRow = next;
                next = e;
            };
            std::int32_t a = outside.count;
            while (a > 0 && away[a - 1]->column > last)
                link(away[--a]);
            std::int32_t i = originals;
            std::size_t j = fillSorted.size();
            auto linkInBlock = [&](std::int32_t slot) {
                TSparseElementRec* e = records[slot];
                link(e);
                e->nextInColumn = columnHeads[columns[slot]];
                columnHeads[columns[slot]] = e;
            };
            while (i > 0 || j > 0) {
                if (j == 0 || (i > 0 && columns[i - 1] > columns[fillSorted[j - 1]]))
                    linkInBlock(--i);
                else
                    linkInBlock(fillSorted[--j]);
            }
            while (a > 0)
                link(away[--a]);
            m.RowHeads[r + first] = next;
        }
    }

    void StoreRowValues(std::int32_t r)
    {
        const Span& slots = s.slots[r];
        const real* values = s.slotValue.data() + slots.begin;
        TSparseElementRec* const* records = s.slotRecord.data() + slots.begin;
        for (std::int32_t slot = 0; slot < slots.count; ++slot)
            if (TSparseElementRec* e = records[slot])
                e->value = values[slot];
    }

    void StoreValues()
    {
        for (std::int32_t r = 0; r < size; ++r)
            StoreRowValues(r);
    }

    // Calls visit(slot) for the row's list in list order.
    template <typename Visit>
    void WalkRow(std::int32_t r, Visit visit) const
    {
        const Span& slots = s.slots[r];
        for (std::int32_t slot = slots.count; slot-- > s.originals[r];)
            visit(slot);
        for (std::int32_t slot = 0; slot < s.originals[r]; ++slot)
            visit(slot);
    }

    // Divides each row's entries right of its pivot by the pivot, keeps the
    // pivot's slot for the solve and stores the row's values in its elements.
    void NormalizeFactors()
    {
        for (std::int32_t i = 0; i < size; ++i) {
            const std::int32_t r = s.rowOrder[i] - first;
            const std::int32_t step = s.rowStep[r];
            const Span& slots = s.slots[r];
            const std::int32_t* columns = s.slotColumn.data() + slots.begin;
            real* values = s.slotValue.data() + slots.begin;
            // The slot of the column pivoted with the row (a row has one
            // entry in each column); searched for when none was.
            std::int32_t pivotSlot = s.pivotSlot[r];
            if (pivotSlot < 0) {
                WalkRow(r, [&](std::int32_t slot) {
                    if (pivotSlot < 0 && s.columnStep[columns[slot]] == step)
                        pivotSlot = slot;
                });
                s.pivotSlot[r] = pivotSlot;
            }
            if (pivotSlot >= 0) {
                const real reciprocal = 1 / values[pivotSlot];
                values[pivotSlot] = reciprocal;
                for (std::int32_t slot = 0; slot < slots.count; ++slot)
                    if (s.columnStep[columns[slot]] > step)
                        values[slot] = values[slot] * reciprocal;
            }
            StoreRowValues(r);
        }
    }

    // Relinks, factors and numbers whatever is left unpivoted; false when the
    // factorisation could not run (error 75) or found the block singular.
    bool Factor()
    {
        // Lists already ascending (as a solve leaves them) need no relinking.
        if (!solving || !Gather()) {
            if (allocationFailed) {
                ReportOutOfMemory();
                return false;
            }
            RelinkSparseLists();
            relinked = true;
            if (!Gather()) {
                ReportOutOfMemory();
                return false;
            }
        }
        try {
            Assign(s.rowOrder, static_cast<std::size_t>(size), 0);
            Assign(s.rowStep, static_cast<std::size_t>(size), 0);
            Assign(s.columnOrder, static_cast<std::size_t>(size), 0);
            Assign(s.columnStep, static_cast<std::size_t>(size), 0);
        } catch (const std::bad_alloc&) {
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
            SolveObserver->Factored(s.rowOrder.data() - first, s.columnOrder.data() - first, first, last);
        if (ErrorNumber > 0)
            return false;
        // Steps for anything left unpivoted, in ascending order (on success
        // every row and column has one already).
        if (pivots < size) {
            std::int32_t nextRowStep = first, nextColumnStep = first;
            for (std::int32_t i = 0; i < size; ++i) {
                if (s.rowStep[i] != 0 && s.rowStep[i] >= nextRowStep)
                    nextRowStep = s.rowStep[i] + 1;
                if (s.columnStep[i] != 0 && s.columnStep[i] >= nextColumnStep)
                    nextColumnStep = s.columnStep[i] + 1;
            }
            for (std::int32_t i = 0; i < size; ++i) {
                if (s.rowStep[i] == 0)
                    s.rowStep[i] = nextRowStep++;
                if (s.columnStep[i] == 0)
                    s.columnStep[i] = nextColumnStep++;
            }
            for (std::int32_t i = 0; i < size; ++i) {
                if (s.rowStep[i] <= last)
                    s.rowOrder[s.rowStep[i] - first] = i + first;
                if (s.columnStep[i] <= last)
                    s.columnOrder[s.columnStep[i] - first] = i + first;
            }
        }
        NormalizeFactors();
        return true;
    }

    // The steps and orders by absolute numbers, as the element-wise solver
    // keeps them.
    void CopyOrders(TSparseFactorWork& w) const
    {
        const std::size_t span = IndexSpan(m);
        w.rowOrder.assign(span, 0);
        w.rowStep.assign(span, 0);
        w.columnOrder.assign(span, 0);
        w.columnStep.assign(span, 0);
        if (s.rowOrder.size() != static_cast<std::size_t>(size))
            return;
        for (std::int32_t i = 0; i < size; ++i) {
            w.rowOrder[static_cast<std::size_t>(i + first)] = s.rowOrder[i];
            w.rowStep[static_cast<std::size_t>(i + first)] = s.rowStep[i];
            w.columnOrder[static_cast<std::size_t>(i + first)] = s.columnOrder[i];
            w.columnStep[static_cast<std::size_t>(i + first)] = s.columnStep[i];
        }
    }

    // Forward and back substitution in pivot order: row i of the pivot order
    // is row rowOrder[i], its elements in list order, each column c standing
    // at columnStep[c].
    void Substitute(std::vector<real>& v)
    {
        WorkArray<real>& x = s.x;
        Remake(x, static_cast<std::size_t>(size));
        for (std::int32_t i = 0; i < size; ++i)
            x[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(s.rowOrder[i])];
        // Each row's columns as steps from 0.
        auto stepOf = [&](std::int32_t column) { return s.columnStep[column] - first; };
        for (std::int32_t i = 0; i < size; ++i) {
            const std::int32_t r = s.rowOrder[i] - first;
            const std::int32_t* columns = s.slotColumn.data() + s.slots[r].begin;
            const real* values = s.slotValue.data() + s.slots[r].begin;
            real& xi = x[static_cast<std::size_t>(i)];
            WalkRow(r, [&](std::int32_t slot) {
                const std::int32_t c = stepOf(columns[slot]);
                if (c < i)
                    xi = xi - x[static_cast<std::size_t>(c)] * values[slot];
            });
        }
        CheckForUserBreak();
        for (std::int32_t i = 0; i < size; ++i) {
            const std::int32_t r = s.rowOrder[i] - first;
            const std::int32_t pivotSlot = s.pivotSlot[r];
            const real pivotValue = pivotSlot >= 0 ? SlotValue(r, pivotSlot) : real{0};
            x[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] * pivotValue;
        }
        CheckForUserBreak();
        for (std::int32_t i = size; i-- > 0;) {
            const std::int32_t r = s.rowOrder[i] - first;
            const std::int32_t* columns = s.slotColumn.data() + s.slots[r].begin;
            const real* values = s.slotValue.data() + s.slots[r].begin;
            real& xi = x[static_cast<std::size_t>(i)];
            WalkRow(r, [&](std::int32_t slot) {
                const std::int32_t c = stepOf(columns[slot]);
                if (c > i)
                    xi = xi - x[static_cast<std::size_t>(c)] * values[slot];
            });
        }
        CheckForUserBreak();
        for (std::int32_t c = 0; c < size; ++c)
            v[static_cast<std::size_t>(c + first)] = x[static_cast<std::size_t>(stepOf(c))];
    }
};

} // namespace

void ReleaseSparseFactorWork()
{
    // Only the arrays that grow with the square of a block go. The others
    // stay for the next solve: made again, they would be allocated and
    // first touched inside its iteration.
    if (FactorWorkspace* w = WorkspaceSlot()) {
        std::vector<std::int32_t>().swap(w->where);
        WorkArray<real>().swap(w->dense);
        std::vector<std::uint64_t>().swap(w->present);
    }
}

void FactorSparseBlock(TSparseFactorWork& w)
{
    TModuleRec& m = *CurrentModule;
    Factorization f(m, false);
    f.Factor();
    f.CopyOrders(w);
}

void SolveSparseLinear(std::vector<real>& v)
{
    TModuleRec& m = *CurrentModule;
    if (v.size() < IndexSpan(m)) {
        ErrorNumber = 19;  // no vector for this block: the caller's set is inconsistent
        return;
    }
    CheckForUserBreak();
    Factorization f(m, true);
    if (!f.Factor())
        return;
    CheckForUserBreak();
    f.Substitute(v);
    // The lists ascending again, fill-in included.
    f.RelinkFromRows();
}

} // namespace kav
