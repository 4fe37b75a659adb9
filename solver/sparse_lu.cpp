#include "solver/sparse_lu.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/heap_pages.h"
#include "solver/blocking.h"
#include "solver/solver_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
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
// A gathered row's room: an eighth more than it holds, so that a row that
// filled in before and gains a little more in the next factorisation keeps
// its place.
inline std::int32_t GatheredRoom(std::int32_t count) { return count + count / 8 + kRowSlack; }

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

// An 80-bit value as two doubles whose sum is exactly it: the x87 unit loads
// two doubles far faster than one 80-bit value, and the sum is computed
// without rounding.
struct SplitReal {
    double high, low;
};

// Splits x when it can be split exactly: zero (either sign) and finite values
// well within the range of doubles. The comparisons raise no fault flag for a
// value that is not a number, and the conversions none for one in range.
inline bool SplitExactly(real x, SplitReal& split)
{
    if (x == 0) {
        split.high = split.low = static_cast<double>(x);  // -0 + -0 is -0
        return true;
    }
    const real magnitude = std::fabs(x);
    if (!__builtin_isgreaterequal(magnitude, 0x1p-900L) || !__builtin_islessequal(magnitude, 0x1p1000L))
        return false;
    split.high = static_cast<double>(x);
    // At most 11 significant bits are left, which a double holds exactly.
    split.low = static_cast<double>(x - static_cast<real>(split.high));
    return true;
}

inline real Joined(const SplitReal& split) { return static_cast<real>(split.high) + static_cast<real>(split.low); }

// A value moved as its bytes: a load and a store through the x87 unit cost
// several times as much, and the walks over every entry of a factorisation
// move millions of them.
inline void Move(real& to, const real& from) { std::memcpy(&to, &from, sizeof(real)); }
inline void Move(real& to, const TPackedReal& from) { std::memcpy(&to, &from, sizeof(TPackedReal)); }
inline void Move(TPackedReal& to, const real& from) { std::memcpy(&to, &from, sizeof(TPackedReal)); }
static_assert(sizeof(TPackedReal) == 10 && std::is_trivially_copyable_v<TPackedReal>);

// The sum a - x(t) * y(t) over the steps t from..to-1, in step order.
template <typename X, typename Y>
inline real Subtracted(real a, std::int32_t from, std::int32_t to, X x, Y y)
{
    for (std::int32_t t = from; t < to; ++t)
        a = a - x(t) * y(t);
    return a;
}

// The four sums a_i - shared(t) * each(i, t) over the steps t from..to-1, in
// step order, kept in registers: one operand is the same for the four.
template <typename Shared, typename Each>
inline void SubtractFour(real& a0, real& a1, real& a2, real& a3, std::int32_t from, std::int32_t to, Shared shared,
                         Each each)
{
    real b0 = a0, b1 = a1, b2 = a2, b3 = a3;
    for (std::int32_t t = from; t < to; ++t) {
        const real x = shared(t);
        b0 = b0 - x * each(0, t);
        b1 = b1 - x * each(1, t);
        b2 = b2 - x * each(2, t);
        b3 = b3 - x * each(3, t);
    }
    a0 = b0;
    a1 = b1;
    a2 = b2;
    a3 = b3;
}

// An entry of the square array of the dense part: a value, or a multiplier
// kept split once its column is pivoted.
union DenseCell {
    real value;
    SplitReal split;
};
static_assert(sizeof(DenseCell) == sizeof(real));

// A row's part of one of the shared arrays: a row that outgrows its room
// moves to the end with twice the room.
struct Span {
    std::int32_t begin = 0, count = 0, capacity = 0;
};

// For each row, a list of numbers in the order appended, in chunks of a pool
// shared by the rows (a chunk's first entry links the next, -1 at the end;
// a list taken gives its chunks back), so that lists that grow a little at a
// time never move.
struct RowLists {
    static constexpr std::int32_t kChunk = 16;
    std::vector<std::int32_t> count, head, tail;  // by row
    WorkArray<std::int32_t> pool;
    std::int32_t freeChunk = -1;

    void Reset(std::size_t rows)
    {
        count.assign(rows, 0);
        head.resize(rows);
        tail.resize(rows);
        pool.clear();
        freeChunk = -1;
    }

    void Append(std::int32_t r, std::int32_t value)
    {
        std::int32_t& n = count[static_cast<std::size_t>(r)];
        const std::int32_t place = n % (kChunk - 1);
        if (place == 0) {
            std::int32_t chunk = freeChunk;
            if (chunk >= 0) {
                freeChunk = pool[static_cast<std::size_t>(chunk)];
            } else {
                chunk = static_cast<std::int32_t>(pool.size());
                if (pool.capacity() < pool.size() + kChunk)
                    pool.reserve(pool.size() + pool.size() / 2 + 64 * kChunk);
                pool.resize(pool.size() + kChunk);
            }
            pool[static_cast<std::size_t>(chunk)] = -1;
            if (n == 0)
                head[static_cast<std::size_t>(r)] = chunk;
            else
                pool[static_cast<std::size_t>(tail[static_cast<std::size_t>(r)])] = chunk;
            tail[static_cast<std::size_t>(r)] = chunk;
        }
        pool[static_cast<std::size_t>(tail[static_cast<std::size_t>(r)] + 1 + place)] = value;
        ++n;
    }

    // Calls visit(value) for row r's list in order, and empties it.
    template <typename Visit>
    void Take(std::int32_t r, Visit visit)
    {
        const std::int32_t n = count[static_cast<std::size_t>(r)];
        if (n == 0)
            return;
        std::int32_t chunk = head[static_cast<std::size_t>(r)];
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t place = k % (kChunk - 1);
            if (place == 0 && k > 0) {
                const std::int32_t next = pool[static_cast<std::size_t>(chunk)];
                pool[static_cast<std::size_t>(chunk)] = freeChunk;
                freeChunk = chunk;
                chunk = next;
            }
            visit(pool[static_cast<std::size_t>(chunk + 1 + place)]);
        }
        pool[static_cast<std::size_t>(chunk)] = freeChunk;
        freeChunk = chunk;
        count[static_cast<std::size_t>(r)] = 0;
    }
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
    WorkArray<DenseCell> dense;
    std::vector<std::uint64_t> present;
    std::vector<std::uint64_t> pivotBits;
    std::vector<real> pivotDense;                 // the pivot row's values by dense column
    // The fill-in of each dense row, by dense row and in the order made: its
    // slots (after the row's slots of the switch) are made when the dense
    // part ends, and its columns come first in the row's list (newest first).
    std::vector<std::int32_t> denseFillCount;
    WorkArray<std::int32_t> denseFill;            // dense row * size + k: the column
    std::vector<std::int32_t> pivotDenseColumns;  // its entries' dense columns in list order
    // The dense part with its updates delayed: an entry takes every update
    // from the earlier steps at once, in step order, when its row or its
    // column is pivoted, from the multipliers kept in its row and the pivot
    // rows' entries kept by column and step (upper). The columns of the
    // square array are moved as they are pivoted, so that a row's
    // multipliers stand in step order at its start (place) and its unpivoted
    // entries after them.
    std::vector<std::int32_t> place, columnAt;  // dense column -> place in the rows, and back
    std::vector<std::int32_t> rowAtStep;        // the dense row pivoted at each step of the dense part
    std::vector<std::int32_t> pivotedAt;        // each dense row's step (the dense size while unpivoted)
    std::vector<std::int32_t> current;          // each dense row's steps applied to its unpivoted entries
    WorkArray<SplitReal> upper;                 // dense column * size + step: the pivot row's entry, 0 where none
    std::vector<std::int32_t> updated;          // rows of the pivot column in list order
    std::vector<real> multipliers;              // their multipliers
    std::vector<real> rowValues;                // a row of the square array in dense column order
    // Rows updated when needed (see Factorization::lazy): a bit for each
    // (row, column) entry a row holds in an unpivoted column, each row's
    // steps applied and the last step that reached it (counted from the
    // block's first), and each step's pivot.
    std::vector<std::uint64_t> held;
    std::vector<std::int32_t> applied, lastReached;
    // The fill-in of a row updated when needed, while it waits: its columns
    // in the order made, so that the row's slots, values and records are
    // made once, when the row is next needed (see Factorization::Held).
    RowLists waiting;
    // The steps that reached each row since it was last brought up to date,
    // by runs within a panel: the first and last step of each run that has
    // ended, and of the one under way (runFrom, -1 when none).
    RowLists runs;
    std::vector<std::int32_t> runFrom;
    std::vector<std::int32_t> slotOf;  // a row's slot of each column while it is brought up to date
    std::vector<real> stepPivot;
    std::vector<std::pair<std::int32_t, std::uint64_t>> pivotWords;  // the pivot row's columns by word of bits
    std::vector<std::uint64_t> heldScratch;  // a row of bits, clear between steps
    // The pivot rows' entries in the columns then unpivoted, by panel: a run
    // of steps in which each pivot row holds the columns of the one before
    // it less the new pivot column. A panel keeps the columns of its first
    // step (its places) and, for each of its steps, a row of values by place
    // (the places of columns pivoted by then are not read), so that a row
    // reached by several of its steps takes them with its entries held.
    struct Panel {
        std::int32_t head;    // its first step
        std::int32_t width;   // its places
        std::int32_t open;    // places whose column is still unpivoted
        std::int64_t places;  // its first place in panelColumn and panelPivoted
        std::int64_t values;  // its first step's row in panelValue
        // Its values kept split into two doubles (see SplitReal), or whole
        // (some value could not be split).
        bool split;
    };
    std::vector<Panel> panels;
    std::vector<std::int32_t> stepPanel;  // by step: its panel
    std::vector<std::int32_t> stepPlace;  // by step: the place of its pivot column (-1 for a panel's first)
    WorkArray<std::int32_t> panelColumn;  // by place: the column
    WorkArray<std::int32_t> panelPivoted; // by place: the step that pivoted its column (the block's size while none has)
    WorkArray<DenseCell> panelValue;
    std::vector<SplitReal> pivotSplit;  // the pivot row's values split, while a step is stored
    std::vector<std::int32_t> placeOf, placePanel;  // by column: its place in the last panel, and that panel
    std::vector<std::pair<std::int32_t, std::int32_t>> pending;  // (step, slot) of a row's multipliers to make
    std::vector<std::int32_t> runPlaces;  // the places a run of steps updates
    std::vector<real> runMultipliers;
    WorkArray<real> lazyRow;  // a row's values by column while it is updated; 0 elsewhere
    // Substitution and relinking.
    WorkArray<real> x;
    // The fill-in by row (fillRowBegin, a row's range) and, within each row,
    // by column: its records are made in this order, which is the order the
    // relinked lists walk them.
    std::vector<std::int32_t> fillByRow, fillRowBegin;
    std::vector<std::int32_t> pivotSlot;  // each row's slot of its pivot, -1 when none
    // Factorisations counted, so that a plan knows whether another one has
    // used these arrays since it was made.
    std::uint64_t generation = 0;
    // The plan: a factorisation's steps kept for the next factorisation of
    // the same block (see Factorization::Refactor). While the factorisation
    // runs, slots are a row's own numbers and each update row's number comes
    // before its slots; once it is made, slots index the shared arrays.
    // (The step's pivot row and column are in the orders above.)
    struct PlanStep {
        std::int32_t pivot;        // the pivot's slot
        std::int32_t entries;      // the pivot row's other entries in unpivoted columns
        std::int32_t rows;         // rows updated
    };
    std::vector<PlanStep> planSteps;
    // Each step's entries; ~slot for an entry that the pivot choice prefers
    // to the pivot whenever it is large enough.
    WorkArray<std::int32_t> planEntries;
    // Each updated row: the slot of its multiplier, then the slots that the
    // step's entries update, in the order of the entries.
    WorkArray<std::int32_t> planUpdates;
    // The pivots (row, column) of a plan's steps that passed its checks
    // before one failed: the factorisation that follows takes them without
    // the pivot search, and searches from the step that failed.
    std::vector<std::pair<std::int32_t, std::int32_t>> plannedPivots;
    // Each row's slots in the order of its list (by the row's slots), in an
    // array free once a factorisation is made.
    WorkArray<std::int32_t>& listed = activeColumn;
    bool planMade = false;
    // Whether the plan's rows were checked on the structure it now stands
    // for: a factorisation that made fill-in chose its rows on the structure
    // without it.
    bool planRowsChecked = false;
    const TModuleRec* planModule = nullptr;
    std::int32_t planFirst = 0, planLast = 0;
    std::uint64_t planGeneration = 0;
    // The step at which the last factorisation turned dense, and its block.
    // The next factorisation of the block meets the fill-in of the last
    // among its entries from the first step, which makes its rows look dense
    // at once; it takes the sparse steps first as the last one did, whose
    // updates cost no more than they did then, rather than turning dense at
    // the first step and doing the arithmetic of the whole square.
    const TModuleRec* denseModule = nullptr;
    std::int32_t denseFirst = 0, denseLast = 0, denseStep = 0;
    std::uint64_t denseGeneration = 0;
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
// room is the size it may grow to without being moved.
template <typename T, typename A>
void Remake(std::vector<T, A>& v, std::size_t n, std::size_t room = 0)
{
    if (v.capacity() < n) {
        std::vector<T, A>().swap(v);
        v.reserve(std::max(n, room));
    }
    v.resize(n);
}

// At least n elements, the ones before kept: the array grows by half again
// at a time, so that a step's room is not made element by element.
template <typename T, typename A>
inline void Reserve(std::vector<T, A>& v, std::size_t n)
{
    if (v.size() >= n)
        return;
    if (v.capacity() < n)
        v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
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
    // Whether the steps are being written to the plan: a solve's
    // factorisation that stays sparse.
    bool planning = false;
    // Whether this factorisation runs on the plan (the rows' lists are then
    // in the order s.listed gives).
    bool onPlan = false;
    // The plan's entries and updates written so far (the arrays are longer).
    std::size_t planEntriesAt = 0, planAt = 0;
    bool delayed = false;         // the dense part's updates are delayed (see FactorWorkspace)
    // Rows take the updates of the steps that reach them only when they are
    // needed: the block has filled in (SparseLazyRowEntries). The structure
    // (fill-in, counts, lists) changes at each step as before.
    bool lazy = false;
    bool lazyEnded = false;  // (once ended, not taken up again)
    std::size_t heldWords = 0;  // words of a row's bits in s.held
    std::int32_t denseStep = 0;   // steps taken in the dense part while they are

    Factorization(TModuleRec& module, bool solve)
        : m(module), first(module.BlockFirstRow), last(module.BlockLastRow),
          size(module.BlockLastRow >= module.BlockFirstRow ? module.BlockLastRow - module.BlockFirstRow + 1 : 0),
          solving(solve)
    {
        ++s.generation;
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
        // A large block's arrays (some 300 bytes a row where it stays sparse)
        // are made present in bulk where the process has small pages.
        if (size >= 1024)
            FaultInHeapAhead(static_cast<std::size_t>(size) * 320);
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
            const GatherWalk walk = GatherInOneWalk();
            if (walk == GatherWalk::unordered)
                return false;
            if (walk == GatherWalk::done)
                return GatherColumns();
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
                s.slots[r] = Span{static_cast<std::int32_t>(inside), count, GatheredRoom(count)};
                s.active[r] = s.slots[r];
                s.outside[r] = Span{static_cast<std::int32_t>(outside), away, away};
                s.originals[r] = count;
                s.live[r] = count;
                inside += static_cast<std::size_t>(GatheredRoom(count));
                outside += static_cast<std::size_t>(away);
            }
            // A block small enough to turn dense may fill in many times over:
            // its rows then move to the end of these arrays as they grow (and
            // once more as its dense part ends), and arrays made with room for
            // that are not copied as they grow.
            const std::size_t dense = static_cast<std::size_t>(std::min<std::int64_t>(n, SparseDenseRowsLimit));
            const std::size_t room =
                static_cast<std::int64_t>(n) <= 2 * SparseDenseRowsLimit ? 2 * inside + dense * dense : 0;
            Remake(s.slotColumn, inside, room);
            Remake(s.activeColumn, inside, room);
            Remake(s.activeSlot, inside, room);
            Remake(s.slotValue, inside, room);
            Remake(s.slotRecord, inside, room);
            Remake(s.outsideRecord, outside);
            for (std::int32_t r = 0; r < size; ++r) {
                const Span slots = s.slots[r];
                std::int32_t* columns = s.slotColumn.data() + slots.begin;
                real* values = s.slotValue.data() + slots.begin;
                TSparseElementRec** records = s.slotRecord.data() + slots.begin;
                TSparseElementRec** away = s.outsideRecord.data() + s.outside[r].begin;
                std::int32_t k = 0;
                for (TSparseElementRec* e = m.RowHeads[first + r]; e; e = e->nextInRow) {
                    if (!InBlock(e->column)) {
                        *away++ = e;
                        continue;
                    }
                    columns[k] = e->column - first;
                    Move(values[k], e->value);
                    records[k] = e;
                    ++k;
                }
                ActiveFromSlots(r);
            }
        } catch (const std::bad_alloc&) {
            allocationFailed = true;
            return false;
        }
        return GatherColumns();
    }

    // The active entries of a gathered row: its slots read backwards.
    void ActiveFromSlots(std::int32_t r)
    {
        const Span slots = s.slots[r];
        const std::int32_t* columns = s.slotColumn.data() + slots.begin;
        std::int32_t* activeColumns = s.activeColumn.data() + slots.begin + slots.count;
        std::int32_t* activeSlots = s.activeSlot.data() + slots.begin + slots.count;
        for (std::int32_t k = 0; k < slots.count; ++k) {
            *--activeColumns = columns[k];
            *--activeSlots = k;
        }
    }

    enum class GatherWalk { done, unordered, noRoom };

    // Gather's rows in one walk of the lists, within the room the arrays
    // already have (a block gathered before; Gather would keep arrays that
    // large as they are): noRoom, with nothing that counts changed, when
    // they would outgrow it.
    GatherWalk GatherInOneWalk()
    {
        const std::size_t room = std::min({s.slotColumn.capacity(), s.slotValue.capacity(), s.slotRecord.capacity(),
                                           s.activeColumn.capacity(), s.activeSlot.capacity()});
        const std::size_t awayRoom = s.outsideRecord.capacity();
        if (room == 0)
            return GatherWalk::noRoom;
        // Within their capacity: no allocation, no values written.
        s.slotColumn.resize(room);
        s.slotValue.resize(room);
        s.slotRecord.resize(room);
        s.activeColumn.resize(room);
        s.activeSlot.resize(room);
        s.outsideRecord.resize(awayRoom);
        std::int32_t* columns = s.slotColumn.data();
        real* values = s.slotValue.data();
        TSparseElementRec** records = s.slotRecord.data();
        TSparseElementRec** awayRecords = s.outsideRecord.data();
        std::int32_t* length = s.columnLength.data();
        std::size_t inside = 0, outside = 0;
        for (std::int32_t r = 0; r < size; ++r) {
            const std::size_t begin = inside, awayBegin = outside;
            std::int32_t previous = 0;
            for (TSparseElementRec* e = m.RowHeads[first + r]; e; e = e->nextInRow) {
                if (e->column <= previous)
                    return GatherWalk::unordered;
                previous = e->column;
                if (InBlock(e->column)) {
                    if (inside >= room)
                        return GatherWalk::noRoom;
                    const std::int32_t c = e->column - first;
                    columns[inside] = c;
                    Move(values[inside], e->value);
                    records[inside] = e;
                    ++length[c];
                    ++inside;
                } else {
                    if (outside >= awayRoom)
                        return GatherWalk::noRoom;
                    awayRecords[outside++] = e;
                }
            }
            const auto count = static_cast<std::int32_t>(inside - begin);
            const auto away = static_cast<std::int32_t>(outside - awayBegin);
            s.slots[r] = Span{static_cast<std::int32_t>(begin), count, GatheredRoom(count)};
            s.active[r] = s.slots[r];
            s.outside[r] = Span{static_cast<std::int32_t>(awayBegin), away, away};
            s.originals[r] = count;
            s.live[r] = count;
            inside += static_cast<std::size_t>(GatheredRoom(count) - count);
            if (inside > room)
                return GatherWalk::noRoom;
            ActiveFromSlots(r);
        }
        s.slotColumn.resize(inside);
        s.slotValue.resize(inside);
        s.slotRecord.resize(inside);
        s.activeColumn.resize(inside);
        s.activeSlot.resize(inside);
        s.outsideRecord.resize(outside);
        return GatherWalk::done;
    }

    // The rest of Gather once the rows are in their slots: each column's
    // original rows, the marks and the map.
    bool GatherColumns()
    {
        try {
            const auto n = static_cast<std::size_t>(size);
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
                const std::int32_t* columns = s.slotColumn.data() + slots.begin;
                for (std::int32_t k = 0; k < slots.count; ++k)
                    originalRows[place[columns[k]]++] = r;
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

    // The counts and lists of a fill-in entry made at row r's slot in
    // column l; returns the slot.
    [[gnu::always_inline]] std::int32_t Filled(std::int32_t r, std::int32_t l, std::int32_t slot)
    {
        ++s.live[r];
        ++activeEntries;
        s.fillNext.push_back(s.columnFillHead[l]);
        s.fillRow.push_back(r);
        s.columnFillHead[l] = static_cast<std::int32_t>(s.fillRow.size()) - 1;
        ++s.columnLength[l];
        s.fill.emplace_back(r, slot);
        return slot;
    }

    std::int32_t AddFill(std::int32_t r, std::int32_t l, real value)
    {
        if (lazy)
            return AddWaitingFill(r, l);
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
        return Filled(r, l, slot);
    }

    // AddFill for a row updated when needed: the entry waits, by its column
    // alone, until the row is next needed (its value is 0 until then).
    std::int32_t AddWaitingFill(std::int32_t r, std::int32_t l)
    {
        const std::int32_t slot = s.slots[r].count + s.waiting.count[static_cast<std::size_t>(r)];
        s.waiting.Append(r, l);
        return Filled(r, l, slot);
    }

    // The fill-in waiting for row r takes its slots (value 0) and its place
    // among the row's unpivoted entries, in the order it was made.
    void Held(std::int32_t r)
    {
        const std::int32_t waiting = s.waiting.count[static_cast<std::size_t>(r)];
        if (waiting == 0)
            return;
        // Room for them all at once (and an eighth more, for what the rest
        // of the factorisation may add once it turns dense).
        if (s.slots[r].count + waiting > s.slots[r].capacity)
            MoveSlots(r, GatheredRoom(s.slots[r].count + waiting));
        if (s.active[r].count + waiting > s.active[r].capacity)
            MoveActive(r, GatheredRoom(s.active[r].count + waiting));
        Span& slots = s.slots[r];
        Span& active = s.active[r];
        s.waiting.Take(r, [&](std::int32_t l) {
            const std::int32_t slot = slots.count++;
            const auto at = static_cast<std::size_t>(slots.begin + slot);
            s.slotColumn[at] = l;
            s.slotValue[at] = 0;
            s.slotRecord[at] = nullptr;
            const auto i = static_cast<std::size_t>(active.begin + active.count++);
            s.activeColumn[i] = l;
            s.activeSlot[i] = slot;
        });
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
        // (Entries whose column is pivoted are marked dead, or with lazy
        // updates left in place.)
        for (std::int32_t i = active.count; i-- > 0;)
            if (Live(columns[i]) && std::fabs(values[slots[i]]) >= largest)
                largest = std::fabs(values[slots[i]]);
        const real threshold = kPivotThreshold * largest;
        std::int32_t best = kNoColumnLength;
        std::int32_t candidate = -1;
        for (std::int32_t i = active.count; i-- > 0;) {
            if (!Live(columns[i]))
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
        std::int32_t* targets = nullptr;
        if (planning) {
            s.planUpdates[planAt++] = r;
            s.planUpdates[planAt++] = s.activeSlot[gk];
            targets = s.planUpdates.data() + planAt;
            planAt += s.pivotColumns.size();
        }
        s.activeColumn[gk] = kDead;
        at[g] = -1;
        --s.live[r];
        --activeEntries;
        const std::size_t pivotCount = s.pivotColumns.size();
        for (std::size_t k = 0; k < pivotCount; ++k) {
            const std::int32_t c = s.pivotColumns[k];
            const std::int32_t i = at[c];
            std::int32_t slot = 0;
            if (i >= 0) {
                slot = s.activeSlot[static_cast<std::size_t>(s.active[r].begin + i)];
                real& v = SlotValue(r, slot);
                v = v - multiplier * s.pivotValues[k];
            } else {
                const real zero = 0;
                slot = AddFill(r, c, zero - multiplier * s.pivotValues[k]);
            }
            if (targets)
                targets[k] = slot;
        }
        Compact(r);
    }

    void EliminatePivot(std::int32_t f, std::int32_t g, std::int32_t step, real pivot)
    {
        if (lazy) {
            EliminateLazy(f, g, step, pivot);
            return;
        }
        if (denseMode) {
            if (delayed && EliminateDelayed(f, g, pivot))
                return;
            EndDelayedUpdates();
            EliminateDense(f, g, pivot);
            return;
        }
        // The pivot row's entries in the columns still unpivoted, in list
        // order; they do not change while the other rows are updated.
        s.pivotColumns.clear();
        s.pivotValues.clear();
        if (planning)
            Reserve(s.planEntries, planEntriesAt + static_cast<std::size_t>(s.active[f].count));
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
                if (planning)
                    s.planEntries[planEntriesAt++] = s.activeSlot[k];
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
            // The slots updated, by the pivot row's entries.
            std::int32_t* targets = nullptr;
            if (planning) {
                s.planUpdates[planAt++] = r;
                s.planUpdates[planAt++] = slots[gi];
                targets = s.planUpdates.data() + planAt;
                planAt += pivotCount;
            }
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
                if (targets)
                    targets[k & 0xFFFFFFFF] = slots[i];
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
                        const std::int32_t slot = AddFill(r, s.pivotColumns[k], zero - multiplier * s.pivotValues[k]);
                        if (targets)
                            targets[k] = slot;
                    }
            }
            Compact(r);
        };
        // Room for the plan's step: at most a row for each element of column g.
        const std::size_t before = planAt;
        if (planning)
            Reserve(s.planUpdates, before + static_cast<std::size_t>(s.columnLength[g]) * (pivotCount + 2));
        UpdateColumnRows(g, update);
        if (planning) {
            const std::int32_t rows = static_cast<std::int32_t>((planAt - before) / (pivotCount + 2));
            s.planSteps.push_back({s.pivotSlot[f], static_cast<std::int32_t>(pivotCount), rows});
        }
    }

    // ---- Rows updated when needed -----------------------------------------
    //
    // Once a block has filled in, walking each updated row for the entries a
    // step changes costs many times the arithmetic. A row then takes the
    // updates of the steps that reach it when it is needed: when it is
    // chosen as a pivot row, before the rest turns dense, and for rows left
    // unpivoted when the factorisation ends. Each entry receives the same
    // operations in the same step order as step by step, and each multiplier
    // is made from its entry as that step would find it. The steps go on
    // changing the structure as before (fill-in from a bit for each entry).

    // From step k on, rows are updated when needed; false (nothing changed)
    // when memory is short.
    bool StartLazy(std::int32_t k)
    {
        const auto n = static_cast<std::size_t>(size);
        const std::size_t w = (n + 63) / 64;
        try {
            s.held.assign(n * w, 0);
            s.heldScratch.assign(w, 0);
            s.applied.assign(n, k - first);
            s.lastReached.assign(n, -2);
            Assign(s.stepPivot, n, real{0});
            s.panels.clear();
            s.stepPanel.assign(n, -1);
            s.stepPlace.assign(n, -1);
            s.panelColumn.clear();
            s.panelPivoted.clear();
            s.panelValue.clear();
            s.placeOf.assign(n, -1);
            s.placePanel.assign(n, -1);
            Remake(s.lazyRow, n);
            std::fill(s.lazyRow.begin(), s.lazyRow.end(), real{0});
            s.waiting.Reset(n);
            s.runs.Reset(n);
            s.runFrom.assign(n, -1);
            s.slotOf.resize(n);
        } catch (const std::bad_alloc&) {
            std::vector<std::uint64_t>().swap(s.held);
            return false;
        }
        heldWords = w;
        for (std::int32_t r = 0; r < size; ++r) {
            if (s.rowStep[r] != 0)
                continue;
            std::uint64_t* bits = s.held.data() + static_cast<std::size_t>(r) * w;
            const Span& active = s.active[r];
            const std::int32_t* columns = s.activeColumn.data() + active.begin;
            for (std::int32_t i = 0; i < active.count; ++i)
                if (Live(columns[i]))
                    bits[columns[i] / 64] |= std::uint64_t{1} << (columns[i] % 64);
        }
        lazy = true;
        return true;
    }

    // Row f's values brought up to the step k (absolute): the updates of the
    // steps it has not taken, each entry's in step order.
    void BringLazyRowUpToDate(std::int32_t f, std::int32_t k)
    {
        Held(f);
        const std::int32_t from = s.applied[f], to = k - first;
        if (from >= to)
            return;
        s.applied[f] = to;
        const Span& slots = s.slots[f];
        const std::int32_t* columns = s.slotColumn.data() + slots.begin;
        real* values = s.slotValue.data() + slots.begin;
        const std::int32_t* columnStep = s.columnStep.data();
        // The row's slot of each column, and the entries not yet final (in
        // columns unpivoted at the first step to take) by column.
        real* x = s.lazyRow.data();
        std::int32_t* slotOf = s.slotOf.data();
        for (std::int32_t slot = 0; slot < slots.count; ++slot) {
            const std::int32_t c = columns[slot];
            slotOf[c] = slot;
            const std::int32_t st = columnStep[c];
            if (st == 0 || st - first >= from)
                Move(x[c], values[slot]);
        }
        // The row's multipliers still to make, by step: the steps that
        // reached it, each at the slot of its pivot column, by runs.
        auto& pending = s.pending;
        pending.clear();
        std::int32_t runStart = -1;
        auto add = [&](std::int32_t a, std::int32_t e) {
            for (std::int32_t t = a; t <= e; ++t)
                pending.emplace_back(t, slotOf[s.columnOrder[static_cast<std::size_t>(t)] - first]);
        };
        s.runs.Take(f, [&](std::int32_t step) {
            if (runStart < 0) {
                runStart = step;
            } else {
                add(runStart, step);
                runStart = -1;
            }
        });
        std::int32_t& open = s.runFrom[static_cast<std::size_t>(f)];
        if (open >= 0)
            add(open, s.lastReached[static_cast<std::size_t>(f)]);
        open = -1;
        // The steps by runs within a panel (a row reached by a step of a
        // panel is reached by each later one: the pivot row left it the
        // next pivot column).
        for (std::size_t i = 0; i < pending.size();) {
            std::size_t j = i;
            const std::int32_t panel = s.stepPanel[static_cast<std::size_t>(pending[i].first)];
            while (j + 1 < pending.size() && pending[j + 1].first == pending[j].first + 1 &&
                   s.stepPanel[static_cast<std::size_t>(pending[j + 1].first)] == panel)
                ++j;
            TakeRun(x, values, columns, i, j);
            i = j + 1;
        }
        for (std::int32_t slot = 0; slot < slots.count; ++slot)
            if (columnStep[columns[slot]] == 0) {
                Move(values[slot], x[columns[slot]]);
                x[columns[slot]] = 0;
            }
    }

    // The steps pending[i..j] (one panel's, consecutive) on the row whose
    // values by column are x: the multipliers in step order, each made once
    // the steps before it have updated its entry, then every entry the
    // steps reach, each taking them in step order.
    void TakeRun(real* x, real* values, const std::int32_t* columns, std::size_t i, std::size_t j)
    {
        const FactorWorkspace::Panel& panel =
            s.panels[static_cast<std::size_t>(s.stepPanel[static_cast<std::size_t>(s.pending[i].first)])];
        if (panel.split)
            TakeRunOf(x, values, columns, i, j, panel, [](const DenseCell& c) { return Joined(c.split); });
        else
            TakeRunOf(x, values, columns, i, j, panel, [](const DenseCell& c) { return c.value; });
    }

    template <typename Value>
    void TakeRunOf(real* x, real* values, const std::int32_t* columns, std::size_t i, std::size_t j,
                   const FactorWorkspace::Panel& panel, Value value)
    {
        const std::int32_t a = s.pending[i].first, e = s.pending[j].first;
        const auto width = static_cast<std::size_t>(panel.width);
        const std::int32_t* placeColumn = s.panelColumn.data() + panel.places;
        const std::int32_t* pivotedAt = s.panelPivoted.data() + panel.places;
        const DenseCell* first = s.panelValue.data() + panel.values + static_cast<std::size_t>(a - panel.head) * width;
        auto take = [&](std::int32_t k, std::size_t q) { return value(first[static_cast<std::size_t>(k) * width + q]); };
        const auto count = static_cast<std::int32_t>(e - a + 1);
        s.runMultipliers.resize(static_cast<std::size_t>(count));
        real* multipliers = s.runMultipliers.data();
        auto multiplier = [&](std::int32_t k) { return multipliers[k]; };
        // Each multiplier from its entry with the run's earlier steps taken
        // (held in a register, in step order): four entries at a time take
        // the steps before the first of them together, then the rest of
        // theirs in turn.
        auto finish = [&](std::int32_t k, real entry) {
            const std::int32_t t = a + k;
            if (k > 0) {
                // (From the block's first step: those before it are taken.)
                const auto q = static_cast<std::size_t>(s.stepPlace[static_cast<std::size_t>(t)]);
                entry = Subtracted(entry, k & ~3, k, multiplier, [&](std::int32_t m) { return take(m, q); });
            }
            const std::int32_t slot = s.pending[i + static_cast<std::size_t>(k)].second;
            const real made = entry / s.stepPivot[static_cast<std::size_t>(t)];
            values[slot] = made;
            x[columns[slot]] = 0;
            multipliers[k] = made;
        };
        auto entryOf = [&](std::int32_t k) { return x[columns[s.pending[i + static_cast<std::size_t>(k)].second]]; };
        std::int32_t k = 0;
        for (; k + 4 <= count; k += 4) {
            real e0 = entryOf(k), e1 = entryOf(k + 1), e2 = entryOf(k + 2), e3 = entryOf(k + 3);
            if (k > 0) {
                std::size_t q[4];
                for (int c = 0; c < 4; ++c)
                    q[c] = static_cast<std::size_t>(s.stepPlace[static_cast<std::size_t>(a + k + c)]);
                SubtractFour(e0, e1, e2, e3, 0, k, multiplier, [&](int c, std::int32_t m) { return take(m, q[c]); });
            }
            finish(k, e0);
            finish(k + 1, e1);
            finish(k + 2, e2);
            finish(k + 3, e3);
        }
        for (; k < count; ++k) {
            real entry = entryOf(k);
            if (k & ~3) {
                const auto q = static_cast<std::size_t>(s.stepPlace[static_cast<std::size_t>(a + k)]);
                entry = Subtracted(entry, 0, k & ~3, multiplier, [&](std::int32_t m) { return take(m, q); });
            }
            finish(k, entry);
        }
        // The columns still unpivoted after the run.
        std::vector<std::int32_t>& places = s.runPlaces;
        places.clear();
        for (std::size_t q = 0; q < width; ++q)
            if (pivotedAt[q] > e)
                places.push_back(static_cast<std::int32_t>(q));
        std::size_t p = 0;
        for (; p + 4 <= places.size(); p += 4) {
            const std::size_t q[4] = {static_cast<std::size_t>(places[p]), static_cast<std::size_t>(places[p + 1]),
                                      static_cast<std::size_t>(places[p + 2]), static_cast<std::size_t>(places[p + 3])};
            SubtractFour(x[placeColumn[q[0]]], x[placeColumn[q[1]]], x[placeColumn[q[2]]], x[placeColumn[q[3]]], 0, count,
                         multiplier, [&](int c, std::int32_t k) { return take(k, q[c]); });
        }
        for (; p < places.size(); ++p) {
            const auto q = static_cast<std::size_t>(places[p]);
            real& v = x[placeColumn[q]];
            v = Subtracted(v, 0, count, multiplier, [&](std::int32_t k) { return take(k, q); });
        }
    }

    // Every unpivoted row brought up to the step k; then updated step by
    // step again.
    void EndLazy(std::int32_t k)
    {
        if (!lazy)
            return;
        for (std::int32_t r = 0; r < size; ++r)
            if (s.rowStep[r] == 0)
                BringLazyRowUpToDate(r, k);
        lazy = false;
        lazyEnded = true;
    }

    // EliminatePivot with rows updated when needed: the pivot row (up to
    // date) is kept for the rows it reaches, and the structure changes.
    void EliminateLazy(std::int32_t f, std::int32_t g, std::int32_t step, real pivot)
    {
        const std::int32_t t = step - first;
        s.stepPivot[static_cast<std::size_t>(t)] = pivot;
        s.pivotColumns.clear();
        s.pivotValues.clear();
        const Span& active = s.active[f];
        const real* values = s.slotValue.data() + s.slots[f].begin;
        for (std::int32_t i = active.count; i-- > 0;) {
            const auto k = static_cast<std::size_t>(active.begin + i);
            const std::int32_t c = s.activeColumn[k];
            if (c == g || !Live(c))
                continue;
            s.pivotColumns.push_back(c);
            s.pivotValues.push_back(values[s.activeSlot[k]]);
        }
        const std::size_t pivotCount = s.pivotColumns.size();
        // Whether the step goes on with the last panel: its pivot row holds
        // that panel's unpivoted columns less this step's.
        const auto id = static_cast<std::int32_t>(s.panels.size()) - 1;
        bool goesOn = id >= 0 && s.placePanel[g] == id && t == s.panels.back().head + StepsOf(s.panels.back()) &&
                      static_cast<std::int32_t>(pivotCount) == s.panels.back().open - 1;
        for (std::size_t k = 0; goesOn && k < pivotCount; ++k) {
            const std::int32_t c = s.pivotColumns[k];
            goesOn = s.placePanel[c] == id && s.panelPivoted[s.panels.back().places + s.placeOf[c]] == size;
        }
        // The row's values split where each can be: a panel keeps one kind,
        // and a row of the other kind starts a panel of its own.
        s.pivotSplit.resize(pivotCount);
        bool split = true;
        for (std::size_t k = 0; k < pivotCount && split; ++k)
            split = SplitExactly(s.pivotValues[k], s.pivotSplit[k]);
        auto store = [&](DenseCell& cell, std::size_t k) {
            if (split)
                cell.split = s.pivotSplit[k];
            else
                cell.value = s.pivotValues[k];
        };
        if (goesOn && s.panels.back().split == split) {
            FactorWorkspace::Panel& panel = s.panels.back();
            const std::int32_t q = s.placeOf[g];
            s.panelPivoted[panel.places + q] = t;
            s.stepPlace[static_cast<std::size_t>(t)] = q;
            --panel.open;
            const std::size_t at = s.panelValue.size();
            Reserve(s.panelValue, at + static_cast<std::size_t>(panel.width));
            DenseCell* row = s.panelValue.data() + at;
            for (std::size_t k = 0; k < pivotCount; ++k)
                store(row[s.placeOf[s.pivotColumns[k]]], k);
        } else {
            const auto places = static_cast<std::int64_t>(s.panelColumn.size());
            s.panels.push_back({t, static_cast<std::int32_t>(pivotCount), static_cast<std::int32_t>(pivotCount), places,
                                static_cast<std::int64_t>(s.panelValue.size()), split});
            Reserve(s.panelColumn, static_cast<std::size_t>(places) + pivotCount);
            Reserve(s.panelPivoted, static_cast<std::size_t>(places) + pivotCount);
            Reserve(s.panelValue, s.panelValue.size() + pivotCount);
            DenseCell* row = s.panelValue.data() + s.panelValue.size() - pivotCount;
            const auto id = static_cast<std::int32_t>(s.panels.size()) - 1;
            for (std::size_t k = 0; k < pivotCount; ++k) {
                const std::int32_t c = s.pivotColumns[k];
                s.panelColumn[static_cast<std::size_t>(places) + k] = c;
                s.panelPivoted[static_cast<std::size_t>(places) + k] = size;
                s.placeOf[c] = static_cast<std::int32_t>(k);
                s.placePanel[c] = id;
                store(row[k], k);
            }
            s.stepPlace[static_cast<std::size_t>(t)] = -1;
        }
        s.stepPanel[static_cast<std::size_t>(t)] = static_cast<std::int32_t>(s.panels.size()) - 1;
        const std::size_t w = heldWords;
        // The pivot row's columns as words of bits, in the order of the
        // words: a row is looked at word by word (its bits are read in
        // order, rather than at a line of its own for each column) for
        // columns it lacks.
        auto& words = s.pivotWords;
        words.clear();
        std::uint64_t* scratch = s.heldScratch.data();
        for (const std::int32_t c : s.pivotColumns) {
            std::uint64_t& word = scratch[c / 64];
            if (word == 0)
                words.emplace_back(c / 64, 0);
            word |= std::uint64_t{1} << (c % 64);
        }
        std::sort(words.begin(), words.end());
        for (auto& [at, mask] : words) {
            mask = scratch[at];
            scratch[at] = 0;
        }
        // The rows the step reaches, in list order; each row's bits are asked
        // for some rows ahead (a large block's bits are far beyond the cache).
        auto& rows = s.updated;
        rows.clear();
        WalkColumn(g, [&](std::int32_t r) {
            if (s.rowStep[r] == 0)
                rows.push_back(r);
        });
        constexpr std::size_t kAhead = 6;
        const std::size_t lines = words.empty() ? 0 : static_cast<std::size_t>(words.back().first / 8 - words.front().first / 8);
        auto ask = [&](std::int32_t r) {
            if (words.empty())
                return;
            const std::uint64_t* bits = s.held.data() + static_cast<std::size_t>(r) * w;
            __builtin_prefetch(bits + words.front().first);
            if (lines > 0)
                __builtin_prefetch(bits + words.back().first);
            if (lines > 1)
                __builtin_prefetch(bits + words[words.size() / 2].first);
        };
        for (std::size_t i = 0; i < rows.size() && i < kAhead; ++i)
            ask(rows[i]);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + kAhead < rows.size())
                ask(rows[i + kAhead]);
            const std::int32_t r = rows[i];
            ReachLazyRow(r, t, goesOn, words, pivotCount);
            Remove(r);
            s.count[r] = RowCount(r);
            Insert(r);
        }
    }

    // Step t (from the block's first) reaches row r: the row's runs, and
    // the pivot row's columns it lacks become its fill-in, made in the
    // pivot row's list order (its value comes with the update).
    void ReachLazyRow(std::int32_t r, std::int32_t t, bool goesOn,
                      const std::vector<std::pair<std::int32_t, std::uint64_t>>& words, std::size_t pivotCount)
    {
        --s.live[r];
        --activeEntries;
        const std::int32_t reached = s.lastReached[r];
        s.lastReached[r] = t;
        // The step goes on with the row's run, or ends it and starts one.
        std::int32_t& from = s.runFrom[static_cast<std::size_t>(r)];
        if (from < 0 || reached != t - 1 || s.stepPanel[static_cast<std::size_t>(t - 1)] != s.stepPanel[static_cast<std::size_t>(t)]) {
            if (from >= 0) {
                s.runs.Append(r, from);
                s.runs.Append(r, reached);
            }
            from = t;
        }
        // A row the panel's last step reached holds every column this
        // step's pivot row holds.
        if (goesOn && reached == t - 1)
            return;
        std::uint64_t* bits = s.held.data() + static_cast<std::size_t>(r) * heldWords;
        bool lacks = false;
        for (const auto& [at, mask] : words)
            if ((mask & ~bits[at]) != 0) {
                lacks = true;
                break;
            }
        if (!lacks)
            return;
        for (std::size_t k = 0; k < pivotCount; ++k) {
            const std::int32_t c = s.pivotColumns[k];
            std::uint64_t& word = bits[c / 64];
            const std::uint64_t bit = std::uint64_t{1} << (c % 64);
            if (word & bit)
                continue;
            word |= bit;
            AddFill(r, c, real{0});
        }
    }

    // Steps a panel has taken so far.
    std::int32_t StepsOf(const FactorWorkspace::Panel& panel) const { return panel.width - panel.open + 1; }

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
            Remake(s.dense, n * n);
            // Entries that are not there hold 0, which delayed updates read.
            for (DenseCell& cell : s.dense)
                cell.value = 0;
            s.present.assign(n * w, 0);
            s.pivotBits.assign(w, 0);
            s.pivotDense.assign(n, 0);
            s.denseFillCount.assign(n, 0);
            Remake(s.denseFill, n * n);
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
                    s.dense[static_cast<std::size_t>(d) * n + j].value = values[s.activeSlot[k]];
                    s.present[static_cast<std::size_t>(d) * w + j / 64] |= std::uint64_t{1} << (j % 64);
                }
            }
        } catch (const std::bad_alloc&) {
            WorkArray<DenseCell>().swap(s.dense);
            return false;
        }
        denseMode = true;
        denseSize = remaining;
        words = (remaining + 63) / 64;
        mapped = false;
        std::vector<std::int32_t>().swap(s.where);
        StartDelayedUpdates();
        return true;
    }

    DenseCell* DenseRow(std::int32_t r) { return s.dense.data() + static_cast<std::size_t>(s.denseRow[r]) * static_cast<std::size_t>(denseSize); }
    const DenseCell* DenseRow(std::int32_t r) const { return s.dense.data() + static_cast<std::size_t>(s.denseRow[r]) * static_cast<std::size_t>(denseSize); }

    // The place of a dense column's entries in the rows of the square array.
    std::int32_t Place(std::int32_t denseColumn) const { return delayed ? s.place[static_cast<std::size_t>(denseColumn)] : denseColumn; }

    bool Present(std::int32_t denseRow, std::int32_t denseColumn) const
    {
        const std::size_t bit = static_cast<std::size_t>(denseRow) * static_cast<std::size_t>(words) * 64 +
                                static_cast<std::size_t>(denseColumn);
        return (s.present[bit / 64] >> (bit % 64)) & 1;
    }

    // ---- Delayed updates of the dense part ---------------------------------
    //
    // The entries of the square array are updated step by step as before
    // (right-looking), or, with delayed updates, each at once when its row is
    // chosen as a pivot row or its column pivoted: the same operations on
    // each entry in the same order, each entry loaded and stored once. The
    // updates run over every step, an entry that a pivot row or a multiplier
    // does not hold counting as 0; each such term changes nothing but the
    // sign of a zero (every multiplier and pivot row entry being a finite
    // number), so a result of zero is worked out again over the entries that
    // are there. A value that cannot be split exactly, or one that is not a
    // number, ends the delay: the entries are brought up to date and the
    // steps go on as before.

    void StartDelayedUpdates()
    {
        delayed = false;
        if (!SparseDenseDelayedUpdates)
            return;
        const auto n = static_cast<std::size_t>(denseSize);
        try {
            Remake(s.upper, n * n);
            s.place.resize(n);
            s.columnAt.resize(n);
            for (std::size_t j = 0; j < n; ++j)
                s.place[j] = s.columnAt[j] = static_cast<std::int32_t>(j);
            s.rowAtStep.assign(n, -1);
            s.pivotedAt.assign(n, denseSize);
            s.current.assign(n, 0);
            s.rowValues.resize(n);
        } catch (const std::bad_alloc&) {
            WorkArray<SplitReal>().swap(s.upper);
            return;
        }
        delayed = true;
        denseStep = 0;
    }

    // The updates of steps from..to - 1 on the entry at place p of dense row
    // d, as the elimination step by step makes them: only where the row holds
    // the step's multiplier and the pivot row an entry in its column.
    real ExactlyUpdated(std::int32_t d, std::int32_t p, real value, std::int32_t from, std::int32_t to) const
    {
        const auto n = static_cast<std::size_t>(denseSize);
        const DenseCell* row = s.dense.data() + static_cast<std::size_t>(d) * n;
        const std::int32_t c = s.columnAt[static_cast<std::size_t>(p)];
        const SplitReal* up = s.upper.data() + static_cast<std::size_t>(c) * n;
        for (std::int32_t t = from; t < to; ++t)
            if (Present(d, s.columnAt[static_cast<std::size_t>(t)]) && Present(s.rowAtStep[static_cast<std::size_t>(t)], c))
                value = value - Joined(row[t].split) * Joined(up[t]);
        return value;
    }

    // Brings the unpivoted entries of row f (places from the step on) up to
    // the current step.
    void BringRowUpToDate(std::int32_t f)
    {
        const std::int32_t d = s.denseRow[f];
        const std::int32_t from = s.current[static_cast<std::size_t>(d)], to = denseStep;
        if (from >= to)
            return;
        const std::int32_t n = denseSize;
        DenseCell* row = DenseRow(f);
        const SplitReal* up = s.upper.data();
        const std::int32_t* at = s.columnAt.data();
        auto column = [&](std::int32_t p) { return up + static_cast<std::size_t>(at[p]) * static_cast<std::size_t>(n); };
        auto finish = [&](std::int32_t p, real value) {
            if (value == 0 && Present(d, at[p]))
                value = ExactlyUpdated(d, p, row[p].value, from, to);
            row[p].value = value;
        };
        std::int32_t p = to;
        for (; p + 4 <= n; p += 4) {
            const SplitReal* u0 = column(p);
            const SplitReal* u1 = column(p + 1);
            const SplitReal* u2 = column(p + 2);
            const SplitReal* u3 = column(p + 3);
            real a0 = row[p].value, a1 = row[p + 1].value, a2 = row[p + 2].value, a3 = row[p + 3].value;
            const SplitReal* const u[4] = {u0, u1, u2, u3};
            SubtractFour(a0, a1, a2, a3, from, to, [&](std::int32_t t) { return Joined(row[t].split); },
                         [&](int i, std::int32_t t) { return Joined(u[i][t]); });
            finish(p, a0);
            finish(p + 1, a1);
            finish(p + 2, a2);
            finish(p + 3, a3);
        }
        for (; p < n; ++p) {
            const SplitReal* u = column(p);
            finish(p, Subtracted(row[p].value, from, to, [&](std::int32_t t) { return Joined(row[t].split); },
                                 [&](std::int32_t t) { return Joined(u[t]); }));
        }
        s.current[static_cast<std::size_t>(d)] = to;
    }

    // The entries of column g (place pg) of the rows in s.updated, brought
    // up to date and divided by the pivot, into s.multipliers.
    void Multipliers(std::int32_t gj, real pivot)
    {
        const auto n = static_cast<std::size_t>(denseSize);
        const std::int32_t pg = s.place[static_cast<std::size_t>(gj)];
        const SplitReal* u = s.upper.data() + static_cast<std::size_t>(gj) * n;
        const std::int32_t to = denseStep;
        const std::size_t count = s.updated.size();
        s.multipliers.resize(count);
        auto finish = [&](std::size_t k, real value) {
            const std::int32_t d = s.denseRow[s.updated[k]];
            const std::int32_t from = s.current[static_cast<std::size_t>(d)];
            if (value == 0)
                value = ExactlyUpdated(d, pg, s.dense[static_cast<std::size_t>(d) * n + static_cast<std::size_t>(pg)].value, from, to);
            s.multipliers[k] = value / pivot;
        };
        auto row = [&](std::size_t k) { return s.dense.data() + static_cast<std::size_t>(s.denseRow[s.updated[k]]) * n; };
        auto from = [&](std::size_t k) { return s.current[static_cast<std::size_t>(s.denseRow[s.updated[k]])]; };
        std::size_t k = 0;
        for (; k + 4 <= count; k += 4) {
            const std::int32_t start = from(k);
            if (from(k + 1) != start || from(k + 2) != start || from(k + 3) != start)
                break;
            const DenseCell* r0 = row(k);
            const DenseCell* r1 = row(k + 1);
            const DenseCell* r2 = row(k + 2);
            const DenseCell* r3 = row(k + 3);
            real a0 = r0[pg].value, a1 = r1[pg].value, a2 = r2[pg].value, a3 = r3[pg].value;
            const DenseCell* const r[4] = {r0, r1, r2, r3};
            SubtractFour(a0, a1, a2, a3, start, to, [&](std::int32_t t) { return Joined(u[t]); },
                         [&](int i, std::int32_t t) { return Joined(r[i][t].split); });
            finish(k, a0);
            finish(k + 1, a1);
            finish(k + 2, a2);
            finish(k + 3, a3);
        }
        // Rows whose entries were brought up to date at another step (a
        // row tried and refused as a pivot row), and the last few.
        for (; k < count; ++k) {
            const DenseCell* r = row(k);
            finish(k, Subtracted(r[pg].value, from(k), to, [&](std::int32_t t) { return Joined(r[t].split); },
                                 [&](std::int32_t t) { return Joined(u[t]); }));
        }
    }

    // EliminatePivot with delayed updates: false (nothing changed) when a
    // value met cannot be split exactly.
    bool EliminateDelayed(std::int32_t f, std::int32_t g, real pivot)
    {
        const auto n = static_cast<std::size_t>(denseSize);
        const std::int32_t t = denseStep;
        const std::int32_t df = s.denseRow[f];
        const std::int32_t gj = s.denseColumn[g];
        const std::int32_t pg = s.place[static_cast<std::size_t>(gj)];
        // The pivot row's unpivoted entries (0 where it has none), by column.
        DenseCell* pivotRow = DenseRow(f);
        for (std::int32_t p = t; p < denseSize; ++p) {
            if (p == pg)
                continue;
            const std::int32_t c = s.columnAt[static_cast<std::size_t>(p)];
            SplitReal& u = s.upper[static_cast<std::size_t>(c) * n + static_cast<std::size_t>(t)];
            if (!Present(df, c))
                u = SplitReal{0, 0};
            else if (!SplitExactly(pivotRow[p].value, u))
                return false;
        }
        // The rows of column g in list order (the order of the structure's
        // changes below) and their multipliers.
        s.updated.clear();
        WalkColumn(g, [&](std::int32_t r) {
            if (s.rowStep[r] == 0)
                s.updated.push_back(r);
        });
        Multipliers(gj, pivot);
        for (const real m : s.multipliers) {
            SplitReal unused;
            if (!SplitExactly(m, unused))
                return false;
        }
        // Column g moves to place t in every row; an unpivoted row keeps its
        // multiplier there (0 when it has none).
        const std::int32_t ct = s.columnAt[static_cast<std::size_t>(t)];
        for (std::size_t d = 0; d < n; ++d) {
            DenseCell* row = s.dense.data() + d * n;
            std::swap(row[t], row[pg]);
            if (s.pivotedAt[d] >= t && static_cast<std::int32_t>(d) != df)
                row[t].split = SplitReal{0, 0};
        }
        s.columnAt[static_cast<std::size_t>(pg)] = ct;
        s.place[static_cast<std::size_t>(ct)] = pg;
        s.columnAt[static_cast<std::size_t>(t)] = gj;
        s.place[static_cast<std::size_t>(gj)] = t;
        for (std::size_t k = 0; k < s.updated.size(); ++k) {
            const std::int32_t d = s.denseRow[s.updated[k]];
            SplitExactly(s.multipliers[k], s.dense[static_cast<std::size_t>(d) * n + static_cast<std::size_t>(t)].split);
        }
        s.rowAtStep[static_cast<std::size_t>(t)] = df;
        s.pivotedAt[static_cast<std::size_t>(df)] = t;
        denseStep = t + 1;
        // The structure changes as EliminateDense makes them.
        PivotRowBits(f);
        const std::size_t w = static_cast<std::size_t>(words);
        UpdateColumnRows(g, [&](std::int32_t r) {
            --s.live[r];
            --activeEntries;
            std::uint64_t* present = s.present.data() + static_cast<std::size_t>(s.denseRow[r]) * w;
            FillFromPivotRow(r, present, [](std::size_t) {});  // its value is 0 in the array
        });
        return true;
    }

    // Ends the delay: every unpivoted row brought up to date, the columns
    // back in their places and the multipliers whole.
    void EndDelayedUpdates()
    {
        if (!delayed)
            return;
        const auto n = static_cast<std::size_t>(denseSize);
        for (std::int32_t r = 0; r < size; ++r) {
            const std::int32_t d = s.denseRow[r];
            if (d >= 0 && s.pivotedAt[static_cast<std::size_t>(d)] == denseSize)
                BringRowUpToDate(r);
        }
        for (std::size_t d = 0; d < n; ++d) {
            DenseCell* row = s.dense.data() + d * n;
            const std::int32_t wholeFrom = std::min(s.pivotedAt[d], denseStep);
            for (std::size_t p = 0; p < n; ++p)
                s.rowValues[static_cast<std::size_t>(s.columnAt[p])] =
                    static_cast<std::int32_t>(p) < wholeFrom ? Joined(row[p].split) : row[p].value;
            for (std::size_t j = 0; j < n; ++j)
                row[j].value = s.rowValues[j];
        }
        delayed = false;
    }

    // ChoosePivotColumn on the square array.
    std::int32_t ChooseDensePivotColumn(std::int32_t f, real& pivot, real& magnitude, std::int32_t& slot) const
    {
        const DenseCell* values = DenseRow(f);
        const std::int32_t* dense = s.denseColumn.data();
        auto value = [&](std::int32_t c) { return values[Place(dense[c])].value; };
        real largest = 0;
        WalkDenseRow(f, [&](std::int32_t c, std::int32_t) {
            if (Live(c) && std::fabs(value(c)) >= largest)
                largest = std::fabs(value(c));
        });
        const real threshold = kPivotThreshold * largest;
        std::int32_t best = kNoColumnLength;
        std::int32_t candidate = -1;
        WalkDenseRow(f, [&](std::int32_t c, std::int32_t k) {
            if (!Live(c))
                return;
            const std::int32_t length = s.columnLength[c];
            if (length <= best && std::fabs(value(c)) >= threshold) {
                candidate = c;
                slot = k;
                best = length;
            }
        });
        if (candidate < 0)
            return -1;
        pivot = value(candidate);
        magnitude = std::fabs(pivot);
        return candidate;
    }

    // A fill-in entry of a row in the dense part (its value is in the array).
    void AddDenseFill(std::int32_t r, std::int32_t l)
    {
        const auto d = static_cast<std::size_t>(s.denseRow[r]);
        std::int32_t& made = s.denseFillCount[d];
        const std::int32_t slot = s.slots[r].count + made;
        s.denseFill[d * static_cast<std::size_t>(denseSize) + static_cast<std::size_t>(made++)] = l;
        ++s.live[r];
        ++activeEntries;
        s.fillNext.push_back(s.columnFillHead[l]);
        s.fillRow.push_back(r);
        s.columnFillHead[l] = static_cast<std::int32_t>(s.fillRow.size()) - 1;
        ++s.columnLength[l];
        s.fill.emplace_back(r, slot);
    }

    // Calls visit(column, slot) for a dense row's entries in list order: its
    // fill-in of the dense part newest first, then the entries it had.
    template <typename Visit>
    void WalkDenseRow(std::int32_t r, Visit visit) const
    {
        const auto d = static_cast<std::size_t>(s.denseRow[r]);
        const std::int32_t* fill = s.denseFill.data() + d * static_cast<std::size_t>(denseSize);
        const std::int32_t base = s.slots[r].count;
        for (std::int32_t k = s.denseFillCount[d]; k-- > 0;)
            visit(fill[k], base + k);
        const Span& active = s.active[r];
        for (std::int32_t i = active.count; i-- > 0;) {
            const auto k = static_cast<std::size_t>(active.begin + i);
            visit(s.activeColumn[k], s.activeSlot[k]);
        }
    }

    // The pivot row's entries in the columns still unpivoted (column g is
    // pivoted already), in list order: columns, dense columns, values by dense
    // column and a bit for each.
    void PivotRowBits(std::int32_t f)
    {
        std::uint64_t* pivotBits = s.pivotBits.data();
        std::fill(pivotBits, pivotBits + words, 0);
        s.pivotColumns.clear();
        s.pivotDenseColumns.clear();
        const DenseCell* values = DenseRow(f);
        WalkDenseRow(f, [&](std::int32_t c, std::int32_t) {
            if (!Live(c))
                return;
            const std::int32_t j = s.denseColumn[c];
            s.pivotColumns.push_back(c);
            s.pivotDenseColumns.push_back(j);
            s.pivotDense[static_cast<std::size_t>(j)] = values[Place(j)].value;
            pivotBits[j / 64] |= std::uint64_t{1} << (j % 64);
        });
    }

    // The pivot row's columns that row r lacks become its fill-in, made in
    // the pivot row's list order; made(j) sets the new entry's value.
    template <typename Made>
    void FillFromPivotRow(std::int32_t r, std::uint64_t* present, Made made)
    {
        const std::uint64_t* pivotBits = s.pivotBits.data();
        bool fill = false;
        for (std::int32_t b = 0; b < words && !fill; ++b)
            fill = (pivotBits[b] & ~present[b]) != 0;
        if (!fill)
            return;
        for (std::size_t k = 0; k < s.pivotDenseColumns.size(); ++k) {
            const auto j = static_cast<std::size_t>(s.pivotDenseColumns[k]);
            std::uint64_t& word = present[j / 64];
            const std::uint64_t bit = std::uint64_t{1} << (j % 64);
            if (word & bit)
                continue;
            word |= bit;
            made(j);
            AddDenseFill(r, s.pivotColumns[k]);
        }
    }

    // EliminatePivot on the square array, step by step.
    void EliminateDense(std::int32_t f, std::int32_t g, real pivot)
    {
        const std::size_t w = static_cast<std::size_t>(words);
        PivotRowBits(f);
        const std::uint64_t* pivotBits = s.pivotBits.data();
        const std::int32_t gj = s.denseColumn[g];
        const real* pivotValues = s.pivotDense.data();
        auto update = [&](std::int32_t r) {
            DenseCell* values = DenseRow(r);
            std::uint64_t* present = s.present.data() + static_cast<std::size_t>(s.denseRow[r]) * w;
            // Column g leaves the row's unpivoted entries, keeping the multiplier.
            const real multiplier = values[gj].value / pivot;
            values[gj].value = multiplier;
            --s.live[r];
            --activeEntries;
            for (std::size_t b = 0; b < w; ++b) {
                std::uint64_t both = pivotBits[b] & present[b];
                const std::size_t base = b * 64;
                if (both == ~std::uint64_t{0}) {
                    for (std::size_t t = 0; t < 64; ++t)
                        values[base + t].value = values[base + t].value - multiplier * pivotValues[base + t];
                    continue;
                }
                while (both != 0) {
                    const std::size_t j = base + static_cast<std::size_t>(__builtin_ctzll(both));
                    both &= both - 1;
                    values[j].value = values[j].value - multiplier * pivotValues[j];
                }
            }
            FillFromPivotRow(r, present, [&](std::size_t j) {
                const real zero = 0;
                values[j].value = zero - multiplier * pivotValues[j];
            });
        };
        UpdateColumnRows(g, update);
    }

    // The values of the dense part back in the rows' slots.
    void LeaveDense()
    {
        if (!denseMode)
            return;
        // A row left unpivoted (the block is singular) is brought up to date first.
        bool allPivoted = true;
        if (delayed)
            for (std::int32_t d = 0; d < denseSize; ++d)
                allPivoted = allPivoted && s.pivotedAt[static_cast<std::size_t>(d)] < denseSize;
        if (!allPivoted)
            EndDelayedUpdates();
        for (std::int32_t r = 0; r < size; ++r) {
            const std::int32_t d = s.denseRow[r];
            if (d < 0)
                continue;
            // The row's fill-in of the dense part takes its slots.
            const std::int32_t made = s.denseFillCount[static_cast<std::size_t>(d)];
            if (made > 0) {
                try {
                    if (s.slots[r].count + made > s.slots[r].capacity)
                        MoveSlots(r, s.slots[r].count + made + kRowSlack);
                } catch (const std::bad_alloc&) {
                    allocationFailed = true;
                    s.fill.clear();  // no records for what has no slot
                    continue;
                }
                Span& slots = s.slots[r];
                const std::int32_t* fill = s.denseFill.data() + static_cast<std::size_t>(d) * static_cast<std::size_t>(denseSize);
                for (std::int32_t k = 0; k < made; ++k) {
                    const auto at = static_cast<std::size_t>(slots.begin + slots.count + k);
                    s.slotColumn[at] = fill[k];
                    s.slotRecord[at] = nullptr;
                }
                slots.count += made;
            }
            const DenseCell* values = DenseRow(r);
            // With delayed updates a pivoted row's multipliers are kept split.
            const std::int32_t splitBefore = delayed ? s.pivotedAt[static_cast<std::size_t>(d)] : 0;
            const Span& slots = s.slots[r];
            for (std::int32_t slot = 0; slot < slots.count; ++slot) {
                const auto k = static_cast<std::size_t>(slots.begin + slot);
                const std::int32_t j = s.denseColumn[s.slotColumn[k]];
                if (j < 0)
                    continue;
                const std::int32_t p = Place(j);
                s.slotValue[k] = p < splitBefore ? Joined(values[p].split) : values[p].value;
            }
        }
        denseMode = false;
        delayed = false;
        // The square arrays stay for the block's next factorisation, until
        // the solve releases them.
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
        // A factorisation of the block the last one factored turns dense no
        // earlier than that one did.
        const std::int32_t sparseSteps =
            s.denseModule == &m && s.denseFirst == first && s.denseLast == last && s.denseGeneration + 1 == s.generation
                ? s.denseStep
                : 0;
        s.denseModule = nullptr;
        try {
            for (std::int32_t k = first; k <= last && ErrorNumber <= 0; ++k) {
                const std::int32_t remaining = last - k + 1;
                if (!lazy && !lazyEnded && !denseMode && !mapped &&
                    activeEntries >= static_cast<std::int64_t>(SparseLazyRowEntries) * remaining && StartLazy(k))
                    planning = false;
                if (!denseMode && remaining >= SparseDenseMinimumRows && remaining <= SparseDenseRowsLimit &&
                    k - first >= sparseSteps &&
                    activeEntries * 100 >= static_cast<std::int64_t>(lazy ? SparseLazyDensePercent : SparseDensePercent) * remaining * remaining) {
                    EndLazy(k);
                    planning = !SwitchToDense(remaining) && planning;
                    if (denseMode) {
                        s.denseModule = &m;
                        s.denseFirst = first;
                        s.denseLast = last;
                        s.denseStep = k - first;
                        s.denseGeneration = s.generation;
                    }
                }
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
                    if (delayed && s.live[f] > 0)
                        BringRowUpToDate(f);
                    if (lazy)
                        BringLazyRowUpToDate(f, k);
                    if (static_cast<std::size_t>(k - first) < s.plannedPivots.size() && !denseMode &&
                        f == s.plannedPivots[static_cast<std::size_t>(k - first)].first)
                        g = PlannedPivotColumn(f, s.plannedPivots[static_cast<std::size_t>(k - first)].second, pivot,
                                               magnitude, slot);
                    else
                        g = ChoosePivotColumn(f, pivot, magnitude, slot);
                    if (g < 0) {
                        s.count[f] += 3;
                        if (s.count[f] >= first && s.count[f] <= last)
                            Insert(f);
                    } else {
                        lastMagnitude = magnitude;
                    }
                } while ((g < 0 || magnitude <= kPivotFloor) && attempts < last + 1);
                planning = planning && attempts == 1;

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
        // Rows left unpivoted keep the updates of every step made.
        try {
            EndLazy(first + pivots);
        } catch (const std::bad_alloc&) {
            allocationFailed = true;
        }
        if (lazy) {
            // Memory ran short before every row took its fill-in: what still
            // waits has no slot, and gets no element.
            std::erase_if(s.fill, [&](const std::pair<std::int32_t, std::int32_t>& f) {
                return f.second >= s.slots[f.first].count;
            });
            lazy = false;
        }
        LeaveDense();
        planning = planning && !allocationFailed && failedStep == 0 && ErrorNumber <= 0 && pivots == size;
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

    // The fill-in's slots by row and, within a row, by column.
    void SortFill()
    {
        const auto n = static_cast<std::size_t>(size);
        s.fillRowBegin.assign(n + 1, 0);
        for (const auto& [r, slot] : s.fill)
            ++s.fillRowBegin[static_cast<std::size_t>(r) + 1];
        for (std::size_t r = 0; r < n; ++r)
            s.fillRowBegin[r + 1] += s.fillRowBegin[r];
        Remake(s.fillByRow, s.fill.size());
        // Each row's next place, kept in the row's entry of rowMark.
        std::int64_t* next = s.rowMark.data();
        for (std::size_t r = 0; r < n; ++r)
            next[r] = s.fillRowBegin[r];
        if (s.fill.size() >= 4 * n) {
            // Much fill-in (a block that turned dense): put in order by column
            // first, then by row, keeping the order of the first.
            std::vector<std::int32_t>& byColumn = s.fillRow;  // free once the fill-in is made
            std::vector<std::int32_t>& columnBegin = s.fillNext;
            columnBegin.assign(n + 1, 0);
            for (const auto& [r, slot] : s.fill)
                ++columnBegin[static_cast<std::size_t>(SlotColumn(r, slot)) + 1];
            for (std::size_t c = 0; c < n; ++c)
                columnBegin[c + 1] += columnBegin[c];
            byColumn.resize(s.fill.size());
            for (std::size_t k = 0; k < s.fill.size(); ++k) {
                const auto& [r, slot] = s.fill[k];
                byColumn[static_cast<std::size_t>(columnBegin[static_cast<std::size_t>(SlotColumn(r, slot))]++)] =
                    static_cast<std::int32_t>(k);
            }
            for (const std::int32_t k : byColumn) {
                const auto& [r, slot] = s.fill[static_cast<std::size_t>(k)];
                s.fillByRow[static_cast<std::size_t>(next[r]++)] = slot;
            }
            return;
        }
        for (const auto& [r, slot] : s.fill)
            s.fillByRow[static_cast<std::size_t>(next[r]++)] = slot;
        for (std::size_t r = 0; r < n; ++r) {
            const std::int32_t* columns = s.slotColumn.data() + s.slots[r].begin;
            const auto begin = s.fillByRow.begin() + s.fillRowBegin[r], end = s.fillByRow.begin() + s.fillRowBegin[r + 1];
            if (end - begin > 16)
                std::sort(begin, end, [columns](std::int32_t a, std::int32_t b) { return columns[a] < columns[b]; });
            else if (end - begin > 1)  // (an empty row's range may have no array under it)
                for (auto i = begin + 1; i < end; ++i)
                    for (auto j = i; j > begin && columns[*(j - 1)] > columns[*j]; --j)
                        std::swap(*(j - 1), *j);
        }
    }

    // Records for the fill-in, made row by row in column order: the lists,
    // once relinked, then walk each row's records in the order they lie.
    void MakeFillRecords()
    {
        try {
            SortFill();
            for (std::int32_t r = 0; r < size; ++r)
                for (std::int32_t k = s.fillRowBegin[r]; k < s.fillRowBegin[r + 1]; ++k) {
                    const std::int32_t slot = s.fillByRow[static_cast<std::size_t>(k)];
                    auto* e = new TSparseElementRec;
                    e->row = r + first;
                    e->column = SlotColumn(r, slot) + first;
                    SlotRecord(r, slot) = e;
                }
        } catch (const std::bad_alloc&) {
            allocationFailed = true;
            // What was made is linked and so freed with the lists; the rest is dropped.
            std::erase_if(s.fill, [&](const std::pair<std::int32_t, std::int32_t>& f) {
                return SlotRecord(f.first, f.second) == nullptr;
            });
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
    [[gnu::noinline]] void RelinkFromRows()
    {
        if (planning) {
            try {
                s.listed.resize(s.slotColumn.size());
            } catch (const std::bad_alloc&) {
                planning = false;
            }
        }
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
            // The fill-in slots of the row by column.
            const std::int32_t* fillSorted = s.fillByRow.data() + s.fillRowBegin[static_cast<std::size_t>(r)];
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
            std::int32_t j = s.fillRowBegin[static_cast<std::size_t>(r) + 1] - s.fillRowBegin[static_cast<std::size_t>(r)];
            // For a plan, each slot's place in the list (linked from its end).
            std::int32_t* listed = planning ? s.listed.data() + slots.begin : nullptr;
            std::int32_t place = slots.count;
            auto linkInBlock = [&](std::int32_t slot) {
                TSparseElementRec* e = records[slot];
                link(e);
                e->nextInColumn = columnHeads[columns[slot]];
                columnHeads[columns[slot]] = e;
                if (listed)
                    listed[--place] = slot;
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
                Move(e->value, values[slot]);
    }

    [[gnu::noinline]] void StoreValues()
    {
        for (std::int32_t r = 0; r < size; ++r)
            StoreRowValues(r);
    }

    // Calls visit(slot) for the row's list in list order.
    template <typename Visit>
    void WalkRow(std::int32_t r, Visit visit) const
    {
        const Span& slots = s.slots[r];
        if (onPlan) {
            const std::int32_t* listed = s.listed.data() + slots.begin;
            for (std::int32_t i = 0; i < slots.count; ++i)
                visit(listed[i]);
            return;
        }
        for (std::int32_t slot = slots.count; slot-- > s.originals[r];)
            visit(slot);
        for (std::int32_t slot = 0; slot < s.originals[r]; ++slot)
            visit(slot);
    }

    // Divides each row's entries right of its pivot by the pivot, keeps the
    // pivot's slot for the solve and stores the row's values in its elements.
    [[gnu::noinline]] void NormalizeFactors()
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
        s.planMade = false;
        s.planSteps.clear();
        s.planEntries.clear();
        s.planUpdates.clear();
        planning = solving;
        const bool factored = FactorBlock();
        s.plannedPivots.clear();
        if (!factored) {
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

    // ---- Factoring again on the plan ---------------------------------------
    //
    // The next factorisation of a block usually meets the structure that the
    // last one left and a Jacobian on which the pivot search would choose the
    // same pivots. It then takes the last one's steps (the plan): the same
    // operations on the same entries in the same order, each pivot checked
    // against the search's rule (the magnitudes of the pivot row's entries,
    // the threshold and the column lengths), and, when the last one made
    // fill-in and so chose its rows on a structure without it, each row
    // checked once against the choice by counts on the structure as it now
    // stands. Where a check fails, the block is factored afresh: the steps
    // before it without the search, the search from that step on.

    // The pivot that the plan names for row f (column g), taken as the
    // search would give it.
    std::int32_t PlannedPivotColumn(std::int32_t f, std::int32_t g, real& pivot, real& magnitude, std::int32_t& slot) const
    {
        const Span& active = s.active[f];
        for (std::int32_t i = 0; i < active.count; ++i) {
            const auto k = static_cast<std::size_t>(active.begin + i);
            if (s.activeColumn[k] != g)
                continue;
            slot = s.activeSlot[k];
            pivot = s.slotValue[static_cast<std::size_t>(s.slots[f].begin + slot)];
            magnitude = std::fabs(pivot);
            return g;
        }
        return -1;
    }

    // Makes the plan from the steps the factorisation just made wrote (runs
    // after the lists were relinked): its slots numbered in the shared arrays
    // and each entry marked that the search prefers to the pivot.
    [[gnu::noinline]] void MakePlan()
    {
        s.planMade = false;
        if (!planning)
            return;
        auto global = [&](std::int32_t r, std::int32_t slot) { return s.slots[r].begin + slot; };
        s.planEntries.resize(planEntriesAt);
        s.planUpdates.resize(planAt);
        std::size_t e = 0, u = 0, out = 0;
        for (std::size_t k = 0; k < s.planSteps.size(); ++k) {
            FactorWorkspace::PlanStep& step = s.planSteps[k];
            const std::int32_t pivotRow = s.rowOrder[k] - first, pivotColumn = s.columnOrder[k] - first;
            step.pivot = global(pivotRow, step.pivot);
            const std::int32_t pivotLength = s.columnLength[pivotColumn];
            for (std::int32_t j = 0; j < step.entries; ++j, ++e) {
                const std::int32_t slot = global(pivotRow, s.planEntries[e]);
                const std::int32_t c = s.slotColumn[static_cast<std::size_t>(slot)];
                const std::int32_t length = s.columnLength[c];
                // The search takes the shortest column and, on equal lengths,
                // the later entry (the lists are ascending): it prefers this
                // one whenever it is large enough.
                const bool preferred = length < pivotLength || (length == pivotLength && c > pivotColumn);
                s.planEntries[e] = preferred ? ~slot : slot;
            }
            for (std::int32_t row = 0; row < step.rows; ++row) {
                const std::int32_t r = s.planUpdates[u++];
                for (std::int32_t j = 0; j <= step.entries; ++j)
                    s.planUpdates[out++] = global(r, s.planUpdates[u++]);
            }
        }
        s.planUpdates.resize(out);
        s.planRowsChecked = s.fill.empty();
        s.planMade = true;
        s.planModule = &m;
        s.planFirst = first;
        s.planLast = last;
        s.planGeneration = s.generation;
    }

    // The entries' values from the elements, when the lists are the ones the
    // plan was made for (every row's elements in its slots' order, the
    // elements outside the block in their places, every column list
    // ascending); false otherwise.
    [[gnu::noinline]] bool LoadPlannedValues()
    {
        real* values = s.slotValue.data();
        TSparseElementRec* const* records = s.slotRecord.data();
        const std::int32_t* columns = s.slotColumn.data();
        for (std::int32_t r = 0; r < size; ++r) {
            const Span& slots = s.slots[r];
            const Span& outside = s.outside[r];
            TSparseElementRec* const* away = s.outsideRecord.data() + outside.begin;
            const TSparseElementRec* e = m.RowHeads[first + r];
            std::int32_t a = 0;
            // Only the elements in the lists are looked into: a plan's records may have gone.
            for (; e && e->column < first; e = e->nextInRow, ++a)
                if (a >= outside.count || e != away[a])
                    return false;
            const std::int32_t* listed = s.listed.data() + slots.begin;
            for (std::int32_t i = 0; i < slots.count; ++i, e = e->nextInRow) {
                const std::int32_t k = slots.begin + listed[i];
                if (e != records[k] || e->column != columns[k] + first || e->row != r + first)
                    return false;
                Move(values[k], e->value);
            }
            for (; e; e = e->nextInRow, ++a)
                if (a >= outside.count || e != away[a])
                    return false;
            if (a != outside.count)
                return false;
        }
        for (std::int32_t c = 0; c < size; ++c) {
            std::int32_t count = 0, previous = first - 1;
            for (const TSparseElementRec* e = m.ColumnHeads[first + c]; e; e = e->nextInColumn) {
                if (++count > s.columnLength[c] || e->column != first + c || e->row <= previous || e->row > last)
                    return false;
                previous = e->row;
            }
            if (count != s.columnLength[c])
                return false;
        }
        return true;
    }

    // The steps on which the row search, counting each row's entries on the
    // structure as it now stands, takes the plan's rows (given the plan's
    // columns): all of them, or those before the first it would not. The
    // column lists, ascending, are the ones a factorisation would gather.
    [[gnu::noinline]] std::int32_t CheckPlannedRows()
    {
        const auto n = static_cast<std::size_t>(size);
        for (std::int32_t r = 0; r < size; ++r)
            s.live[r] = s.slots[r].count;
        highestBucket = std::min(last, size + 2);
        s.higherHeads.clear();
        s.count.resize(n);
        s.next.resize(n);
        s.prev.resize(n);
        s.inBucket.assign(n, 0);
        Assign(s.head, static_cast<std::size_t>(std::max(highestBucket, 0) + 1), -1);
        for (std::int32_t r = 0; r < size; ++r)
            s.count[r] = RowCount(r);
        lowestBucket = 0;
        for (std::int32_t r = 0; r < size; ++r)
            Insert(r);
        std::vector<std::uint8_t> pivoted(n, 0);
        for (std::int32_t k = 0; k < size; ++k) {
            const std::int32_t row = s.rowOrder[k] - first, column = s.columnOrder[k];
            if (TakeSparsestRow() != row)
                return k;
            pivoted[static_cast<std::size_t>(row)] = 1;
            for (const TSparseElementRec* e = m.ColumnHeads[column]; e; e = e->nextInColumn) {
                const std::int32_t r = e->row - first;
                if (pivoted[static_cast<std::size_t>(r)])
                    continue;
                --s.live[r];
                Remove(r);
                s.count[r] = RowCount(r);
                Insert(r);
            }
        }
        return size;
    }

    // Factors the block on the plan's steps, up to step steps: false at the
    // first pivot the search would not choose. normalize: each pivot row is
    // normalised at the end of its step (as NormalizeFactors would).
    [[gnu::noinline]] bool FactorOnPlan(std::int32_t steps, bool normalize, real& lastMagnitude, std::int32_t& failed)
    {
        real* values = s.slotValue.data();
        const std::int32_t* entry = s.planEntries.data();
        const std::int32_t* update = s.planUpdates.data();
        for (std::int32_t k = 0; k < steps; ++k) {
            const FactorWorkspace::PlanStep& step = s.planSteps[static_cast<std::size_t>(k)];
            const real pivot = values[step.pivot];
            const std::int32_t count = step.entries;
            // The search: the largest magnitude in the row, the threshold,
            // and no entry it prefers at or above the threshold.
            real largest = 0;
            const real magnitude = std::fabs(pivot);
            if (magnitude >= largest)
                largest = magnitude;
            for (std::int32_t j = 0; j < count; ++j) {
                const std::int32_t slot = entry[j] < 0 ? ~entry[j] : entry[j];
                if (std::fabs(values[slot]) >= largest)
                    largest = std::fabs(values[slot]);
            }
            const real threshold = kPivotThreshold * largest;
            bool chosen = magnitude >= threshold && magnitude > kPivotFloor;
            for (std::int32_t j = 0; j < count && chosen; ++j)
                if (entry[j] < 0 && std::fabs(values[~entry[j]]) >= threshold)
                    chosen = false;
            if (!chosen) {
                failed = k;
                return false;
            }
            lastMagnitude = magnitude;
            for (std::int32_t row = 0; row < step.rows; ++row, update += count + 1) {
                real& first = values[update[0]];
                const real multiplier = first / pivot;
                first = multiplier;
                for (std::int32_t j = 0; j < count; ++j) {
                    real& v = values[update[j + 1]];
                    v = v - multiplier * values[entry[j] < 0 ? ~entry[j] : entry[j]];
                }
            }
            if (normalize) {
                const real reciprocal = 1 / pivot;
                values[step.pivot] = reciprocal;
                for (std::int32_t j = 0; j < count; ++j) {
                    real& v = values[entry[j] < 0 ? ~entry[j] : entry[j]];
                    v = v * reciprocal;
                }
            }
            entry += count;
        }
        return true;
    }

    // Factors and solves on the plan when it stands for this block and each
    // pivot passes; false (the vector untouched) when the block must be
    // factored afresh.
    bool Refactor(std::vector<real>& v)
    {
        if (!s.planMade || s.planModule != &m || s.planFirst != first || s.planLast != last ||
            s.planGeneration + 1 != s.generation || ErrorNumber > 0 || size <= 0 ||
            s.planSteps.size() != static_cast<std::size_t>(size))
            return false;
        s.planMade = false;  // made again below when it serves
        onPlan = true;
        if (!LoadPlannedValues()) {
            onPlan = false;
            ++SparseRefactorCounts.searched;
            return false;
        }
        std::int32_t steps = size;
        if (!s.planRowsChecked)
            steps = CheckPlannedRows();
        // With an observer the factors are stored before they are normalised, as a search leaves them.
        const bool normalize = SolveObserver == nullptr;
        real lastMagnitude = 0;
        std::int32_t failed = steps;
        if (!FactorOnPlan(steps, normalize, lastMagnitude, failed) || steps < size) {
            // The steps that passed are taken again without the search.
            s.plannedPivots.clear();
            for (std::int32_t k = 0; k < failed; ++k)
                s.plannedPivots.emplace_back(s.rowOrder[k] - first, s.columnOrder[k] - first);
            onPlan = false;
            ++SparseRefactorCounts.searched;
            return false;
        }
        s.planRowsChecked = true;
        ++SparseRefactorCounts.kept;
        for (std::int32_t c = first; c <= last; ++c)
            m.VisitMarks[c] = 0;
        LastPivotMagnitude = lastMagnitude;
        LastFactoredBlock = CurrentBlockNumber;
        if (SolveObserver) {
            StoreValues();
            SolveObserver->Factored(s.rowOrder.data() - first, s.columnOrder.data() - first, first, last);
            NormalizePlanned();
        }
        StoreValues();
        s.planMade = true;
        s.planGeneration = s.generation;
        CheckForUserBreak();
        Substitute(v);
        return true;
    }

    // The pivot rows normalised, as NormalizeFactors does.
    void NormalizePlanned()
    {
        real* values = s.slotValue.data();
        const std::int32_t* entry = s.planEntries.data();
        for (const FactorWorkspace::PlanStep& step : s.planSteps) {
            const real reciprocal = 1 / values[step.pivot];
            values[step.pivot] = reciprocal;
            for (std::int32_t j = 0; j < step.entries; ++j) {
                real& v = values[entry[j] < 0 ? ~entry[j] : entry[j]];
                v = v * reciprocal;
            }
            entry += step.entries;
        }
    }

    // Forward and back substitution in pivot order: row i of the pivot order
    // is row rowOrder[i], its elements in list order, each column c standing
    // at columnStep[c].
    [[gnu::noinline]] void Substitute(std::vector<real>& v)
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
            // (Kept in a register: an 80-bit store and load per entry cost more
            // than the arithmetic, and change nothing.)
            real xi = x[static_cast<std::size_t>(i)];
            WalkRow(r, [&](std::int32_t slot) {
                const std::int32_t c = stepOf(columns[slot]);
                if (c < i)
                    xi = xi - x[static_cast<std::size_t>(c)] * values[slot];
            });
            x[static_cast<std::size_t>(i)] = xi;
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
            real xi = x[static_cast<std::size_t>(i)];
            WalkRow(r, [&](std::int32_t slot) {
                const std::int32_t c = stepOf(columns[slot]);
                if (c > i)
                    xi = xi - x[static_cast<std::size_t>(c)] * values[slot];
            });
            x[static_cast<std::size_t>(i)] = xi;
        }
        CheckForUserBreak();
        for (std::int32_t c = 0; c < size; ++c)
            v[static_cast<std::size_t>(c + first)] = x[static_cast<std::size_t>(stepOf(c))];
    }
};

} // namespace

void ReleaseSparseFactorWork()
{
    if (FactorWorkspace* w = WorkspaceSlot()) {
        std::vector<std::int32_t>().swap(w->where);
        WorkArray<DenseCell>().swap(w->dense);
        WorkArray<SplitReal>().swap(w->upper);
        WorkArray<std::int32_t>().swap(w->denseFill);
        std::vector<std::uint64_t>().swap(w->present);
        std::vector<std::uint64_t>().swap(w->held);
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
    if (f.Refactor(v))
        return;
    const bool factored = f.Factor();
    Workspace().plannedPivots.clear();
    if (!factored)
        return;
    CheckForUserBreak();
    f.Substitute(v);
    // The lists ascending again, fill-in included.
    f.RelinkFromRows();
    f.MakePlan();
}

} // namespace kav
