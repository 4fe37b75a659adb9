// The sparse LU's elimination with the pivot search (see the .h).
//
// Each step takes the row at the head of the lowest count bucket, brings it
// up to date (sparse_lu_rows.cpp), chooses its pivot column, and then
// changes the structure as the element-wise elimination does: every unpivoted row
// of the pivot column's list (in list order) loses an entry, gains as
// fill-in the pivot row's columns it lacks (in the pivot row's list order)
// and moves to the head of the bucket of its new count. The arithmetic of
// those rows waits until each is needed: the step is noted among the row's
// runs, and the pivot row's entries go to the step's panel.
//
// Whether a reached row lacks some of the pivot row's columns is answered
// from its entries while the rows are short, and from a bit per entry once
// the block fills in (some tens of entries a row); a row reached by the step
// before in the same panel lacks none.
#include "solver/sparse_lu_elimination.h"

#include "runtime/error_state.h"
#include "runtime/heap_pages.h"
#include "solver/sparse_lu.h"
#include "solver/sparse_lu_analysis.h"
#include "solver/sparse_lu_rows.h"

#include <algorithm>
#include <span>

namespace kav::sparse_lu {

namespace {

// The search's own arrays, kept from one factorisation to the next.
struct SearchArrays {
    RowBuckets buckets;
    std::vector<std::int32_t> live;          // by row: entries in unpivoted columns
    std::vector<std::int32_t> columnLength;  // by column: elements, pivoted rows included
    std::vector<std::int32_t> stepColumn;    // by step: the pivot column
    // The steps that reached each row since it was last brought up to date:
    // the runs that have ended (newest first), and the one under way.
    ChunkedStacks<Run> runs;
    std::vector<std::int32_t> runFrom, lastReached;
    std::vector<Run> rowRuns;  // a row's runs in step order while it is brought up to date
    // Rows brought up to date and left unpivoted (no acceptable pivot):
    // their values by entry in list order and the steps they have taken.
    std::vector<std::int32_t> partial;  // by row: index into partialValues, -1 when none
    std::vector<std::vector<real>> partialValues;
    std::vector<std::int32_t> partialSteps;
    // The pivot row's entries in unpivoted columns (its pivot column
    // excluded), in list order, their values split (where all can be).
    std::vector<std::int32_t> pivotColumns;
    std::vector<SplitReal> pivotSplit;
    std::size_t pivotCount = 0;  // (the arrays are longer)
    bool pivotAllSplit = true;
    // Fill-in checks from a row's entries: the step that last marked each
    // column of its pivot row, and the row update that last marked each
    // column of its row.
    std::vector<std::int64_t> pivotKey, rowMark;
    std::int64_t markCounter = 0;
    // Fill-in checks from a bit per entry (each row's bits by column, in the
    // workspace's scratch), and the pivot row's columns by word.
    std::size_t words = 0;
    std::vector<std::uint64_t> scratch;
    std::vector<std::pair<std::int32_t, std::uint64_t>> pivotWords;
    // Each column's place in the last panel that holds it, and that panel.
    std::vector<std::int32_t> placeOf, placePanel;
    std::vector<std::int32_t> reached;  // the rows a step reaches
};

SearchArrays& Arrays()
{
    static SearchArrays* arrays = new SearchArrays;
    return *arrays;
}

class Elimination {
public:
    Elimination(TModuleRec& m, Workspace& w, bool makePlan)
        : m_(m), w_(w), s_(w.structure), a_(Arrays()), first_(s_.first), last_(s_.last), size_(s_.size),
          planning_(makePlan)
    {
    }

    EliminationResult Execute()
    {
        EliminationResult result;
        try {
            Start();
            Steps(result);
        } catch (const std::bad_alloc&) {
            result.noMemory = true;
            planning_ = false;
        }
        try {
            if (result.noMemory || result.pivots < size_)
                LeaveRowsUnpivoted();
        } catch (const std::bad_alloc&) {
            result.noMemory = true;
        }
        if (planning_ && !result.noMemory && result.failedStep == 0 && result.pivots == size_ && ErrorNumber <= 0)
            MakePlan(fill_ == 0);
        result.fillIn = fill_;
        result.multiplyAdds = multiplyAdds_;
        return result;
    }

private:
    TModuleRec& m_;
    Workspace& w_;
    const Structure& s_;
    SearchArrays& a_;
    const std::int32_t first_, last_, size_;
    bool planning_;
    std::int64_t activeEntries_ = 0;
    std::int64_t fill_ = 0;
    std::int64_t multiplyAdds_ = 0;
    std::int64_t lowerEntries_ = 0;
    bool bits_ = false;
    std::int32_t pivots_ = 0;

    // ---- Starting ----------------------------------------------------------

    void Start()
    {
        const auto n = static_cast<std::size_t>(size_);
        Plan& plan = w_.plan;
        plan.made = false;
        plan.runBegin.clear();
        plan.runs.clear();
        w_.StartSteps(n, 0);
        w_.panels.Start(n);
        w_.cells.Reset();
        a_.columnLength.assign(s_.columnLength.begin(), s_.columnLength.end());
        a_.stepColumn.assign(n, -1);
        a_.live.resize(n);
        a_.runs.Reset(n);
        a_.runFrom.assign(n, -1);
        a_.lastReached.assign(n, -2);
        a_.partial.assign(n, -1);
        a_.partialValues.clear();
        a_.partialSteps.clear();
        a_.pivotKey.assign(n, -1);
        a_.rowMark.assign(n, -1);
        a_.placeOf.assign(n, -1);
        a_.placePanel.assign(n, -1);
        bits_ = false;
        activeEntries_ = 0;
        for (std::int32_t r = 0; r < size_; ++r) {
            const std::int32_t count = s_.rowBegin[static_cast<std::size_t>(r) + 1] - s_.rowBegin[static_cast<std::size_t>(r)];
            a_.live[static_cast<std::size_t>(r)] = count;
            activeEntries_ += count;
        }
        RowBuckets& b = a_.buckets;
        b.Start(size_, last_);
        for (std::int32_t r = 0; r < size_; ++r)
            b.count[r] = b.Capped(a_.live[static_cast<std::size_t>(r)]);
        for (std::int32_t r = 0; r < size_; ++r)
            b.Insert(r);
    }

    // ---- The steps ---------------------------------------------------------

    void Steps(EliminationResult& result)
    {
        RowBuckets& b = a_.buckets;
        real lastMagnitude = 0;
        for (std::int32_t k = first_; k <= last_ && ErrorNumber <= 0; ++k) {
            const std::int32_t t = k - first_;
            const std::int32_t remaining = last_ - k + 1;
            if (!bits_ && activeEntries_ >= static_cast<std::int64_t>(SparseFillBitsRowEntries) * remaining)
                StartBits();
            std::int32_t f = -1, g = -1;
            real pivot = 0, magnitude = 0;
            std::int32_t attempts = 0;
            bool noRow = false;
            do {
                ++attempts;
                f = b.TakeSparsest();
                if (f < 0) {
                    noRow = true;
                    break;
                }
                magnitude = 0;
                BringUpToDate(f);
                g = ChoosePivotColumn([&](auto visit) { WalkRowColumns(w_, f, visit); },
                                      w_.x.data(), w_.columnStep.data(), a_.columnLength.data(), pivot, magnitude);
                if (g < 0) {
                    b.count[f] += 3;
                    if (b.count[f] >= first_ && b.count[f] <= last_)
                        b.Insert(f);
                    KeepPartial(f, t);
                } else {
                    lastMagnitude = magnitude;
                    if (magnitude <= kPivotFloor)
                        KeepPartial(f, t);
                }
            } while ((g < 0 || magnitude <= kPivotFloor) && attempts < last_ + 1);
            planning_ = planning_ && attempts == 1;
            result.lastMagnitude = lastMagnitude;
            if (!noRow && g >= 0) {
                w_.rowStep[static_cast<std::size_t>(f)] = k;
                w_.rowOrder[static_cast<std::size_t>(t)] = f + first_;
                activeEntries_ -= a_.live[static_cast<std::size_t>(f)];
                if (magnitude > kPivotFloor) {
                    w_.columnStep[static_cast<std::size_t>(g)] = k;
                    w_.columnOrder[static_cast<std::size_t>(t)] = g + first_;
                    a_.stepColumn[static_cast<std::size_t>(t)] = g;
                    ++pivots_;
                    result.pivots = pivots_;
                    Pivot(f, g, t, pivot);
                    continue;
                }
            }
            result.failedStep = k;  // no acceptable pivot for this step: the block is singular
            break;
        }
        result.pivots = pivots_;
    }

    // ---- Rows brought up to date -------------------------------------------

    // Row f's values in x, brought up to the steps made: the values it
    // holds (its elements', or those it kept when it was last brought up to
    // date), then the runs of the steps that reached it since, in step order.
    void BringUpToDate(std::int32_t f)
    {
        real* x = w_.x.data();
        const auto row = static_cast<std::size_t>(f);
        if (a_.partial[row] >= 0) {
            // Fill-in made since it was kept stands first in its list, and holds 0.
            const std::vector<real>& kept = a_.partialValues[static_cast<std::size_t>(a_.partial[row])];
            const std::size_t entries = static_cast<std::size_t>(w_.rowFill.Count(f)) +
                                        static_cast<std::size_t>(s_.rowBegin[row + 1] - s_.rowBegin[row]);
            const std::size_t made = entries - kept.size();
            std::size_t k = 0;
            WalkRowColumns(w_, f, [&](std::int32_t c) {
                if (k >= made)
                    x[c] = kept[k - made];
                ++k;
            });
        } else {
            // (A row not yet pivoted has no fill elements in its list.)
            WalkRowElements(s_, f, [&](std::int32_t c, const TSparseElementRec* e) { Move(x[c], e->value); });
        }
        std::vector<Run>& runs = a_.rowRuns;
        runs.clear();
        a_.runs.Walk(f, [&](const Run& r) { runs.push_back(r); });
        std::reverse(runs.begin(), runs.end());
        if (a_.runFrom[row] >= 0)
            runs.push_back({a_.runFrom[row], a_.lastReached[row]});
        a_.runs.Clear(f);
        a_.runFrom[row] = -1;
        if (!runs.empty())
            multiplyAdds_ += TakeRuns(x, w_.panels, a_.stepColumn.data(), runs.data(), runs.size(), w_.multipliers);
    }

    // Row f, brought up to date at step t and not pivoted: its values kept.
    void KeepPartial(std::int32_t f, std::int32_t t)
    {
        const auto row = static_cast<std::size_t>(f);
        if (a_.partial[row] < 0) {
            a_.partial[row] = static_cast<std::int32_t>(a_.partialValues.size());
            a_.partialValues.emplace_back();
            a_.partialSteps.push_back(t);
        }
        std::vector<real>& kept = a_.partialValues[static_cast<std::size_t>(a_.partial[row])];
        kept.clear();
        a_.partialSteps[static_cast<std::size_t>(a_.partial[row])] = t;
        real* x = w_.x.data();
        WalkRowColumns(w_, f, [&](std::int32_t c) {
            kept.push_back(x[c]);
            x[c] = 0;
        });
    }

    // ---- A pivot -----------------------------------------------------------

    void Pivot(std::int32_t f, std::int32_t g, std::int32_t t, real pivot)
    {
        const std::int32_t* columnStep = w_.columnStep.data();
        std::vector<std::int32_t>& pivotColumns = a_.pivotColumns;
        std::vector<SplitReal>& pivotSplit = a_.pivotSplit;
        const auto most = static_cast<std::size_t>(w_.rowFill.Count(f)) +
                          static_cast<std::size_t>(s_.rowBegin[static_cast<std::size_t>(f) + 1] - s_.rowBegin[static_cast<std::size_t>(f)]);
        if (pivotColumns.size() < most) {
            pivotColumns.resize(most);
            pivotSplit.resize(most);
        }
        std::int32_t* columns = pivotColumns.data();
        SplitReal* splits = pivotSplit.data();
        std::size_t count = 0;
        bool split = true;
        const real* x = w_.x.data();
        WalkRowColumns(w_, f, [&](std::int32_t c) {
            if (columnStep[c] != 0)
                return;
            columns[count] = c;
            split = SplitExactly(x[c], splits[count]) && split;
            ++count;
        });
        a_.pivotCount = count;
        a_.pivotAllSplit = split;
        const bool goesOn = StorePivotRow(t, g, pivot);
        if (planning_) {
            w_.plan.runBegin.push_back(static_cast<std::int32_t>(w_.plan.runs.size()));
            w_.plan.runs.insert(w_.plan.runs.end(), a_.rowRuns.begin(), a_.rowRuns.end());
        }
        FinishRow(f, t);
        Reach(g, t, goesOn);
    }

    // The pivot row's entries (in x) into the step's panel: the last panel
    // goes on when the pivot row holds its unpivoted places less the pivot
    // column (whose place moves to the next position), or a new one starts.
    bool StorePivotRow(std::int32_t t, std::int32_t g, real pivot)
    {
        Panels& panels = w_.panels;
        const std::span<const std::int32_t> columns(a_.pivotColumns.data(), a_.pivotCount);
        const real* x = w_.x.data();
        const Panels::Kind kind = Panels::KindOf(a_.pivotSplit.data(), a_.pivotCount, a_.pivotAllSplit);
        const auto id = static_cast<std::int32_t>(panels.panel.size()) - 1;
        bool goesOn = id >= 0;
        if (goesOn) {
            const Panels::Panel& p = panels.panel.back();
            const std::int32_t open = p.steps - 1;  // the first unpivoted position
            goesOn = p.kind == kind && t == p.head + p.steps && a_.placePanel[static_cast<std::size_t>(g)] == id &&
                     a_.placeOf[static_cast<std::size_t>(g)] >= open &&
                     static_cast<std::int32_t>(columns.size()) == p.width - p.steps;
            for (std::size_t k = 0; goesOn && k < columns.size(); ++k) {
                const auto c = static_cast<std::size_t>(columns[k]);
                goesOn = a_.placePanel[c] == id && a_.placeOf[c] >= open;
            }
        }
        PanelCell* at = nullptr;
        std::int32_t j = 0;
        if (goesOn) {
            Panels::Panel& p = panels.panel.back();
            j = p.steps;
            // The pivot column moves to position j - 1, in every row so far.
            const std::int32_t to = j - 1, from = a_.placeOf[static_cast<std::size_t>(g)];
            if (from != to) {
                for (std::int32_t r = 0; r < j; ++r)
                    Panels::Swap(panels.stepRow[static_cast<std::size_t>(p.head + r)], p, r, from, to);
                std::int32_t* place = panels.column.data() + p.places;
                std::swap(place[from], place[to]);
                a_.placeOf[static_cast<std::size_t>(place[from])] = from;
                a_.placeOf[static_cast<std::size_t>(place[to])] = to;
            }
            at = TakeCells(Panels::RowCells(kind, p.width, j));
            ++p.steps;
        } else {
            const auto width = static_cast<std::int32_t>(columns.size());
            const auto places = static_cast<std::int64_t>(panels.column.size());
            panels.column.insert(panels.column.end(), columns.begin(), columns.end());
            const auto newId = static_cast<std::int32_t>(panels.panel.size());
            panels.panel.push_back({t, width, 1, places, kind});
            for (std::int32_t k = 0; k < width; ++k) {
                a_.placeOf[static_cast<std::size_t>(columns[static_cast<std::size_t>(k)])] = k;
                a_.placePanel[static_cast<std::size_t>(columns[static_cast<std::size_t>(k)])] = newId;
            }
            at = TakeCells(Panels::RowCells(kind, width, 0));
        }
        const Panels::Panel& panel = panels.panel.back();
        for (std::size_t k = 0; k < columns.size(); ++k)
            Panels::Set(at, panel, j, a_.placeOf[static_cast<std::size_t>(columns[k])], x[columns[k]], a_.pivotSplit[k]);
        panels.stepPanel[static_cast<std::size_t>(t)] = static_cast<std::int32_t>(panels.panel.size()) - 1;
        panels.stepRow[static_cast<std::size_t>(t)] = at;
        panels.stepPivot[static_cast<std::size_t>(t)] = pivot;
        return goesOn;
    }

    PanelCell* TakeCells(std::size_t count)
    {
        const bool fresh = w_.cells.WouldGrow(count);
        PanelCell* at = w_.cells.Take(count);
        if (fresh)
            FaultInHeapAhead(Pool<PanelCell>::kBlock * sizeof(PanelCell));
        return at;
    }

    // Row f's values final: the multipliers, 1 / pivot at the pivot, the
    // upper entries divided by the pivot, into its elements (its fill-in's
    // made now); x cleared.
    void FinishRow(std::int32_t f, std::int32_t t)
    {
        real* x = w_.x.data();
        const std::int32_t* columnStep = w_.columnStep.data();
        const std::int32_t g = a_.stepColumn[static_cast<std::size_t>(t)];
        const std::int32_t k = t + first_;
        const real reciprocal = 1 / x[g];
        auto final = [&](std::int32_t c) {
            if (c == g)
                return reciprocal;
            if (columnStep[c] == 0 || columnStep[c] > k)
                return x[c] * reciprocal;
            return x[c];
        };
        // The values final in x, the fill-in's elements made with them, and
        // every element given its value.
        WalkRowColumns(w_, f, [&](std::int32_t c) { x[c] = final(c); });
        MakeFillElements(w_, f, x);
        WalkRowElements(s_, f, [&](std::int32_t c, TSparseElementRec* e) {
            Move(e->value, x[c]);
            x[c] = 0;
        });
    }

    // ---- The structure's changes -------------------------------------------

    // The unpivoted rows of column g's list, in list order (its fill-in
    // newest first, then the rows it had, ascending): each loses its entry
    // in column g, notes step t among its runs, gains the pivot row's
    // columns it lacks, and moves to the head of the bucket of its count.
    void Reach(std::int32_t g, std::int32_t t, bool goesOn)
    {
        std::vector<std::int32_t>& rows = a_.reached;
        rows.clear();
        const std::int32_t* rowStep = w_.rowStep.data();
        w_.columnFill.Walk(g, [&](std::int32_t r) {
            if (rowStep[r] == 0)
                rows.push_back(r);
        });
        for (std::int32_t i = s_.columnBegin[static_cast<std::size_t>(g)]; i < s_.columnBegin[static_cast<std::size_t>(g) + 1]; ++i) {
            const std::int32_t r = s_.columnRows[static_cast<std::size_t>(i)];
            if (rowStep[r] == 0)
                rows.push_back(r);
        }
        lowerEntries_ += static_cast<std::int64_t>(rows.size());
        if (rows.empty())
            return;
        PrepareFillChecks(t);
        RowBuckets& b = a_.buckets;
        const std::int32_t panel = w_.panels.stepPanel[static_cast<std::size_t>(t)];
        const bool samePanel = t > 0 && w_.panels.stepPanel[static_cast<std::size_t>(t - 1)] == panel;
        // A large block's bits are far beyond the cache: each row's are asked
        // for some rows ahead.
        constexpr std::size_t kAhead = 6;
        const auto& words = a_.pivotWords;
        auto ask = [&](std::int32_t r) {
            if (!bits_ || words.empty())
                return;
            const std::uint64_t* bits = w_.scratch.data() + static_cast<std::size_t>(r) * a_.words;
            __builtin_prefetch(bits + words.front().first);
            __builtin_prefetch(bits + words[words.size() / 2].first);
            __builtin_prefetch(bits + words.back().first);
        };
        for (std::size_t i = 0; i < rows.size() && i < kAhead; ++i)
            ask(rows[i]);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + kAhead < rows.size())
                ask(rows[i + kAhead]);
            const std::int32_t r = rows[i];
            const auto row = static_cast<std::size_t>(r);
            --a_.live[row];
            --activeEntries_;
            const std::int32_t reached = a_.lastReached[row];
            a_.lastReached[row] = t;
            std::int32_t& from = a_.runFrom[row];
            if (from < 0 || reached != t - 1 || !samePanel) {
                if (from >= 0)
                    a_.runs.Push(r, {from, reached});
                from = t;
            }
            // A row the last step of the same panel reached holds every
            // column of this step's pivot row.
            if (!(goesOn && reached == t - 1))
                CheckFill(r, t);
            b.Remove(r);
            b.count[r] = b.Capped(a_.live[row]);
            b.Insert(r);
        }
    }

    void PrepareFillChecks(std::int32_t t)
    {
        const std::span<const std::int32_t> columns(a_.pivotColumns.data(), a_.pivotCount);
        if (bits_) {
            auto& words = a_.pivotWords;
            words.clear();
            std::uint64_t* scratch = a_.scratch.data();
            for (const std::int32_t c : columns) {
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
            return;
        }
        const std::int64_t key = StepKey(t);
        for (const std::int32_t c : columns)
            a_.pivotKey[static_cast<std::size_t>(c)] = key;
    }

    std::int64_t StepKey(std::int32_t t) const { return static_cast<std::int64_t>(w_.generation) << 32 | t; }

    // The pivot row's columns that row r lacks become its fill-in, made in
    // the pivot row's list order.
    void CheckFill(std::int32_t r, std::int32_t t)
    {
        const std::span<const std::int32_t> columns(a_.pivotColumns.data(), a_.pivotCount);
        if (bits_) {
            std::uint64_t* bits = w_.scratch.data() + static_cast<std::size_t>(r) * a_.words;
            bool lacks = false;
            for (const auto& [at, mask] : a_.pivotWords)
                if ((mask & ~bits[at]) != 0) {
                    lacks = true;
                    break;
                }
            if (!lacks)
                return;
            for (const std::int32_t c : columns) {
                std::uint64_t& word = bits[c / 64];
                const std::uint64_t bit = std::uint64_t{1} << (c % 64);
                if (word & bit)
                    continue;
                word |= bit;
                AddFill(r, c);
            }
            return;
        }
        const std::int64_t key = StepKey(t);
        const std::int32_t* columnStep = w_.columnStep.data();
        std::size_t met = 0;
        WalkRowColumns(w_, r, [&](std::int32_t c) {
            if (columnStep[c] == 0 && a_.pivotKey[static_cast<std::size_t>(c)] == key)
                ++met;
        });
        if (met == columns.size())
            return;
        const std::int64_t mark = ++a_.markCounter;
        WalkRowColumns(w_, r, [&](std::int32_t c) {
            if (columnStep[c] == 0)
                a_.rowMark[static_cast<std::size_t>(c)] = mark;
        });
        for (const std::int32_t c : columns)
            if (a_.rowMark[static_cast<std::size_t>(c)] != mark)
                AddFill(r, c);
    }

    void AddFill(std::int32_t r, std::int32_t c)
    {
        w_.rowFill.Push(r, c);
        w_.columnFill.Push(c, r);
        ++a_.columnLength[static_cast<std::size_t>(c)];
        ++a_.live[static_cast<std::size_t>(r)];
        ++activeEntries_;
        ++fill_;
    }

    // From now on the fill-in checks read a bit per entry (where the block's
    // bits fit in a moderate amount of memory).
    void StartBits()
    {
        const auto n = static_cast<std::size_t>(size_);
        const std::size_t words = (n + 63) / 64;
        if (n * words > (std::size_t{64} << 20) / sizeof(std::uint64_t))
            return;
        try {
            Remake(w_.scratch, n * words);
            std::fill(w_.scratch.begin(), w_.scratch.end(), std::uint64_t{0});
            a_.scratch.assign(words, 0);
        } catch (const std::bad_alloc&) {
            WorkArray<std::uint64_t>().swap(w_.scratch);
            return;
        }
        FaultInHeapAhead(0);
        a_.words = words;
        const std::int32_t* columnStep = w_.columnStep.data();
        for (std::int32_t r = 0; r < size_; ++r) {
            if (w_.rowStep[static_cast<std::size_t>(r)] != 0)
                continue;
            std::uint64_t* bits = w_.scratch.data() + static_cast<std::size_t>(r) * words;
            WalkRowColumns(w_, r, [&](std::int32_t c) {
                if (columnStep[c] == 0)
                    bits[c / 64] |= std::uint64_t{1} << (c % 64);
            });
        }
        bits_ = true;
    }

    // ---- The end -----------------------------------------------------------

    // A factorisation that stopped: every row not pivoted with a column is
    // brought up to date with the steps made and keeps those values in its
    // elements, and the pivoted rows' elements the factors before they are
    // normalised, as the element-wise elimination leaves them.
    void LeaveRowsUnpivoted()
    {
        real* x = w_.x.data();
        for (std::int32_t r = 0; r < size_; ++r) {
            const auto row = static_cast<std::size_t>(r);
            if (w_.rowStep[row] != 0 && w_.rowFillMade[row])
                continue;
            BringUpToDate(r);
            MakeFillElements(w_, r, x);
            WalkRowElements(s_, r, [&](std::int32_t c, TSparseElementRec* e) {
                Move(e->value, x[c]);
                x[c] = 0;
            });
        }
        // The pivoted rows' upper entries and pivots as they were before
        // normalising: from the panels.
        const Panels& panels = w_.panels;
        std::vector<std::int32_t>& position = a_.placeOf;  // by column, for the panel at hand
        std::int32_t panelAt = -1;
        for (std::int32_t t = 0; t < pivots_; ++t) {
            const std::int32_t id = panels.stepPanel[static_cast<std::size_t>(t)];
            const Panels::Panel& p = panels.panel[static_cast<std::size_t>(id)];
            if (id != panelAt) {
                for (std::int32_t q = 0; q < p.width; ++q)
                    position[static_cast<std::size_t>(panels.column[static_cast<std::size_t>(p.places + q)])] = q;
                panelAt = id;
            }
            const std::int32_t f = w_.rowOrder[static_cast<std::size_t>(t)] - first_;
            const std::int32_t g = a_.stepColumn[static_cast<std::size_t>(t)];
            const std::int32_t k = t + first_;
            const std::int32_t j = t - p.head;
            const PanelCell* row = panels.stepRow[static_cast<std::size_t>(t)];
            WalkRowElements(s_, f, [&](std::int32_t c, TSparseElementRec* e) {
                real value;
                if (c == g)
                    value = panels.stepPivot[static_cast<std::size_t>(t)];
                else if (w_.columnStep[static_cast<std::size_t>(c)] == 0 || w_.columnStep[static_cast<std::size_t>(c)] > k) {
                    value = Panels::Get(row, p, j, position[static_cast<std::size_t>(c)]);
                } else {
                    return;
                }
                Move(e->value, value);
            });
        }
    }

    void MakePlan(bool noFill)
    {
        Plan& plan = w_.plan;
        const auto n = static_cast<std::size_t>(size_);
        plan.runBegin.push_back(static_cast<std::int32_t>(plan.runs.size()));
        plan.rowOrder.resize(n);
        plan.columnOrder.resize(n);
        for (std::size_t t = 0; t < n; ++t) {
            plan.rowOrder[t] = w_.rowOrder[t] - first_;
            plan.columnOrder[t] = w_.columnOrder[t] - first_;
        }
        std::swap(plan.panels, w_.panels);
        plan.rowsChecked = noFill;
        plan.lowerEntries = lowerEntries_;
        plan.generation = w_.generation;
        plan.made = true;
    }
};

} // namespace

EliminationResult Eliminate(TModuleRec& m, Workspace& w, bool makePlan)
{
    return Elimination(m, w, makePlan).Execute();
}

void ReleaseEliminationArrays()
{
    Arrays() = SearchArrays{};
}

std::size_t EliminationArrayBytes()
{
    const SearchArrays& a = Arrays();
    const RowBuckets& b = a.buckets;
    std::size_t bytes = HeldBytes(b.count) + HeldBytes(b.next) + HeldBytes(b.prev) + HeldBytes(b.head) +
                        HeldBytes(b.inBucket) + b.higherHeads.size() * 2 * sizeof(std::int32_t);
    bytes += HeldBytes(a.live) + HeldBytes(a.columnLength) + HeldBytes(a.stepColumn) + a.runs.Bytes() +
             HeldBytes(a.runFrom) + HeldBytes(a.lastReached) + HeldBytes(a.rowRuns) + HeldBytes(a.partial) +
             HeldBytes(a.partialValues) + HeldBytes(a.partialSteps) + HeldBytes(a.pivotColumns) +
             HeldBytes(a.pivotSplit) + HeldBytes(a.pivotKey) + HeldBytes(a.rowMark) + HeldBytes(a.scratch) +
             HeldBytes(a.pivotWords) + HeldBytes(a.placeOf) + HeldBytes(a.placePanel) + HeldBytes(a.reached);
    for (const std::vector<real>& v : a.partialValues)
        bytes += HeldBytes(v);
    return bytes;
}

} // namespace kav::sparse_lu
