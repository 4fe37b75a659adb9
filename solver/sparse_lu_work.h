// The parts of the sparse LU that its phases share: the arrays of one
// block's factorisation, kept from one factorisation to the next, and the
// small containers they are made of. Read sparse_lu.cpp first: it tells how
// the phases follow one another.
//
// Everything here is numbered within the block: row and column first - 1 + k
// of the module are k, and step k (0 first) is the module's step first + k.
#pragma once

#include "compiler/problem_model.h"
#include "runtime/heap_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kav::sparse_lu {

// The pivot rule's constants.
constexpr real kPivotFloor = 1E-14L;
constexpr real kPivotThreshold = 0.1L;
// A column longer than this is never chosen as a pivot column.
constexpr std::int32_t kNoColumnLength = 10001;

// An allocator that leaves new elements of plain types uninitialised: these
// arrays are written before they are read, and clearing millions of elements
// about to be overwritten costs as much as the work itself.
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

// An array of n elements whose old contents are not needed; one too small is
// let go before the new one is made, so that the two are never held together.
template <typename T, typename A>
void Remake(std::vector<T, A>& v, std::size_t n)
{
    if (v.capacity() < n)
        std::vector<T, A>().swap(v);
    v.resize(n);
}

// The bytes an array holds (its capacity), for the workspace's count.
template <typename T, typename A>
std::size_t HeldBytes(const std::vector<T, A>& v)
{
    return v.capacity() * sizeof(T);
}

// A value moved as its bytes: an 80-bit load and store through the x87 unit
// cost several times as much.
inline void Move(real& to, const TPackedReal& from) { std::memcpy(&to, static_cast<const void*>(&from), sizeof(TPackedReal)); }
inline void Move(TPackedReal& to, const real& from) { std::memcpy(static_cast<void*>(&to), &from, sizeof(TPackedReal)); }
static_assert(sizeof(TPackedReal) == 10 && std::is_trivially_copyable_v<TPackedReal>);

// An 80-bit value as two doubles whose sum is exactly it: the x87 unit loads
// two doubles and adds them (exactly) faster than it loads one 80-bit value.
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

// A pivot row's entry as a panel keeps it: split, or whole where some value
// of its row could not be split.
union PanelCell {
    real value;
    SplitReal split;
};
static_assert(sizeof(PanelCell) == 16);

// Storage handed out in runs that never move: blocks of a fixed size, kept
// (and handed out again from the start) from one factorisation to the next,
// so that nothing is copied as it grows and no page is touched afresh.
template <typename T>
class Pool {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;  // elements
    static constexpr std::size_t kAlign = 64;                    // bytes: a block starts a cache line

    // Whether taking count elements opens a block never used before.
    bool WouldGrow(std::size_t count) const
    {
        return count > kBlock || (used_ + count > kBlock && opened_ == blocks_.size());
    }
    // count contiguous elements (uninitialised). Nothing taken opens no
    // block: it gets the place the next take would begin at, or none
    // (nullptr) before any block is open.
    T* Take(std::size_t count)
    {
        if (count == 0)
            return current_ ? current_ + used_ : nullptr;
        if (count > kBlock) {
            large_.emplace_back(Allocate(count));
            largeBytes_ += count * sizeof(T);
            return large_.back().get();
        }
        if (used_ + count > kBlock) {
            if (opened_ == blocks_.size())
                blocks_.emplace_back(Allocate(kBlock));
            current_ = blocks_[opened_++].get();
            used_ = 0;
        }
        T* p = current_ + used_;
        used_ += count;
        return p;
    }
    // Hands everything out again from the start.
    void Reset()
    {
        opened_ = 0;
        used_ = kBlock;
        current_ = nullptr;
        large_.clear();
        largeBytes_ = 0;
    }
    void Release()
    {
        std::vector<Block>().swap(blocks_);
        Reset();
        std::vector<Block>().swap(large_);
    }
    std::size_t Bytes() const
    {
        return blocks_.size() * kBlock * sizeof(T) + largeBytes_ + HeldBytes(blocks_) + HeldBytes(large_);
    }

private:
    struct Free {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    using Block = std::unique_ptr<T, Free>;
    static Block Allocate(std::size_t count)
    {
        static_assert(std::is_trivially_default_constructible_v<T> && kAlign % alignof(T) == 0);
        const std::size_t bytes = (count * sizeof(T) + kAlign - 1) / kAlign * kAlign;
        void* p = std::aligned_alloc(kAlign, bytes);
        if (!p)
            throw std::bad_alloc();
        return Block(static_cast<T*>(p));
    }
    std::vector<Block> blocks_;
    std::vector<Block> large_;
    std::size_t largeBytes_ = 0;
    std::size_t opened_ = 0;
    std::size_t used_ = kBlock;
    T* current_ = nullptr;
};

// For each of a number of owners (rows or columns), a stack of values in
// chunks of a shared pool, newest first: pushing never moves what is there.
// Walking an owner's stack visits its values from the newest to the oldest.
template <typename T>
class ChunkedStacks {
public:
    static constexpr std::int32_t kChunk = 14;  // values a chunk holds

    void Reset(std::size_t owners)
    {
        head_.assign(owners, -1);
        count_.assign(owners, 0);
        chunks_ = 0;
    }
    std::int32_t Count(std::int32_t owner) const { return count_[static_cast<std::size_t>(owner)]; }
    std::size_t Owners() const { return count_.size(); }

    void Push(std::int32_t owner, T value)
    {
        const auto o = static_cast<std::size_t>(owner);
        const std::int32_t n = count_[o];
        const std::int32_t place = n % kChunk;
        if (place == 0) {
            const std::int32_t chunk = NewChunk();
            At(chunk).older = head_[o];
            head_[o] = chunk;
        }
        At(head_[o]).values[place] = value;
        count_[o] = n + 1;
    }

    // visit(value&) from the newest to the oldest.
    template <typename Visit>
    void Walk(std::int32_t owner, Visit visit)
    {
        const auto o = static_cast<std::size_t>(owner);
        std::int32_t n = count_[o];
        std::int32_t place = (n - 1) % kChunk;
        for (std::int32_t chunk = head_[o]; chunk >= 0 && n > 0; chunk = At(chunk).older) {
            Chunk& c = At(chunk);
            for (; place >= 0; --place, --n)
                visit(c.values[place]);
            place = kChunk - 1;
        }
    }
    template <typename Visit>
    void Walk(std::int32_t owner, Visit visit) const
    {
        const_cast<ChunkedStacks*>(this)->Walk(owner, [&](const T& v) { visit(v); });
    }

    void Clear(std::int32_t owner)
    {
        head_[static_cast<std::size_t>(owner)] = -1;
        count_[static_cast<std::size_t>(owner)] = 0;
    }

    void Release()
    {
        std::vector<std::unique_ptr<Chunk[]>>().swap(blocks_);
        std::vector<std::int32_t>().swap(head_);
        std::vector<std::int32_t>().swap(count_);
        chunks_ = 0;
    }
    std::size_t Bytes() const
    {
        return blocks_.size() * kChunksPerBlock * sizeof(Chunk) + HeldBytes(blocks_) + HeldBytes(head_) + HeldBytes(count_);
    }

private:
    struct Chunk {
        std::int32_t older;
        T values[kChunk];
    };
    static constexpr std::int32_t kChunksPerBlock = 4096;
    Chunk& At(std::int32_t chunk) { return blocks_[static_cast<std::size_t>(chunk / kChunksPerBlock)][chunk % kChunksPerBlock]; }
    std::int32_t NewChunk()
    {
        const std::int32_t chunk = chunks_++;
        if (static_cast<std::size_t>(chunk / kChunksPerBlock) >= blocks_.size())
            blocks_.emplace_back(new Chunk[kChunksPerBlock]);
        return chunk;
    }
    std::vector<std::unique_ptr<Chunk[]>> blocks_;
    std::vector<std::int32_t> head_, count_;
    std::int32_t chunks_ = 0;
};

// The row search's count buckets: the rows not yet pivoted, by their count
// of entries in unpivoted columns (at most the block's last row number),
// each bucket a list whose head is taken first. Counts up to the block's
// size + 2 have their heads in an array, higher ones (a row without an entry
// in an unpivoted column grows by 3 at each look) in a map.
struct RowBuckets {
    std::vector<std::int32_t> count, next, prev, head;
    std::vector<std::uint8_t> inBucket;
    std::map<std::int32_t, std::int32_t> higherHeads;
    std::int32_t lowest = 0;   // every bucket below it is empty
    std::int32_t highest = 0;  // heads above it are in the map
    std::int32_t last = 0;     // the block's last row number

    void Start(std::int32_t size, std::int32_t blockLast)
    {
        last = blockLast;
        highest = std::min(blockLast, size + 2);
        higherHeads.clear();
        const auto n = static_cast<std::size_t>(size);
        count.resize(n);
        next.resize(n);
        prev.resize(n);
        inBucket.assign(n, 0);
        head.assign(static_cast<std::size_t>(std::max(highest, 0) + 1), -1);
        lowest = 0;
    }
    std::int32_t& Head(std::int32_t c)
    {
        if (c <= highest)
            return head[static_cast<std::size_t>(c)];
        return higherHeads.try_emplace(c, -1).first->second;
    }
    void Insert(std::int32_t r)
    {
        const std::int32_t c = count[r];
        std::int32_t& h = Head(c);
        prev[r] = -1;
        next[r] = h;
        if (h >= 0)
            prev[h] = r;
        h = r;
        inBucket[r] = 1;
        lowest = std::min(lowest, c);
    }
    void Remove(std::int32_t r)
    {
        if (!inBucket[r])
            return;
        if (prev[r] >= 0) {
            next[prev[r]] = next[r];
        } else {
            const std::int32_t c = count[r];
            Head(c) = next[r];
            if (c > highest && next[r] < 0)
                higherHeads.erase(c);
        }
        if (next[r] >= 0)
            prev[next[r]] = prev[r];
        prev[r] = next[r] = -1;
        inBucket[r] = 0;
    }
    // The head row of the lowest non-empty bucket, taken out; -1 when none.
    std::int32_t TakeSparsest()
    {
        for (std::int32_t c = std::max(lowest, 0); c <= highest; ++c)
            if (head[static_cast<std::size_t>(c)] >= 0) {
                lowest = c;
                const std::int32_t r = head[static_cast<std::size_t>(c)];
                Remove(r);
                return r;
            }
        if (!higherHeads.empty()) {
            const auto [c, r] = *higherHeads.begin();
            lowest = c;
            Remove(r);
            return r;
        }
        lowest = last + 1;
        return -1;
    }
    // A row's count of entries in unpivoted columns, as the buckets take it.
    std::int32_t Capped(std::int32_t live) const { return std::min(live, last); }
};

// A run of panel steps (see Panels): first and last step.
struct Run {
    std::int32_t from, to;
};

// The pivot rows' entries that later rows take their updates from, by panel:
// a panel is a run of consecutive steps in which each pivot row holds the
// columns of the one before it less the new pivot column. A panel's columns
// (its places) lie in positions: the column that its step j (from its first
// step, j >= 1) pivots stands at position j - 1, the columns no step of it
// has pivoted after them. Step j's row holds the positions from j on (the
// columns still unpivoted after it): a trapezoid, each row at its own
// address, from position RowBase(j) (j rounded down to a multiple of four)
// and on a cache line's boundary, so that four positions from a multiple of
// four lie in one line of every row. A row reached by steps a..b of a panel (always consecutive: a
// step reaches every row that held its pivot row's columns) takes them
// together, its entries held in registers (sparse_lu_rows.cpp).
struct Panels {
    // How a panel keeps its values: whole (in 16 bytes), split into two
    // doubles (see SplitReal), or compact: split with the low part a float
    // (it holds at most eleven significant bits, so a float holds it
    // exactly within its range), each row's highs then its lows, twelve
    // bytes a value. Each panel keeps one kind; a row that cannot be kept so
    // starts a panel of its own kind. A large panel lies beyond the cache, so
    // that its rows' bytes are what an update costs.
    enum class Kind : std::uint8_t { whole, split, compact };
    struct Panel {
        std::int32_t head;    // its first step
        std::int32_t width;   // its places
        std::int32_t steps;   // steps taken so far
        std::int64_t places;  // its first place in column
        Kind kind;
    };
    std::vector<Panel> panel;
    WorkArray<std::int32_t> column;  // by place: the column (positions of a panel as they stand)
    std::vector<std::int32_t> stepPanel;  // by step
    std::vector<PanelCell*> stepRow;      // by step j of its panel: the cell of position p at [p - RowBase(j)]
    std::vector<real> stepPivot;          // by step: the pivot, signed

    static std::int32_t RowBase(std::int32_t j) { return j & ~3; }
    // The values a row of step j holds (positions from RowBase(j), rounded up
    // to four), and the cells that take them (the next row starts on a
    // cache line).
    static std::int32_t RowValues(std::int32_t width, std::int32_t j) { return (width - RowBase(j) + 3) & ~3; }
    static std::size_t RowCells(Kind kind, std::int32_t width, std::int32_t j)
    {
        const auto n = static_cast<std::size_t>(RowValues(width, j));
        return kind == Kind::compact ? n * 3 / 4 : n;
    }
    // The highs and lows of a compact row.
    static double* Highs(PanelCell* row) { return reinterpret_cast<double*>(row); }
    static float* Lows(PanelCell* row, std::int32_t width, std::int32_t j)
    {
        return reinterpret_cast<float*>(Highs(row) + RowValues(width, j));
    }
    static const double* Highs(const PanelCell* row) { return reinterpret_cast<const double*>(row); }
    static const float* Lows(const PanelCell* row, std::int32_t width, std::int32_t j)
    {
        return reinterpret_cast<const float*>(Highs(row) + RowValues(width, j));
    }
    // The kind that keeps a row's values (split where each could be split):
    // compact where a float holds every low part exactly (which a
    // conversion there and back tells, subnormal floats included; it
    // raises no fault flag within the bound).
    static Kind KindOf(const SplitReal* split, std::size_t count, bool allSplit)
    {
        if (!allSplit)
            return Kind::whole;
        for (std::size_t k = 0; k < count; ++k) {
            const double low = std::fabs(split[k].low);
            if (low != 0 && !(low <= 0x1p100 && static_cast<double>(static_cast<float>(low)) == low))
                return Kind::split;
        }
        return Kind::compact;
    }
    // Position p's value in the row of the panel's step j, and setting it
    // (value whole, split its two doubles when the kind is split or compact).
    static real Get(const PanelCell* row, const Panel& panel, std::int32_t j, std::int32_t p)
    {
        const std::int32_t i = p - RowBase(j);
        switch (panel.kind) {
        case Kind::whole: return row[i].value;
        case Kind::split: return Joined(row[i].split);
        default: return static_cast<real>(Highs(row)[i]) + static_cast<real>(Lows(row, panel.width, j)[i]);
        }
    }
    static void Set(PanelCell* row, const Panel& panel, std::int32_t j, std::int32_t p, real value, const SplitReal& split)
    {
        const std::int32_t i = p - RowBase(j);
        switch (panel.kind) {
        case Kind::whole: row[i].value = value; break;
        case Kind::split: row[i].split = split; break;
        default:
            Highs(row)[i] = split.high;
            Lows(row, panel.width, j)[i] = static_cast<float>(split.low);
        }
    }
    static void Swap(PanelCell* row, const Panel& panel, std::int32_t j, std::int32_t p, std::int32_t q)
    {
        const std::int32_t a = p - RowBase(j), b = q - RowBase(j);
        if (panel.kind != Kind::compact) {
            std::swap(row[a], row[b]);
            return;
        }
        std::swap(Highs(row)[a], Highs(row)[b]);
        std::swap(Lows(row, panel.width, j)[a], Lows(row, panel.width, j)[b]);
    }

    void Start(std::size_t steps)
    {
        panel.clear();
        column.clear();
        stepPanel.resize(steps);
        stepRow.resize(steps);
        stepPivot.resize(steps);
    }
    // The pivot column of step t (in panel p): position j - 1 for j >= 1; the
    // first step's pivot column is given.
    std::int32_t PivotColumn(const Panel& p, std::int32_t t, std::int32_t firstColumn) const
    {
        const std::int32_t j = t - p.head;
        return j == 0 ? firstColumn : column[static_cast<std::size_t>(p.places + j - 1)];
    }
};

// The structure of the block as its lists stand when a factorisation
// starts (sparse_lu_analysis.cpp): each row's columns in the block in list
// order (ascending), and each column's rows ascending. (The elements
// themselves, whose values go in and out, are reached through the lists.)
struct Structure {
    const TModuleRec* module = nullptr;
    std::int32_t first = 0, last = 0, size = 0;
    // Whether the lists are still the ones gathered (or relinked from the
    // rows held here), so that they need not be walked again.
    std::uint64_t changes = 0;  // SparseStructureChanges when they were
    bool current = false;
    std::vector<std::int32_t> rowBegin;  // by row, and one past the last
    WorkArray<std::int32_t> column;      // by entry
    std::vector<std::int32_t> columnBegin;  // by column, and one past the last
    WorkArray<std::int32_t> columnRows;
    std::vector<std::int32_t> columnLength;  // elements of each column

    std::int32_t Entries() const { return rowBegin.empty() ? 0 : rowBegin.back(); }
};

// What a factorisation that ended well keeps for the block's next one
// (sparse_lu_plan.cpp): its pivots, the panels it made, and the runs of
// steps each row took, row by row in pivot order.
struct Plan {
    bool made = false;
    // Whether its rows were chosen on the structure it now stands for; a
    // factorisation that made fill-in chose them on the structure without it.
    bool rowsChecked = false;
    // The factorisation it was made by, its block, and the structure's
    // changes then (see SparseStructureChanges).
    std::uint64_t generation = 0;
    const TModuleRec* module = nullptr;
    std::int32_t first = 0, last = 0;
    std::uint64_t changes = 0;
    std::vector<std::int32_t> rowOrder, columnOrder;  // by step, within the block
    std::vector<std::int32_t> runBegin;               // by step: its row's runs, and one past the last
    std::vector<Run> runs;
    Panels panels;  // (their rows and pivots are made again by each factorisation)
    // Replays that failed in a row since the last that served, and the
    // factorisations since the last one tried.
    std::int32_t failures = 0;
    std::int32_t sinceTried = 0;
    // The entries left of the pivots (a replay keeps their values until
    // its end).
    std::int64_t lowerEntries = 0;
};

// The arrays of the factorisations, kept from one to the next and from one
// solve to the next.
struct Workspace {
    Structure structure;
    // The block whose lists were last left as RelinkSparseLists leaves them
    // (rows and columns ascending), and the structure's changes then.
    const TModuleRec* relinkedModule = nullptr;
    std::int32_t relinkedFirst = 0, relinkedLast = 0;
    std::uint64_t relinkedChanges = 0;
    Plan plan;
    std::uint64_t generation = 0;  // factorisations counted
    // The fill-in of the factorisation under way: by row (its columns,
    // newest first: the list order), and by column (its rows, newest first).
    // A row's fill-in has its elements from when the row is pivoted on, at
    // the head of its list (newest first, as adding them puts them).
    ChunkedStacks<std::int32_t> rowFill;
    ChunkedStacks<std::int32_t> columnFill;
    std::vector<std::uint8_t> rowFillMade;  // whether a row's fill-in has its elements
    // Steps (numbered from the block's first row, 0 while unpivoted), as the
    // module numbers them, and the orders (step within the block -> row or
    // column of the module).
    std::vector<std::int32_t> rowOrder, rowStep, columnOrder, columnStep;
    // The panels' rows of the factorisation under way (search or replay).
    Pool<PanelCell> cells;
    // Memory that one factorisation uses in one way and the next may use in
    // another: the search's bits (see SparseFillBitsRowEntries), or a
    // replay's multipliers until its end; then the substitution's kept
    // entries.
    WorkArray<std::uint64_t> scratch;
    // The row being brought up to date, by column (0 elsewhere).
    WorkArray<real> x;
    // A row's multipliers of a run.
    std::vector<real> multipliers;
    Panels panels;
    // Substitution.
    WorkArray<real> solution;
    std::vector<std::int32_t> columnSteps;
    // By step, where its row's entries right of the pivot begin among those
    // the forward substitution keeps for the back substitution (in scratch,
    // whose contents a factorisation no longer needs once it has ended), and
    // one past the last.
    std::vector<std::int32_t> upperBegin;

    // Every row and column unpivoted, no fill-in, the row being brought up to
    // date all zeros: how both the search and a replay start a block of n.
    // fillMade says whether a row's fill-in counts as having its elements.
    void StartSteps(std::size_t n, std::uint8_t fillMade)
    {
        rowOrder.assign(n, 0);
        rowStep.assign(n, 0);
        columnOrder.assign(n, 0);
        columnStep.assign(n, 0);
        rowFill.Reset(n);
        columnFill.Reset(n);
        rowFillMade.assign(n, fillMade);
        Remake(x, n);
        std::fill(x.begin(), x.end(), real{0});
    }
};

Workspace& TheWorkspace();

// The bytes the workspace's arrays hold, and the search's (sparse_lu_elimination.cpp).
std::size_t WorkspaceBytes(const Workspace& w);

} // namespace kav::sparse_lu
