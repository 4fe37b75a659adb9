#include "driver_fixture.h"

#include "compiler/variable_utilities.h"
#include "runtime/string_values.h"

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
