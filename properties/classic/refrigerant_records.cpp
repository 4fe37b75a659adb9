/*
 * Turns tab-separated text into refrigerant coefficient records and hands out the built-in ones by
 * fluid number. A first request maps the number to a name, the name to an embedded file, and the
 * file's text to a record that is kept in RefrigerantCoefCache, where later requests find it. The
 * parser takes numbered entries and "range" rows in one pass, then checks what can be judged only
 * after the last row: open row pairs, absent entries and missing values. User rows share the cache
 * but are only dropped here, not built.
 */
#include "properties/classic/refrigerant_records.h"

#include "runtime/embedded_files.h"
#include "runtime/number_text.h"

#include <stdexcept>
#include <vector>

extern const kav::EmbeddedFile kav_refrigerant_data[];

namespace kav {

namespace {

// Indexed by fluid number, with slot 0 as filler so that R11 sits at 1 and R507A at 24. The order
// must not change, and a name doubles as the stem of the data file: renaming one here makes its
// file lookup fail.
constexpr const char* kNames[25] = {
    "",      "R11",  "R12",     "R13",   "R14",           "R22",    "R114",   "R500",  "R502",
    "R134a", "Ammonia", "R123", "Nitrogen", "CarbonDioxide", "Oxygen", "Propane", "Helium",
    "Methane", "Butane", "R32", "R141b", "R407C", "R410A", "R404A", "R507A",
};

// Entries the kernels read for every fluid (the blend entries are checked
// only for blends).
bool NeededByKernels(int entry, bool blend)
{
    // Entries outside these ranges, such as 0 or 44, may lack a value without making the record
    // incomplete.
    if (entry >= 1 && entry <= 43)
        return true;
    if (!blend)
        return false;
    // For a blend this adds 48 to 52 and 56 to 61. The sixth dew-pressure coefficient, 53, and the
    // unused 55 are not demanded.
    return (entry >= rcDewPressure && entry <= rcDewPressure + 4) || (entry >= 56 && entry <= 61);
}

std::vector<std::string> SplitTabs(std::string_view line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Empty cells are kept, so "12", tab, tab, "5" gives three cells with the middle one
        // empty. The parser relies on this to see an entry without a value in its proper column.
        cells.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    return cells;
}

// Two rows at one reduced temperature, the first (opening) above the last
// pair's temperature and then the second at the same one, into the pair n
// of Ts, lows and highs; closes(low, high) whether the second's value suits
// the first's. open is set between the two rows.
template <std::size_t N, class Closes>
bool ParseRowPair(bool opening, real reducedT, real value, int& n, int cap, std::array<long double, N>& Ts,
                  std::array<long double, N>& lows, std::array<long double, N>& highs, bool& open, Closes closes)
{
    if (opening) {
        if (open || n >= cap || (n > 0 && !(reducedT > Ts[static_cast<std::size_t>(n - 1)])))
            return false;
        Ts[static_cast<std::size_t>(n)] = reducedT;
        lows[static_cast<std::size_t>(n)] = value;
        // The pair counts from its first row on, before its high value is known, so whoever reads
        // to the end of the rows must check that open is false again.
        ++n;
        open = true;
        return true;
    }
    const std::size_t k = static_cast<std::size_t>(n - 1);
    // open is tested first because with n at 0 the index k has wrapped around and must not be
    // used. The temperatures are compared exactly, so both rows should write the number in the
    // same way.
    if (!open || reducedT != Ts[k] || !closes(static_cast<real>(lows[k]), value))
        return false;
    highs[k] = value;
    open = false;
    return true;
}

// A row "range", field, value: Tmin/Tc or Tmax/Tc with its factor,
// rhomax/rhoc@T/Tc=X with the largest reduced density at that reduced
// temperature, or Pliqmax/Pc@T/Tc=X with the liquid's largest reduced
// pressure there, or rhobandlo/rhoc@T/Tc=X and then rhobandhi/rhoc@T/Tc=X
// with the first and the last reduced density of the band where the record
// fails below its density limit (both 0: no band there; rows of each kind in
// rising T). highOpen is set between a band's two rows.
bool ParseBandRow(const std::string& field, real value, RefrigerantRange& range, bool& highOpen)
{
    const std::string low = "rhobandlo/rhoc@T/Tc=";
    real reducedT = 0;
    // Both band prefixes have the same length, so cutting by the length of low serves either row.
    // The caller has already matched one of them, which keeps substr within the field. The negated
    // comparison also turns away a NaN.
    if (!TryTextToExtended(field.substr(low.size()), reducedT) || !(value >= 0))
        return false;
    return ParseRowPair(field.compare(0, low.size(), low) == 0, reducedT, value, range.bandPoints,
                        RefrigerantRange::kMaxBandPoints, range.bandReducedT, range.bandLow, range.bandHigh, highOpen,
                        [](real lo, real hi) { return (hi == 0) == (lo == 0) && hi >= lo; });
}

// A row of the qualities that hold: wetxmin at a temperature above the last
// row's, then wetxmax at the same temperature; each a quality of 0 to 1.
bool ParseQualityRow(const std::string& field, real value, RefrigerantRange& range, bool& maxOpen)
{
    const std::string low = "wetxmin@T/Tc=";
    real reducedT = 0;
    if (!TryTextToExtended(field.substr(low.size()), reducedT) || !(reducedT > 0 && reducedT < 1) ||
        !(value >= 0 && value <= 1))
        return false;
    // Any second value closes the pair: a minimum above the maximum is legal and means that no
    // quality holds at that temperature.
    return ParseRowPair(field.rfind(low, 0) == 0, reducedT, value, range.wetPoints, RefrigerantRange::kMaxWetPoints,
                        range.wetReducedT, range.wetLow, range.wetHigh, maxOpen, [](real, real) { return true; });
}

bool ParseRangeRow(const std::vector<std::string>& cells, RefrigerantRange& range, bool& highOpen, bool& maxOpen)
{
    real value = 0;
    if (cells.size() < 3 || !TryTextToExtended(cells[2], value))
        return false;
    const std::string& field = cells[1];
    // While a pair of one kind is open, range rows of other kinds are refused, so the second row
    // must be the next range row after its first.
    if (field.rfind("rhobandlo/rhoc@T/Tc=", 0) == 0 || field.rfind("rhobandhi/rhoc@T/Tc=", 0) == 0)
        return !maxOpen && ParseBandRow(field, value, range, highOpen);
    if (field.rfind("wetxmin@T/Tc=", 0) == 0 || field.rfind("wetxmax@T/Tc=", 0) == 0)
        return !highOpen && ParseQualityRow(field, value, range, maxOpen);
    if (highOpen || maxOpen || !(value > 0))
        return false;
    if (field == "Tmin/Tc") {
        range.tminFactor = value;
        return true;
    }
    if (field == "Tmax/Tc") {
        range.tmaxFactor = value;
        return true;
    }
    const std::string prefix = "rhomax/rhoc@T/Tc=", liquid = "Pliqmax/Pc@T/Tc=", vapour = "Pvapmax/Pc@T/Tc=";
    const bool isLiquid = field.compare(0, liquid.size(), liquid) == 0;
    const bool isVapour = field.compare(0, vapour.size(), vapour) == 0;
    // The three point lists share the code below; a field that is neither liquid nor vapour is
    // taken as a density row until its prefix is checked.
    const std::size_t at = isLiquid ? liquid.size() : isVapour ? vapour.size() : prefix.size();
    int& points = isLiquid ? range.liquidPoints : isVapour ? range.vapourPoints : range.points;
    auto& Ts = isLiquid ? range.liquidReducedT : isVapour ? range.vapourReducedT : range.reducedT;
    auto& values = isLiquid ? range.liquidReducedP : isVapour ? range.vapourReducedP : range.reducedDensity;
    real reducedT = 0;
    // The prefix test must come before substr, which throws when the field is shorter than the
    // prefix. Temperatures must rise strictly within each list, and vapour rows must stay below
    // Tc.
    if ((!isLiquid && !isVapour && field.compare(0, prefix.size(), prefix) != 0) ||
        !TryTextToExtended(field.substr(at), reducedT) || (isVapour && !(reducedT < 1)) ||
        points >= RefrigerantRange::kMaxPoints || (points > 0 && !(reducedT > Ts[static_cast<std::size_t>(points - 1)])))
        return false;
    Ts[static_cast<std::size_t>(points)] = reducedT;
    values[static_cast<std::size_t>(points)] = value;
    ++points;
    return true;
}

} // namespace

std::string GetRefrigerantName(std::int32_t number)
{
    if (number < 1 || number > 24)
        return {};
    return kNames[number];
}

bool ParseRefrigerantRecord(std::string_view text, TRefrigerantCoefRec& record, std::string& reason)
{
    // Starts from a blank record, so nothing from an earlier use survives. On failure the caller
    // is left with a partly filled record that should not be used.
    record = TRefrigerantCoefRec{};
    std::array<bool, kRefrigerantCoefCount> seen{};
    std::array<bool, kRefrigerantCoefCount> missing{};
    bool header = false;
    bool bandHighOpen = false;
    bool qualityMaxOpen = false;
    std::size_t pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a newline this puts pos one past the size, which ends the loop.
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so the number in a reason matches
        // the file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string> cells = SplitTabs(line);
        if (!header) {
            if (cells.size() < 4 || cells[0] != "entry" || cells[2] != "value" || cells[3] != "status") {
                reason = "line " + std::to_string(lineNumber) + ": the column names are missing";
                return false;
            }
            header = true;
            continue;
        }
        if (cells[0] == "range") {
            if (!ParseRangeRow(cells, record.range, bandHighOpen, qualityMaxOpen)) {
                reason = "line " + std::to_string(lineNumber) + ": not a range of the record";
                return false;
            }
            continue;
        }
        bool ok = false;
        const std::int32_t entry = TextToInteger(cells[0], ok);
        // The bounds tests precede the seen lookup, which would otherwise index outside the array.
        // A repeated entry is refused, and the cell count makes cells[2] valid below.
        if (!ok || entry < 0 || entry >= kRefrigerantCoefCount || seen[static_cast<std::size_t>(entry)] || cells.size() < 4) {
            reason = "line " + std::to_string(lineNumber) + ": not an entry of the record";
            return false;
        }
        seen[static_cast<std::size_t>(entry)] = true;
        if (cells[2].empty()) {
            // The entry counts as seen but its value stays 0; whether that matters is decided
            // after the loop.
            missing[static_cast<std::size_t>(entry)] = true;
            continue;
        }
        real value = 0;
        if (!TryTextToExtended(cells[2], value)) {
            reason = "line " + std::to_string(lineNumber) + ": the value is not a number";
            return false;
        }
        record.e[static_cast<std::size_t>(entry)] = static_cast<double>(value);
    }
    if (bandHighOpen) {
        reason = "a band's row rhobandhi is missing";
        return false;
    }
    if (qualityMaxOpen) {
        reason = "a quality row wetxmax is missing";
        return false;
    }
    for (int k = 0; k < kRefrigerantCoefCount; ++k) {
        if (!seen[static_cast<std::size_t>(k)]) {
            reason = "entry " + std::to_string(k) + " is missing";
            return false;
        }
    }
    // Read only now because entry 45 may come after the blend entries in the file. Without a value
    // it is 0, and the fluid is treated as no blend.
    const bool blend = record.e[rcBlendFlag] > 0.001;
    for (int k = 0; k < kRefrigerantCoefCount; ++k)
        if (missing[static_cast<std::size_t>(k)] && NeededByKernels(k, blend))
            record.complete = false;
    return true;
}

std::shared_ptr<const TRefrigerantCoefRec> GetRefrigerantCoefs(std::int32_t number)
{
    if (number < 1 || number > 24)
        return nullptr;
    std::shared_ptr<const TRefrigerantCoefRec>& cached = RefrigerantCoefCache[static_cast<std::size_t>(number - 1)];
    if (cached)
        return cached;
    const std::string file = GetRefrigerantName(number) + ".tsv";
    const EmbeddedFile* data = FindEmbeddedFile(kav_refrigerant_data, file);
    // A number without a file leaves its slot empty, so the next request searches again.
    if (data == nullptr)
        return nullptr;
    auto record = std::make_shared<TRefrigerantCoefRec>();
    std::string reason;
    if (!ParseRefrigerantRecord(EmbeddedText(*data), *record, reason))
        throw std::logic_error("data/refrigerants/" + file + ": " + reason);
    cached = record;
    return cached;
}

// Rows outside 0 and 65 to 140 are ignored, which keeps the built-in records in place. Objects
// that already hold a dropped record keep it alive through their own pointer.
void ForgetUserRefrigerantRecord(std::int32_t row)
{
    if (row == 0) {
        for (int k = 65; k <= kRefrigerantCacheSize; ++k)
            RefrigerantCoefCache[static_cast<std::size_t>(k - 1)].reset();
        return;
    }
    if (row >= 65 && row <= kRefrigerantCacheSize)
        RefrigerantCoefCache[static_cast<std::size_t>(row - 1)].reset();
}

} // namespace kav
