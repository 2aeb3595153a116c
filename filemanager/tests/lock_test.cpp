// Several threads on one server: the spin lock keeps the list whole.
#include "cfileserver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

TEST(ServerLock, ConcurrentListChangesKeepOrderAndCount)
{
    CFileServer server;
    const int perThread = 300;
    std::vector<std::thread> threads;
    // Odd threads add fileNo t*100000+i (thread 1: 100000 to 100299, thread 3: 300000 to 300299),
    // so no two added keys collide.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&server, t] {
            for (int i = 0; i < perThread; ++i) {
                if (t % 2 == 0)
                    server.PushFile("p");
                else
                    server.AddFile("a", t * 100000 + i, 0, 0);
                server.SetCompression(i);
                server.Count();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4 * perThread, server.Count());
    uint64_t previous = UINT64_MAX;
    for (const _tagFile_Unit& unit : server.Files()) {
        // fileNo goes in the high 32 bits and subFileNo in the low; each key must not exceed the
        // one before, so the list stays in descending order.
        uint64_t key = ((uint64_t)(uint32_t)unit.fileNo << 32) | (uint32_t)unit.subFileNo;
        EXPECT_LE(key, previous);
        previous = key;
    }
}
