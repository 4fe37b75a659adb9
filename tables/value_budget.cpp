#include "tables/value_budget.h"

#include "tables/table_model.h"

#include <algorithm>

namespace kav {

namespace {

struct Holdings {
    std::int64_t values = 0;
    std::int64_t records = 0;
};

Holdings Held()
{
    Holdings held;
    held.values = PlotValuesHeld ? PlotValuesHeld() : 0;
    held.records = (PlotCurvesHeld ? PlotCurvesHeld() : 0) * kCurveRecordValues;
    const auto table = [&](std::int64_t rows, std::int64_t columns) {
        held.values += std::max<std::int64_t>(0, rows) * std::max<std::int64_t>(0, columns);
        held.records += std::max<std::int64_t>(0, columns) * kColumnRecordValues;
    };
    for (int kind = tkParametric; kind <= tkIntegral; ++kind) {
        const TTableWindow* w = TableWindowOf(kind);
        if (!w)
            continue;
        // Tabs that are not current live in their records; the current table
        // is one of them, or the window's only table.
        if (w->HasTabs()) {
            for (std::int32_t t = 1; t <= w->TabCount(); ++t)
                if (const TTableRec* r = w->Table(t))
                    table(r->Rows, r->Columns());
        } else {
            table(w->Current().Rows, w->Current().Columns());
        }
        // The Integral table keeps a copy of its values for each solved run.
        if (kind == tkIntegral)
            for (const auto& c : w->Columns())
                held.values +=
                    static_cast<std::int64_t>(c->RunSnapshots.size()) * static_cast<std::int64_t>(c->Values.size());
    }
    return held;
}

// What is left of both budgets, from one walk of the tables and plots.
Holdings Left()
{
    const Holdings held = Held();
    return {std::max<std::int64_t>(0, kMaxHeldValues - held.values),
            std::max<std::int64_t>(0, kMaxHeldRecordValues - held.records)};
}

std::string LimitWords()
{
    return "(they hold at most " + std::to_string(kMaxHeldValues) + " values in all)";
}

// The end of a refusal of values: what they take against what is left.
std::string ValuesMoreThanLeft(std::int64_t left)
{
    return ", more than the " + std::to_string(left) + " that the tables and plots can still take " + LimitWords();
}

// The end of a refusal of records.
std::string RecordsMoreThanLeft(std::int64_t left)
{
    return ", more than the " + std::to_string(left) +
           " left for the records of the tables' columns and the plots' curves (as large as " +
           std::to_string(kMaxHeldRecordValues) + " values in all)";
}

std::string Plural(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

} // namespace

std::int64_t ValuesHeld() { return Held().values; }
std::int64_t RecordValuesHeld() { return Held().records; }
std::int64_t ValuesLeft() { return Left().values; }
std::int64_t RecordValuesLeft() { return Left().records; }

std::string ValueBudgetLimitText()
{
    return "the tables and plots hold at most " + std::to_string(kMaxHeldValues) + " values in all";
}

std::int64_t RowsThatFit(std::int64_t columns)
{
    if (columns <= 0)
        return 0;
    const Holdings left = Left();
    return columns * kColumnRecordValues > left.records ? 0 : left.values / columns;
}

std::string TableBudgetRefusal(std::int64_t rows, std::int64_t columns)
{
    return rows <= 0 || columns <= 0 ? std::string() : TableGrowthRefusal(0, 0, rows, columns);
}

std::string TableGrowthRefusal(std::int64_t rows, std::int64_t columns, std::int64_t newRows, std::int64_t newColumns)
{
    rows = std::max<std::int64_t>(0, rows);
    columns = std::max<std::int64_t>(0, columns);
    newRows = std::max<std::int64_t>(0, newRows);
    newColumns = std::max<std::int64_t>(0, newColumns);
    const bool made = rows == 0 && columns == 0;
    // Counts of a table are at most 32-bit: their products stay far inside 64 bits.
    const std::int64_t values = newRows * newColumns - rows * columns;
    const Holdings left = Left();
    const std::int64_t valuesLeft = left.values;
    if (values > valuesLeft) {
        const std::string shape = Plural(newRows, " row of ", " rows of ") + Plural(newColumns, " value", " values");
        return (made ? "it has " + shape + ", " + std::to_string(values) + " in all"
                     : "it would have " + shape + ", " + std::to_string(values) + " more than it has") +
               ValuesMoreThanLeft(valuesLeft);
    }
    const std::int64_t added = newColumns - columns;
    const std::int64_t records = added * kColumnRecordValues;
    const std::int64_t recordsLeft = left.records;
    if (added > 0 && records > recordsLeft)
        return "the records of its " + Plural(added, made ? " column" : " new column", made ? " columns" : " new columns") +
               " (each as large as " + std::to_string(kColumnRecordValues) + " values) take " +
               std::to_string(records) + RecordsMoreThanLeft(recordsLeft);
    return {};
}

std::string CurveBudgetRefusal(std::int64_t points, std::int64_t perPoint)
{
    if (points <= 0 || perPoint <= 0)
        return {};
    const Holdings left = Left();
    const std::int64_t valuesLeft = left.values;
    if (points > valuesLeft / perPoint)
        return "it has " + Plural(points, " point of ", " points of ") + std::to_string(perPoint) + " values, " +
               std::to_string(points * perPoint) + " in all" + ValuesMoreThanLeft(valuesLeft);
    const std::int64_t recordsLeft = left.records;
    if (kCurveRecordValues > recordsLeft)
        return "its record (as large as " + std::to_string(kCurveRecordValues) + " values) takes " +
               std::to_string(kCurveRecordValues) + RecordsMoreThanLeft(recordsLeft);
    return {};
}

} // namespace kav
