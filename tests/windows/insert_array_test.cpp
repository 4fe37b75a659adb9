// The Insert/Modify Array command's text work: the block of element
// equations, its replacement in the Equations text, the known values of an
// array, the names refused, and the grid's copy and paste.
#include "windows/insert_array.h"

#include "compiler/compiled_code.h"
#include "compiler/variable_table.h"
#include "solver/single_unknown.h"
#include "tests/compiler/driver_fixture.h"

namespace kav {
namespace {

class InsertArray : public testing::DriverTest {
protected:
    static ArrayGrid Grid(int rows, int columns, std::map<std::pair<int, int>, std::string> cells)
    {
        ArrayGrid g;
        g.rows = rows;
        g.columns = columns;
        g.cells = std::move(cells);
        return g;
    }
    // The text after the dialog's OK.
    static std::string Apply(const std::string& text, const std::string& name, const ArrayGrid& grid,
                             int lineWidth = 10000)
    {
        const ArrayTextEdit edit = PlanArrayBlockEdit(text, name, BuildArrayBlock(name, grid, lineWidth, 9));
        std::string out = text;
        out.replace(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.removeLength), edit.insert);
        return out;
    }
};

TEST_F(InsertArray, BlockOfElementEquations)
{
    struct Case {
        const char* why;
        ArrayGrid grid;
        char decimal;
        std::string text;
    } cases[] = {
        {"2 by 1", Grid(2, 1, {{{1, 1}, "1"}, {{2, 1}, "2"}}), '.',
         "{Array A}\r\nA[1]=1;  A[2]=2\r\n{Array A end}\r\n"},
        {"2 by 2 row by row, empty cells left out", Grid(2, 2, {{{1, 1}, "1"}, {{1, 2}, " 2 "}, {{2, 2}, "4"}}), '.',
         "{Array A}\r\nA[1,1]=1;  A[1,2]=2;  A[2,2]=4\r\n{Array A end}\r\n"},
        {"cells as typed", Grid(1, 1, {{{1, 1}, "2*pi"}}), '.', "{Array A}\r\nA[1]=2*pi\r\n{Array A end}\r\n"},
        {"decimal comma", Grid(2, 1, {{{1, 1}, "1,5"}, {{2, 1}, "2"}}), ',',
         "{Array A}\r\nA[1]=1,5:  A[2]=2\r\n{Array A end}\r\n"},
    };
    for (const Case& c : cases) {
        InitializeSeparators(c.decimal);
        EXPECT_EQ(Apply("", "A", c.grid), c.text) << c.why;
    }
    InitializeSeparators('.');
    // A line longer than the editor is wide goes on in the next line.
    ArrayGrid many = Grid(6, 1, {});
    for (int r = 1; r <= 6; ++r)
        many.cells[{r, 1}] = std::to_string(r * 10);
    EXPECT_EQ(Apply("", "A", many, 15 * 9),
              "{Array A}\r\nA[1]=10;  A[2]=20\r\nA[3]=30;  A[4]=40\r\nA[5]=50;  A[6]=60\r\n{Array A end}\r\n");
}

TEST_F(InsertArray, ReplacesTheOldBlockWhereItStands)
{
    const std::string before = "x = 1\r\n{array a}\r\nA[1]=1\r\n{ARRAY A END}\r\ny = 2\r\n";
    EXPECT_EQ(Apply(before, "A", Grid(1, 1, {{{1, 1}, "5"}})),
              "x = 1\r\n{Array A}\r\nA[1]=5\r\n{Array A end}\r\ny = 2\r\n");
    // Without a block the new one goes at the end, after a line end.
    EXPECT_EQ(Apply("x = 1", "A", Grid(1, 1, {{{1, 1}, "5"}})), "x = 1\r\n{Array A}\r\nA[1]=5\r\n{Array A end}\r\n");
    // An empty grid only removes the old block.
    EXPECT_EQ(Apply(before, "A", Grid(3, 1, {})), "x = 1\r\ny = 2\r\n");
    EXPECT_EQ(Apply("x = 1\r\n{Array A}\r\nA[1]=1\r\n{Array A end}", "A", Grid(3, 1, {})), "x = 1");
    EXPECT_EQ(Apply("x = 1\r\n", "A", Grid(3, 1, {})), "x = 1\r\n");
    // A block that ends the text keeps the line end after it.
    EXPECT_EQ(Apply("{Array A}\r\nA[1]=1\r\n{Array A end}\r\n", "A", Grid(1, 1, {{{1, 1}, "2"}})),
              "{Array A}\r\nA[1]=2\r\n{Array A end}\r\n");
    // A header without a footer below it is not a block.
    EXPECT_EQ(Apply("{Array A end}\r\n{Array A}\r\n", "A", Grid(1, 1, {{{1, 1}, "5"}})),
              "{Array A end}\r\n{Array A}\r\n{Array A}\r\nA[1]=5\r\n{Array A end}\r\n");
}

TEST_F(InsertArray, NamesRefused)
{
    struct Case {
        const char* typed;
        int message;
    } cases[] = {
        {"A", 0},       {"Temp_1", 0},  {"", 422},     {"-> Enter Array Name", 422},
        {"A[1]", 423},  {"1A", 423},    {"A+B", 423},  {"ThisNameIsLongerThanThirtyCharacters", 423},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckArrayName(c.typed), c.message) << c.typed;
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(InsertArray, KnownValuesOfAnArray)
{
    // As the command compiles: quietly, solving the equations with one unknown.
    SetText("T[1] = 300; T[2] = 310.5; T[3] = T[2] + x\nx = y\nM[2,3] = 7\nz[1] = 1");
    CompileIfChanged(false);
    SolveOneUnknownPass();
    const std::vector<std::string> names = ArrayNamesOfUnit(*MainModule);
    EXPECT_EQ(names, (std::vector<std::string>{"M", "T", "z"}));
    ArrayGrid grid;
    ASSERT_TRUE(LoadArrayValues(*MainModule, "t", grid));
    EXPECT_EQ(grid.rows, 3);
    EXPECT_EQ(grid.columns, 1);
    EXPECT_EQ(grid.cells.at({1, 1}), "300");
    EXPECT_EQ(grid.cells.at({2, 1}), "310.5");
    EXPECT_EQ(grid.cells.count({3, 1}), 0u);  // not fixed by the compiler
    ArrayGrid m;
    ASSERT_TRUE(LoadArrayValues(*MainModule, "M", m));
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.columns, 3);
    ArrayGrid none;
    EXPECT_FALSE(LoadArrayValues(*MainModule, "Q", none));
    EXPECT_EQ(none.rows, 10);
}

TEST_F(InsertArray, CopyAndPasteOfCells)
{
    ArrayGrid grid = Grid(2, 2, {});
    EXPECT_TRUE(PasteArrayCells("1\t2\n3\t4", grid, 1, 1));
    EXPECT_EQ(ArrayCellsText(grid, 1, 1, 2, 2), "1\t2\r\n3\t4");
    // A field that is not a number stops the paste; what was pasted stays.
    ArrayGrid stopped = Grid(3, 1, {});
    EXPECT_FALSE(PasteArrayCells("5\r\nx\r\n6", stopped, 1, 1));
    EXPECT_EQ(stopped.cells, (std::map<std::pair<int, int>, std::string>{{{1, 1}, "5"}}));
    // Past the last column the rest of the line is skipped; past the last row the paste ends.
    ArrayGrid narrow = Grid(2, 1, {});
    EXPECT_TRUE(PasteArrayCells("1\t9\t9\n2\n3\n4", narrow, 1, 1));
    EXPECT_EQ(narrow.cells, (std::map<std::pair<int, int>, std::string>{{{1, 1}, "1"}, {{2, 1}, "2"}}));
    // From the current cell.
    ArrayGrid at = Grid(3, 3, {});
    EXPECT_TRUE(PasteArrayCells("7\t8", at, 2, 2));
    EXPECT_EQ(ArrayCellsText(at, 2, 2, 2, 3), "7\t8");
}

} // namespace
} // namespace kav
