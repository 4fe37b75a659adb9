#include "properties/helmholtz/ancillary.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace kav {

AncillaryTerms::AncillaryTerms(const CoefficientTable& table, std::string_view coefficientColumn,
                               std::initializer_list<std::string_view> bases)
{
    for (std::size_t r = 0; r < table.RowCount(); ++r)
        Add(table, r, coefficientColumn, bases);
}

AncillaryTerms AncillaryTerms::Part(const CoefficientTable& table, std::string_view coefficientColumn,
                                    std::string_view part, std::initializer_list<std::string_view> bases)
{
    AncillaryTerms terms;
    for (std::size_t r = 0; r < table.RowCount(); ++r)
        if (table.Text(r, "part") == part)
            terms.Add(table, r, coefficientColumn, bases);
    return terms;
}

void AncillaryTerms::Add(const CoefficientTable& table, std::size_t r, std::string_view coefficientColumn,
                         std::initializer_list<std::string_view> bases)
{
    Row row;
    row.a = table.Number(r, coefficientColumn);
    const std::string& e = table.Text(r, "e");
    if (e == "ln") {
        row.logarithm = true;
    } else {
        row.e = table.Number(r, "e");
    }
    if (table.HasColumn("base")) {
        const std::string& base = table.Text(r, "base");
        std::size_t k = 0;
        for (std::string_view b : bases) {
            if (b == base)
                break;
            ++k;
        }
        if (k == bases.size())
            throw std::logic_error("ancillary table " + table.name + ": unknown variable " + base);
        row.base = k;
    }
    rows_.push_back(row);
}

real AncillaryTerms::Sum(std::initializer_list<real> values) const
{
    const real* v = values.begin();
    real s = 0;
    for (const Row& row : rows_) {
        const real b = v[row.base];
        if (row.logarithm)
            s += row.a * std::log(b);
        else
            s += row.a * AncillaryPower(b, row.e);
    }
    return s;
}

std::vector<AncillaryRow> AncillaryRows(const CoefficientTable& table, std::string_view coefficientColumn)
{
    std::vector<AncillaryRow> rows;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        AncillaryRow row;
        row.a = table.Number(r, coefficientColumn);
        if (table.Text(r, "e") == "ln")
            row.logarithm = true;
        else
            row.e = table.Number(r, "e");
        rows.push_back(row);
    }
    return rows;
}

real AncillaryPower(real b, real e)
{
    if (e == std::nearbyint(e) && std::fabs(e) < 1000)
        return CalcIntPower(static_cast<std::int32_t>(e), b);
    return CalcPower(b, e);
}

const std::string& NamedText(const CoefficientTable& table, std::string_view name)
{
    for (std::size_t r = 0; r < table.RowCount(); ++r)
        if (table.Text(r, "name") == name)
            return table.Text(r, "value");
    throw std::logic_error("table " + table.name + " has no value " + std::string(name));
}

namespace {

std::vector<real> ParseNumberList(const CoefficientTable& table, const std::string& cell, std::string_view what)
{
    std::istringstream in(cell);
    std::vector<real> values;
    std::string word;
    while (in >> word) {
        long double v = 0;
        if (!ParseCoefficientNumber(word, v))
            throw std::logic_error("table " + table.name + ": " + std::string(what) + " holds no number " + word);
        values.push_back(v);
    }
    return values;
}

} // namespace

std::vector<real> NumberList(const CoefficientTable& table, std::size_t row, std::string_view column)
{
    return ParseNumberList(table, table.Text(row, column), column);
}

std::vector<real> NamedValues(const CoefficientTable& table, std::string_view name)
{
    return ParseNumberList(table, NamedText(table, name), name);
}

real NamedValue(const CoefficientTable& table, std::string_view name)
{
    const std::vector<real> v = NamedValues(table, name);
    if (v.size() != 1)
        throw std::logic_error("table " + table.name + ": " + std::string(name) + " is not one number");
    return v[0];
}

} // namespace kav
