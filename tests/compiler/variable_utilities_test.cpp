#include "driver_fixture.h"

#include "compiler/variable_utilities.h"
#include "runtime/string_values.h"
#include "compiler/variable_table.h"

#include <random>
#include <set>

namespace kav::testing {
namespace {

using VariableUtilitiesTest = DriverTest;

TEST_F(VariableUtilitiesTest, UsedVariablesSortByNameAndIndex)
{
    Check("b = 1\nX[10] = 2\na = 3\nX[2] = 4\nY[1,10] = 5\nY[1,2] = 6");
    std::vector<std::string> names;
    for (std::int16_t n : MainModule->firstUseList)
        names.push_back(MainModule->Variable(n)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "X[2]", "X[10]", "Y[1,2]", "Y[1,10]"}));
    EXPECT_EQ(ArrayIndexKey("Y[1,10]"), 10010);
}

// The sort of the used variables against the quicksort as first written
// (comparing the names afresh each time, kept below): random names, plain and
// of arrays of one and two dimensions, with indexes that compare equal
// ("X[01]" and "X[1]"), come out in the same order; so do lists of plain
// names only, which are sorted another way.
void ReferenceQuickSort(TModuleRec& m, std::int32_t first, std::int32_t last)
{
    auto used = [&](std::int32_t p) -> const std::string& {
        return m.Variable(m.firstUseList[static_cast<std::size_t>(p - 1)])->upperName;
    };
    std::int32_t i = first, j = last;
    const std::string pivot = used((first + last) / 2).substr(0, 30);
    do {
        while (VariableNameLess(used(i), pivot))
            ++i;
        while (VariableNameLess(pivot, used(j)))
            --j;
        if (i <= j) {
            std::swap(m.firstUseList[static_cast<std::size_t>(i - 1)], m.firstUseList[static_cast<std::size_t>(j - 1)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (first < j)
        ReferenceQuickSort(m, first, j);
    if (i < last)
        ReferenceQuickSort(m, i, last);
}

TEST_F(VariableUtilitiesTest, UsedVariablesSortAsTheFirstQuicksortDid)
{
    std::mt19937_64 g(5);
    // Long bases share their first 8 characters, where the sort's quick
    // comparison ends.
    // A base with a character above 127 sorts after all the others.
    const char* bases[] = {"X", "XY", "A", "Q_", "ZZ", "ABCDEFG", "ABCDEFGH", "ABCDEFGHIJ", "\xC4T"};
    for (int trial = 0; trial < 45; ++trial) {
        const bool plainOnly = trial >= 30;
        ResetForNewProblem();
        CurrentModule = MainModule;
        std::set<std::string> seen;
        const int count = 2 + static_cast<int>(g() % 300);
        for (int k = 0; k < count; ++k) {
            std::string name = bases[g() % std::size(bases)];
            switch (plainOnly ? 0 : g() % 4) {
            case 0: name += std::to_string(g() % 50); break;
            case 1: name += "[" + std::to_string(g() % 30) + "]"; break;
            case 2: name += "[0" + std::to_string(g() % 30) + "]"; break;
            default: name += "[" + std::to_string(g() % 4) + "," + std::to_string(g() % 12) + "]"; break;
            }
            if (!seen.insert(name).second)
                continue;
            RecordVariableFirstUse(AddVariable(name), name);
        }
        const std::vector<std::int16_t> unsorted = MainModule->firstUseList;
        // Some trials sort only a part of the list.
        const auto last = static_cast<std::int32_t>(unsorted.size()) - (trial % 3 == 1 ? 1 : 0);
        const std::int32_t first = trial % 3 == 1 ? 2 : 1;
        if (first >= last)
            continue;
        ReferenceQuickSort(*MainModule, first, last);
        const std::vector<std::int16_t> expected = MainModule->firstUseList;
        MainModule->firstUseList = unsorted;
        SortVariablesByName(first, last);
        ASSERT_EQ(MainModule->firstUseList, expected) << "trial " << trial;
    }
}

TEST_F(VariableUtilitiesTest, StringVariableText)
{
    Check("fluid$ = 'Water'\nother$ = fluid$");
    EXPECT_EQ(ResolveStringVariableText("fluid$"), "Water");
    EXPECT_EQ(ResolveStringVariableText("missing$"), "missing$");
    EXPECT_EQ(ResolveStringVariableText("$"), "$");
    Var("other$")->value = 1;  // the "??" entry
    EXPECT_EQ(ResolveStringVariableText("other$"), "other$");
}

} // namespace
} // namespace kav::testing
