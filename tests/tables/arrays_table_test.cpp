// The Arrays table built from the array variables after a solution.
#include "tests/tables/table_test_support.h"

#include "tables/arrays_table.h"

namespace kav::testing {
namespace {

class ArraysTable : public TablesTest {
protected:
    std::int32_t Element(const std::string& name, real value, const std::string& units = "")
    {
        const std::int32_t n = variables.Add(name, {nfAutomatic, 4, 0}, name.find("$[") != std::string::npos, units);
        variables.list.back().value = value;
        return n;
    }
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> out;
        for (const auto& c : TableWindowOf(tkArrays)->Columns())
            out.push_back(c->Name);
        return out;
    }
};

TEST_F(ArraysTable, OneColumnPerArrayOneRowPerFirstIndex)
{
    for (int i = 1; i <= 5; ++i)
        Element("X[" + std::to_string(i) + "]", i * 10);
    Element("T[2,1]", 2.5L);
    Element("T[3,1]", 3.5L);
    Element("plain", 1);
    BuildArraysTableWindow(false);
    TTableWindow* w = TableWindowOf(tkArrays);
    ASSERT_TRUE(w);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"X[i]", "T[i,1]"}));
    EXPECT_EQ(w->Current().Rows, 5);
    EXPECT_EQ(ArraysFirstIndex, 1);
    EXPECT_EQ(ColumnValues(*w, 1), (std::vector<real>{10, 20, 30, 40, 50}));
    EXPECT_EQ(ColumnValues(*w, 2), (std::vector<real>{NotSetValue, 2.5L, 3.5L, NotSetValue, NotSetValue}));
    EXPECT_FALSE(w->Child().Shown());
    EXPECT_EQ(variables.list[5].arrayColumn, 2);
    EXPECT_EQ(variables.list[7].arrayColumn, 0);
    // Read by a table function as kind 3: the cells report flag 0.
    std::string text;
    std::uint8_t flag = 9;
    w->GetMyCell(0, 1, 1, text, 255, flag, 2);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(text, "10");
}

TEST_F(ArraysTable, FirstIndexFromZero)
{
    for (int i = 0; i <= 3; ++i)
        Element("a[" + std::to_string(i) + "]", i);
    BuildArraysTableWindow(false);
    EXPECT_EQ(ArraysFirstIndex, 0);
    EXPECT_EQ(TableWindowOf(tkArrays)->Current().Rows, 4);
    EXPECT_EQ(ColumnValues(*TableWindowOf(tkArrays), 1), (std::vector<real>{0, 1, 2, 3}));
}

TEST_F(ArraysTable, ARebuildKeepsTheUsersOrderAndLooks)
{
    Element("X[1]", 1);
    Element("T[1,1]", 2);
    Element("Gone[1]", 3);
    BuildArraysTableWindow(false);
    TTableWindow* w = TableWindowOf(tkArrays);
    w->MoveTableColumn(2, 1);
    w->Current().Column(1)->BackColor = 4;
    w->Current().Column(1)->SetFormat({nfFixed, 2, 0});

    variables.list[2].displayStyle = 0;  // Gone[1] is no longer shown
    Element("B[1]", 5);
    Element("A[1]", 6);
    BuildArraysTableWindow(false);
    w = TableWindowOf(tkArrays);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"T[i,1]", "X[i]", "A[i]", "B[i]"}));
    EXPECT_EQ(w->Current().Column(1)->BackColor, 4);
    EXPECT_EQ(w->Current().Column(1)->Format(), (NumberFormat{nfFixed, 2, 0}));
    EXPECT_EQ(ColumnValues(*w, 1), (std::vector<real>{2}));
    EXPECT_EQ(ColumnValues(*w, 4), (std::vector<real>{5}));
}

TEST_F(ArraysTable, NamesUnitsAndSeparators)
{
    ArgumentSeparator = ';';
    Element("T[3;2]", 1, "m");
    Element("S$[1]", 0);
    BuildArraysTableWindow(false);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"T[i;2]\r[m]", "S$[i]"}));
    EXPECT_EQ(FindArraysColumn("t[7;2]"), 1);
    EXPECT_EQ(FindArraysColumn("S$[9]"), 2);
    EXPECT_EQ(ArraysColumnName("X[3]"), "X[i]");
}

TEST_F(ArraysTable, ASolutionWithoutArraysLeavesNoWindow)
{
    Element("X[1]", 1);
    BuildArraysTableWindow(false);
    ASSERT_TRUE(TableWindowOf(tkArrays));
    variables.list.clear();
    Element("y", 1);
    BuildArraysTableWindow(true);
    EXPECT_EQ(TableWindowOf(tkArrays), nullptr);
    EXPECT_EQ(ChildWindows[wkArraysTable], nullptr);
}

TEST_F(ArraysTable, ShownOnlyWithThePreferenceAndRecorded)
{
    Element("X[1]", 1);
    static bool asked = false;
    AskSaveAppend = [](const std::string& caption, std::string& file, bool& append) {
        asked = true;
        EXPECT_EQ(caption, "Save Arrays Table Results in File");
        file = "arrays.txt";
        append = true;
        return true;
    };
    MacroRecording = true;
    Preferences.SetFlag(PreferencesRec::kArraysWindow, false);
    BuildArraysTableWindow(true);
    EXPECT_FALSE(TableWindowOf(tkArrays)->Child().Shown());
    EXPECT_FALSE(asked);
    Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
    BuildArraysTableWindow(true);
    EXPECT_TRUE(TableWindowOf(tkArrays)->Child().Shown());
    EXPECT_EQ(macroLines, std::vector<std::string>{"SaveArrays arrays.txt  /APPEND"});
    MacroRecording = false;
    AskSaveAppend = nullptr;
}

} // namespace
} // namespace kav::testing
