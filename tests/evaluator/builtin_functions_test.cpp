#include "evaluator/builtin_functions.h"
#include "runtime/arithmetic.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

class BuiltinTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildFunctionTable(); }
};

TEST_F(BuiltinTable, LetterIndex)
{
    const std::uint8_t expected[27] = {1,  13, 21, 29, 31, 35, 35, 35, 35, 43, 43, 43, 51, 55,
                                       56, 56, 59, 59, 62, 71, 77, 79, 79, 80, 80, 80, 0};
    for (int k = 0; k < 27; ++k)
        EXPECT_EQ(FunctionLetterIndex[k], expected[k]) << char('A' + k);
}

TEST_F(BuiltinTable, LookUps)
{
    struct Case {
        const char* name;
        int position;
        int opcode;
        int subCode;
    } cases[] = {
        {"ABS", 1, 232, 0},          {"INTERPOLATE", 39, 241, 3}, {"INTERPOLATE3", 42, 241, 3},
        {"LOOKUP$ROW", 49, 246, 2},  {"STRING$", 69, 247, 7},     {"WARNING", 79, 198, 2},
        {"DUPLICATE", 30, 0, 0},     {"PI", 56, 0, 0},            {"TABLERUN#", 72, 32, 0},
        {"FOO", 0, 0, 0},            {"ZETA", 0, 0, 0},           {"WAR", 0, 0, 0},
        {"sin", 0, 0, 0},  // look-ups take upper-case names
    };
    for (const auto& c : cases) {
        const int p = FindBuiltinFunction(c.name);
        EXPECT_EQ(p, c.position) << c.name;
        if (p > 0) {
            EXPECT_EQ(BuiltinFunctionTable[p].Opcode, c.opcode) << c.name;
            EXPECT_EQ(BuiltinFunctionTable[p].SubCode, c.subCode) << c.name;
        }
    }
    EXPECT_EQ(BuiltinFunctionTable[30].Name, "Duplicate");
    EXPECT_EQ(BuiltinFunctionTable[30].UpperName, "DUPLICATE");
    EXPECT_EQ(BuiltinFunctionTable[56].ConstantValue, 3.14159265359L);
    EXPECT_EQ(BuiltinFunctionTable[58].ArgCount, -2);
}

TEST_F(BuiltinTable, TemplatesAreWellFormed)
{
    for (int i = 1; i <= kBuiltinFunctionCount; ++i) {
        const std::string& t = BuiltinFunctionTable[i].Template;
        int depth = 0;
        for (char c : t)
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        EXPECT_EQ(depth, 0) << BuiltinFunctionTable[i].Name << ": " << t;
    }
    EXPECT_EQ(BuiltinFunctionTable[FindBuiltinFunction("STRINGPOS")].Template.rfind("STRINGPOS(", 0), 0u);
    EXPECT_EQ(BuiltinFunctionTable[FindBuiltinFunction("INTEGRALVALUE")].Template.rfind("IntegralValue(", 0), 0u);
}

} // namespace
} // namespace kav
