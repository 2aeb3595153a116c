#include "spinlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using solvane::SpinLock;
using solvane::SpinLockGuard;

namespace {

// A plain counter guarded by the lock: a lost update (or, under
// ThreadSanitizer, a missing acquire/release) shows as a wrong count or a race.
TEST(SpinLock, GuardsAPlainCounterAcrossThreads)
{
    SpinLock lock;
    long counter = 0;
    const int perThread = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                SpinLockGuard hold(lock);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4L * perThread, counter);
}

TEST(SpinLock, LockUnlessGivesUpOnlyWhileTheLockIsHeld)
{
    SpinLock lock;
    // Free lock: taken at once, giveUp never asked.
    int asked = 0;
    EXPECT_TRUE(lock.lockUnless([&] { return ++asked > 0; }));
    EXPECT_EQ(0, asked);
    EXPECT_FALSE(lock.try_lock());

    // Held lock: gives up as soon as giveUp says so, and leaves it held.
    std::thread([&] { EXPECT_FALSE(lock.lockUnless([] { return true; })); }).join();
    EXPECT_FALSE(lock.try_lock());

    // Held lock, giveUp false: the waiter gets it once the holder lets go.
    std::atomic<bool> waiting{false};
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        got = lock.lockUnless([&] {
            waiting = true;
            return false;
        });
        lock.unlock();
    });
    while (!waiting) {
    }
    EXPECT_FALSE(got);
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

} // namespace
