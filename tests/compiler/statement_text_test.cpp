/*
 * Checks the text passes applied to a statement: blank stripping, masking and restoring of string
 * constants, rewriting of polar and complex notation, and a few small scanners. The passes edit a
 * std::string in place and report a refusal through the global ErrorNumber, so the tests look at
 * both. StatementStart, OpenFunctionIndex and StringLiteralStore are globals as well, set before a
 * call where its result depends on them.
 */
#include "compiler_fixture.h"

#include <gmock/gmock.h>

namespace kav::testing {
namespace {

struct Strip {
    const char* line;
    const char* stripped;  // nullptr: refused
    int error;
};

class Blanks : public CompilerTest, public ::testing::WithParamInterface<Strip> {};

TEST_P(Blanks, AreRemovedWhereTheySeparateNothing)
{
    std::string text = GetParam().line;
    StripEquationBlanks(text, 255);
    EXPECT_EQ(ErrorNumber, GetParam().error) << GetParam().line;
    // A refused line is judged by its error number alone, since stripping can stop partway and
    // leave some blanks in the text.
    if (GetParam().stripped) {
        EXPECT_EQ(text, GetParam().stripped);
    }
}

// In "x = a b" the blanks beside = go, but the one between a and b touches no delimiter, which
// gives message 9. A statement starting with IF gets 244 instead.
INSTANTIATE_TEST_SUITE_P(
    Lines, Blanks,
    ::testing::Values(Strip{"x = a + b", "x=a+b", 0}, Strip{"x = a b", nullptr, 9}, Strip{"x  =  a", "x=a", 0},
                      Strip{"x$ = 'a b'", "x$='a b'", 0}, Strip{"x$ = ' a  b '", "x$=' a  b '", 0},
                      Strip{"x = 1\r", "x=1", 0}, Strip{"x\x01 = 1", "x=1", 0}, Strip{"x = 1 E3", nullptr, 9},
                      Strip{"IF x > 1 THEN y = 2", nullptr, 244},
                      // An apostrophe without a partner opens no string constant.
                      Strip{"x$ = 'a b", nullptr, 9}, Strip{"x$ = 'a' + 'b c", nullptr, 9}));

TEST_F(CompilerTest, LeadingBlanksMoveTheStatementStart)
{
    StatementStart = 20;
    std::string text = "  x = 1";
    StripEquationBlanks(text, 255);
    EXPECT_EQ(text, "x=1");
    // 20 plus the two leading blanks; the blanks around = do not count.
    EXPECT_EQ(StatementStart, 22);
}

TEST_F(CompilerTest, GotoInsideARoutineKeepsItsBlank)
{
    FunctionTable[1] = new TFunctionRec();
    OpenFunctionIndex = 1;
    std::string text = "GOTO 10";
    StripEquationBlanks(text, 255);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(text, "GOTO 10");
    // Inside a routine an IF with a missing operator is message 9.
    text = "IF a b";
    StripEquationBlanks(text, 255);
    EXPECT_EQ(ErrorNumber, 9);
}

TEST_F(CompilerTest, StringConstantsAreMaskedAndRestoredInOrder)
{
    StringLiteralStore = {"line"};
    std::string text = "x$=concat$('ab','',' c')";
    MaskStringConstants(text, 255);
    ASSERT_EQ(ErrorNumber, 0);
    // An empty constant keeps its bare quotes but still takes a place in the store, so restoring
    // in order stays in step.
    EXPECT_EQ(text, "x$=concat$('&&','','&&')");
    EXPECT_THAT(StringLiteralStore, ::testing::ElementsAre("line", "ab", "", " c"));
    RestoreStringConstants(text, 255);
    EXPECT_EQ(text, "x$=concat$('ab','',' c')");
    // Restoring takes its three entries off again and leaves the earlier "line".
    EXPECT_EQ(StringLiteralStore.size(), 1u);

    StringLiteralStore = {"x$='a'b'"};
    text = "x$='a'b'";
    MaskStringConstants(text, 255);
    EXPECT_EQ(ErrorNumber, 343);
    EXPECT_EQ(LoadMessageText(343), "Unmatched quote marks. in x$='a'b'");
}

struct Rewrite {
    const char* text;
    const char* rewritten;
};

class Complex : public CompilerTest, public ::testing::WithParamInterface<Rewrite> {};

// One text passes through all three rewrites, so each must leave alone what the others produce or
// do not handle.
TEST_P(Complex, NotationsBecomeCalls)
{
    std::string text = GetParam().text;
    RewritePolarNotation(text, 255);
    RewriteComplexParts('R', text, 255);
    RewriteComplexParts('I', text, 255);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(text, GetParam().rewritten);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Complex,
    ::testing::Values(Rewrite{"Z=3<45", "Z=PolarToRect(3,45)"}, Rewrite{"Z=3<45+W", "Z=PolarToRect(3,45)+W"},
                      Rewrite{"W=2*(5<30)+1", "W=2*(PolarToRect(5,30))+1"},
                      Rewrite{"W=5<(30+a)*2", "W=PolarToRect(5,(30+a))*2"},
                      Rewrite{"W=Z_r+Y_i", "W=Real(Z)+Imag(Y)"}, Rewrite{"Z_R=2", "Z_R=2"},
                      Rewrite{"W=Z_rr", "W=Z_rr"}));

TEST_F(CompilerTest, PolarNotationUsesTheCommaConventionSeparator)
{
    InitializeSeparators(',');
    std::string text = "Z=3<45";
    RewritePolarNotation(text, 255);
    EXPECT_EQ(text, "Z=PolarToRect(3;45)");
    // A magnitude in parentheses before < is refused, though an angle in parentheses is accepted.
    text = "Z=(a)<45";
    RewritePolarNotation(text, 255);
    EXPECT_EQ(ErrorNumber, 3);
}

TEST_F(CompilerTest, SmallScanners)
{
    EXPECT_EQ(StripEnclosingApostrophes("'kPa'"), "kPa");
    EXPECT_EQ(StripEnclosingApostrophes("kPa'"), "kPa'");
    EXPECT_TRUE(IsStringName("a$"));
    EXPECT_TRUE(IsStringName("a$[2]"));
    EXPECT_FALSE(IsStringName("a$b"));
    EXPECT_FALSE(IsStringName("a"));

    int p = 1;
    bool found = false;
    EXPECT_EQ(FindArgumentEnd("f(a,b),c", p, found), 0);
    EXPECT_TRUE(found);
    // Positions count from 1: the comma at 4 lies inside the parentheses, so the argument ends at
    // 7.
    EXPECT_EQ(p, 7);
    p = 1;
    // The result 1 is the parenthesis still open at the end of the text.
    EXPECT_EQ(FindArgumentEnd("X[1,2]+(a", p, found), 1);
    EXPECT_FALSE(found);

    EXPECT_EQ(FindTokenStart("ab+cd", 3), 2);
    EXPECT_EQ(FindTokenStart("abcd", 4), 0);
    FindTokenStart("abcd", 1);
    EXPECT_EQ(ErrorNumber, 3);
}

} // namespace
} // namespace kav::testing
