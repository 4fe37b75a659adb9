/*
 * Checks how the decimal separator reshapes the character sets that the equation scanner works
 * with. InitializeSeparators takes the wanted separator, rewrites global strings and returns the
 * separator in effect, so each test calls it first and then reads the globals. The last test ties
 * operator codes to positions in one of those strings and relies on the point convention set by
 * the fixture.
 */
#include "compiler_fixture.h"

#include "runtime/number_text.h"

namespace kav::testing {
namespace {

TEST_F(CompilerTest, PointConventionCharacterSets)
{
    EXPECT_EQ(InitializeSeparators('.'), '.');
    EXPECT_EQ(OperatorString, std::string("\xC1)(,+-=*/\xC0^:"));
    EXPECT_EQ(DelimiterChars, std::string(" =+-*/^(){},:;[]\xC0\r\""));
    EXPECT_EQ(DelimiterChars.size(), 19u);
    EXPECT_EQ(NumberChars, "0123456789.E+-");
    EXPECT_EQ(DigitChars, "0123456789.");
    EXPECT_EQ(LetterChars, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(ArgumentSeparator, ',');
    EXPECT_EQ(EquationSeparator, ';');
}

TEST_F(CompilerTest, CommaConventionCharacterSets)
{
    EXPECT_EQ(InitializeSeparators(','), ',');
    EXPECT_EQ(OperatorString, std::string("\xC1)(;+-=*/\xC0^:"));
    // The colon appears twice: once as the fixed delimiter and once as the equation separator,
    // which moves from ';' to ':' here.
    EXPECT_EQ(DelimiterChars, std::string(" =+-*/^(){};::[]\xC0\r\""));
    EXPECT_EQ(NumberChars, "0123456789,E+-");
    EXPECT_EQ(DigitChars, "0123456789,");
    EXPECT_EQ(ArgumentSeparator, ';');
    EXPECT_EQ(EquationSeparator, ':');
    EXPECT_EQ(LocaleDecimalSeparator, ',');
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST_F(CompilerTest, OtherSeparatorsWarnAndUseTheComma)
{
    EXPECT_EQ(InitializeSeparators('\''), ',');
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].kind, 4);
    EXPECT_EQ(fakes.messages.boxes[0].text, LoadMessageText(396));
    EXPECT_EQ(ArgumentSeparator, ';');
}

TEST_F(CompilerTest, OperatorCodesArePositionsInTheOperatorString)
{
    const std::pair<char, int> codes[] = {{EndMark, OpEnd},   {')', OpCloseParen}, {'(', OpOpenParen},
                                          {',', OpArgumentSeparator}, {'+', OpPlus}, {'-', OpMinus},
                                          {'=', OpEquals},    {'*', OpTimes},      {'/', OpDivide},
                                          {UnaryMinusMark, OpNegate}, {'^', OpPower}, {':', OpColon}};
    // Codes count from 1, so ')' at index 1 has code 2. A missing character gives npos, which
    // becomes 0 here.
    for (auto [c, code] : codes)
        EXPECT_EQ(static_cast<int>(OperatorString.find(c)) + 1, code) << c;
}

} // namespace
} // namespace kav::testing
