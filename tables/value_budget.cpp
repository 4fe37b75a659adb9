#include "tables/value_budget.h"

#include "tables/table_model.h"

#include <algorithm>

namespace kav {

std::int64_t ValuesHeld()
{
    std::int64_t held = PlotValuesHeld ? PlotValuesHeld() : 0;
    for (int kind = tkParametric; kind <= tkIntegral; ++kind) {
        const TTableWindow* w = TableWindowOf(kind);
        if (!w)
            continue;
        // Tabs that are not current live in their records; the current table
        // is one of them, or the window's only table.
        if (w->HasTabs()) {
            for (std::int32_t t = 1; t <= w->TabCount(); ++t)
                if (const TTableRec* r = w->Table(t))
                    held += TableValues(r->Rows, r->Columns());
        } else {
            held += TableValues(w->Current().Rows, w->Current().Columns());
        }
        // The Integral table keeps a copy of its values for each solved run.
        if (kind == tkIntegral)
            for (const auto& c : w->Columns())
                held += static_cast<std::int64_t>(c->RunSnapshots.size()) * static_cast<std::int64_t>(c->Values.size());
    }
    return held;
}

std::int64_t ValuesLeft() { return std::max<std::int64_t>(0, kMaxHeldValues - ValuesHeld()); }

std::string ValueBudgetLimitText()
{
    return "the tables and plots hold at most " + std::to_string(kMaxHeldValues) + " values in all";
}

std::int64_t TableValues(std::int64_t rows, std::int64_t columns)
{
    return (std::max<std::int64_t>(0, rows) + kColumnRecordValues) * std::max<std::int64_t>(0, columns);
}

namespace {

std::int64_t RowsThatFitIn(std::int64_t left, std::int64_t columns)
{
    return columns <= 0 ? 0 : std::max<std::int64_t>(0, left / columns - kColumnRecordValues);
}

// The end of a refusal: what it takes against what is left.
std::string MoreThanLeft(std::int64_t takes, std::int64_t left)
{
    return " take " + std::to_string(takes) + ", more than the " + std::to_string(left) +
           " that the tables and plots can still take (they hold at most " + std::to_string(kMaxHeldValues) +
           " values in all)";
}

} // namespace

std::int64_t RowsThatFit(std::int64_t columns)
{
    return RowsThatFitIn(ValuesLeft(), columns);
}

std::string TableBudgetRefusal(std::int64_t rows, std::int64_t columns)
{
    const std::int64_t left = ValuesLeft();
    if (rows <= 0 || columns <= 0 || rows <= RowsThatFitIn(left, columns))
        return {};
    return "it has " + std::to_string(rows) + (rows == 1 ? " row of " : " rows of ") + std::to_string(columns) +
           (columns == 1 ? " value" : " values") + ", which with its columns' own records (each as large as " +
           std::to_string(kColumnRecordValues) + " values)" + MoreThanLeft(TableValues(rows, columns), left);
}

std::string CurveBudgetRefusal(std::int64_t points, std::int64_t perPoint)
{
    const std::int64_t left = ValuesLeft();
    if (points <= 0 || perPoint <= 0 || points <= (left - kCurveRecordValues) / perPoint)
        return {};
    return "it has " + std::to_string(points) + (points == 1 ? " point of " : " points of ") +
           std::to_string(perPoint) + " values, which with the curve's own record (as large as " +
           std::to_string(kCurveRecordValues) + " values)" +
           MoreThanLeft(points * perPoint + kCurveRecordValues, left);
}

} // namespace kav
