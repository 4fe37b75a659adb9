// What a solve does, recorded and compared with the records kept beside this
// file: for every end-to-end fixture and for generated problems (chains in
// any order, coupled blocks, fins, limits, powers, singular and faulting
// sets), the error and the selected equation, the messages shown, the block
// count, every equation's solve-order number, the Newton iterations of each
// block, the pivots of each factorisation, the number of residual
// evaluations, and every variable's block number and value. All of it must
// match exactly, values within 1e-15 relative: making the engine faster must
// not change what it computes.
//
// When a change of results is intended, write the records anew and review
// the difference:
//   KAV_SOLVE_RECORDS_WRITE=tests/solve_records/solve_records.txt build/tests/solve_records/kav_tests_solve_records
// KAV_SOLVE_RECORDS_LARGE=1 adds problems of thousands of equations, too slow
// for every run: write their records with one build and compare another with
// them through KAV_SOLVE_RECORDS_FILE=path.
#include "fixture.h"
#include "fixture_solve.h"

#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "platform/headless/headless.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "shell/engine_parts.h"
#include "solver/solver_state.h"
#include "variables/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every residual evaluation of the solver passes through the interpreter's
// entry, which the link wraps to count it.
std::int64_t evaluationCount = 0;

} // namespace

extern "C" kav::real __real__ZN3kav16EvaluateEquationEPNS_12TEquationRecEi(kav::TEquationRec* e, std::int32_t f);
extern "C" kav::real __wrap__ZN3kav16EvaluateEquationEPNS_12TEquationRecEi(kav::TEquationRec* e, std::int32_t f)
{
    ++evaluationCount;
    return __real__ZN3kav16EvaluateEquationEPNS_12TEquationRecEi(e, f);
}

namespace kav {
namespace {

// FNV-1a, 64 bits.
struct Digest {
    std::uint64_t h = 1469598103934665603ULL;
    void Add(std::int64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<std::uint8_t>(v >> (8 * i));
            h *= 1099511628211ULL;
        }
    }
    void Add(const std::string& s)
    {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ULL;
        }
        Add(static_cast<std::int64_t>(s.size()));
    }
};

std::string Hex(std::uint64_t v)
{
    char b[20];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

class Observer : public TSolveObserver {
public:
    std::string iterations;
    Digest pivots;
    int factorizations = 0;
    void BlockIterated(std::int32_t block, std::int32_t n) override
    {
        iterations += " " + std::to_string(block) + ":" + std::to_string(n);
    }
    void Factored(const std::int32_t* rows, const std::int32_t* columns, std::int32_t first, std::int32_t last) override
    {
        ++factorizations;
        pivots.Add(first);
        pivots.Add(last);
        for (std::int32_t i = first; i <= last; ++i) {
            pivots.Add(rows[i]);
            pivots.Add(columns[i]);
        }
    }
};

// ---- Generated problems ----------------------------------------------------

// splitmix64: the same numbers on every platform.
class Numbers {
public:
    explicit Numbers(std::uint64_t seed) : s_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    double Uniform(double a, double b) { return a + (b - a) * static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    template <typename T>
    void Shuffle(std::vector<T>& v)
    {
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[static_cast<std::size_t>(Below(static_cast<int>(i)))]);
    }

private:
    std::uint64_t s_;
};

std::string Num(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.8g", v);
    return b;
}

struct Problem {
    std::string name;
    std::string text;
    fs::path folder;  // where included and companion files are found
};

// Variable names of several shapes, so that the name index sees array
// elements, long names and names that differ only late.
std::string VarName(int style, int i)
{
    switch (style % 4) {
    case 0: return "x_" + std::to_string(i);
    case 1: return "Q[" + std::to_string(i) + "]";
    case 2: return "temperature_of_node_" + std::to_string(i);
    default: return "v" + std::to_string(i) + "z";
    }
}

// x_i = f(x_j) with j solved earlier, written in a shuffled, reversed or
// forward order: every equation has one unknown once its predecessor is known.
Problem Chain(const std::string& name, int n, int order, std::uint64_t seed)
{
    Numbers r(seed);
    const int style = static_cast<int>(seed % 4);
    std::vector<std::string> lines;
    lines.push_back(VarName(style, 1) + " = " + Num(r.Uniform(1, 2)));
    for (int i = 2; i <= n; ++i) {
        const int j = i - 1 - r.Below(std::min(i - 1, 5));
        const std::string a = VarName(style, i), b = VarName(style, j);
        switch (r.Below(6)) {
        case 0: lines.push_back(a + " = " + b + " + " + Num(r.Uniform(0.1, 1))); break;
        case 1: lines.push_back(a + " = sqrt(" + b + "^2 + 1)"); break;
        case 2: lines.push_back(a + "^2 = " + b + " + 1"); break;
        case 3: lines.push_back("exp(" + a + "/10) = 1 + " + b + "/100"); break;
        case 4: lines.push_back(a + " * (1 + " + b + "^2) = 3"); break;
        default: lines.push_back(a + "^3 + " + a + " = " + b + " + 2"); break;
        }
    }
    if (order == 1)
        std::reverse(lines.begin(), lines.end());
    else if (order == 2)
        r.Shuffle(lines);
    Problem p{name, {}, {}};
    for (const auto& l : lines)
        p.text += l + "\n";
    return p;
}

// A nonlinear set in groups: each equation couples its own unknown with
// `couplings` others of its group and earlier groups, so that blocking finds
// the groups as blocks in order. The right-hand sides come from a chosen
// solution, so the set has one near the guesses.
Problem Coupled(const std::string& name, int n, int groups, int couplings, std::uint64_t seed, bool guesses = false)
{
    Numbers r(seed);
    // Lines stay under the length limit: short names where many terms meet.
    const int style = couplings > 4 && seed % 4 == 2 ? 0 : static_cast<int>(seed % 4);
    std::vector<double> solution(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i)
        solution[i] = r.Uniform(0.5, 3);
    std::vector<int> groupOf(static_cast<std::size_t>(n) + 1), groupStart(static_cast<std::size_t>(groups) + 1);
    for (int g = 0, i = 1; g < groups; ++g) {
        groupStart[g] = i;
        const int size = g + 1 == groups ? n - i + 1 : std::max(1, n / groups);
        for (int k = 0; k < size && i <= n; ++k)
            groupOf[i++] = g;
    }
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) {
        const int g = groupOf[i];
        const int high = g + 1 == groups ? n : groupStart[g + 1] - 1;
        std::string lhs;
        double value = 0;
        const double a = r.Uniform(4, 8) * (couplings + 1);
        lhs = Num(a) + "*" + VarName(style, i);
        value += a * solution[i];
        for (int k = 0; k < couplings; ++k) {
            const int j = 1 + r.Below(high);
            if (j == i)
                continue;
            const double c = r.Uniform(-1, 1);
            lhs += " + " + Num(c) + "*" + VarName(style, j);
            value += c * solution[j];
        }
        const int j = 1 + r.Below(high);
        const double x = solution[j];
        switch (r.Below(7)) {
        case 0: lhs += " + 0.1*" + VarName(style, j) + "^2"; value += 0.1 * x * x; break;
        case 1: lhs += " + sin(" + VarName(style, j) + ")"; value += std::sin(x * 3.14159265359 / 180); break;
        case 2: lhs += " + 0.05*exp(" + VarName(style, j) + "/5)"; value += 0.05 * std::exp(x / 5); break;
        case 3: lhs += " + 0.01*" + VarName(style, j) + "^3"; value += 0.01 * x * x * x; break;
        case 4: lhs += " + sqrt(" + VarName(style, j) + ")"; value += std::sqrt(x); break;
        case 5: lhs += " + 0.2*" + VarName(style, j) + "^0.5*" + VarName(style, i); value += 0.2 * std::sqrt(x) * solution[i]; break;
        default: lhs += " + ln(" + VarName(style, j) + ")"; value += std::log(x); break;
        }
        lines.push_back(lhs + " = " + Num(value));
    }
    r.Shuffle(lines);
    Problem p{name, {}, {}};
    for (const auto& l : lines)
        p.text += l + "\n";
    if (guesses) {
        // Limits that the solution keeps, guesses inside them and away from it.
        p.text += "{expect\n";
        for (int i = 1; i <= n; ++i) {
            double lower = 0.2, upper = 6;
            if (i % 5 == 2) {
                lower = r.Uniform(0.1, 0.45);
                p.text += "lower " + VarName(style, i) + " = " + Num(lower) + "\n";
            }
            if (i % 7 == 4) {
                upper = r.Uniform(3.1, 3.5);
                p.text += "upper " + VarName(style, i) + " = " + Num(upper) + "\n";
            }
            if (i % 3 == 1)
                p.text += "guess " + VarName(style, i) + " = " + Num(i % 9 == 1 ? upper : r.Uniform(lower, upper)) + "\n";
        }
        p.text += "}\n";
    }
    return p;
}

// The pin fin: conduction between nodes, convection and radiation; one block.
Problem Fin(const std::string& name, int n)
{
    const double dx = 0.1 / (n - 1);
    const double dx2 = dx * dx;
    const double m2 = 4 * 25.0 / (200 * 0.005);
    const double radiation = 4 * 0.8 * 5.67e-8 / (200 * 0.005);
    char line[256];
    Problem p{name, "T_1 = 400\n", {}};
    for (int i = 2; i <= n; ++i) {
        if (i < n)
            std::snprintf(line, sizeof line, "(T_%d - 2*T_%d + T_%d)/%.10g = %.10g*(T_%d - 300) + %.10g*(T_%d^4 - 8.1E9)\n",
                          i - 1, i, i + 1, dx2, m2, i, radiation, i);
        else
            std::snprintf(line, sizeof line, "2*(T_%d - T_%d)/%.10g = %.10g*(T_%d - 300) + %.10g*(T_%d^4 - 8.1E9)\n",
                          i - 1, i, dx2, m2, i, radiation, i);
        p.text += line;
    }
    p.text += "{expect\n";
    for (int i = 2; i <= n; ++i)
        p.text += "guess T_" + std::to_string(i) + " = 350\n";
    p.text += "}\n";
    return p;
}

std::vector<Problem> GeneratedProblems(bool large)
{
    std::vector<Problem> out;
    const char* orders[] = {"forward", "reversed", "shuffled"};
    std::uint64_t seed = 1;
    for (int n : {4, 25, 160})
        for (int order = 0; order < 3; ++order)
            out.push_back(Chain("chain " + std::string(orders[order]) + " " + std::to_string(n), n, order, seed++));
    for (auto [n, groups, couplings] : {std::tuple{3, 1, 2}, std::tuple{6, 2, 2}, std::tuple{12, 3, 3},
                                        std::tuple{20, 1, 4}, std::tuple{40, 8, 3}, std::tuple{60, 1, 10},
                                        std::tuple{90, 12, 2}, std::tuple{120, 4, 6}}) {
        for (int k = 0; k < 3; ++k) {
            const std::string tag = std::to_string(n) + "/" + std::to_string(groups) + "/" + std::to_string(couplings);
            out.push_back(Coupled("coupled " + tag + " #" + std::to_string(k), n, groups, couplings, 100 + seed++));
            out.push_back(Coupled("coupled with guesses and limits " + tag + " #" + std::to_string(k), n, groups,
                                  couplings, 100 + seed++, true));
        }
    }
    for (int n : {3, 12, 60})
        out.push_back(Fin("fin " + std::to_string(n), n));

    // A chain feeding a block feeding a chain, written in shuffled order.
    {
        Problem p = Coupled("mixed", 30, 3, 3, 7776);
        p.text += "y_1 = 2*x_1\n";
        for (int i = 2; i <= 40; ++i)
            p.text += "y_" + std::to_string(i) + " = y_" + std::to_string(i - 1) + "/2 + x_" + std::to_string(1 + i % 30) + "\n";
        p.text += "z_1*z_2 = x_2\nz_2 - z_1 = 0.25\n";
        out.push_back(p);
    }
    // Powers of every kind the interpreter takes.
    out.push_back({"powers",
                   "a^2 = 9\nb^3 + b = 30\nc^0.5 = 2.5\nd^(-2) = 0.04\ne = (-a)^3\nf = 2^a\ng^b = 100\n"
                   "h = a^b + b^a\nk = (-2)^(-3) + 0^0 + 0^3\nm^4 + m^2*n = 20\nn^1.5 + m = 12\np = (m-n)^2\n",
                   {}});
    // Guesses that need the step reduction and limits that clamp.
    out.push_back({"step reduction",
                   "exp(u) + w = 50\nu*w^2 = 40\n{expect\nguess u = 8\nguess w = 0.1\nlower w = 0.01\n}\n", {}});
    out.push_back({"at the limit",
                   "s^2 + t = 5\ns + t^2 = 3\n{expect\nguess s = 3\nupper s = 3\nlower t = 0\n}\n", {}});
    out.push_back({"equal limits", "q + r = 3\nq*r = 2\n{expect\nguess q = 1\nlower q = 1\nupper q = 1\n}\n", {}});
    // Sets that fail: singular, faulting, diverging, over the iteration limit.
    out.push_back({"singular block", "a + b = 2\n2*a + 2*b = 4\n", {}});
    out.push_back({"singular at the guess", "a*b = 0\na - b = 0\n{expect\nguess a = 0\nguess b = 0\n}\n", {}});
    out.push_back({"log of a negative", "ln(a - 5) + b = 1\na + b = 2\n", {}});
    out.push_back({"division by zero", "1/(a - 1) + b = 3\na*b = 2\n", {}});
    out.push_back({"overflow", "exp(a*b) = 1E4000\na + b = 1\n{expect\nguess a = 100\nguess b = 100\n}\n", {}});
    out.push_back({"overflow in a residual", "a*b*1E3000*1E3000 = 1\na + b = 3\n", {}});
    out.push_back({"overflow in the jacobian",
                   "a*1E3000*1E1932 + b = 1\na - b = 0\n{expect\nguess a = 1.18972\n}\n", {}});
    out.push_back({"no real solution", "a^2 + b^2 = -1\na - b = 0\n", {}});
    out.push_back({"single unknown fails", "x^2 + 1 = 0\ny = x + 1\n", {}});
    out.push_back({"twice determined", "x = 1\ny = 2\nx = y\n", {}});
    out.push_back({"guess outside limits", "a + b = 3\na - b = 1\n{expect\nguess a = 5\nupper a = 4\n}\n", {}});
    out.push_back({"slow to converge", "a = b^9 + 1\nb = a^0.1 + 0.5\n", {}});

    if (large) {
        for (int order = 0; order < 3; ++order)
            out.push_back(Chain("large chain " + std::string(orders[order]), 10000, order, 9000 + order));
        out.push_back(Fin("large fin", 9998));
        out.push_back(Coupled("large block 200", 200, 1, 10, 424242));
        out.push_back(Coupled("large block 800", 800, 1, 10, 434343));
        out.push_back(Coupled("large blocks 2000", 2000, 100, 5, 444444, true));
    }
    return out;
}

// ---- Recording --------------------------------------------------------------

struct Box {
    std::string text;
    int kind = 0;
};
std::vector<Box>* boxes = nullptr;

std::string FormatReal(long double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.21Lg", v);
    return b;
}

std::string TextDigest(const std::string& text)
{
    Digest d;
    d.Add(text);
    return Hex(d.h);
}

std::int32_t IndexOf(const TModuleRec& m, HEquation target)
{
    if (!target)
        return -1;
    std::int32_t i = 0;
    for (HEquation e = m.equationList; e; e = e->next, ++i)
        if (e == target)
            return i;
    return -2;
}

// Solves one problem as the Solve command does and writes what it did.
std::string Record(const Problem& p, platform::StandardRandom& random, std::vector<Box>& shown)
{
    const fixtures::Fixture f = fixtures::ParseFixture(p.text);
    const fs::path folder = p.folder.empty() ? fs::path(KAV_SOURCE_DIR) / "tests/fixtures" : p.folder;
    std::string reason;
    std::ostringstream out;
    out << "problem " << p.name << "\n";
    out << "text " << TextDigest(p.text) << "\n";
    if (!fixtures::LoadCompanionSubstances(folder, f.files, reason)) {
        out << "companions " << reason << "\nend\n";
        return out.str();
    }
    fixtures::FreshProblem(folder);
    shown.clear();
    random.Seed(20240601);
    if (!fixtures::ApplyPresets(f, reason)) {
        out << "presets " << reason << "\nend\n";
        return out.str();
    }
    Observer observer;
    SolveObserver = &observer;
    evaluationCount = 0;
    fixtures::SolveAsTheCommandDoes(p.text);
    SolveObserver = nullptr;

    Digest messages;
    for (const Box& b : shown) {
        // Paths of the source tree in a message differ from clone to clone.
        std::string text = b.text;
        // A message cut to its 255 characters ends where the clone's path
        // length puts the cut: such a message counts up to its first path.
        if (text.size() >= kMaxShortString)
            if (const std::size_t at = text.find(KAV_SOURCE_DIR); at != std::string::npos)
                text.resize(at);
        for (std::size_t at; (at = text.find(KAV_SOURCE_DIR)) != std::string::npos;)
            text.replace(at, std::string_view(KAV_SOURCE_DIR).size(), "<source>");
        // A path that gave way in its middle keeps the start of the clone's
        // own path ("/tmp/c...ures/flows.csv"): it counts as a path.
        text = std::regex_replace(text, std::regex(R"(/[^ ]*\.\.\.[^ :]*)"), "<path>");
        messages.Add(text);
        messages.Add(b.kind);
    }
    platform::EquationEditor& editor = *platform::Current().editor;
    out << "error " << ErrorNumber << " succeeded " << int(LastSolveSucceeded) << " selection " << editor.SelStart()
        << "+" << editor.SelLength() << " messages " << shown.size() << ":" << Hex(messages.h) << "\n";
    out << "blocks " << (MainModule ? MainModule->BlockCount : 0) << " evaluations " << evaluationCount
        << " factorizations " << observer.factorizations << " pivots " << Hex(observer.pivots.h) << "\n";
    out << "iterations" << observer.iterations << "\n";
    for (std::size_t k = 0; k < ModuleList.size(); ++k) {
        const TModuleRec* m = ModuleList[k];
        if (!m)
            continue;
        out << "module " << k << " " << m->name << " selected " << IndexOf(*m, m->lastEquation) << "\n";
        out << "order";
        for (HEquation e = m->equationList; e; e = e->next)
            out << " " << e->blockNumber;
        out << "\n";
        for (std::int32_t v = 1; v <= m->variableCount; ++v)
            if (const TVariableRec* var = m->Variable(v)) {
                out << "var " << var->name << " " << var->blockNumber << " " << var->listPosition << " ";
                // A string's index depends on what earlier problems stored: its text does not.
                if (var->stringVariable)
                    out << "'" << GetStringValue(RoundToInt64(var->value)) << "'\n";
                else
                    out << FormatReal(var->value) << "\n";
            }
    }
    out << "end\n";
    return out.str();
}

std::vector<Problem> Fixtures()
{
    std::vector<Problem> out;
    const fs::path folder = fs::path(KAV_SOURCE_DIR) / "tests/fixtures";
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out.push_back({"fixture " + path.filename().string(), s.str(), folder});
    }
    return out;
}

// Records keyed by problem name; each a list of lines.
std::map<std::string, std::vector<std::string>> Parse(const std::string& text)
{
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line, name;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (line.rfind("problem ", 0) == 0) {
            name = line.substr(8);
            lines.clear();
        } else if (line == "end") {
            out[name] = lines;
        } else {
            lines.push_back(line);
        }
    }
    return out;
}

// Equal, or both "var" lines that differ only in a value within 1e-15 relative.
bool SameLine(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    if (a.rfind("var ", 0) != 0 || b.rfind("var ", 0) != 0)
        return false;
    const auto sa = a.rfind(' '), sb = b.rfind(' ');
    if (a.substr(0, sa) != b.substr(0, sb))
        return false;
    const long double x = std::strtold(a.c_str() + sa + 1, nullptr);
    const long double y = std::strtold(b.c_str() + sb + 1, nullptr);
    if (std::isnan(x) || std::isnan(y))
        return false;
    return std::fabs(x - y) <= 1e-15L * std::max(std::fabs(x), std::fabs(y));
}

class SolveRecords : public ::testing::Test {
protected:
    platform::HeadlessMessages messages;
    platform::HeadlessHost host;
    platform::SystemClock clock;
    platform::HeadlessKeyboard keyboard;
    platform::StandardRandom random;
    platform::MemoryClipboard clipboard;
    platform::MemoryEditor editor;
    std::vector<Box> shown;
    std::unique_ptr<platform::ScopedServices> scope;

    void SetUp() override
    {
        messages.sink = [this](const std::string& text, int kind) { shown.push_back({text, kind}); };
        scope = std::make_unique<platform::ScopedServices>(
            platform::Services{&messages, &host, &clock, &keyboard, &random, &clipboard, &editor, nullptr});
        InitializeSeparators('.');
        InstallEngineParts();
        if (!MainModule)
            NewModule();
    }
    void TearDown() override
    {
        ResetForNewProblem();
        DisposeProblemModel();
        FreeUnitTable();
        scope.reset();
    }
};

TEST_F(SolveRecords, EveryProblemSolvesAsRecorded)
{
    const bool large = std::getenv("KAV_SOLVE_RECORDS_LARGE") != nullptr;
    std::vector<Problem> problems = Fixtures();
    for (Problem& p : GeneratedProblems(large))
        problems.push_back(std::move(p));

    std::string written;
    for (const Problem& p : problems)
        written += Record(p, random, shown);

    if (const char* path = std::getenv("KAV_SOLVE_RECORDS_WRITE")) {
        std::ofstream(path, std::ios::binary) << written;
        GTEST_SKIP() << "records written to " << path;
    }
    const char* other = std::getenv("KAV_SOLVE_RECORDS_FILE");
    std::ifstream in(other ? fs::path(other) : fs::path(KAV_SOURCE_DIR) / "tests/solve_records/solve_records.txt",
                     std::ios::binary);
    ASSERT_TRUE(in) << "no records beside the test";
    std::ostringstream s;
    s << in.rdbuf();
    const auto expected = Parse(s.str());
    const auto actual = Parse(written);
    int compared = 0;
    for (const auto& [name, lines] : expected) {
        const auto it = actual.find(name);
        if (it == actual.end()) {
            // A fixture taken out of the folder since the records were written.
            ADD_FAILURE() << "no problem named " << name << " any more; write the records anew";
            continue;
        }
        const auto& got = it->second;
        // A fixture whose text was changed since is not the problem recorded.
        if (name.rfind("fixture ", 0) == 0 && !lines.empty() && !got.empty() && lines[0] != got[0]) {
            std::printf("not compared: %s (its text has changed)\n", name.c_str());
            continue;
        }
        ++compared;
        for (std::size_t i = 0; i < std::max(lines.size(), got.size()); ++i) {
            const std::string want = i < lines.size() ? lines[i] : "(nothing)";
            const std::string have = i < got.size() ? got[i] : "(nothing)";
            if (!SameLine(want, have)) {
                ADD_FAILURE() << name << ": recorded\n  " << want << "\nnow\n  " << have;
                break;
            }
        }
    }
    EXPECT_GT(compared, other ? 0 : 100);
}

} // namespace
} // namespace kav
