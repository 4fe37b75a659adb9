// The single-unknown pass against the walks as first written (kept below):
// on random sets of equations in any order (chains, equations that share
// their unknown, unknowns whose guesses come from other variables, sets left
// for blocking, equations that cannot be solved, TABLERUN#) both must solve
// the same equations in the same order with the same numbers, values and
// residuals, and end with the same error and the same last equation.
#include "solver/single_unknown.h"

#include "solver/tolerances.h"
#include "tests/solver/test_problem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace kav {
namespace {

using testing::Bits;
using testing::TestProblem;

// Every pass walks the whole list, as the pass was first written.
void ReferencePass()
{
    TModuleRec& m = *CurrentModule;
    m.largestResidual = 0;
    if (ErrorNumber > 0)
        ErrorNumber = 0;
    std::int32_t counter = 0;
    for (HEquation e = m.equationList; e; e = e->next)
        if (e->solvedSingly && e->blockNumber != kFixedAssignmentBlock && e->blockNumber < counter)
            counter = e->blockNumber;
    bool progress = false;
    do {
        progress = false;
        for (HEquation e = m.equationList; e; e = e->next) {
            if (e->solvedSingly || e->blockNumber == kFixedAssignmentBlock || e->moduleNumber != 0)
                continue;
            e->residual = NotSetValue;
            bool solved = false;
            SolveOneUnknownEquation(e, counter, solved, false);
            if (ErrorNumber == 51 || ErrorNumber == 23) {
                for (int attempt = 0; attempt < 8; ++attempt) {
                    ErrorNumber = 0;
                    SolveOneUnknownEquation(e, counter, solved, true);
                    CheckForUserBreak();
                    if (solved || UserStopFlag)
                        break;
                }
            }
            if (solved) {
                progress = true;
                if (std::fabs(e->relativeResidual) > std::fabs(m.largestResidual))
                    m.largestResidual = e->relativeResidual;
            }
            if (ErrorNumber > 0 || UserStopFlag)
                break;
        }
    } while (ErrorNumber <= 0 && progress && !UserStopFlag);
    if (UserStopFlag) {
        ErrorNumber = 58;
        m.lastEquation = nullptr;
    }
}

struct Problem {
    int variables = 0;
    std::vector<real> guesses;
    std::vector<int> guessSources;  // 0 or the variable (1-based) that gives the guess
    std::vector<std::string> equations;
    int solvedBefore = 0;  // equations marked solved singly by an earlier pass
};

std::string X(int i) { return "x" + std::to_string(i); }

Problem RandomProblem(std::mt19937_64& g)
{
    Problem p;
    p.variables = 2 + static_cast<int>(g() % 30);
    auto below = [&](int n) { return static_cast<int>(g() % static_cast<std::uint64_t>(n)); };
    for (int i = 1; i <= p.variables; ++i) {
        p.guesses.push_back(static_cast<real>(1 + below(5)));
        p.guessSources.push_back(below(12) == 0 ? 1 + below(p.variables) : 0);
    }
    for (int i = 1; i <= p.variables; ++i) {
        const int j = 1 + below(p.variables), k = 1 + below(p.variables);
        const std::string c = std::to_string(1 + below(9));
        switch (below(9)) {
        case 0: p.equations.push_back(X(i) + " " + c + " ="); break;
        case 1: p.equations.push_back(X(i) + " " + X(j) + " + " + c + " ="); break;
        case 2: p.equations.push_back(X(i) + " " + X(j) + " * " + X(k) + " + " + c + " ="); break;
        case 3: p.equations.push_back(X(i) + " " + X(j) + " " + X(i) + " + + " + c + " ="); break;
        case 4: p.equations.push_back(X(i) + " " + X(i) + " * " + c + " neg ="); break;  // no real root
        case 5: p.equations.push_back(X(i) + " 2 ^ " + X(j) + " + " + c + " ="); break;
        case 6: p.equations.push_back(X(i) + " @-6 + " + c + " ="); break;  // TABLERUN#
        case 7:  // a pair for blocking
            p.equations.push_back(X(i) + " " + X(j) + " + " + c + " =");
            p.equations.push_back(X(i) + " " + X(j) + " - 1 =");
            break;
        default: p.equations.push_back(X(i) + " " + X(j) + " 2 * - " + c + " ="); break;
        }
        if (below(25) == 0)
            p.equations.push_back(X(i) + " " + c + " =");  // a second equation for the same unknown
    }
    std::shuffle(p.equations.begin(), p.equations.end(), g);
    return p;
}

struct Outcome {
    int error = 0;
    std::int32_t last = -1;
    std::vector<std::string> lines;
};

template <typename Pass>
Outcome Solve(const Problem& problem, Pass pass)
{
    TestProblem p;
    for (int i = 1; i <= problem.variables; ++i)
        p.Var(X(i), problem.guesses[static_cast<std::size_t>(i - 1)]);
    for (int i = 1; i <= problem.variables; ++i)
        p.V(X(i)).guessSource = static_cast<std::int16_t>(problem.guessSources[static_cast<std::size_t>(i - 1)]);
    for (const std::string& e : problem.equations)
        p.Eq(e);
    p.m->lastEquation = p.m->equationList;
    StopCriteria.SetMaxIterations(12);  // failing equations fail sooner
    pass();
    Outcome o;
    o.error = ErrorNumber;
    std::int32_t index = 0;
    for (HEquation e = p.m->equationList; e; e = e->next, ++index) {
        if (e == p.m->lastEquation)
            o.last = index;
        o.lines.push_back(e->text + " | " + std::to_string(e->blockNumber) + " " + std::to_string(e->solvedSingly) +
                          " " + Bits(e->residual) + " " + Bits(e->relativeResidual));
    }
    for (int i = 1; i <= problem.variables; ++i)
        o.lines.push_back(X(i) + " " + Bits(p.V(X(i)).value) + " " + std::to_string(p.V(X(i)).listPosition));
    std::string unknowns = "unknowns";
    for (std::int16_t v : p.m->unknownsList)
        unknowns += " " + std::to_string(v);
    o.lines.push_back(unknowns + " count " + std::to_string(p.m->equationCount) + " largest " +
                      Bits(p.m->largestResidual));
    return o;
}

TEST(SingleUnknownReference, RandomSetsSolveAsTheWalksDid)
{
    std::mt19937_64 g(99);
    std::map<int, int> errors;
    for (int trial = 0; trial < 400; ++trial) {
        const Problem problem = RandomProblem(g);
        const Outcome expected = Solve(problem, [] { ReferencePass(); });
        const Outcome actual = Solve(problem, [] { SolveOneUnknownPass(); });
        EXPECT_EQ(expected.error, actual.error) << "trial " << trial;
        EXPECT_EQ(expected.last, actual.last) << "trial " << trial;
        EXPECT_EQ(expected.lines, actual.lines) << "trial " << trial;
        ++errors[expected.error];
        if (::testing::Test::HasFailure())
            break;
    }
    // The trials ended every way: solved through, one unknown twice
    // determined, no real root.
    EXPECT_GT(errors[0], 50);
    EXPECT_GT(errors[22], 20);
    EXPECT_GT(errors[23], 20);
}

} // namespace
} // namespace kav
