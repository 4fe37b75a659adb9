#include "fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kav::fixtures {
namespace {

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool ReadNumber(const std::string& s, long double& out)
{
    const std::string t = Trim(s);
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
    f.equations = text;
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
    std::istringstream lines(text.substr(start, close - start));
    // A large problem's fixture sets a guess for each of its unknowns.
    f.presets.reserve(static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(start),
                                                          text.begin() + static_cast<std::ptrdiff_t>(close), '\n')));
    std::string raw;
    while (std::getline(lines, raw)) {
        std::string line = Trim(raw);
        if (line.empty())
            continue;
        auto fail = [&](const std::string& why) { f.parseError = why + ": " + line; };
        if (line.rfind("files:", 0) == 0) {
            std::istringstream names(line.substr(6));
            for (std::string n; names >> n;)
                f.files.push_back(n);
            continue;
        }
        auto quoted = [](const std::string& t, std::string& out) {
            const std::string q = Trim(t);
            if (q.size() < 2 || q.front() != '\'' || q.back() != '\'')
                return false;
            out = q.substr(1, q.size() - 2);
            return true;
        };
        if (line.rfind("warning ", 0) == 0) {
            std::string text;
            if (!quoted(line.substr(8), text))
                return fail("a warning is a quoted text"), f;
            f.warnings.push_back(text);
            continue;
        }
        if (line.rfind("units ", 0) == 0) {
            const auto eq = line.find('=');
            ExpectedUnits u;
            if (eq == std::string::npos || !quoted(line.substr(eq + 1), u.units))
                return fail("expected units name = 'text'"), f;
            u.name = Trim(line.substr(6, eq - 6));
            f.units.push_back(u);
            continue;
        }
        if (line.rfind("error ", 0) == 0) {
            long double n = 0;
            if (!ReadNumber(line.substr(6), n))
                return fail("bad error number"), f;
            f.expectError = true;
            f.errorNumber = static_cast<int>(n);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected name = value"), f;
        std::string left = Trim(line.substr(0, eq));
        std::string right = Trim(line.substr(eq + 1));
        for (auto [word, kind] : {std::pair{"guess ", PresetValue::Guess}, std::pair{"lower ", PresetValue::Lower},
                                  std::pair{"upper ", PresetValue::Upper}}) {
            if (left.rfind(word, 0) == 0) {
                PresetValue p{kind, Trim(left.substr(std::string(word).size())), 0};
                if (!ReadNumber(right, p.value))
                    return fail("bad number"), f;
                f.presets.push_back(std::move(p));
                left.clear();
                break;
            }
        }
        if (left.empty())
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
            if (tol != std::string::npos) {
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
