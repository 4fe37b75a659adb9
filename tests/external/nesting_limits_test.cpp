// How deep and how many: DUPLICATE loops nest up to their bound at a cost
// that grows with the text, not with its square, and one level more is
// refused naming the bound and the line; a routine holds as many IF and
// REPEAT statements as their generated labels can number, and one more is
// refused at that statement's line, not as the GOTO made for it.
#include "compiler/duplicate_loops.h"
#include "compiler/if_rewriting.h"
#include "compiler/statements.h"
#include "shell/engine_parts.h"
#include "tests/compiler/driver_fixture.h"
#include "variables/units.h"

#include <string>

namespace kav {
namespace {

class NestingLimits : public testing::DriverTest {
protected:
    static void SetUpTestSuite() { InstallEngineParts(); }
    static void TearDownTestSuite() { FreeUnitTable(); }

    // Loops i1 .. in, each running once over the value of the loop around it,
    // around one equation naming the outermost and innermost index.
    static std::string NestedLoops(int n)
    {
        std::string text = "DUPLICATE i1=1,1\n";
        for (int k = 2; k <= n; ++k)
            text += "DUPLICATE i" + std::to_string(k) + "=i" + std::to_string(k - 1) + ",i" + std::to_string(k - 1) + "\n";
        text += "x = i1 + i" + std::to_string(n) + "\n";
        for (int k = 1; k <= n; ++k)
            text += "END\n";
        return text;
    }
    static std::string Repeated(const std::string& line, int times)
    {
        std::string text;
        for (int k = 0; k < times; ++k)
            text += line;
        return text;
    }
};

TEST_F(NestingLimits, DuplicateLoopsNestUpToTheirBound)
{
    const int bound = static_cast<int>(kMaxDuplicateNesting);
    Solve(NestedLoops(bound));
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("x"), 2);
    // The equation keeps the bounds of the loops its line names, and only those.
    const auto* block = static_cast<const TDuplicateAuxBlock*>(MainModule->equationList->auxiliaryBlock);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->bounds.size(), 2u);
    EXPECT_EQ(block->bounds[0].indexName, "i1");
    EXPECT_EQ(block->bounds[1].indexName, "i" + std::to_string(bound));
    EXPECT_EQ(block->bounds[1].lowerText, "i" + std::to_string(bound - 1));

    ResetForNewProblem();
    fakes.messages.boxes.clear();
    Solve(NestedLoops(bound + 1));
    EXPECT_EQ(ErrorNumber, 483);
    const std::string expected = "DUPLICATE loops may be nested at most " + std::to_string(bound) +
                                 " deep; the DUPLICATE statement at line " + std::to_string(bound + 1) +
                                 " is nested deeper.";
    EXPECT_EQ(LastBoxText(), expected);
    // The line is selected, as every line a compile refuses (its end included).
    EXPECT_EQ(Selected(), "DUPLICATE i" + std::to_string(bound + 1) + "=i" + std::to_string(bound) + ",i" +
                              std::to_string(bound) + "\r");
}

// Index names are written out where they stand whole, as before: not inside
// longer names, after ".." in an array range, with inner bounds taking the
// outer index; a second loop inside one whose inner loop has closed is still
// error 219, also when it reuses the closed loop's index.
TEST_F(NestingLimits, IndicesAreWrittenOutWhereTheyStandWhole)
{
    Solve("kk = 5\nk2 = 7\nDUPLICATE k=1,3\n  a[k] = k*kk + k2\nEND\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("a[3]"), 22);

    ResetForNewProblem();
    Solve("x[1] = 1\nx[2] = 2\nx[3] = 6\nDUPLICATE k=2,3\n  s[k] = sum(x[1..k])\nEND\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("s[2]"), 3);
    EXPECT_EQ(Value("s[3]"), 9);

    ResetForNewProblem();
    Solve("DUPLICATE i=1,3\n  DUPLICATE j=i,3\n    a[i,j] = 10*i + j\n  END\nEND\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("a[2,3]"), 23);
    EXPECT_EQ(Var("a[2,1]"), nullptr);

    ResetForNewProblem();
    Solve("DUPLICATE i=1,2\n  DUPLICATE j=1,2\n    b[i,j] = 1\n  END\n  DUPLICATE j=1,2\n    c[i,j] = 1\n  END\nEND\n");
    EXPECT_EQ(ErrorNumber, 219);
    ResetForNewProblem();
    Solve("DUPLICATE i=1,2\n  DUPLICATE i=1,2\n    b[i] = 1\n  END\nEND\n");
    EXPECT_EQ(ErrorNumber, 224);
}

// The k-th IF of a routine uses the labels 30001 + 2k and 30002 + 2k, the
// k-th REPEAT the label 32000 + k, and a GOTO names at most 32766: 1382 IF
// statements and 766 REPEAT loops fit, nested or one after the other, and
// 999 IF statements beside REPEAT loops.
TEST_F(NestingLimits, ARoutineHoldsTheIfAndRepeatStatementsItsLabelsNumber)
{
    const std::string ifLine = "  IF (x > 0) THEN y := y + 1\n";
    Solve("FUNCTION f(x)\n  y := 0\n" + Repeated(ifLine, kMaxIfStatements) + "  f := y\nEND\nz = f(1)\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("z"), kMaxIfStatements);

    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"one IF more, one after the other",
         "FUNCTION f(x)\n  y := 0\n" + Repeated(ifLine, kMaxIfStatements + 1) + "  f := y\nEND\nz = f(1)\n",
         "A Function, Procedure or Module may hold at most 1382 IF statements, as the labels made for them end at "
         "32766; line " + std::to_string(kMaxIfStatements + 3) + " needs one more."},
        {"IF blocks nested 2000 deep",
         "FUNCTION f(x)\n  y := 0\n" + Repeated("  IF (x > 0) THEN\n", 2000) + "  y := 1\n" +
             Repeated("  ENDIF\n", 2000) + "  f := y\nEND\nz = f(1)\n",
         "A Function, Procedure or Module may hold at most 1382 IF statements, as the labels made for them end at "
         "32766; line " + std::to_string(kMaxIfStatements + 3) + " needs one more."},
        {"REPEAT loops nested one deeper than their labels allow",
         "PROCEDURE p(a : b)\n  b := 0\n" + Repeated("  REPEAT\n", kMaxRepeatStatements + 1) + "  b := b + 1\n" +
             Repeated("  UNTIL (b > 0)\n", kMaxRepeatStatements + 1) + "END\nCALL p(1 : c)\n",
         "A Function, Procedure or Module may hold at most 766 REPEAT statements, as the labels made for them end at "
         "32766; line " + std::to_string(2 + kMaxRepeatStatements + 1) + " needs one more."},
        {"REPEAT loops one after the other, one more than their labels allow",
         "PROCEDURE p(a : b)\n  b := 0\n" +
             Repeated("  REPEAT\n    b := b + 1\n  UNTIL (b > 0)\n", kMaxRepeatStatements + 1) +
             "END\nCALL p(1 : c)\n",
         "A Function, Procedure or Module may hold at most 766 REPEAT statements, as the labels made for them end at "
         "32766; line " + std::to_string(2 + 3 * kMaxRepeatStatements + 1) + " needs one more."},
    };
    for (const Case& c : cases) {
        ResetForNewProblem();
        fakes.messages.boxes.clear();
        Solve(c.text);
        EXPECT_EQ(ErrorNumber, 484) << c.what;
        EXPECT_EQ(LastBoxText(), c.message) << c.what;
    }

    // The IF statements past 999 take the labels 32001 and up, the REPEAT
    // loops' own: in a routine holding both, the statement that would share
    // a label is refused, whichever comes first.
    const std::string loop = "  REPEAT\n    y := y + 1\n  UNTIL (y > 0)\n";
    const Case besideRepeat[] = {
        {"IF statements after a REPEAT loop",
         "FUNCTION f(x)\n  y := 0\n" + loop + Repeated(ifLine, kMaxIfStatementsBesideRepeat + 1) + "  f := y\nEND\nz = f(1)\n",
         "A Function, Procedure or Module may hold at most 999 IF statements beside REPEAT loops, as the labels made "
         "for more IF statements are those of the REPEAT loops; line " +
             std::to_string(5 + kMaxIfStatementsBesideRepeat + 1) + " passes it."},
        {"a REPEAT loop after the IF statements",
         "FUNCTION f(x)\n  y := 0\n" + Repeated(ifLine, kMaxIfStatementsBesideRepeat + 1) + loop + "  f := y\nEND\nz = f(1)\n",
         "A Function, Procedure or Module may hold at most 999 IF statements beside REPEAT loops, as the labels made "
         "for more IF statements are those of the REPEAT loops; line " +
             std::to_string(2 + kMaxIfStatementsBesideRepeat + 1 + 1) + " passes it."},
    };
    for (const Case& c : besideRepeat) {
        ResetForNewProblem();
        fakes.messages.boxes.clear();
        Solve(c.text);
        EXPECT_EQ(ErrorNumber, 485) << c.what;
        EXPECT_EQ(LastBoxText(), c.message) << c.what;
    }
    // 999 IF statements and a REPEAT loop share no label and run.
    ResetForNewProblem();
    Solve("FUNCTION f(x)\n  y := 0\n" + loop + Repeated(ifLine, kMaxIfStatementsBesideRepeat) + "  f := y\nEND\nz = f(1)\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("z"), 1 + kMaxIfStatementsBesideRepeat);

    // As many REPEAT loops as there are labels, nested, still run.
    ResetForNewProblem();
    Solve("PROCEDURE p(a : b)\n  b := 0\n" + Repeated("  REPEAT\n", kMaxRepeatStatements) + "  b := b + 1\n" +
          Repeated("  UNTIL (b > 0)\n", kMaxRepeatStatements) + "END\nCALL p(1 : c)\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("c"), 1);
}

} // namespace
} // namespace kav
