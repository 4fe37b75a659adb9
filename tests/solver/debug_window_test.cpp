#include "solver/debug_window.h"

#include "solver/blocking.h"
#include "tests/compiler/driver_fixture.h"
#include "windows/recording_canvas.h"

namespace kav {
namespace {

class DebugWindowTest : public testing::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        CheckEquationUnits = nullptr;
        ShowVariableInfoForDebug = nullptr;
    }
    void TearDown() override
    {
        CheckEquationUnits = nullptr;
        DriverTest::TearDown();
    }

    // Solves a set that does not balance and answers Yes to message 47.
    void SolveUnbalanced(const std::string& text)
    {
        fakes.messages.answers.push_back(platform::MsgButton::Yes);
        Solve(text);
        ASSERT_NE(LastBoxText().find(LoadMessageText(47)), std::string::npos);
        ASSERT_EQ(DebugDisplayMode, 0);
        ASSERT_EQ(DebugModule, MainModule);
    }
    void Paint(bool active = true)
    {
        canvas = RecordingCanvas{};
        view.charWidth = 7;
        view.lineHeight = 16;
        view.active = active;
        view.Paint(canvas);
    }
    std::string Row(int row) const { return canvas.Row(row * 16); }
    // The text drawn at a row and column.
    const RecordingCanvas::Text* At(int row, int column) const
    {
        for (const RecordingCanvas::Text& t : canvas.texts)
            if (t.y == row * 16 && t.x == column * 7)
                return &t;
        return nullptr;
    }

    TDebugView view;
    RecordingCanvas canvas;
};

TEST_F(DebugWindowTest, OneEquationMissing)
{
    SolveUnbalanced("x + y = 3");
    Paint();
    EXPECT_EQ(view.caption, "Debug");
    EXPECT_EQ(view.D(), 1);
    // Both unknowns appear once, on line 1.
    EXPECT_EQ(Row(0), LoadMessageText(545));
    EXPECT_EQ(Row(1), LoadMessageText(546) + LoadMessageText(547));
    EXPECT_EQ(Row(2), "x1");
    EXPECT_EQ(Row(3), "y1");
    EXPECT_EQ(At(2, 2)->text, "x");
    EXPECT_EQ(At(2, 32)->text, "1");
    EXPECT_EQ(At(0, 1)->color, kBlue);
    EXPECT_EQ(At(1, 1)->color, kRed);
    EXPECT_TRUE(At(1, 1)->font.underline);
    // The count sentence, and the third heading of the suspects.
    EXPECT_EQ(Row(5), "Your problem definition is missing one equation that likely involves one or more ");
    EXPECT_EQ(Row(6), "of the following variables.");
    EXPECT_EQ(Row(7), LoadMessageText(546) + LoadMessageText(547) + LoadMessageText(552));
    EXPECT_EQ(view.FirstListRow, 2);
    EXPECT_EQ(view.SecondListRow, 8);
    EXPECT_EQ(Row(11), LoadMessageText(549));
    EXPECT_EQ(Row(13), "The blocking order in the Residuals window may also help identify the problem.");
    const RecordingCanvas::Text* link = canvas.Find("Residuals");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->color, kGreen);
    EXPECT_EQ(view.ResidualsLinkRect.top, 13 * 16);
    EXPECT_EQ(view.ResidualsLinkRect.left, link->x);

    // A click on a variable of the first list jumps to its line; on the link
    // to the Residuals window.
    TDebugView::ClickAction click = view.MouseDown(0, 20, 2 * 16 + 10, 0, 0);
    EXPECT_EQ(click.kind, TDebugView::ClickAction::JumpToVariable);
    EXPECT_EQ(click.name, "x");
    EXPECT_EQ(click.line, 1);
    click = view.MouseDown(0, 26 * 7, 2 * 16 + 10, 0, 0);
    EXPECT_EQ(click.kind, TDebugView::ClickAction::None);  // right of the column limit
    click = view.MouseDown(0, view.ResidualsLinkRect.left + 2, view.ResidualsLinkRect.top + 3, 0, 0);
    EXPECT_EQ(click.kind, TDebugView::ClickAction::ShowResiduals);

    // The jump selects the name in the Equations text.
    click = view.MouseDown(0, 20, 3 * 16 + 10, 0, 0);
    ASSERT_TRUE(TDebugView::CarryOutInEditor(click));
    EXPECT_EQ(Selected(), "y");
}

TEST_F(DebugWindowTest, TooManyEquations)
{
    SolveUnbalanced("x + y = 3\nx - y = 1\n2*x + y = 7\nx + 2*y = 5");
    Paint();
    EXPECT_EQ(view.D(), -2);
    const std::string all = canvas.All();
    EXPECT_NE(all.find("Your problem definition contains 2 too many equations.  The extraneous"), std::string::npos);
    EXPECT_NE(all.find("equations likely involve the following variables."), std::string::npos);
    EXPECT_EQ(all.find(LoadMessageText(552)), std::string::npos);  // no Block column
}

TEST_F(DebugWindowTest, FrenchTexts)
{
    UserLanguageName = "FRA";
    SolveUnbalanced("x + y = 3");
    Paint();
    const std::string all = canvas.All();
    EXPECT_NE(all.find("Il manque probablement \xE0 votre probl\xE8me 1\xE9quation(s), utilisant  la ou les"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("variable(s) suivante(s) :"), std::string::npos);
    EXPECT_NE(all.find(LoadMessageText(553)), std::string::npos);
    EXPECT_EQ(canvas.Find("Residuals"), nullptr);
    EXPECT_EQ(view.ResidualsLinkRect, CanvasRect{});
}

TEST_F(DebugWindowTest, VariablesUsedOnceAndNoSuspects)
{
    // z is used once (line 3) and x twice; nothing is suspect when the
    // equations balance and every one is solved.
    Solve("x = 2\ny = x + 1\nz = y");
    ASSERT_EQ(ErrorNumber, 0);
    DebugModule = MainModule;
    BlockAllEquationSets();
    Paint();
    const std::string all = canvas.All();
    EXPECT_NE(all.find(LoadMessageText(545)), std::string::npos);
    EXPECT_NE(all.find("z\n3\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("x\n"), std::string::npos);
    EXPECT_NE(all.find(LoadMessageText(548)), std::string::npos);

    // The marks of the last analysis are painted again while the window is not active.
    Paint(false);
    EXPECT_EQ(canvas.All(), all);
}

TEST_F(DebugWindowTest, ConstrainedVariablesAndEquations)
{
    SetText("x + y = 3\nx - y = 1");
    CheckOnlyMode = true;
    CompileAndSolveEquations(false, false);
    ASSERT_EQ(ErrorNumber, 0);
    Var("x")->upperLimit = 1.5;
    Var("x")->value = 1.5;
    Var("y")->value = 1.5;
    Var("y")->lowerLimit = -1;
    MainModule->equationList->relativeResidual = 0;           // x+y=3 holds
    MainModule->equationList->next->relativeResidual = -0.5;  // x-y=1 does not
    StopCriteria.SetResidualTolerance(0.5);
    DebugModule = MainModule;
    DebugDisplayMode = 1;
    Paint();
    EXPECT_EQ(view.caption, "Constrained Variable Information");
    const std::string all = canvas.All();
    EXPECT_NE(all.find(LoadMessageText(550)), std::string::npos);
    // x sits at its upper limit; y does not.
    EXPECT_NE(all.find("x\n1.5000E+00\n"), std::string::npos) << all;
    EXPECT_EQ(canvas.Find("y"), nullptr);
    // A residual equal to the tolerance is not listed.
    EXPECT_EQ(all.find("x-y=1"), std::string::npos);
    StopCriteria.SetResidualTolerance(0.1);
    Paint();
    EXPECT_NE(canvas.All().find("x-y=1"), std::string::npos);
    const int row = MainModule->equationList->next->debugRow;
    ASSERT_GT(row, 0);
    EXPECT_EQ(MainModule->equationList->debugRow, -1);

    // Clicks: a constrained variable, then the equation (left and right).
    TDebugView::ClickAction click = view.MouseDown(0, 10, view.FirstListRow * 16 + 8, 0, 0);
    EXPECT_EQ(click.kind, TDebugView::ClickAction::VariableInfo);
    EXPECT_FALSE(click.lowerColumn);
    click = view.MouseDown(0, 10, row * 16 + 8, 0, 0);
    EXPECT_EQ(click.kind, TDebugView::ClickAction::SelectEquation);
    ASSERT_TRUE(TDebugView::CarryOutInEditor(click));
    EXPECT_EQ(Selected(), "x - y = 1");
    click = view.MouseDown(2, 10, row * 16 + 8, 0, 0);
    EXPECT_EQ(click.kind, TDebugView::ClickAction::EquationVariables);
    EXPECT_EQ(click.variables.size(), 2u);
}

TEST_F(DebugWindowTest, UnitCheckListsTheEquationsItsCheckerRefuses)
{
    Solve("x = 2\ny = 3*x");
    ASSERT_EQ(ErrorNumber, 0);
    DebugDisplayMode = 2;
    Paint();
    EXPECT_EQ(view.caption, "Check Units");
    EXPECT_EQ(Row(1), LoadMessageText(461));  // nothing refused: on the second row

    CheckEquationUnits = [](HEquation e) {
        if (e->text.find('*') != std::string::npos) {
            ErrorNumber = 100;
            ErrorText = "Units of y and 3*x differ";
        }
    };
    Paint();
    EXPECT_EQ(Row(1), "y=3*x");
    EXPECT_EQ(Row(2), "Units of y and 3*x differ");
    EXPECT_EQ(Row(4), LoadMessageText(556));
    EXPECT_EQ(Row(5), LoadMessageText(462));
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(DebugWindowTest, ModulePrefixesBecomeModuleNames)
{
    NewModule();
    NewModule()->name = "PUMP";
    NewModule()->name = "FAN";
    EXPECT_EQ(ReplaceModulePrefixes("@2\\1.T = @3\\2.P", 255), "PUMP\\1.T = FAN\\2.P");
    // Only three modules: the digits 7 stay and the "@" goes.
    EXPECT_EQ(ReplaceModulePrefixes("@7\\T", 255), "7\\T");
    EXPECT_EQ(ReplaceModulePrefixes("@x\\T", 255), "@x\\T");
    EXPECT_EQ(ReplaceModulePrefixes("@2\\T", 6), "PUMP\\T");
}

} // namespace
} // namespace kav
