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
// Steps taken in tiles of this many, each tile over every position before
// the next (the accumulated entries stored and loaded again exactly), so
// that a tile's rows stay in the first-level cache across the positions.
constexpr std::int32_t kTile = 64;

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

// One run: steps a..b of panel p, its rows in at, on one row or on two
// rows together.
template <typename Rows>
class RunOn {
public:
    RunOn(const Panels& panels, const Panels::Panel& p, const std::int32_t* firstColumns, std::int32_t a, std::int32_t b, Rows at)
        : p_(p), at_(at), firstColumns_(firstColumns), a_(a), count_(b - a + 1), ja_(a - p.head), jb_(b - p.head),
          place_(panels.column.data() + p.places), pivots_(panels.stepPivot.data() + a)
    {
        PanelCell* const* rows = panels.stepRow.data() + a;
        for (std::int32_t k = 0; k < count_; ++k)
            at_.Set(k, rows[k], p, ja_ + k);
        for (std::int32_t k = count_; k < count_ + kAhead; ++k)
            at_.Copy(k, count_ - 1);
    }

    // The multiply-adds a row takes from the run.
    std::int64_t MultiplyAdds() const
    {
        return static_cast<std::int64_t>(count_) * (count_ - 1) / 2 + static_cast<std::int64_t>(count_) * (p_.width - jb_);
    }

    // The row x's multipliers of the run's steps, into m and x: each from its
    // entry with the run's earlier steps taken in order; four at a time take
    // the steps before the first of them together, then the rest of theirs
    // each.
    void Multipliers(real* x, real* m) const
    {
        auto multiplier = [&](std::int32_t i) { return m[i]; };
        auto finish = [&](std::int32_t i, real entry) {
            if (i & 3)
                entry = Subtracted(entry, i & ~3, i, multiplier, [&](std::int32_t s) { return U(s, ja_ + i - 1); });
            const real made = entry / pivots_[i];
            x[PivotColumn(i)] = made;
            m[i] = made;
        };
        std::int32_t i = 0;
        for (; i + 4 <= count_; i += 4) {
            real e0 = x[PivotColumn(i)], e1 = x[PivotColumn(i + 1)], e2 = x[PivotColumn(i + 2)], e3 = x[PivotColumn(i + 3)];
            if (i > 0)
                SubtractFour(e0, e1, e2, e3, 0, i, multiplier, [&](std::int32_t k, std::int32_t s) { return U(s, ja_ + i + k - 1); });
            finish(i, e0);
            finish(i + 1, e1);
            finish(i + 2, e2);
            finish(i + 3, e3);
        }
        for (; i < count_; ++i) {
            real entry = x[PivotColumn(i)];
            if (i & ~3)
                entry = Subtracted(entry, 0, i & ~3, multiplier, [&](std::int32_t s) { return U(s, ja_ + i - 1); });
            finish(i, entry);
        }
    }

    // The columns still unpivoted after the run (positions jb on) of the row
    // x with multipliers m: four at a time from a multiple of four (one
    // cache line of each row). (The rows of a step some steps ahead are
    // asked for before they are needed: a large panel lies beyond the cache,
    // and its rows' stride changes.)
    void Rest(real* x, const real* m) const
    {
        const std::int32_t from = Single(x, m, jb_, true);
        std::int32_t q = from;
        for (std::int32_t s0 = 0; s0 < count_; s0 += kTile) {
          const std::int32_t s1 = std::min(count_, s0 + kTile);
          for (q = from; q + 4 <= p_.width; q += 4) {
            real a0 = x[place_[q]], a1 = x[place_[q + 1]], a2 = x[place_[q + 2]], a3 = x[place_[q + 3]];
            for (std::int32_t s = s0; s < s1; ++s) {
                at_.Ask(s + kAhead, q);
                const real ms = m[s];
                a0 = a0 - ms * at_.Get(s, q);
                a1 = a1 - ms * at_.Get(s, q + 1);
                a2 = a2 - ms * at_.Get(s, q + 2);
                a3 = a3 - ms * at_.Get(s, q + 3);
            }
            x[place_[q]] = a0;
            x[place_[q + 1]] = a1;
            x[place_[q + 2]] = a2;
            x[place_[q + 3]] = a3;
          }
        }
        Single(x, m, q, false);
    }

    // The same for two rows at once: each panel value loaded once for both,
    // two positions of the two rows held in registers (with the two
    // multipliers, all the x87 unit's eight), each entry's steps in order as
    // for one row.
    void RestOfTwo(real* x, const real* m, real* y, const real* n) const
    {
        std::int32_t q = jb_;
        for (; (q & 1) != 0 && q < p_.width; ++q) {
            x[place_[q]] = Subtracted(x[place_[q]], 0, count_, [&](std::int32_t s) { return m[s]; },
                                      [&](std::int32_t s) { return U(s, q); });
            y[place_[q]] = Subtracted(y[place_[q]], 0, count_, [&](std::int32_t s) { return n[s]; },
                                      [&](std::int32_t s) { return U(s, q); });
        }
        const std::int32_t from = q;
        for (std::int32_t s0 = 0; s0 < count_; s0 += kTile) {
          const std::int32_t s1 = std::min(count_, s0 + kTile);
          for (q = from; q + 2 <= p_.width; q += 2) {
            real a0 = x[place_[q]], a1 = x[place_[q + 1]];
            real b0 = y[place_[q]], b1 = y[place_[q + 1]];
            for (std::int32_t s = s0; s < s1; ++s) {
                if ((q & 3) == 0)
                    at_.Ask(s + kAhead, q);
                const real ms = m[s], ns = n[s];
                const real u0 = at_.Get(s, q);
                a0 = a0 - ms * u0;
                b0 = b0 - ns * u0;
                const real u1 = at_.Get(s, q + 1);
                a1 = a1 - ms * u1;
                b1 = b1 - ns * u1;
            }
            x[place_[q]] = a0;
            x[place_[q + 1]] = a1;
            y[place_[q]] = b0;
            y[place_[q + 1]] = b1;
          }
        }
        for (; q < p_.width; ++q) {
            x[place_[q]] = Subtracted(x[place_[q]], 0, count_, [&](std::int32_t s) { return m[s]; },
                                      [&](std::int32_t s) { return U(s, q); });
            y[place_[q]] = Subtracted(y[place_[q]], 0, count_, [&](std::int32_t s) { return n[s]; },
                                      [&](std::int32_t s) { return U(s, q); });
        }
    }

private:
    const Panels::Panel& p_;
    Rows at_;
    const std::int32_t* firstColumns_;
    const std::int32_t a_, count_, ja_, jb_;
    const std::int32_t* place_;
    const real* pivots_;

    real U(std::int32_t i, std::int32_t q) const { return at_.Get(i, q); }
    // The column of run step i's pivot: position ja + i - 1 (a panel's first
    // step pivots a column it does not hold).
    std::int32_t PivotColumn(std::int32_t i) const { return ja_ + i == 0 ? firstColumns_[a_] : place_[ja_ + i - 1]; }
    // Positions from q one at a time: up to a multiple of four (head), or
    // to the end. Returns where it stopped.
    std::int32_t Single(real* x, const real* m, std::int32_t q, bool head) const
    {
        for (; (!head || (q & 3) != 0) && q < p_.width; ++q) {
            real& v = x[place_[q]];
            v = Subtracted(v, 0, count_, [&](std::int32_t s) { return m[s]; }, [&](std::int32_t s) { return U(s, q); });
        }
        return q;
    }
};

// The rows of a run as its panel keeps them, in the room of runRows.
template <typename Act>
std::int64_t WithRows(const Panels& panels, const std::int32_t* firstColumns, const Run& run, Act act)
{
    static thread_local std::vector<const void*> runRows;
    const Panels::Panel& p = panels.panel[static_cast<std::size_t>(panels.stepPanel[static_cast<std::size_t>(run.from)])];
    const auto steps = static_cast<std::size_t>(run.to - run.from + 1);
    if (runRows.size() < 2 * (steps + kAhead))
        runRows.resize(2 * (steps + kAhead));
    const auto rows = reinterpret_cast<const PanelCell**>(runRows.data());
    switch (p.kind) {
    case Panels::Kind::whole:
        return act(RunOn<WholeRows>(panels, p, firstColumns, run.from, run.to, WholeRows{rows}));
    case Panels::Kind::split:
        return act(RunOn<SplitRows>(panels, p, firstColumns, run.from, run.to, SplitRows{rows}));
    case Panels::Kind::compact:
        break;
    }
    return act(RunOn<CompactRows>(panels, p, firstColumns, run.from, run.to,
                                  CompactRows{reinterpret_cast<const double**>(runRows.data()),
                                              reinterpret_cast<const float**>(runRows.data() + steps + kAhead)}));
}

std::int64_t TakeRun(real* x, const Panels& panels, const std::int32_t* firstColumns, const Run& run, std::vector<real>& multipliers)
{
    const auto steps = static_cast<std::size_t>(run.to - run.from + 1);
    if (multipliers.size() < steps)
        multipliers.resize(steps);
    return WithRows(panels, firstColumns, run, [&](const auto& on) {
        on.Multipliers(x, multipliers.data());
        on.Rest(x, multipliers.data());
        return on.MultiplyAdds();
    });
}

std::int64_t TakeRunOfTwo(real* x, real* y, const Panels& panels, const std::int32_t* firstColumns, const Run& run,
                          std::vector<real>& multipliers, std::vector<real>& others)
{
    const auto steps = static_cast<std::size_t>(run.to - run.from + 1);
    if (multipliers.size() < steps)
        multipliers.resize(steps);
    if (others.size() < steps)
        others.resize(steps);
    return WithRows(panels, firstColumns, run, [&](const auto& on) {
        on.Multipliers(x, multipliers.data());
        on.Multipliers(y, others.data());
        on.RestOfTwo(x, multipliers.data(), y, others.data());
        return 2 * on.MultiplyAdds();
    });
}

} // namespace

std::int64_t TakeRuns(real* x, const Panels& panels, const std::int32_t* firstColumns, const Run* runs, std::size_t count,
                      std::vector<real>& multipliers)
{
    std::int64_t made = 0;
    for (std::size_t r = 0; r < count; ++r)
        made += TakeRun(x, panels, firstColumns, runs[r], multipliers);
    return made;
}

std::int64_t TakeRunsOfTwo(real* x, const Run* runs, std::size_t count, real* y, const Run* others, std::size_t otherCount,
                           std::int32_t until, const Panels& panels, const std::int32_t* firstColumns,
                           std::vector<real>& multipliers, std::vector<real>& otherMultipliers, std::vector<Run>& rest,
                           std::int64_t& together)
{
    rest.clear();
    // The second row's steps from until on wait for the first row's.
    while (otherCount > 0 && others[otherCount - 1].to >= until) {
        const Run& last = others[otherCount - 1];
        rest.push_back({std::max(last.from, until), last.to});
        if (last.from < until)
            break;
        --otherCount;
    }
    std::reverse(rest.begin(), rest.end());
    std::int64_t made = 0;
    std::size_t i = 0, k = 0;
    Run a{}, b{};
    if (count > 0)
        a = runs[0];
    if (otherCount > 0)
        b = others[0];
    if (otherCount > 0 && b.to >= until)
        b.to = until - 1;  // (only the last can reach it)
    auto nextA = [&] {
        if (++i < count)
            a = runs[i];
    };
    auto nextB = [&] {
        if (++k < otherCount) {
            b = others[k];
            if (b.to >= until)
                b.to = until - 1;
        }
    };
    // Steps that only one row takes go alone; a run of steps both take
    // starts at the same step (a step belongs to one panel), and goes once
    // for both.
    while (i < count && k < otherCount) {
        if (a.from < b.from) {
            const std::int32_t to = std::min(a.to, b.from - 1);
            made += TakeRun(x, panels, firstColumns, {a.from, to}, multipliers);
            a.from = to + 1;
            if (a.from > a.to)
                nextA();
        } else if (b.from < a.from) {
            const std::int32_t to = std::min(b.to, a.from - 1);
            made += TakeRun(y, panels, firstColumns, {b.from, to}, otherMultipliers);
            b.from = to + 1;
            if (b.from > b.to)
                nextB();
        } else {
            const std::int32_t to = std::min(a.to, b.to);
            const std::int64_t both = TakeRunOfTwo(x, y, panels, firstColumns, {a.from, to}, multipliers, otherMultipliers);
            made += both;
            together += both;
            a.from = b.from = to + 1;
            if (a.from > a.to)
                nextA();
            if (b.from > b.to)
                nextB();
        }
    }
    for (; i < count; nextA())
        made += TakeRun(x, panels, firstColumns, a, multipliers);
    for (; k < otherCount; nextB())
        made += TakeRun(y, panels, firstColumns, b, otherMultipliers);
    return made;
}

} // namespace kav::sparse_lu
