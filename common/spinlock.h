// The spin lock of the libraries and the program: an atomic flag taken by
// test-and-set in a busy loop, with no sleeping and no queue. It guards only
// short copies and list edits; nothing may hold it across a callback, a print,
// a device call or a wait.
#pragma once

#include <atomic>
#include <mutex>

namespace solvane {

class SpinLock
{
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock()
    {
        while (!try_lock()) {
        }
    }
    bool try_lock() { return !m_flag.test_and_set(std::memory_order_acquire); }
    void unlock() { m_flag.clear(std::memory_order_release); }

    // Spins like lock(), but asks giveUp() after every failed attempt and
    // answers false, without the lock, as soon as it says true.
    template <typename GiveUp> bool lockUnless(GiveUp giveUp)
    {
        while (!try_lock()) {
            if (giveUp())
                return false;
        }
        return true;
    }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

// Holds a SpinLock for one scope.
using SpinLockGuard = std::lock_guard<SpinLock>;

} // namespace solvane
