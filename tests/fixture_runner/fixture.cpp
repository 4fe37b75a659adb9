#include "fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace kav::fixtures {
namespace {

// Parts of the text as views: a large problem's fixture has a line for each
// of its unknowns.
std::string_view Trim(std::string_view s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ReadNumber(std::string_view s, long double& out)
{
    const std::string t(Trim(s));
    if (t.empty())
        return false;
    char* end = nullptr;
    out = std::strtold(t.c_str(), &end);
    return end && *end == '\0';
}

} // namespace

bool Matches(long double actual, long double expected, long double tolerance)
{
    if (expected == 0)
        return std::fabs(actual) <= tolerance;
    return std::fabs(actual - expected) <= tolerance * std::fabs(expected);
}

Fixture ParseFixture(const std::string& text)
{
    Fixture f;
    std::size_t start = std::string::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t eol = text.find('\n', pos);
        if (text.compare(pos, 7, "{expect") == 0) {
            start = pos + 7;
            break;
        }
        if (eol == std::string::npos)
            break;
        pos = eol + 1;
    }
    if (start == std::string::npos) {
        f.parseError = "no {expect ...} block";
        return f;
    }
    const std::size_t close = text.find('}', start);
    if (close == std::string::npos) {
        f.parseError = "the {expect block is not closed";
        return f;
    }
    const std::string_view block = std::string_view(text).substr(start, close - start);
    // A large problem's fixture sets a guess for each of its unknowns.
    f.presets.reserve(static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n')));
    for (std::size_t from = 0; from < block.size();) {
        std::size_t eol = block.find('\n', from);
        if (eol == std::string_view::npos)
            eol = block.size();
        const std::string_view line = Trim(block.substr(from, eol - from));
        from = eol + 1;
        if (line.empty())
            continue;
        auto fail = [&](const std::string& why) { f.parseError = why + ": " + std::string(line); };
        if (StartsWith(line, "files:")) {
            std::istringstream names{std::string(line.substr(6))};
            for (std::string n; names >> n;)
                f.files.push_back(n);
            continue;
        }
        auto quoted = [](std::string_view t, std::string& out) {
            const std::string_view q = Trim(t);
            if (q.size() < 2 || q.front() != '\'' || q.back() != '\'')
                return false;
            out = q.substr(1, q.size() - 2);
            return true;
        };
        if (StartsWith(line, "warning ")) {
            std::string text;
            if (!quoted(line.substr(8), text))
                return fail("a warning is a quoted text"), f;
            f.warnings.push_back(text);
            continue;
        }
        if (StartsWith(line, "units ")) {
            const auto eq = line.find('=');
            ExpectedUnits u;
            if (eq == std::string_view::npos || !quoted(line.substr(eq + 1), u.units))
                return fail("expected units name = 'text'"), f;
            u.name = Trim(line.substr(6, eq - 6));
            f.units.push_back(u);
            continue;
        }
        if (StartsWith(line, "error ")) {
            long double n = 0;
            if (!ReadNumber(line.substr(6), n))
                return fail("bad error number"), f;
            f.expectError = true;
            f.errorNumber = static_cast<int>(n);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail("expected name = value"), f;
        std::string_view left = Trim(line.substr(0, eq));
        std::string_view right = Trim(line.substr(eq + 1));
        bool preset = false;
        for (auto [word, kind] : {std::pair{std::string_view("guess "), PresetValue::Guess},
                                  std::pair{std::string_view("lower "), PresetValue::Lower},
                                  std::pair{std::string_view("upper "), PresetValue::Upper}}) {
            if (StartsWith(left, word)) {
                PresetValue p{kind, std::string(Trim(left.substr(word.size()))), 0};
                if (!ReadNumber(right, p.value))
                    return fail("bad number"), f;
                f.presets.push_back(std::move(p));
                preset = true;
                break;
            }
        }
        if (preset)
            continue;
        ExpectedValue v;
        v.name = left;
        if (!right.empty() && right.front() == '\'') {
            const auto endQuote = right.rfind('\'');
            if (endQuote == 0)
                return fail("unclosed string"), f;
            v.isString = true;
            v.text = right.substr(1, endQuote - 1);
        } else {
            const auto tol = right.find(" tol ");
            if (tol != std::string_view::npos) {
                if (!ReadNumber(right.substr(tol + 5), v.tolerance))
                    return fail("bad tolerance"), f;
                right = right.substr(0, tol);
            }
            if (!ReadNumber(right, v.value))
                return fail("bad number"), f;
        }
        f.values.push_back(v);
    }
    return f;
}

} // namespace kav::fixtures
