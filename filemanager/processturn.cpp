/*
 * Take locks the mutex and records the calling thread, so a second Take on that same thread
 * returns false instead of deadlocking; CTurnHold only gives back a turn that it took itself.
 */
#include "processturn.h"

bool CProcessTurn::Take()
{
    if (m_holder.load() == std::this_thread::get_id())
        return false;
    m_mutex.lock();
    m_holder.store(std::this_thread::get_id());
    return true;
}

void CProcessTurn::Give()
{
    m_holder.store(std::thread::id());
    m_mutex.unlock();
}

bool CTurnHold::Take()
{
    if (!m_held)
        m_held = m_turn->Take();
    return m_held;
}

void CTurnHold::Release()
{
    if (!m_held)
        return;
    m_held = false;
    m_turn->Give();
}
