#include "windows/residual_view.h"

#include "tests/compiler/driver_fixture.h"
#include "windows/recording_canvas.h"
#include "shell/engine_parts.h"

namespace kav {
namespace {

class ResidualViewTest : public testing::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        AverageCharWidth = 7;
        TextLineHeight = 16;
    }

    void Paint()
    {
        canvas = RecordingCanvas{};
        view.clientWidth = 700;
        view.clientHeight = 400;
        view.PaintResiduals(canvas);
    }
    static int LineY(int line) { return line * 16 + 5; }
    // The equation text drawn on a line (the last column), markers included.
    std::string EquationLine(int line) const
    {
        return line >= 1 && line <= static_cast<int>(view.LineTexts.size()) ? view.LineTexts[line - 1] : "";
    }

    TResidualView view;
    RecordingCanvas canvas;
};

TEST_F(ResidualViewTest, SummaryLineByCountsOfEquationsAndBlocks)
{
    Solve("x = 2");
    ASSERT_EQ(ErrorNumber, 0);
    // One equation solved singly and no Newton block: one block, and no
    // blank before the full stop.
    EXPECT_EQ(ResidualSummaryText(*MainModule), "There is a total of 1 equation in 1 block.");
    // One Newton block and nothing solved singly: one block too.
    Solve("x + y = 3\nx - y = 1");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(ResidualSummaryText(*MainModule), "There are a total of 2 equations in 1 block.");
    Solve("x + y = 3\nx - y = 1\nz = 2");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(ResidualSummaryText(*MainModule), "There are a total of 3 equations in 2 blocks.");
    NewModule()->name = "PUMP";
    EXPECT_EQ(ResidualSummaryText(*MainModule), "There are a total of 3 equations in 2 blocks in the Main program.");
    EXPECT_EQ(ResidualSummaryText(*ModuleList[1]), "There are a total of 0 equations in 0 blocks in Module PUMP.");
}

// A compile after a solve (Check, or the compile after a dialog's OK) clears
// the stored raw residual of the equations it does not solve itself (here
// the four that use L, the fin of examples/fin_length.kav); both columns
// still show the solve's residuals, in the window and in the copy.
TEST_F(ResidualViewTest, ACompileAfterASolveKeepsBothResidualColumns)
{
    InstallEngineParts();
    const std::string text =
        "k = 180\nh = 40\nt = 0.002;  w = 0.05\nT_b = 120;  T_inf = 25\nq_fin = 10\nA_c = w*t\nP = 2*(w + t)\n"
        "m = sqrt(h*P/(k*A_c))\nq_max = sqrt(h*P*k*A_c)*(T_b - T_inf)\nbeta = h/(m*k)\n"
        "q_max*(sinh(m*L) + beta*cosh(m*L))/(cosh(m*L) + beta*sinh(m*L)) = q_fin\n"
        "T_tip = T_inf + (T_b - T_inf)/(cosh(m*L) + beta*sinh(m*L))\nA_fin = 2*w*L + 2*L*t + w*t\n"
        "eta_fin = q_fin/(h*A_fin*(T_b - T_inf))\n";
    Solve("L = 0.02\n");
    Var("L")->guess = 0.02L;
    Var("L")->lowerLimit = 0;
    Solve(text);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    // The compile Check/Format runs.
    Check(text);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    view.Activate();
    Paint();
    int lines = 0;
    for (int line = 2; line < 2 + EquationCount(); ++line) {
        const std::string row = canvas.Row(LineY(line));
        EXPECT_EQ(row.find("*****"), std::string::npos) << row;
        lines += row.empty() ? 0 : 1;
    }
    EXPECT_EQ(lines, 16);
    // The equation of L: its raw residual is the scale (10) times the relative one.
    const std::string copied = BuildResidualText();
    EXPECT_EQ(copied.find("*****"), std::string::npos) << copied;
    EXPECT_NE(copied.find("1.5871E-07 \t-1.5871E-06 \tq_max*"), std::string::npos) << copied;
}

TEST_F(ResidualViewTest, ListsEquationsInSolvingOrderWithTheirBlocksAndResiduals)
{
    Solve("a = b + 1\nx + y = 3\nx - y = 1\nb = 2*x");
    ASSERT_EQ(ErrorNumber, 0);
    view.Activate();
    Paint();
    EXPECT_EQ(canvas.Row(LineY(0)), "There are a total of 4 equations in 3 blocks.");
    EXPECT_EQ(canvas.Row(LineY(1)), "BlkRel. Res.Abs. Res.Equation");
    // The block of x and y first, then b, then a.
    EXPECT_EQ(canvas.Row(LineY(2)).substr(0, 1), "1");
    // The stored texts; the variables a block determines are bold in it and
    // nowhere later.
    EXPECT_EQ(EquationLine(2), "\x01x\x01+\x01y\x01=3");
    EXPECT_EQ(EquationLine(3), "\x01x\x01-\x01y\x01=1");
    EXPECT_EQ(EquationLine(4), "\x01" "b\x01=2*x");
    EXPECT_EQ(EquationLine(5), "\x01" "a\x01=b+1");
    EXPECT_TRUE(view.LayoutMeasured);
    EXPECT_NE(canvas.Find(LoadMessageText(471)), nullptr);
    EXPECT_EQ(canvas.Find(LoadMessageText(470)), nullptr);

    // A double click on a line finds its equation; a header line none.
    HEquation e = view.EquationAtY(5 * 16 + 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, "a=b+1");
    EXPECT_EQ(view.EquationAtY(LineY(1)), nullptr);
}

TEST_F(ResidualViewTest, ResidualsThatAreNotSetShowStars)
{
    Solve("x + y = 3\nx - y = 1");
    ASSERT_EQ(ErrorNumber, 0);
    MainModule->equationList->residual = NotSetValue;
    MainModule->equationList->relativeResidual = NotSetValue;
    view.Activate();
    Paint();
    int stars = 0;
    for (const RecordingCanvas::Text& t : canvas.texts)
        stars += t.text == "*****";
    EXPECT_EQ(stars, 2);
    const std::string copied = BuildResidualText();
    EXPECT_EQ(copied.substr(0, copied.find("\r\n")), "1 \t***** \t***** \tx+y=3");
    EXPECT_NE(copied.find("\r\n1 \t0.0000E+00 \t0.0000E+00 \tx-y=1\r\n"), std::string::npos) << copied;
}

TEST_F(ResidualViewTest, FindWithWholeWordSkipsPartsOfNames)
{
    view.LineTexts = {"\x01", "x2 = 3", "\x01x\x01 + 1 = y"};
    bool first = true;
    int scrollTo = -1;
    view.Find("x", false, first, true, false, scrollTo);
    EXPECT_EQ(view.FoundLine, 3);
    EXPECT_FALSE(first);
    view.Find("X", false, first, false, false, scrollTo);
    EXPECT_EQ(view.FoundLine, 2);
    view.Find("X", true, first, false, true, scrollTo);  // match case: no capital X
    EXPECT_TRUE(first);
    EXPECT_FALSE(fakes.messages.beeps.empty());
}

TEST_F(ResidualViewTest, ModuleNamesAndReferencedVariables)
{
    NewModule();
    NewModule()->name = "PUMP";
    EXPECT_EQ(ResolveModuleNames("@2\\1.T = @2\\1.P + @9\\1.Q"), "PUMP\\1.T = PUMP\\1.P + @9\\1.Q");
    EXPECT_EQ(ReferencedVariables({OperandVariable, 3, OperandConstant, OperandVariable, 3, OpPlus,
                                   OperandImaginaryPart, 5, OperandLocal, -2, OperandVariable, 4}),
              (std::vector<std::int32_t>{3, 5, 4}));
}

} // namespace
} // namespace kav
