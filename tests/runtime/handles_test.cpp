/*
 * Checks handle-based memory and the table of stored strings through their return values and the
 * global ErrorNumber. Since that global and the string table outlast a single test, tests reset
 * ErrorNumber before reading it, and the string tests depend on their order. A fake message
 * service captures the box an allocation failure shows.
 */
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(Handles, GrowableArrayGrowsByItsStepAndKeepsItsElements)
{
    GrowableArray<std::int32_t> a;
    for (std::int32_t i = 1; i <= 50; ++i)
        ASSERT_TRUE(a.Append(i * 3, 200));
    // Capacity counts bytes: 50 elements of 4 bytes fill 200 exactly, so the 51st needs 204 and
    // adds another step, giving 400.
    EXPECT_EQ(a.capacity, 200);
    ASSERT_TRUE(a.Append(999, 200));
    EXPECT_EQ(a.capacity, 400);
    EXPECT_EQ(a.count, 51);
    for (std::int32_t i = 1; i <= 50; ++i)
        EXPECT_EQ(a[i], i * 3);
    EXPECT_EQ(a[51], 999);
    a.Free();
    EXPECT_EQ(a.handle, nullptr);
}

TEST(Handles, FreeHandleEmptiesTheVariable)
{
    MemoryHandle h = AllocateHandle(16);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(*h, nullptr);
    FreeHandle(h, 16);
    EXPECT_EQ(h, nullptr);
    FreeHandle(h);  // freeing an empty variable is harmless
}

TEST(Handles, FailedAllocationReportsError75)
{
    platform::testing::FakeServices fakes;
    ErrorNumber = 0;
    MemoryHandle h = AllocateHandle(std::size_t{1} << 62);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ErrorNumber, 75);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "There is not enough memory to complete this process.  Sorry...");
    EXPECT_EQ(fakes.messages.boxes[0].kind, 0);

    ErrorNumber = 0;
    GrowableArray<std::int32_t> a;
    ASSERT_TRUE(a.Append(1, 4));
    // The 4 bytes are full, and a step of INT32_MAX on top of them passes the signed 32-bit range.
    EXPECT_FALSE(a.Append(2, INT32_MAX));  // cannot grow: the array is left as it was
    EXPECT_EQ(ErrorNumber, 75);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a[1], 1);
    a.Free();
    ErrorNumber = 0;
}

TEST(Handles, FreeNodeListFreesEveryNode)
{
    struct Node {
        Node* next;
        int value;
    };
    Node* head = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* n = static_cast<Node*>(AllocatePointer(sizeof(Node)));
        n->next = head;
        n->value = i;
        head = n;
    }
    FreeNodeList(head);
    EXPECT_EQ(head, nullptr);  // and the leak checker finds nothing
}

TEST(StringValues, EqualTextsShareAnEntryWithTheLatestSpelling)
{
    ErrorNumber = 0;
    // Needs a table that is still empty: index 1 then gives the placeholder without an error.
    EXPECT_EQ(GetStringValue(1), "??");
    EXPECT_EQ(ErrorNumber, 0);
    const auto k = StoreStringValue("'abcQ'");
    EXPECT_EQ(StoreStringValue("abcq"), k);
    EXPECT_EQ(StoreStringValue("ABCQ"), k);
    EXPECT_EQ(GetStringValue(k), "ABCQ");
    // A lone quote and a pair of quotes both leave the empty text, so they share one entry.
    const auto empty = StoreStringValue("'");
    EXPECT_EQ(GetStringValue(empty), "");
    EXPECT_EQ(StoreStringValue("''"), empty);
}

TEST(StringValues, IndexOutOfRangeGivesError302)
{
    // Indexes run from 1 to the count, so both neighbours of that range are tried.
    for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-3}, std::int64_t{StringValueCount()} + 1}) {
        ErrorNumber = 0;
        EXPECT_EQ(GetStringValue(bad), "??");
        EXPECT_EQ(ErrorNumber, 302);
        EXPECT_EQ(ErrorText.substr(0, 24), "String index range error");
    }
    ErrorNumber = 0;
    const auto k = StoreStringValue(std::string(300, 'z'));
    EXPECT_EQ(GetStringValue(k).size(), 255u);
}

} // namespace
} // namespace kav
