#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/compiler_flags.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

using platform::MsgButton;
using platform::testing::FakeChildWindow;
using platform::testing::FakeServices;

class Report : public ::testing::Test {
protected:
    FakeServices fakes;
    FakeChildWindow equations{wkEquations};
    FakeChildWindow table{wkParametricTable};

    void SetUp() override
    {
        ResetBeepState();
        ErrorNumber = 0;
        ErrorText.clear();
        ChildWindows = {};
        ChildWindows[wkEquations] = &equations;
        ActiveChildWindow = nullptr;
        MacroRunning = false;
        CompilingDiagramInputs = false;
        CompilingLibraryFile = false;
        DistributableMode = false;
        Preferences = FactoryPreferences();
        fakes.editor.SetText("x = 1\r\ny = 2*-x\r\n");
    }
    void TearDown() override
    {
        ChildWindows = {};
        ActiveChildWindow = nullptr;
        CurrentEvaluationPlace = nullptr;
    }
};

TEST_F(Report, ErrorAtItsEquationSelectsTheTextThenShowsTheBox)
{
    ReportEquationError(3, 7, 15, 2);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "There is a syntax error in this equation.");
    EXPECT_EQ(fakes.messages.boxes[0].kind, 0);
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);
    EXPECT_EQ(fakes.editor.SelStart(), 7);
    EXPECT_EQ(fakes.editor.SelLength(), 8);
    EXPECT_FALSE(fakes.editor.HideSelection());
    EXPECT_EQ(equations.showCount, 1);
    EXPECT_EQ(equations.refocusCount, 1);
}

TEST_F(Report, CancelShowsNothingAndKeepsTheSelection)
{
    fakes.editor.SetSelection(2, 1);
    ReportEquationError(58, 7, 15, 2);
    ReportEquationError(-58, 7, 15, 2);
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_EQ(fakes.editor.SelStart(), 2);
    EXPECT_EQ(fakes.editor.SelLength(), 1);
}

TEST_F(Report, WarningFollowsTheDisplayWarningsPreference)
{
    ErrorText = "Extrapolated beyond the table.";
    CurrentEvaluationPlace = [](EquationPlace& p) {
        p = {7, 15, 2};
        return true;
    };
    Preferences.SetDisplayWarningMessages(false);
    ReportEquationError(-900, 0, 0, 0);
    EXPECT_TRUE(fakes.messages.boxes.empty());

    Preferences.SetDisplayWarningMessages(true);
    ReportEquationError(-900, 0, 0, 0);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Extrapolated beyond the table.");
    EXPECT_EQ(fakes.messages.boxes[0].kind, 1);
    EXPECT_TRUE(fakes.messages.beeps.empty());
    EXPECT_EQ(fakes.editor.SelStart(), 7);  // the equation being evaluated
}

TEST_F(Report, PlacesWithoutAnEquation)
{
    ReportEquationError(3, 7, 15, -1);
    EXPECT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.editor.centerCount, 0);
    EXPECT_EQ(equations.refocusCount, 0);

    ChildWindows[wkParametricTable] = &table;
    ReportEquationError(3, 7, 15, -4);
    EXPECT_EQ(table.refocusCount, 1);
    EXPECT_EQ(equations.refocusCount, 0);

    CompilingLibraryFile = true;  // a library's equations are not in the window
    ReportEquationError(3, 7, 15, 2);
    EXPECT_EQ(fakes.editor.centerCount, 0);
}

TEST_F(Report, DiagramInputErrorPrefixesTheContextAndSelectsNothing)
{
    CompilingDiagramInputs = true;
    ErrorText = "Diagram input error: T = 1x";
    ReportEquationError(3, 7, 15, 2);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Diagram input error: T = 1x.  There is a syntax error in this equation.");
    EXPECT_EQ(fakes.editor.centerCount, 0);
}

TEST_F(Report, MacroRunShowsNoBox)
{
    MacroRunning = true;
    ReportEquationError(3, 7, 15, 2);
    ReportEquationError(75, 0, 0, 0);
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST_F(Report, ConstrainedEquationIsInformation)
{
    ReportEquationError(54, 0, 0, 0);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].kind, 1);
}

TEST_F(Report, MessageBoxHidesTheActiveWindowAndSpendsTheHelpContext)
{
    ActiveChildWindow = &equations;
    struct Spy : platform::testing::FakeMessages {
        platform::ChildWindow* activeDuringBox = reinterpret_cast<platform::ChildWindow*>(1);
        MsgButton ShowBox(const std::string& t, int k, int h) override
        {
            activeDuringBox = ActiveChildWindow;
            return FakeMessages::ShowBox(t, k, h);
        }
    } spy;
    platform::ScopedServices scope({&spy});
    spy.answers.push_back(MsgButton::Yes);
    PendingHelpContext = 42;
    EXPECT_EQ(ShowMessageBox("Go on?", 3, false), MsgButton::Yes);
    EXPECT_EQ(spy.activeDuringBox, nullptr);
    EXPECT_EQ(ActiveChildWindow, &equations);
    EXPECT_EQ(spy.boxes[0].helpContext, 42);
    EXPECT_EQ(PendingHelpContext, 0);
    EXPECT_TRUE(spy.beeps.empty());
    EXPECT_EQ(fakes.host.processed, 1);
}

TEST_F(Report, IOErrorTexts)
{
    ReportIOError(5);
    ReportIOError(32);
    ReportIOError(101);
    ASSERT_EQ(fakes.messages.boxes.size(), 3u);
    EXPECT_EQ(fakes.messages.boxes[0].text, LoadMessageText(388));
    EXPECT_EQ(fakes.messages.boxes[1].text, "Unexpected I/O error: number 32");
    EXPECT_NE(fakes.messages.boxes[2].text.find(":  Disk full"), std::string::npos);
    EXPECT_EQ(fakes.messages.boxes[0].kind, 0);
}

TEST_F(Report, BeepAtMostOncePerSecond)
{
    SoundBeep();
    fakes.clock.Advance(500);
    SoundBeep();
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);
    fakes.clock.Advance(600);  // 1100 ms after the first
    SoundBeep();
    ASSERT_EQ(fakes.messages.beeps.size(), 2u);
    EXPECT_EQ(fakes.messages.beeps[1], 25);
    // The tick counter wraps after 49.7 days; beeps go on across the wrap.
    fakes.clock.now = 0xFFFFFF00u;
    SoundBeep();
    fakes.clock.now = 0x00000500u;
    SoundBeep();
    EXPECT_EQ(fakes.messages.beeps.size(), 4u);
}

} // namespace
} // namespace kav
