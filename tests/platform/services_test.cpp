#include "platform/testing/fakes.h"

#include <gtest/gtest.h>

namespace kav::platform {
namespace {

TEST(Services, ScopedServicesRestoreThePreviousOnes)
{
    Services before = Current();
    {
        testing::FakeServices fakes;
        EXPECT_EQ(Current().messages, &fakes.messages);
        EXPECT_EQ(Current().editor, &fakes.editor);
        {
            testing::FakeClock other;
            ScopedServices inner({.clock = &other});
            EXPECT_EQ(Current().clock, &other);
            EXPECT_EQ(Current().messages, &fakes.messages);  // untouched entries stay
        }
        EXPECT_EQ(Current().clock, &fakes.clock);
    }
    EXPECT_EQ(Current().messages, before.messages);
    EXPECT_EQ(Current().clock, before.clock);
}

TEST(Services, HeadlessBoxesChangeNothing)
{
    const MsgButton expected[] = {MsgButton::OK, MsgButton::OK, MsgButton::Cancel, MsgButton::No,
                                  MsgButton::OK, MsgButton::No, MsgButton::No, MsgButton::No};
    HeadlessMessages m;
    std::vector<int> seen;
    m.sink = [&](const std::string&, int kind) { seen.push_back(kind); };
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_EQ(m.ShowBox("?", kind, 0), expected[kind]) << kind;
    EXPECT_EQ(seen.size(), 8u);
}

TEST(Services, SeededRandomRepeats)
{
    StandardRandom a, b;
    a.Seed(7);
    b.Seed(7);
    for (int i = 0; i < 100; ++i) {
        const long double x = a.NextUniform();
        EXPECT_EQ(x, b.NextUniform());
        EXPECT_GE(x, 0.0L);
        EXPECT_LT(x, 1.0L);
    }
}

TEST(Services, MemoryEditorLines)
{
    MemoryEditor e;
    e.SetText("x = 1\r\ny = 2\r\n\r\nz = 3");
    EXPECT_EQ(e.LineCount(), 4);
    EXPECT_EQ(e.Line(1), "y = 2");
    EXPECT_EQ(e.Line(2), "");
    EXPECT_EQ(e.Line(3), "z = 3");
    EXPECT_EQ(e.LineIndex(3), 16);
    EXPECT_EQ(e.LineIndex(9), -1);
    EXPECT_EQ(e.LineFromChar(0), 0);
    EXPECT_EQ(e.LineFromChar(6), 0);  // the CR LF belongs to its line
    EXPECT_EQ(e.LineFromChar(7), 1);
    EXPECT_EQ(e.LineFromChar(16), 3);
    e.SetLine(1, "y = 22");
    EXPECT_EQ(e.Text(), "x = 1\r\ny = 22\r\n\r\nz = 3");
    e.SetSelection(7, 100);
    EXPECT_EQ(e.SelLength(), e.TextLength() - 7);
    e.CenterSelection(0, 5, -1);  // no place: nothing changes
    EXPECT_EQ(e.SelStart(), 7);
    e.CenterSelection(0, 5, 1);
    EXPECT_EQ(e.SelStart(), 0);
    EXPECT_EQ(e.SelLength(), 5);
    // The count follows every change of the text, after it was asked for.
    e.SetLine(2, "u = 1\r\nv = 2");
    EXPECT_EQ(e.LineCount(), 5);
    e.SetText("a = 1");
    EXPECT_EQ(e.LineCount(), 1);
}

TEST(Services, MemoryClipboardKeepsOneContent)
{
    MemoryClipboard c;
    c.SetText("a = 1");
    EXPECT_TRUE(c.HasText());
    c.SetPrivate(768, {1, 2, 3});
    EXPECT_TRUE(c.HasPrivate(768));
    EXPECT_EQ(c.GetPrivate(768), (std::vector<std::uint8_t>{1, 2, 3}));
    c.SetPictures({{"image/png", {9}}});
    EXPECT_FALSE(c.HasText());
    EXPECT_FALSE(c.HasPrivate(768));
    EXPECT_EQ(c.Pictures().count("image/png"), 1u);
}

} // namespace
} // namespace kav::platform
