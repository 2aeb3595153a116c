// A process-wide turn held across calls, not only over a scope: one holder at
// a time in the process, others wait for it. A thread that holds the turn and
// asks for it again is refused instead of waiting for itself forever.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class CProcessTurn
{
public:
    CProcessTurn() = default;
    CProcessTurn(const CProcessTurn&) = delete;
    CProcessTurn& operator=(const CProcessTurn&) = delete;

    // False when the calling thread holds the turn already.
    bool Take();
    // Gives the turn back; called by the thread that took it.
    void Give();

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_holder{std::thread::id()};
};

// One object's hold on a turn: taken at most once, given back by Release or
// the destructor.
class CTurnHold
{
public:
    explicit CTurnHold(CProcessTurn* turn) : m_turn(turn) {}
    ~CTurnHold() { Release(); }
    CTurnHold(const CTurnHold&) = delete;
    CTurnHold& operator=(const CTurnHold&) = delete;

    // True when held (also when it was already); false when this thread
    // holds the turn through another object.
    bool Take();
    void Release();
    bool Held() const { return m_held; }

private:
    CProcessTurn* m_turn; // process-wide, outlives every hold
    bool m_held = false;
};
