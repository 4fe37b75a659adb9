#include "compiler/record_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace kav {
namespace {

struct Held {
    unsigned char* p;
    std::size_t size;
    unsigned char fill;
};

bool Intact(const Held& h)
{
    return std::all_of(h.p, h.p + h.size, [&](unsigned char b) { return b == h.fill; });
}

// Records of many sizes, made and freed in random order as compiles and
// solves do: each keeps its bytes, none overlaps another, each is aligned
// for reals, and the arena stops growing once the mix has been seen (it
// grew by megabytes a round when freed records were not reused).
TEST(RecordArena, RecordsKeepTheirBytesAndTheArenaStaysFlatOverRounds)
{
    std::mt19937 g(41);
    const std::size_t sizes[] = {1, 16, 64, 216, 224, 240, 336, 1000, kLargestArenaRecord, kLargestArenaRecord + 1, 5000};
    std::vector<Held> held;
    std::size_t afterFirstRound = 0;
    for (int round = 0; round < 6; ++round) {
        std::mt19937 sizeOrder(7);  // the same mix every round
        for (int i = 0; i < 20000; ++i) {
            const std::size_t size = sizes[sizeOrder() % std::size(sizes)];
            auto* p = static_cast<unsigned char*>(TakeRecord(size));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
            const auto fill = static_cast<unsigned char>(g());
            std::memset(p, fill, size);
            held.push_back({p, size, fill});
        }
        std::shuffle(held.begin(), held.end(), g);
        for (std::size_t k = 0; k < held.size(); ++k)
            ASSERT_TRUE(Intact(held[k])) << "record of " << held[k].size << " bytes, round " << round;
        // Free all but a few: the arena must keep those and reuse the rest.
        while (held.size() > 50) {
            GiveRecord(held.back().p, held.back().size);
            held.pop_back();
        }
        if (round == 0)
            afterFirstRound = RecordArenaBytes();
        else  // room for the survivors of earlier rounds: one chunk at most
            EXPECT_LE(RecordArenaBytes(), afterFirstRound + (std::size_t{2} << 20)) << "round " << round;
    }
    for (const Held& h : held) {
        EXPECT_TRUE(Intact(h));
        GiveRecord(h.p, h.size);
    }
    // No record in use: the next problem is carved from what is held.
    const std::size_t kept = RecordArenaBytes();
    std::vector<Held> again;
    std::mt19937 sizeOrder(7);
    for (int i = 0; i < 20000; ++i) {
        const std::size_t size = sizes[sizeOrder() % std::size(sizes)];
        again.push_back({static_cast<unsigned char*>(TakeRecord(size)), size, 0});
    }
    EXPECT_EQ(RecordArenaBytes(), kept);
    for (const Held& h : again)
        GiveRecord(h.p, h.size);
    GiveRecord(nullptr, 64);
}

// A solve's sparse elements are freed and made again while the problem's
// other records live on: they come again in the order made, from the same
// memory, however the last solve freed them. Under the sanitizer each record
// is the ordinary allocator's, and only the bytes are checked.
TEST(RecordArena, SparseElementsAreMadeAgainInOrderAtEachSolve)
{
    void* equation = TakeRecord(320);  // a record that outlives the solves
    std::vector<unsigned char*> first;
    std::mt19937 g(5);
    for (int solve = 0; solve < 3; ++solve) {
        std::vector<Held> elements;
        for (int i = 0; i < 30000; ++i) {
            auto* p = static_cast<unsigned char*>(TakeElementRecord(48));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
            const auto fill = static_cast<unsigned char>(i);
            std::memset(p, fill, 48);
            elements.push_back({p, 48, fill});
        }
        for (const Held& h : elements)
            ASSERT_TRUE(Intact(h));
#if !defined(__SANITIZE_ADDRESS__)
        if (solve == 0) {
            for (const Held& h : elements)
                first.push_back(h.p);
        } else {
            for (std::size_t k = 0; k < elements.size(); ++k)
                ASSERT_EQ(elements[k].p, first[k]) << "element " << k << ", solve " << solve;
        }
        for (std::size_t k = 1; k < elements.size(); ++k)
            if (elements[k].p != elements[k - 1].p + 48)
                ADD_FAILURE() << "element " << k << " is not beside the one before";
#endif
        std::shuffle(elements.begin(), elements.end(), g);
        for (const Held& h : elements)
            GiveElementRecord(h.p, h.size);
    }
    GiveRecord(equation, 320);
    GiveElementRecord(nullptr, 48);
}

} // namespace
} // namespace kav
