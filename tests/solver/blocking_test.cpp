#include "solver/blocking.h"

#include "tests/solver/test_problem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace kav {
namespace {

using testing::TestProblem;

// The structure after blocking: every list consistent, sorted ascending, each
// row with its diagonal, and (square sets) no element outside its block.
void ExpectBlockedStructure(const TModuleRec& m)
{
    const std::int32_t n = UnknownCount(m);
    for (std::int32_t k = 1; k <= m.BlockCount; ++k) {
        const std::int32_t first = m.BlockEnds[k - 1] + 1, last = m.BlockEnds[k];
        for (std::int32_t r = first; r <= last; ++r) {
            bool diagonal = false;
            std::int32_t previous = 0;
            for (const TSparseElementRec* e = m.RowHeads[r]; e; e = e->nextInRow) {
                EXPECT_EQ(e->row, r);
                EXPECT_GT(e->column, previous) << "row " << r << " not ascending";
                previous = e->column;
                diagonal = diagonal || e->column == r;
                EXPECT_GE(e->column, first);
                EXPECT_LE(e->column, last);
            }
            EXPECT_TRUE(diagonal) << "row " << r;
        }
    }
    for (std::int32_t c = 1; c <= n; ++c) {
        std::int32_t previous = 0;
        for (const TSparseElementRec* e = m.ColumnHeads[c]; e; e = e->nextInColumn) {
            EXPECT_EQ(e->column, c);
            EXPECT_GT(e->row, previous) << "column " << c << " not ascending";
            previous = e->row;
        }
    }
}

std::vector<std::int32_t> BlockEnds(const TModuleRec& m)
{
    return std::vector<std::int32_t>(m.BlockEnds.begin(), m.BlockEnds.begin() + m.BlockCount + 1);
}

TEST(Blocking, TwoEquationBlockThenTheEquationThatNeedsIt)
{
    TestProblem p;
    p.Var("x");
    p.Var("y");
    p.Var("z");
    HEquation product = p.Eq("z x y * =");
    HEquation sum = p.Eq("x y + 3 =");
    HEquation difference = p.Eq("x y - 1 =");
    BlockAllEquationSets();
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(CurrentModule, MainModule);
    EXPECT_EQ(p.m->BlockCount, 2);
    EXPECT_EQ(BlockEnds(*p.m), (std::vector<std::int32_t>{0, 2, 3}));
    EXPECT_EQ(sum->blockNumber, 1);
    EXPECT_EQ(difference->blockNumber, 1);
    EXPECT_EQ(product->blockNumber, 2);
    EXPECT_EQ(p.V("x").blockNumber, 1);
    EXPECT_EQ(p.V("y").blockNumber, 1);
    EXPECT_EQ(p.V("z").blockNumber, 2);
    EXPECT_EQ(p.m->BlockSize, 3);
    ExpectBlockedStructure(*p.m);
    // The third row keeps only its own unknown: x and y are known by then.
    ASSERT_NE(p.m->RowHeads[3], nullptr);
    EXPECT_EQ(p.m->RowHeads[3]->nextInRow, nullptr);
    EXPECT_EQ(p.m->RowHeads[3]->variable, p.N("z"));
    EXPECT_EQ(p.m->RowHeads[3]->equation, product);
}

// The Debug window blocks a set with more equations than unknowns: the extra
// rows must not run past the work arrays, which are sized by the unknowns.
TEST(Blocking, MoreEquationsThanUnknownsBlockWithoutOverrunning)
{
    TestProblem p;
    p.Var("x");
    p.Var("y");
    p.Eq("x y + 3 =");
    p.Eq("x y - 1 =");
    p.Eq("x 2 * y + 5 =");
    p.Eq("y x * 2 =");
    BlockAllEquationSets();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_GE(p.m->BlockCount, 1);
}

TEST(Blocking, AChainGivesOneBlockPerEquationInDependencyOrder)
{
    TestProblem p;
    p.Var("a");
    p.Var("b");
    p.Var("c");
    HEquation ec = p.Eq("c b 1 + =");
    HEquation eb = p.Eq("b a 1 + =");
    HEquation ea = p.Eq("a 1 =");
    BlockAllEquationSets();
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(p.m->BlockCount, 3);
    EXPECT_EQ(ea->blockNumber, 1);
    EXPECT_EQ(eb->blockNumber, 2);
    EXPECT_EQ(ec->blockNumber, 3);
    EXPECT_EQ(p.V("c").blockNumber, 3);
    ExpectBlockedStructure(*p.m);
}

TEST(Blocking, WhatCountsAsAnOccurrence)
{
    struct Case {
        const char* name;
        const char* first;
        bool guessFromX;
        bool common;
        std::int16_t blocks;
    } cases[] = {
        {"plain", "y 2 =", false, false, 2},
        {"guess source", "y 2 =", true, false, 1},
        {"COMMON of a called routine", "y 2 =", false, true, 1},
        {"after a Module's argument block", "y 2 = @-21 x @-22", false, false, 2},
    };
    for (const Case& c : cases) {
        TestProblem p;
        p.Var("x");
        p.Var("y");
        if (c.guessFromX)
            p.V("y").guessSource = static_cast<std::int16_t>(p.N("x"));
        HEquation e = p.Eq(c.first);
        p.Eq("x y + 3 =");
        if (c.common) {
            auto* routine = new TFunctionRec;
            routine->hasCommon = 1;
            auto* local = new TLocalVarRec;
            local->number = -p.N("x");
            routine->locals = local;
            FunctionTable[1] = routine;
            FunctionCount = 1;
            e->functionReferences = new TReferenceRec;
            e->functionReferences->kind = 1;
        }
        BlockAllEquationSets();
        EXPECT_EQ(ErrorNumber, 0) << c.name;
        EXPECT_EQ(p.m->BlockCount, c.blocks) << c.name;
        ExpectBlockedStructure(*p.m);
    }
}

TEST(Blocking, EquationsSolvedSinglyAndKnownVariablesStayOut)
{
    TestProblem p;
    p.Var("x");
    p.Var("k", 5, -InfinityValue, InfinityValue, false);
    HEquation solved = p.Eq("k 5 =");
    solved->solvedSingly = 1;
    solved->blockNumber = -1;
    p.m->equationCount = 1;
    HEquation e = p.Eq("x k * 10 =");
    p.m->equationCount = 1;
    BlockAllEquationSets();
    EXPECT_EQ(p.m->BlockCount, 1);
    EXPECT_EQ(e->blockNumber, 1);
    EXPECT_EQ(solved->blockNumber, -1);
    ASSERT_NE(p.m->RowHeads[1], nullptr);
    EXPECT_EQ(p.m->RowHeads[1]->variable, p.N("x"));
    EXPECT_EQ(p.m->RowHeads[1]->nextInRow, nullptr);
}

TEST(Blocking, StructurallySingularSetIsNoErrorHere)
{
    TestProblem p;
    p.Var("x");
    p.Var("y");
    p.Eq("x 1 =");
    p.Eq("x 2 =");
    BlockAllEquationSets();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(p.V("y").blockNumber, 0);
}

TEST(Blocking, UnknownCountLimit)
{
    {
        TestProblem p;
        for (int i = 0; i <= kMaxVariables; ++i)
            p.m->unknownsList.push_back(1);
        BlockAllEquationSets();
        EXPECT_EQ(ErrorNumber, 26);
        ASSERT_EQ(p.fakes.messages.boxes.size(), 1u);
        EXPECT_EQ(p.fakes.messages.boxes[0].text, LoadMessageText(26));
        EXPECT_EQ(p.fakes.messages.boxes[0].kind, 0);
        EXPECT_EQ(p.fakes.messages.beeps.size(), 1u);
    }
    TestProblem p;
    for (int i = 1; i <= kMaxVariables; ++i) {
        const std::string name = "X" + std::to_string(i);
        p.Var(name);
        p.Eq(name + " 1 =");
    }
    BlockAllEquationSets();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(p.m->BlockCount, kMaxVariables);
}

TEST(GuessCheck, GuessOutsideItsLimits)
{
    TestProblem p;
    p.Var("a", 3, 3, 4);                                 // equal to a limit: accepted
    p.Var("b", std::nextafter(2.0L, 0.0L), 2, 5);        // one unit in the last place below
    p.Var("c", 9, 0, 1);
    p.V("b").displayKind = nfFixed;
    p.V("b").digits = 2;
    p.V("a").value = 0;
    p.V("c").value = -1;
    p.m->lastEquation = p.Eq("a b c + + 0 =");
    CheckGuessesInLimits();
    EXPECT_EQ(ErrorNumber, 52);
    EXPECT_EQ(MessageParams[1], "b");
    EXPECT_EQ(MessageParams[2], FormatValueText(p.V("b").Format(), p.V("b").guess));
    EXPECT_EQ(MessageParams[3], "2.00");
    EXPECT_EQ(MessageParams[4], "5.00");
    EXPECT_EQ(PendingHelpContext, 35);
    EXPECT_EQ(p.m->lastEquation, nullptr);
    EXPECT_EQ(p.V("a").value, 3);  // examined before b: holds its guess
    EXPECT_EQ(p.V("c").value, -1);  // never reached
    EXPECT_EQ(CurrentModule, p.m);
}

// The guess and the limits are named in the variable's own units.
TEST(GuessCheck, TheValuesOfTheMessageCarryTheVariablesUnits)
{
    TestProblem p;
    p.Var("T", 500, -200, 400);
    p.V("T").units = "C";
    p.m->lastEquation = p.Eq("T 0 =");
    CheckGuessesInLimits();
    EXPECT_EQ(ErrorNumber, 52);
    EXPECT_EQ(LoadMessageText(52), "The guess value for T (500 [C]) is not within the specified lower (-200 [C]) and "
                                   "upper (400 [C]) limits.  Use the Variable Info command (Options menu) to change the "
                                   "guess and/or limits.");
}

TEST(GuessCheck, SourcesAreRefreshedAndStringsSkipped)
{
    TestProblem p;
    p.Var("low", 10, -InfinityValue, InfinityValue, false);
    p.Var("g", 12, -InfinityValue, InfinityValue, false);
    p.Var("x", 0, 0, 100);
    p.Var("s$", 1, 5, 6);
    p.V("s$").stringVariable = 1;
    p.V("x").lowerSource = static_cast<std::int16_t>(p.N("low"));
    p.V("x").guessSource = static_cast<std::int16_t>(p.N("g"));
    CheckGuessesInLimits();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(p.V("x").lowerLimit, 10);
    EXPECT_EQ(p.V("x").guess, 12);
    EXPECT_EQ(p.V("x").value, 12);
}

TEST(GuessCheck, ModuleVariableNames)
{
    TestProblem p;
    TModuleRec* pump = NewModule();
    pump->name = "PUMP";
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"X", "X"},
        {"@1\\2.X", "X in module PUMP"},
        {"@1\\X", "X in module PUMP"},
        {"@1\\2.A.B", "A.B in module PUMP"},
        {"@X", "@X"},
        {"@9\\2.X", "@9\\2.X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleVariableName(c.name), c.shown) << c.name;
}

// An independent block triangular decomposition: a perfect matching by
// augmenting paths, then the strongly connected components of the equation
// graph by Kosaraju's two passes.
struct ReferenceDecomposition {
    std::vector<std::set<int>> blocks;  // equations (0-based) of each component
    std::vector<int> componentOf;       // per equation
};

ReferenceDecomposition Decompose(const std::vector<std::vector<int>>& rows, int n)
{
    std::vector<int> rowOfColumn(n, -1);
    for (int r = 0; r < n; ++r) {
        std::vector<bool> seen(n, false);
        std::function<bool(int)> augment = [&](int row) {
            for (int c : rows[row]) {
                if (seen[c])
                    continue;
                seen[c] = true;
                if (rowOfColumn[c] < 0 || augment(rowOfColumn[c])) {
                    rowOfColumn[c] = row;
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(augment(r));
    }
    // Edge r -> s when equation r uses the unknown equation s is matched to.
    std::vector<std::vector<int>> out(n), in(n);
    for (int r = 0; r < n; ++r)
        for (int c : rows[r])
            if (rowOfColumn[c] != r) {
                out[r].push_back(rowOfColumn[c]);
                in[rowOfColumn[c]].push_back(r);
            }
    std::vector<int> finish;
    std::vector<bool> done(n, false);
    std::function<void(int)> first = [&](int v) {
        done[v] = true;
        for (int w : out[v])
            if (!done[w])
                first(w);
        finish.push_back(v);
    };
    for (int v = 0; v < n; ++v)
        if (!done[v])
            first(v);
    ReferenceDecomposition d;
    d.componentOf.assign(n, -1);
    std::function<void(int, int)> second = [&](int v, int k) {
        d.componentOf[v] = k;
        d.blocks[k].insert(v);
        for (int w : in[v])
            if (d.componentOf[w] < 0)
                second(w, k);
    };
    for (auto it = finish.rbegin(); it != finish.rend(); ++it)
        if (d.componentOf[*it] < 0) {
            d.blocks.emplace_back();
            second(*it, static_cast<int>(d.blocks.size()) - 1);
        }
    return d;
}

TEST(Blocking, AgreesWithAnIndependentDecompositionOnRandomPatterns)
{
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + static_cast<int>(random() % 40);
        const double density = std::uniform_real_distribution<double>(0.0, 0.15)(random);
        // A random permutation guarantees a perfect matching; more entries at random.
        std::vector<int> matchedColumn(n);
        for (int i = 0; i < n; ++i)
            matchedColumn[i] = i;
        std::shuffle(matchedColumn.begin(), matchedColumn.end(), random);
        std::vector<std::vector<int>> rows(n);
        for (int r = 0; r < n; ++r) {
            std::set<int> columns{matchedColumn[r]};
            for (int c = 0; c < n; ++c)
                if (std::uniform_real_distribution<double>(0, 1)(random) < density)
                    columns.insert(c);
            rows[r].assign(columns.begin(), columns.end());
            std::shuffle(rows[r].begin(), rows[r].end(), random);
        }

        TestProblem p;
        for (int c = 0; c < n; ++c)
            p.Var("V" + std::to_string(c));
        std::vector<HEquation> equations;
        for (int r = 0; r < n; ++r) {
            std::string code;
            for (std::size_t k = 0; k < rows[r].size(); ++k)
                code += "V" + std::to_string(rows[r][k]) + (k ? " + " : " ");
            equations.push_back(p.Eq(code + "0 ="));
        }
        BlockAllEquationSets();
        ASSERT_EQ(ErrorNumber, 0);
        const ReferenceDecomposition reference = Decompose(rows, n);
        ASSERT_EQ(p.m->BlockCount, static_cast<int>(reference.blocks.size())) << "trial " << trial;

        std::vector<std::set<int>> found(p.m->BlockCount);
        for (int r = 0; r < n; ++r) {
            const int k = equations[r]->blockNumber;
            ASSERT_GE(k, 1);
            ASSERT_LE(k, p.m->BlockCount);
            found[k - 1].insert(r);
        }
        // The same partition, each block of the size BlockEnds gives it.
        std::multiset<std::set<int>> expected(reference.blocks.begin(), reference.blocks.end());
        std::multiset<std::set<int>> actual(found.begin(), found.end());
        EXPECT_EQ(actual, expected) << "trial " << trial;
        for (int k = 1; k <= p.m->BlockCount; ++k)
            EXPECT_EQ(p.m->BlockEnds[k] - p.m->BlockEnds[k - 1], static_cast<int>(found[k - 1].size()));
        // Every block needs only unknowns of itself and earlier blocks, and a
        // variable's block is the block of the equation it is matched to.
        for (int r = 0; r < n; ++r)
            for (int c : rows[r])
                EXPECT_LE(p.V("V" + std::to_string(c)).blockNumber, equations[r]->blockNumber);
        ExpectBlockedStructure(*p.m);
    }
}

} // namespace
} // namespace kav
