// Scoped hold of a spin lock made of an atomic flag. The window's locks are
// held only for short copies and checks, so waiting is a busy loop.
#pragma once

#include <atomic>

class SpinLockGuard
{
public:
    explicit SpinLockGuard(std::atomic_flag& flag) : m_flag(flag)
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpinLockGuard() { m_flag.clear(std::memory_order_release); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    std::atomic_flag& m_flag;
};
