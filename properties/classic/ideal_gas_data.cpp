/*
 * Turns the tab-separated table compiled into the program into one record per gas, and evaluates a
 * gas's enthalpy and entropy from it as sums of power terms. ParseIdealGasData walks the text line
 * by line: the gas rows create the records, and rows of later sections find them by id and fill
 * them, so a gas must be listed before its data. After the last line, missing enthalpy and entropy
 * terms are integrated from the heat capacity, and JoinPublishedData lines up the published
 * intervals with the correlation. IdealGasCorrelations keeps the result for the whole run, and
 * FindIdealGasCorrelation hands out pointers into it.
 */
#include "properties/classic/ideal_gas_data.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>

// The bytes come with their own size, so the parser does not depend on a terminating zero.
extern const unsigned char kav_ideal_gases_tsv[];
extern const std::size_t kav_ideal_gases_tsv_size;

namespace kav {

namespace {

// Empty fields are kept: "a", two tabs and "b" give three fields. An empty line gives one empty
// field, so the result has at least one element.
std::vector<std::string> SplitTabs(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t tab = line.find('\t', from);
        fields.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos)
            return fields;
        from = tab + 1;
    }
}

// A number, or a quotient "a/b" taken exactly as the division of the two.
bool ParseValue(const std::string& text, real& out)
{
    // The split is at the first slash and the right part is parsed again, so a chain groups from
    // the right: "1/2/4" is 1 / (2/4) = 2.
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos) {
        real a = 0, b = 0;
        if (!ParseValue(text.substr(0, slash), a) || !ParseValue(text.substr(slash + 1), b) || b == 0)
            return false;
        out = a / b;
        return true;
    }
    // strtold on an empty text stops at once at the terminating zero, which the test below would
    // take for a complete number 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtold(text.c_str(), &end);
    // The whole text must have been consumed: "12x" is refused, although out has already been
    // written by then.
    return end && *end == '\0';
}

// Pairs "a b" in the fields from first on; b may be "ln".
bool ParseTerms(const std::vector<std::string>& fields, std::size_t first, std::vector<PowerTerm>& out)
{
    // Terms are appended to out, so a gas's terms may be spread over several rows. Each field is
    // split at white space, and the coefficient may itself be a quotient such as "7/2".
    for (std::size_t i = first; i < fields.size(); ++i) {
        std::istringstream pair(fields[i]);
        std::string a, b;
        if (!(pair >> a >> b))
            return false;
        PowerTerm t;
        if (!ParseValue(a, t.a))
            return false;
        if (b == "ln")
            t.logarithm = true;
        else if (!ParseValue(b, t.b))
            return false;
        out.push_back(t);
    }
    return !out.empty();
}

bool ParseValues(const std::vector<std::string>& fields, std::size_t first, std::size_t count, real* out)
{
    // The count must match exactly, so a surplus field is refused as well as a missing one. This
    // also keeps the indexing below within the row.
    if (fields.size() != first + count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!ParseValue(fields[first + i], out[i]))
            return false;
    return true;
}

// x^b for x > 0, 0 otherwise, as CalcPower gives it; products and quotients
// where the exponent is a small whole number.
real PowerOf(real x, real b)
{
    // Tested before the sign of x, so a constant term counts in full even at x <= 0. The exponent
    // 1 likewise returns a negative x unchanged.
    if (b == 0)
        return 1;
    if (b == 1)
        return x;
    if (b == 0.5L)
        return CalcSqrt(x);
    // From here on x is positive, which keeps the reciprocals below from dividing by zero. A
    // negative x gives 0 even for whole exponents: x = -3 with b = 2 is 0, not 9.
    if (x <= 0)
        return 0;
    // Plain comparisons: turning b into an int for a switch changes the x87
    // rounding mode twice per term (fnstcw, fldcw, fistp), which costs more
    // than the whole sum of an ideal gas's terms.
    if (b == 2)
        return x * x;
    if (b == 3)
        return x * x * x;
    if (b == 4)
        return (x * x) * (x * x);
    if (b == 5)
        return (x * x) * (x * x) * x;
    if (b == -0.5L)
        return 1 / std::sqrt(x);
    if (b == -1)
        return 1 / x;
    if (b == -2)
        return 1 / (x * x);
    if (b == -3)
        return 1 / (x * x * x);
    return CalcPower(x, b);
}

} // namespace

real SumOfTerms(const std::vector<PowerTerm>& terms, real x)
{
    // An empty list gives 0. The terms 2 x and 3 ln x at x = 1 give 2 * 1 + 3 * 0 = 2.
    real sum = 0;
    for (const PowerTerm& t : terms)
        sum += t.logarithm ? t.a * CalcLn(x) : t.a * PowerOf(x, t.b);
    return sum;
}

// Raises each exponent by one and divides by the new one: 6 x^2 becomes 2 x^3, and 4 x^-1 becomes
// 4 ln x. No constant of integration is added, so the values mean something only as differences or
// after a shift.
std::vector<PowerTerm> EnthalpyTerms(const std::vector<PowerTerm>& cp)
{
    std::vector<PowerTerm> out;
    for (const PowerTerm& t : cp) {
        // The power rule would divide by b + 1 = 0 here.
        if (t.b == -1)
            out.push_back({t.a, 0, true});
        else
            out.push_back({t.a / (t.b + 1), t.b + 1, false});
    }
    return out;
}

// Dividing by x lowers the exponent by one and integrating raises it again, so b stays and only
// the coefficient changes: 6 x^2 becomes 3 x^2, and a constant 3.5 becomes 3.5 ln x.
std::vector<PowerTerm> EntropyTerms(const std::vector<PowerTerm>& cp)
{
    std::vector<PowerTerm> out;
    for (const PowerTerm& t : cp) {
        if (t.b == 0)
            out.push_back({t.a, 0, true});
        else
            out.push_back({t.a / t.b, t.b, false});
    }
    return out;
}

// The error text must be empty on entry, since a text already in it stops the loop before the
// first line. After a fault the gases read so far are still returned, so a caller has to look at
// error before using them.
std::vector<IdealGasCorrelation> ParseIdealGasData(std::string_view text, std::string& error)
{
    std::vector<IdealGasCorrelation> gases;
    // Holds positions, not pointers, because gases may move its records when it grows.
    std::map<std::int32_t, std::size_t> byId;
    std::string section;
    bool header = false;  // the next non-comment line names the columns
    int lineNumber = 0;
    // Keeps the first message and drops later ones. Faults found after the loop carry the number
    // of the last line read.
    auto fail = [&](const std::string& what) {
        if (error.empty())
            error = "line " + std::to_string(lineNumber) + ": " + what;
    };
    // The pointer is good only until the next gas is added, so it is looked up afresh for each
    // row.
    auto gasOf = [&](const std::string& field) -> IdealGasCorrelation* {
        real id = 0;
        if (!ParseValue(field, id))
            return nullptr;
        auto it = byId.find(static_cast<std::int32_t>(id));
        return it == byId.end() ? nullptr : &gases[it->second];
    };

    std::size_t from = 0;
    while (from < text.size() && error.empty()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(from, end - from);
        // Without a final newline this becomes text.size() + 1, which ends the loop after the last
        // line.
        from = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Has to come before the comment test, because a section line begins with '#' too. The
        // name starts after the 11 characters of the prefix.
        if (line.rfind("# section: ", 0) == 0) {
            section = std::string(line.substr(11));
            header = true;
            continue;
        }
        // Skipped lines leave header set, so comments may stand between a section line and its
        // column names.
        if (line.empty() || line.front() == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        const std::vector<std::string> f = SplitTabs(line);
        if (section == "gases") {
            IdealGasCorrelation g;
            real row = 0, id = 0;
            real values[6];
            // The field count is tested first, so the indexing and the copy of the first nine
            // fields stay in range. That copy is needed because ParseValues insists on exactly 3 +
            // 6 fields.
            if (f.size() != 13 || !ParseValue(f[0], row) || !ParseValue(f[2], id) ||
                !ParseValues({f.begin(), f.begin() + 9}, 3, 6, values) || !ParseValue(f[10], g.scale) ||
                !ParseValue(f[11], g.low) || !ParseValue(f[12], g.high) || (f[9] != "kg" && f[9] != "kmol")) {
                fail("a gas row of 13 fields");
                break;
            }
            g.row = static_cast<std::int32_t>(row);
            g.className = f[1];
            g.gasId = static_cast<std::int32_t>(id);
            g.M = values[0];
            g.T0 = values[1];
            g.P0 = values[2];
            g.h0 = values[3];
            g.s0 = values[4];
            g.cp0 = values[5];
            g.perKg = f[9] == "kg";
            // Taken before the push, the size is the position the new record is about to get.
            byId[g.gasId] = gases.size();
            gases.push_back(std::move(g));
        } else if (section == "cp") {
            IdealGasCorrelation* g = f.empty() ? nullptr : gasOf(f[0]);
            if (!g || !ParseTerms(f, 1, g->cp)) {
                fail("cp terms of a known gas");
                break;
            }
        } else if (section == "integrated") {
            IdealGasCorrelation* g = f.size() < 3 ? nullptr : gasOf(f[0]);
            std::vector<PowerTerm>* terms = !g ? nullptr : f[1] == "h" ? &g->h : f[1] == "s" ? &g->s : nullptr;
            if (!terms || !ParseTerms(f, 2, *terms)) {
                fail("h or s terms of a known gas");
                break;
            }
        } else if (section == "viscosity") {
            IdealGasCorrelation* g = f.empty() ? nullptr : gasOf(f[0]);
            real v[8];
            if (!g || !ParseValues(f, 1, 8, v)) {
                fail("viscosity coefficients of a known gas");
                break;
            }
            for (int i = 0; i < 6; ++i)
                g->viscosity[static_cast<std::size_t>(i)] = v[i];
            g->viscosityLow = v[6];
            g->viscosityHigh = v[7];
        } else if (section == "conductivity") {
            IdealGasCorrelation* g = f.empty() ? nullptr : gasOf(f[0]);
            real v[9];
            if (!g || !ParseValues(f, 1, 9, v)) {
                fail("conductivity coefficients of a known gas");
                break;
            }
            for (int i = 0; i < 7; ++i)
                g->conductivity[static_cast<std::size_t>(i)] = v[i];
            g->conductivityLow = v[7];
            g->conductivityHigh = v[8];
        } else if (section == "cp_range") {
            IdealGasCorrelation* g = f.size() != 4 ? nullptr : gasOf(f[0]);
            // Written as a negated "less than", the test also refuses a range with a NaN in it.
            if (!g || !ParseValue(f[1], g->cpLowest) || !ParseValue(f[2], g->cpHighest) ||
                !(g->cpLowest < g->cpHighest)) {
                fail("the cp range of a known gas");
                break;
            }
            g->realFluid = f[3] == "-" ? std::string() : f[3];
        } else if (section == "published") {
            IdealGasCorrelation* g = f.size() != 11 ? nullptr : gasOf(f[0]);
            PublishedInterval p;
            // Each interval must start exactly where the one before ended, as 200..1000 and then
            // 1000..6000. JoinPublishedData relies on this order and on there being no gaps.
            if (!g || f[1].empty() || !ParseValue(f[2], p.low) || !ParseValue(f[3], p.high) ||
                !ParseValues({f.begin() + 4, f.end()}, 0, 7, p.a.data()) || !(p.low < p.high) ||
                (!g->published.empty() && g->published.back().high != p.low)) {
                fail("a published interval of a known gas, following the one before");
                break;
            }
            p.source = f[1];
            g->published.push_back(p);
        } else {
            // No break is needed: the error text now set ends the loop.
            fail("a row outside the known sections");
        }
    }
    for (IdealGasCorrelation& g : gases) {
        if (g.cp.empty())
            fail("gas " + std::to_string(g.gasId) + " has no cp terms");
        // Integrated terms given in the data take precedence; the derived ones only fill an empty
        // list.
        if (g.h.empty())
            g.h = EnthalpyTerms(g.cp);
        if (g.s.empty())
            g.s = EntropyTerms(g.cp);
        // Comes after the h and s terms are complete, because joining evaluates them at the ends
        // of the correlation's range.
        if (!g.published.empty() && error.empty() && !JoinPublishedData(g))
            fail("gas " + std::to_string(g.gasId) + ": its published data do not reach its correlation's range");
    }
    return gases;
}

// With T = scale * theta, integrating over T instead of theta brings out one factor scale. For
// scale 100 and T = 300 the terms are summed at theta = 3 and the sum is multiplied by 100.
real CorrelationEnthalpy(const IdealGasCorrelation& g, real T) { return g.scale * SumOfTerms(g.h, T / g.scale); }

// No factor here: in cp0 dT / T the scale cancels between dT and T.
real CorrelationEntropy(const IdealGasCorrelation& g, real T) { return SumOfTerms(g.s, T / g.scale); }

namespace {

// Needs a non-empty list in rising order. With pieces 200..300 and 300..1000, T = 300 falls in the
// first, 1500 in the last, and 150 in the first.
const IdealGasPiece& PieceAt(const IdealGasCorrelation& g, real T)
{
    // A handful of pieces: the last one T does not lie above.
    for (const IdealGasPiece& p : g.pieces)
        if (T <= p.high)
            return p;
    return g.pieces.back();
}

real PieceEnthalpy(const IdealGasCorrelation& g, const IdealGasPiece& p, real T)
{
    if (p.correlation)
        return CorrelationEnthalpy(g, T);
    // Published terms take T itself, not theta, and are dimensionless until multiplied by the gas
    // constant. The shift is already in the final unit.
    return kPublishedGasConstant * SumOfTerms(p.h, T) + p.hShift;
}

real PieceEntropy(const IdealGasCorrelation& g, const IdealGasPiece& p, real T)
{
    if (p.correlation)
        return CorrelationEntropy(g, T);
    return kPublishedGasConstant * SumOfTerms(p.s, T) + p.sShift;
}

} // namespace

real JoinedEnthalpy(const IdealGasCorrelation& g, real T)
{
    return g.pieces.empty() ? CorrelationEnthalpy(g, T) : PieceEnthalpy(g, PieceAt(g, T), T);
}

real JoinedEntropy(const IdealGasCorrelation& g, real T)
{
    return g.pieces.empty() ? CorrelationEntropy(g, T) : PieceEntropy(g, PieceAt(g, T), T);
}

// On false g.pieces is left as it was; on true it is replaced as a whole, so a second call does
// not double the pieces.
bool JoinPublishedData(IdealGasCorrelation& g)
{
    // The data are per kmol and must reach the correlation's range (which
    // may begin below them: SO2's holds from 176.3 K, the data from 200 K).
    const real lo = g.cpLowest, hi = g.cpHighest;
    // The test of lo < hi also refuses a gas whose range was not given, where both are still 0.
    if (g.perKg || g.published.empty() || !(lo < hi) || hi > g.published.back().high ||
        lo > g.published.back().high || hi < g.published.front().low)
        return false;
    auto pieceOf = [](const PublishedInterval& d, real low, real high) {
        std::vector<PowerTerm> cp;
        // Coefficient k belongs to T^(k - 2), so k = 0 is T^-2 and k = 6 is T^4. Zero coefficients
        // add nothing and are left out.
        for (int k = 0; k < 7; ++k)
            if (d.a[static_cast<std::size_t>(k)] != 0)
                cp.push_back({d.a[static_cast<std::size_t>(k)], static_cast<real>(k - 2), false});
        IdealGasPiece p;
        p.low = low;
        p.high = high;
        p.h = EnthalpyTerms(cp);
        p.s = EntropyTerms(cp);
        return p;
    };
    IdealGasPiece middle;
    middle.low = lo;
    middle.high = hi;
    middle.correlation = true;
    std::vector<IdealGasPiece> below, above;
    // Outward from the correlation, each piece shifted to meet the one inside
    // it at their common end.
    for (auto d = g.published.rbegin(); d != g.published.rend(); ++d) {
        if (d->low >= lo)
            continue;
        // Cuts an interval that overlaps the correlation: with lo = 250, data for 200..1000 give a
        // piece for 200..250 only.
        IdealGasPiece p = pieceOf(*d, d->low, MinExtended(d->high, lo));
        const IdealGasPiece& inner = below.empty() ? middle : below.back();
        // The shifts of p are still 0 here, so the difference is exactly the missing constant:
        // 5000 inside against 4200 unshifted gives 800. The reference inner must be used before
        // the push below, which may move the vector's elements.
        p.hShift = PieceEnthalpy(g, inner, p.high) - PieceEnthalpy(g, p, p.high);
        p.sShift = PieceEntropy(g, inner, p.high) - PieceEntropy(g, p, p.high);
        below.push_back(std::move(p));
    }
    for (const PublishedInterval& d : g.published) {
        if (d.high <= hi)
            continue;
        // The mirror case: the piece starts at hi or at the interval's own start, whichever is
        // higher, and is matched at its low end.
        IdealGasPiece p = pieceOf(d, MaxExtended(d.low, hi), d.high);
        const IdealGasPiece& inner = above.empty() ? middle : above.back();
        p.hShift = PieceEnthalpy(g, inner, p.low) - PieceEnthalpy(g, p, p.low);
        p.sShift = PieceEntropy(g, inner, p.low) - PieceEntropy(g, p, p.low);
        above.push_back(std::move(p));
    }
    // below was filled from hot to cold; reading it backwards gives the rising order PieceAt
    // needs.
    g.pieces.assign(std::make_move_iterator(below.rbegin()), std::make_move_iterator(below.rend()));
    g.pieces.push_back(middle);
    for (IdealGasPiece& p : above)
        g.pieces.push_back(std::move(p));
    return true;
}

const std::vector<IdealGasCorrelation>& IdealGasCorrelations()
{
    // Filled once, at the first call, and not changed afterwards, so pointers into it stay good.
    // After a fault the list is empty and every lookup by id gives nullptr.
    static const std::vector<IdealGasCorrelation> gases = [] {
        std::string error;
        auto parsed = ParseIdealGasData(
            std::string_view(reinterpret_cast<const char*>(kav_ideal_gases_tsv), kav_ideal_gases_tsv_size), error);
        // The file is part of the program: a fault in it is a build fault,
        // which the data test reports.
        return error.empty() ? parsed : std::vector<IdealGasCorrelation>{};
    }();
    return gases;
}

const IdealGasCorrelation* FindIdealGasCorrelation(std::int32_t gasId)
{
    for (const IdealGasCorrelation& g : IdealGasCorrelations())
        if (g.gasId == gasId)
            return &g;
    return nullptr;
}

} // namespace kav
