// The arithmetic of the sparse LU: a row brought up to date from the panels
// of the steps that reach it (see Panels in sparse_lu_work.h).
//
// The element-wise elimination updates every row a step reaches at
// that step: each entry receives v := v - m * u for each step in turn, m the
// row's multiplier of the step (its entry in the pivot column, as the steps
// before left it, divided by the pivot) and u the pivot row's entry. Here a
// row takes all of them when it is needed, each entry's in the same step
// order, with the same roundings: the same bits. A run of steps of one panel
// reaches the same entries of the row, so each entry is loaded once, takes
// the run's updates in a register (four entries at a time, which share the
// multiplier) and is stored once: about one x87 multiplication and one
// subtraction per update, where updating entries in memory step by step
// costs an 80-bit load and store each.
#include "solver/sparse_lu_rows.h"

namespace kav::sparse_lu {

namespace {

// a - x(t) * y(t) over t in [from, to), in order.
template <typename X, typename Y>
inline real Subtracted(real a, std::int32_t from, std::int32_t to, X x, Y y)
{
    for (std::int32_t t = from; t < to; ++t)
        a = a - x(t) * y(t);
    return a;
}

// Four such sums sharing x(t), held in registers.
template <typename X, typename Y>
inline void SubtractFour(real& a0, real& a1, real& a2, real& a3, std::int32_t from, std::int32_t to, X x, Y y)
{
    real b0 = a0, b1 = a1, b2 = a2, b3 = a3;
    for (std::int32_t t = from; t < to; ++t) {
        const real m = x(t);
        b0 = b0 - m * y(0, t);
        b1 = b1 - m * y(1, t);
        b2 = b2 - m * y(2, t);
        b3 = b3 - m * y(3, t);
    }
    a0 = b0;
    a1 = b1;
    a2 = b2;
    a3 = b3;
}

// The rows of a run, each offset so that its value at position q is
// Get(i, q) (see Panels::RowBase), and as many more (the last's again) as the
// rows asked for ahead reach: one kind of panel each.
constexpr std::int32_t kAhead = 8;

struct WholeRows {
    const PanelCell** at;
    void Set(std::int32_t i, const PanelCell* row, const Panels::Panel&, std::int32_t j) { at[i] = row - Panels::RowBase(j); }
    void Copy(std::int32_t to, std::int32_t from) { at[to] = at[from]; }
    real Get(std::int32_t i, std::int32_t q) const { return at[i][q].value; }
    void Ask(std::int32_t i, std::int32_t q) const { __builtin_prefetch(at[i] + q); }
};
struct SplitRows {
    const PanelCell** at;
    void Set(std::int32_t i, const PanelCell* row, const Panels::Panel&, std::int32_t j) { at[i] = row - Panels::RowBase(j); }
    void Copy(std::int32_t to, std::int32_t from) { at[to] = at[from]; }
    real Get(std::int32_t i, std::int32_t q) const { return Joined(at[i][q].split); }
    void Ask(std::int32_t i, std::int32_t q) const { __builtin_prefetch(at[i] + q); }
};
struct CompactRows {
    const double** high;
    const float** low;
    void Set(std::int32_t i, const PanelCell* row, const Panels::Panel& p, std::int32_t j)
    {
        high[i] = Panels::Highs(row) - Panels::RowBase(j);
        low[i] = Panels::Lows(row, p.width, j) - Panels::RowBase(j);
    }
    void Copy(std::int32_t to, std::int32_t from)
    {
        high[to] = high[from];
        low[to] = low[from];
    }
    real Get(std::int32_t i, std::int32_t q) const { return static_cast<real>(high[i][q]) + static_cast<real>(low[i][q]); }
    void Ask(std::int32_t i, std::int32_t q) const
    {
        __builtin_prefetch(high[i] + q);
        __builtin_prefetch(low[i] + q);
    }
};

// One run: steps a..b of panel p on the row x.
template <typename Rows>
std::int64_t TakeRun(real* x, const Panels& panels, const Panels::Panel& p, const std::int32_t* firstColumns, std::int32_t a,
                     std::int32_t b, std::vector<real>& multipliers, Rows at)
{
    const std::int32_t count = b - a + 1;
    const std::int32_t ja = a - p.head, jb = b - p.head;
    const std::int32_t* place = panels.column.data() + p.places;
    PanelCell* const* rows = panels.stepRow.data() + a;
    const real* pivots = panels.stepPivot.data() + a;
    for (std::int32_t k = 0; k < count; ++k)
        at.Set(k, rows[k], p, ja + k);
    for (std::int32_t k = count; k < count + kAhead; ++k)
        at.Copy(k, count - 1);
    real* m = multipliers.data();
    auto u = [&](std::int32_t i, std::int32_t q) { return at.Get(i, q); };
    auto multiplier = [&](std::int32_t i) { return m[i]; };
    // The column of run step i's pivot: position ja + i - 1 (a panel's first
    // step pivots a column it does not hold).
    auto pivotColumn = [&](std::int32_t i) { return ja + i == 0 ? firstColumns[a] : place[ja + i - 1]; };
    // Each multiplier from its entry with the run's earlier steps taken in
    // order: four at a time take the steps before the first of them
    // together, then the rest of theirs each.
    auto finish = [&](std::int32_t i, real entry) {
        if (i & 3)
            entry = Subtracted(entry, i & ~3, i, multiplier, [&](std::int32_t s) { return u(s, ja + i - 1); });
        const real made = entry / pivots[i];
        x[pivotColumn(i)] = made;
        m[i] = made;
    };
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        real e0 = x[pivotColumn(i)], e1 = x[pivotColumn(i + 1)], e2 = x[pivotColumn(i + 2)], e3 = x[pivotColumn(i + 3)];
        if (i > 0)
            SubtractFour(e0, e1, e2, e3, 0, i, multiplier, [&](std::int32_t k, std::int32_t s) { return u(s, ja + i + k - 1); });
        finish(i, e0);
        finish(i + 1, e1);
        finish(i + 2, e2);
        finish(i + 3, e3);
    }
    for (; i < count; ++i) {
        real entry = x[pivotColumn(i)];
        if (i & ~3)
            entry = Subtracted(entry, 0, i & ~3, multiplier, [&](std::int32_t s) { return u(s, ja + i - 1); });
        finish(i, entry);
    }
    // The columns still unpivoted after the run: positions jb on, four at a
    // time from a multiple of four (one cache line of each row).
    std::int32_t q = jb;
    for (; (q & 3) != 0 && q < p.width; ++q) {
        real& v = x[place[q]];
        v = Subtracted(v, 0, count, multiplier, [&](std::int32_t s) { return u(s, q); });
    }
    // (The rows of a step some steps ahead are asked for before they are
    // needed: a large panel lies beyond the cache, and its rows' stride
    // changes.)
    for (; q + 4 <= p.width; q += 4) {
        real a0 = x[place[q]], a1 = x[place[q + 1]], a2 = x[place[q + 2]], a3 = x[place[q + 3]];
        for (std::int32_t s = 0; s < count; ++s) {
            at.Ask(s + kAhead, q);
            const real ms = m[s];
            a0 = a0 - ms * at.Get(s, q);
            a1 = a1 - ms * at.Get(s, q + 1);
            a2 = a2 - ms * at.Get(s, q + 2);
            a3 = a3 - ms * at.Get(s, q + 3);
        }
        x[place[q]] = a0;
        x[place[q + 1]] = a1;
        x[place[q + 2]] = a2;
        x[place[q + 3]] = a3;
    }
    for (; q < p.width; ++q) {
        real& v = x[place[q]];
        v = Subtracted(v, 0, count, multiplier, [&](std::int32_t s) { return u(s, q); });
    }
    return static_cast<std::int64_t>(count) * (count - 1) / 2 + static_cast<std::int64_t>(count) * (p.width - jb);
}

} // namespace

std::int64_t TakeRuns(real* x, const Panels& panels, const std::int32_t* firstColumns, const Run* runs, std::size_t count,
                      std::vector<real>& multipliers)
{
    std::int64_t made = 0;
    static thread_local std::vector<const void*> runRows;
    for (std::size_t r = 0; r < count; ++r) {
        const Panels::Panel& p = panels.panel[static_cast<std::size_t>(panels.stepPanel[static_cast<std::size_t>(runs[r].from)])];
        const auto steps = static_cast<std::size_t>(runs[r].to - runs[r].from + 1);
        if (multipliers.size() < steps)
            multipliers.resize(steps);
        if (runRows.size() < 2 * (steps + kAhead))
            runRows.resize(2 * (steps + kAhead));
        const auto rows = reinterpret_cast<const PanelCell**>(runRows.data());
        switch (p.kind) {
        case Panels::Kind::whole:
            made += TakeRun(x, panels, p, firstColumns, runs[r].from, runs[r].to, multipliers, WholeRows{rows});
            break;
        case Panels::Kind::split:
            made += TakeRun(x, panels, p, firstColumns, runs[r].from, runs[r].to, multipliers, SplitRows{rows});
            break;
        case Panels::Kind::compact:
            made += TakeRun(x, panels, p, firstColumns, runs[r].from, runs[r].to, multipliers,
                            CompactRows{reinterpret_cast<const double**>(runRows.data()),
                                        reinterpret_cast<const float**>(runRows.data() + steps + kAhead)});
            break;
        }
    }
    return made;
}

} // namespace kav::sparse_lu
