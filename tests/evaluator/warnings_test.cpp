/*
 * Checks that AddWarning keeps each text once, stops at 125 with a closing notice, and keeps
 * nothing when warnings are not displayed; SetupForWarnings empties the list before each round.
 */
#include "evaluator/warnings.h"
#include "settings/preferences.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(Warnings, EachTextOnceAndAtMost125)
{
    Preferences = FactoryPreferences();
    WarningsCollected = false;
    SetupForWarnings();
    for (int i = 0; i < 50; ++i)
        AddWarning("Temperature out of range");
    EXPECT_EQ(Warnings.lines.size(), 1u);
    EXPECT_TRUE(WarningsCollected);

    SetupForWarnings();
    for (int i = 0; i < 130; ++i)
        AddWarning("warning " + std::to_string(i));
    // Warnings 0 to 124 fill the list; the five after them add one notice between them, making
    // 126.
    ASSERT_EQ(Warnings.lines.size(), 126u);
    EXPECT_EQ(Warnings.lines[124], "warning 124");
    EXPECT_EQ(Warnings.lines[125], "Additional warnings are not displayed...");
}

TEST(Warnings, NothingCollectedWhenTheyAreNotDisplayed)
{
    Preferences.SetDisplayWarningMessages(false);
    WarningsCollected = false;
    SetupForWarnings();
    AddWarning("x");
    EXPECT_TRUE(Warnings.lines.empty());
    EXPECT_FALSE(WarningsCollected);
    Preferences = FactoryPreferences();
}

} // namespace
} // namespace kav
