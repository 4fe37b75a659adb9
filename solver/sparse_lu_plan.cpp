// The sparse LU's factorisation on a plan (see the .h).
//
// The next factorisation of a block usually meets the structure the last
// one left and a Jacobian on which the pivot search would choose the same
// pivots. It then takes the last one's steps: each row, in pivot order,
// brought up to date from the same runs of the same panels, its pivot
// checked against the search's rule (the magnitudes of its entries, the
// threshold, the column lengths and list order), and its entries written to
// its step's panel row. No structure is counted, searched or changed, and
// the arithmetic is the search's own, in the same order: the same bits.
//
// The rows' choice by counts depends on the structure alone: a plan made by
// a factorisation that made fill-in chose its rows on the structure without
// it, so its rows are checked once against the row search on the structure
// as it now stands (sparse_lu_analysis.cpp). A pivot that fails, or a row
// the row search would not take, sends the block to the search; since what
// a failed replay did is lost, after each that fails the next are tried
// half as often. Until every pivot has passed the elements keep their
// values: the factors are written at the end.
#include "solver/sparse_lu_plan.h"

#include "runtime/error_state.h"
#include "solver/blocking.h"
#include "solver/solver_state.h"
#include "solver/sparse_lu.h"
#include "solver/sparse_lu_analysis.h"
#include "solver/sparse_lu_rows.h"

#include <algorithm>

namespace kav::sparse_lu {

bool PlanStands(const TModuleRec& m, const Workspace& w)
{
    const Plan& p = w.plan;
    return p.made && p.generation + 1 == w.generation && p.module == &m && p.first == m.BlockFirstRow &&
           p.last == m.BlockLastRow && p.changes == SparseStructureChanges && w.structure.module == &m &&
           w.structure.size == static_cast<std::int32_t>(p.rowOrder.size());
}

bool PlanWorthTrying(const Workspace& w)
{
    const Plan& p = w.plan;
    const std::int32_t wait = p.failures >= 16 ? 1 << 16 : (1 << p.failures) - 1;
    return p.sinceTried >= wait;
}

namespace {

class Replay {
public:
    Replay(TModuleRec& m, Workspace& w) : m_(m), w_(w), s_(w.structure), p_(w.plan), first_(s_.first), size_(s_.size) {}

    bool Run()
    {
        try {
            Start();
            for (std::int32_t t = 0; t < size_; ++t)
                if (!Step(t))
                    return false;
            WriteFactors();
        } catch (const std::bad_alloc&) {
            return false;  // the search tries with what memory there is
        }
        LastPivotMagnitude = lastMagnitude_;
        LastFactoredBlock = CurrentBlockNumber;
        SparseLastFactorisation = {multiplyAdds_, true};
        return true;
    }

private:
    TModuleRec& m_;
    Workspace& w_;
    const Structure& s_;
    Plan& p_;
    const std::int32_t first_, size_;
    real lastMagnitude_ = 0;
    std::int64_t multiplyAdds_ = 0;
    std::vector<std::int32_t> position_, positionPanel_;  // by column: its position in the panel at hand
    std::vector<SplitReal> splits_;       // a row's values split
    unsigned char* lower_ = nullptr;      // the multipliers' values so far, from here
    unsigned char* lowerEnd_ = nullptr;
    unsigned char* next_ = nullptr;

    void Start()
    {
        const auto n = static_cast<std::size_t>(size_);
        w_.StartSteps(n, 1);
        Panels& panels = p_.panels;
        w_.cells.Reset();
        panels.stepRow.resize(n);
        panels.stepPivot.resize(n);
        position_.assign(n, -1);
        positionPanel_.assign(n, -1);
        // The multipliers' values in the scratch memory, ten bytes each.
        const std::size_t bytes = static_cast<std::size_t>(p_.lowerEntries) * sizeof(TPackedReal);
        Remake(w_.scratch, (bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        lower_ = reinterpret_cast<unsigned char*>(w_.scratch.data());
        lowerEnd_ = lower_ + bytes;
        next_ = lower_;
    }

    // Row r's columns in list order (the structure is the plan's: no
    // fill-in is made).
    template <typename Visit>
    void Entries(std::int32_t r, Visit visit) const
    {
        const std::int32_t end = s_.rowBegin[static_cast<std::size_t>(r) + 1];
        for (std::int32_t i = s_.rowBegin[static_cast<std::size_t>(r)]; i < end; ++i)
            visit(s_.column[static_cast<std::size_t>(i)]);
    }

    void Clear(std::int32_t f)
    {
        real* x = w_.x.data();
        Entries(f, [&](std::int32_t c) { x[c] = 0; });
    }

    bool Step(std::int32_t t)
    {
        real* x = w_.x.data();
        const std::int32_t f = p_.rowOrder[static_cast<std::size_t>(t)];
        const std::int32_t g = p_.columnOrder[static_cast<std::size_t>(t)];
        const std::int32_t k = t + first_;
        WalkRowElements(s_, f, [&](std::int32_t c, const TSparseElementRec* e) { Move(x[c], e->value); });
        Panels& panels = p_.panels;
        const std::int32_t runsFrom = p_.runBegin[static_cast<std::size_t>(t)], runsTo = p_.runBegin[static_cast<std::size_t>(t) + 1];
        if (runsTo > runsFrom)
            multiplyAdds_ += TakeRuns(x, panels, p_.columnOrder.data(), p_.runs.data() + runsFrom, static_cast<std::size_t>(runsTo - runsFrom),
                     w_.multipliers);
        // The pivot the search would choose.
        real pivot = 0, magnitude = 0;
        const std::int32_t chosen = ChoosePivotColumn([&](auto visit) { Entries(f, visit); },
                                                      x, w_.columnStep.data(), s_.columnLength.data(), pivot, magnitude);
        if (chosen != g || !(magnitude > kPivotFloor)) {
            Clear(f);
            return false;
        }
        lastMagnitude_ = magnitude;
        w_.rowStep[static_cast<std::size_t>(f)] = k;
        w_.columnStep[static_cast<std::size_t>(g)] = k;
        w_.rowOrder[static_cast<std::size_t>(t)] = f + first_;
        w_.columnOrder[static_cast<std::size_t>(t)] = g + first_;
        // Its entries into its panel row: the row holds the positions from
        // its place in the panel on, and nothing else.
        const std::int32_t id = panels.stepPanel[static_cast<std::size_t>(t)];
        const Panels::Panel& panel = panels.panel[static_cast<std::size_t>(id)];
        if (t == panel.head)
            for (std::int32_t q = 0; q < panel.width; ++q) {
                const auto c = static_cast<std::size_t>(panels.column[static_cast<std::size_t>(panel.places + q)]);
                position_[c] = q;
                positionPanel_[c] = id;
            }
        const std::int32_t j = t - panel.head;
        // (The row's values must be kept as the panel keeps them.)
        std::int32_t upper = 0;
        bool fits = true;
        splits_.clear();
        bool allSplit = true;
        Entries(f, [&](std::int32_t c) {
            if (w_.columnStep[static_cast<std::size_t>(c)] != 0)
                return;
            ++upper;
            fits = fits && positionPanel_[static_cast<std::size_t>(c)] == id && position_[static_cast<std::size_t>(c)] >= j;
            splits_.emplace_back();
            allSplit = SplitExactly(x[c], splits_.back()) && allSplit;
        });
        const Panels::Kind kind = Panels::KindOf(splits_.data(), splits_.size(), allSplit);
        const bool kept = kind == panel.kind || panel.kind == Panels::Kind::whole ||
                          (panel.kind == Panels::Kind::split && kind == Panels::Kind::compact);
        if (!fits || !kept || upper != panel.width - j) {
            Clear(f);
            return false;
        }
        PanelCell* at = w_.cells.Take(Panels::RowCells(panel.kind, panel.width, j));
        std::size_t next = 0;
        Entries(f, [&](std::int32_t c) {
            if (w_.columnStep[static_cast<std::size_t>(c)] != 0)
                return;
            Panels::Set(at, panel, j, position_[static_cast<std::size_t>(c)], x[c], splits_[next++]);
        });
        panels.stepRow[static_cast<std::size_t>(t)] = at;
        panels.stepPivot[static_cast<std::size_t>(t)] = pivot;
        // The multipliers, kept until the end.
        fits = true;
        Entries(f, [&](std::int32_t c) {
            const std::int32_t step = w_.columnStep[static_cast<std::size_t>(c)];
            if (step != 0 && step < k) {
                if (next_ + sizeof(TPackedReal) > lowerEnd_)
                    fits = false;  // (the structure is not the plan's)
                else
                    std::memcpy(next_, &x[c], sizeof(TPackedReal));
                next_ += sizeof(TPackedReal);
            }
            x[c] = 0;
        });
        return fits;
    }

    // Every pivot passed: the factors into the elements.
    void WriteFactors()
    {
        const Panels& panels = p_.panels;
        const unsigned char* next = lower_;
        std::int32_t panelAt = -1;
        for (std::int32_t t = 0; t < size_; ++t) {
            const std::int32_t id = panels.stepPanel[static_cast<std::size_t>(t)];
            const Panels::Panel& panel = panels.panel[static_cast<std::size_t>(id)];
            if (id != panelAt) {
                for (std::int32_t q = 0; q < panel.width; ++q)
                    position_[static_cast<std::size_t>(panels.column[static_cast<std::size_t>(panel.places + q)])] = q;
                panelAt = id;
            }
            const std::int32_t f = p_.rowOrder[static_cast<std::size_t>(t)];
            const std::int32_t g = p_.columnOrder[static_cast<std::size_t>(t)];
            const std::int32_t k = t + first_;
            const std::int32_t j = t - panel.head;
            const PanelCell* row = panels.stepRow[static_cast<std::size_t>(t)];
            const real reciprocal = 1 / panels.stepPivot[static_cast<std::size_t>(t)];
            WalkRowElements(s_, f, [&](std::int32_t c, TSparseElementRec* e) {
                const std::int32_t step = w_.columnStep[static_cast<std::size_t>(c)];
                if (c == g) {
                    Move(e->value, reciprocal);
                } else if (step < k) {
                    std::memcpy(static_cast<void*>(&e->value), next, sizeof(TPackedReal));
                    next += sizeof(TPackedReal);
                } else {
                    const real value = Panels::Get(row, panel, j, position_[static_cast<std::size_t>(c)]) * reciprocal;
                    Move(e->value, value);
                }
            });
        }
    }
};

} // namespace

bool FactorOnPlan(TModuleRec& m, Workspace& w)
{
    Plan& plan = w.plan;
    if (!plan.rowsChecked) {
        if (CheckPlannedRows(w.structure, plan.rowOrder, plan.columnOrder) < w.structure.size) {
            plan.made = false;
            return false;
        }
        plan.rowsChecked = true;
    }
    plan.sinceTried = 0;
    if (!Replay(m, w).Run()) {
        plan.made = false;
        ++plan.failures;
        return false;
    }
    plan.failures = 0;
    plan.generation = w.generation;
    return true;
}

} // namespace kav::sparse_lu
