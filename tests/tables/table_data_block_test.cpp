// The table-data block: round trips, refused blocks, old files.
#include "tests/tables/table_test_support.h"

#include "runtime/byte_record.h"
#include "tables/table_data_block.h"

namespace kav::testing {
namespace {

using TableDataBlock = TablesTest;

TEST_F(TableDataBlock, LookupTableRoundTrip)
{
    TTableWindow& w = Lookup(3, 2, "Fluids");
    TTableRec& t = w.Current();
    t.Column(1)->Name = "T\r[C]";
    t.Column(1)->SetFormat({nfFixed, 2, 0});
    t.Column(1)->Width = 120;
    t.Column(1)->BackColor = 3;
    t.Column(2)->Name = "Name";
    t.Column(2)->SetFormat({nfString, 0, 0});
    t.Column(3)->Name = "A column with a long name xyz";  // 29 characters: no width byte
    t.Column(3)->Width = 200;
    const std::int32_t water = StoreStringValue("water"), air = StoreStringValue("air");
    w.SetmyCell(0, -1, 20, 1, 1, 0);
    w.SetmyCell(0, -1, 25.5L, 2, 1, 0);
    w.SetmyCell(0, -1, water, 1, 2, 0);
    w.SetmyCell(0, -1, air, 2, 2, 0);
    w.SetmyCell(0, -1, 1E-300L, 1, 3, 0);
    t.RowInfo[1] = {1, 0, 5};

    std::vector<std::uint8_t> bytes;
    WriteTableData(bytes, 6);
    EXPECT_EQ(GetI16LE(bytes.data()), -3);  // strings: -C and the version text
    DisposeAll(tkLookup);

    std::size_t offset = 0;
    ASSERT_TRUE(ReadTableData(bytes.data(), bytes.size(), offset, 6, 9.0, "x.lkt"));
    EXPECT_EQ(offset, bytes.size());
    TTableWindow* back = TableWindowOf(tkLookup);
    ASSERT_TRUE(back);
    const TTableRec& r = back->Current();
    ASSERT_EQ(r.Columns(), 3);
    EXPECT_EQ(r.Rows, 2);
    EXPECT_EQ(r.Column(1)->Name, "T\r[C]");
    EXPECT_EQ(r.Column(1)->Width, 120);
    EXPECT_EQ(r.Column(1)->BackColor, 3);
    EXPECT_EQ(r.Column(1)->Format(), (NumberFormat{nfFixed, 2, 0}));
    EXPECT_EQ(r.Column(1)->Value(2), 25.5L);
    EXPECT_EQ(r.Column(2)->IsString, 1);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(r.Column(2)->Value(2))), "air");
    EXPECT_EQ(r.Column(3)->Name, "A column with a long name xyz");
    EXPECT_EQ(r.Column(3)->Width, kDefaultColumnWidth);
    EXPECT_EQ(r.Column(3)->Value(1), 1E-300L);
    EXPECT_EQ(r.RowInfo[1], (TTableRowInfo{1, 0, 5}));

    // Written again it is the same block.
    std::vector<std::uint8_t> again;
    WriteTableData(again, 6);
    EXPECT_EQ(again, bytes);
}

TEST_F(TableDataBlock, ParametricColumnsByNumberOrByName)
{
    TTableWindow& w = Parametric({"X", "Y"}, 2);
    w.SetmyCell(0, 1, 3, 1, 1, 1);
    w.SetmyCell(0, 1, 4, 1, 2, 0);
    std::vector<std::uint8_t> bytes;
    WriteTableData(bytes, 4, [](std::int32_t v) { return v + 10; });
    EXPECT_EQ(GetI16LE(bytes.data() + 4), 11);  // the purged numbers
    bytes.clear();
    WriteTableData(bytes, 4);
    DisposeAll(tkParametric);

    std::size_t offset = 0;
    ASSERT_TRUE(ReadTableData(bytes.data(), bytes.size(), offset, 4, 9.0, "doc"));
    TTableWindow* back = TableWindowOf(tkParametric);
    ASSERT_TRUE(back);
    EXPECT_EQ(ParametricColumnVars, (std::vector<std::int16_t>{1, 2}));
    EXPECT_EQ(back->Current().Column(1)->Flag(1), 1);
    EXPECT_EQ(back->Current().Column(2)->Flag(1), 0);
    EXPECT_EQ(back->Current().Column(2)->Value(1), 4);
    DisposeAll(tkParametric);

    // A stored table file read into a problem whose variables differ: the
    // placeholders fill the count, then the columns bind by name.
    variables.list.clear();
    variables.Add("Q");
    offset = 0;
    ASSERT_TRUE(ReadTableData(bytes.data(), bytes.size(), offset, -4, 9.0, "t.par"));
    std::vector<std::string> names;
    for (std::int16_t v : ParametricColumnVars)
        names.push_back(variables.list[static_cast<std::size_t>(v - 1)].name);
    EXPECT_EQ(names, (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(variables.list[1].name, "!1");
}

TEST_F(TableDataBlock, ATruncatedBlockLeavesNoTable)
{
    TTableWindow& w = Lookup(2, 3);
    w.Current().Column(1)->SetFormat({nfString, 0, 0});
    w.SetmyCell(0, -1, StoreStringValue("a"), 1, 1, 0);
    w.Current().RowInfo[0] = {1, 0, 2};
    std::vector<std::uint8_t> bytes;
    WriteTableData(bytes, 6);
    DisposeAll(tkLookup);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        ErrorNumber = 0;
        std::size_t offset = 0;
        EXPECT_FALSE(ReadTableData(bytes.data(), cut, offset, 6, 9.0, "cut.lkt")) << cut;
        EXPECT_EQ(ErrorNumber, 355) << cut;
        EXPECT_EQ(TableWindowOf(tkLookup), nullptr) << cut;
    }
}

TEST_F(TableDataBlock, OldFilesMarkEmptyCellsWithTheirOwnValue)
{
    TTableWindow& w = Lookup(1, 2);
    w.SetmyCell(0, -1, 9.99E+98L, 1, 1, 0);
    w.SetmyCell(0, -1, 1, 2, 1, 0);
    std::vector<std::uint8_t> bytes;
    WriteTableData(bytes, 6);
    for (const auto& [version, expected] : {std::pair{1.0, NotSetValue}, std::pair{4.72, 9.99E+98L}}) {
        DisposeAll(tkLookup);
        std::size_t offset = 0;
        ASSERT_TRUE(ReadTableData(bytes.data(), bytes.size(), offset, 6, version, "old.lkt"));
        EXPECT_EQ(TableWindowOf(tkLookup)->Current().Column(1)->Value(1), expected) << version;
    }
}

TEST_F(TableDataBlock, CtrlHeldResetsWidthsAndRowLooks)
{
    TTableWindow& w = Lookup(1, 2);
    w.Current().Column(1)->Width = 150;
    w.Current().RowInfo[0] = {1, 0, 4};
    std::vector<std::uint8_t> bytes;
    WriteTableData(bytes, 6);
    DisposeAll(tkLookup);
    fakes.keyboard.ctrl = true;
    std::size_t offset = 0;
    ASSERT_TRUE(ReadTableData(bytes.data(), bytes.size(), offset, 6, 9.0, "x"));
    fakes.keyboard.ctrl = false;
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Column(1)->Width, kDefaultColumnWidth);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().RowInfo[0], (TTableRowInfo{0, 0, 0}));
}

} // namespace
} // namespace kav::testing
