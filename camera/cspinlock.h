// The library's spin lock: an atomic flag taken in a busy loop. Held only for
// short list edits and copies, never across a callback, a print or a device
// call.
#pragma once

#include <atomic>

class CSpinLock
{
public:
    void Lock()
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void Unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

class CSpinLockGuard
{
public:
    explicit CSpinLockGuard(CSpinLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CSpinLockGuard() { m_lock.Unlock(); }
    CSpinLockGuard(const CSpinLockGuard&) = delete;
    CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;

private:
    CSpinLock& m_lock;
};
