#include "properties/classic/pair_bands.h"

#include "properties/classic/coefficient_table.h"

#include "properties/quality_rows.h"
#include "properties/substance.h"

namespace kav {

namespace {

// The indicator of a property's letter in the rows' names; 0 for none.
std::int32_t IndicatorOfLetter(char c)
{
    switch (c) {
    case 'T': return piT;
    case 'P': return piP;
    case 'h': return piH;
    case 'u': return piU;
    case 's': return piS;
    case 'v': return piV;
    case 'x': return piX;
    default: return 0;
    }
}

// The intervals of a that lie outside every interval of b (both rising).
std::vector<std::pair<real, real>> IntervalsLess(const std::vector<std::pair<real, real>>& a,
                                                 const std::vector<std::pair<real, real>>& b)
{
    std::vector<std::pair<real, real>> out;
    for (auto [lo, hi] : a) {
        for (const auto& [blo, bhi] : b) {
            if (bhi <= lo || blo >= hi)
                continue;
            if (blo > lo)
                out.emplace_back(lo, blo);
            lo = std::max(lo, bhi);
            if (lo >= hi)
                break;
        }
        if (lo < hi)
            out.emplace_back(lo, hi);
    }
    return out;
}

} // namespace

bool PairBands::Take(const std::string& name, real T, real value)
{
    // "hs_2_xlo": the pair's code and the band's name ("hs_2").
    if (name.size() < 8 || name[2] != '_')
        return false;
    const std::size_t last = name.rfind('_');
    const std::string tail = name.substr(last + 1);
    if (last <= 3 || (tail != "xlo" && tail != "xhi"))
        return false;
    const std::int32_t i = IndicatorOfLetter(name[0]), j = IndicatorOfLetter(name[1]);
    if (i == 0 || j == 0 || i >= j)
        return false;
    // The rows of a band come together, its lowest qualities and then its
    // highest at the same temperatures.
    Rows& rows = pending_[name.substr(0, last)];
    rows.code = i * 10 + j;
    const bool low = tail == "xlo";
    (low ? rows.lowT : rows.highT).push_back(T);
    (low ? rows.low : rows.high).push_back(value);
    return true;
}

void PairBands::Finish()
{
    for (const auto& [name, rows] : pending_) {
        if (rows.lowT != rows.highT || rows.lowT.size() < 2)
            continue;
        bands_[static_cast<std::size_t>(rows.code)].push_back({rows.lowT, rows.low, rows.high});
    }
    pending_.clear();
}

bool PairBands::Holds(std::int32_t code, real TK, real x) const
{
    if (code < 0 || static_cast<std::size_t>(code) >= bands_.size())
        return true;
    for (const Band& band : bands_[static_cast<std::size_t>(code)]) {
        if (TK < band.T.front() || TK > band.T.back())
            continue;
        if (x >= RowsAt(band.T, band.low, TK) && x <= RowsAt(band.T, band.high, TK))
            return false;
    }
    return true;
}

std::vector<std::pair<real, real>> PairBands::HeldTemperatures(std::int32_t code, real x,
                                                               std::vector<std::pair<real, real>> held) const
{
    if (code < 0 || static_cast<std::size_t>(code) >= bands_.size())
        return held;
    for (const Band& band : bands_[static_cast<std::size_t>(code)]) {
        const auto refused = QualityTemperatures(
            band.T, [&](real T) { return RowsAt(band.T, band.low, T); },
            [&](real T) { return RowsAt(band.T, band.high, T); }, x, 0, false);
        held = IntervalsLess(held, refused);
    }
    return held;
}

real RangeRows::Value(const std::string& name) const
{
    const auto found = values.find(name);
    return found == values.end() ? 0 : found->second;
}

void RangeRows::MoveLine(const std::string& name, std::vector<real>& T, std::vector<real>& y)
{
    const auto found = lines.find(name);
    if (found == lines.end())
        return;
    T = std::move(found->second.first);
    y = std::move(found->second.second);
}

RangeRows ReadRangeRows(const unsigned char* data, std::size_t size)
{
    RangeRows rows;
    for (const CoefficientRow& row : ReadCoefficientRows(data, size)) {
        real T = 0, value = 0;
        if (row.fields.empty() || !row.Number(2, value))
            continue;
        const std::string& name = row.fields[0];
        if (!row.Number(1, T)) {
            rows.values[name] = value;
        } else if (!rows.pairBands.Take(name, T, value)) {
            auto& [Ts, ys] = rows.lines[name];
            Ts.push_back(T);
            ys.push_back(value);
        }
    }
    rows.pairBands.Finish();
    return rows;
}

} // namespace kav
