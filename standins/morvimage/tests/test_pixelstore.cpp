// The pixel store: which released blocks it keeps and hands out again, and
// that it holds up under threads that take and give at once.
#include "pixelstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using morvimage::PixelStore;

namespace {
constexpr size_t MB = size_t(1) << 20;
}

TEST(PixelStore, WhatIsKeptAndHandedOutAgain)
{
    struct Case
    {
        const char* name;
        size_t given;
        size_t asked;
        bool reused;
    };
    const Case cases[] = {
        {"same size", 15 * MB, 15 * MB, true},
        {"smaller picture in a block at most twice its size", 15 * MB, 10 * MB, true},
        {"block more than twice the picture", 15 * MB, 7 * MB, false},
        {"larger picture", 15 * MB, 16 * MB, false},
        {"small blocks are not kept", MB / 2, MB / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelStore store;
        unsigned char* block = store.Take(c.given);
        ASSERT_NE(nullptr, block);
        memset(block, 0x5A, c.given); // the whole block is usable
        store.Give(block);
        EXPECT_EQ(c.given >= PixelStore::kMinKept ? 1 : 0, store.IdleCount());
        unsigned char* again = store.Take(c.asked);
        ASSERT_NE(nullptr, again);
        const bool kept = c.given >= PixelStore::kMinKept;
        // A block still idle in the store cannot be handed out; one freed may
        // come back from malloc at the same address, so only kept ones are told apart.
        if (kept) {
            EXPECT_EQ(c.reused, again == block);
        }
        EXPECT_EQ(kept && !c.reused ? 1 : 0, store.IdleCount());
        store.Give(again);
    }
}

TEST(PixelStore, OldestIdleBlocksMakeRoom)
{
    PixelStore store;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < PixelStore::kMaxIdle + 2; ++i)
        blocks.push_back(store.Take(size_t(2 + i) * MB));
    for (unsigned char* b : blocks)
        store.Give(b);
    EXPECT_EQ(PixelStore::kMaxIdle, store.IdleCount());
    // The two given first (2 and 3 MB) are gone; the newest stay.
    unsigned char* smallest = store.Take(2 * MB);
    unsigned char* newest = store.Take(size_t(PixelStore::kMaxIdle + 3) * MB);
    EXPECT_NE(blocks[0], smallest);
    EXPECT_EQ(blocks.back(), newest);
    store.Give(smallest);
    store.Give(newest);

    // The byte bound: one block near it pushes every other one out.
    PixelStore bounded;
    unsigned char* a = bounded.Take(40 * MB);
    unsigned char* b = bounded.Take(100 * MB);
    bounded.Give(a);
    bounded.Give(b);
    EXPECT_EQ(1, bounded.IdleCount());
    EXPECT_EQ(100 * MB, bounded.IdleBytes());
    bounded.Give(bounded.Take(PixelStore::kMaxIdleBytes + MB)); // never kept
    EXPECT_EQ(100 * MB, bounded.IdleBytes());
}

TEST(PixelStore, ThreadsTakeAndGiveAtOnce)
{
    PixelStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 200; ++i) {
                const size_t bytes = size_t(1 + (i + t) % 3) * MB;
                unsigned char* block = store.Take(bytes);
                ASSERT_NE(nullptr, block);
                block[0] = uint8_t(t);
                block[bytes - 1] = uint8_t(t);
                EXPECT_EQ(uint8_t(t), block[0]); // nobody else holds it
                store.Give(block);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(store.IdleCount(), PixelStore::kMaxIdle);
    EXPECT_LE(store.IdleBytes(), PixelStore::kMaxIdleBytes);
}
