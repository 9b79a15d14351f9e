// A timer on absolute deadlines, for a job that must keep its rate: the window's own timer is
// only as fine as the system's tick, and its late ticks add up. The first tick is due at the
// start; for each later one a thread of its own waits for its deadline. WM_TIMER with the
// timer's id is posted to the window, never more than one at a time, and the window's handler
// takes every tick that has come, so that a busy moment delays ticks without losing any.
#pragma once

#include "platform/CWnd.h"
#include "platform/Pacer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class CPacedTimer {
public:
    CPacedTimer() = default;
    ~CPacedTimer();
    CPacedTimer(const CPacedTimer&) = delete;
    CPacedTimer& operator=(const CPacedTimer&) = delete;

    // Starts ticking now, every period (at least a microsecond); a running timer is stopped
    // first. FALSE when the window has no handle or no thread could be started.
    BOOL Start(CWnd* window, UINT_PTR id, std::chrono::microseconds period);
    // No tick comes after this returns (one already posted may still arrive: TakeDue gives 0).
    void Stop();
    BOOL IsRunning() const { return m_thread.joinable() ? TRUE : FALSE; }

    // How many deadlines have come since the last call; lets the thread post again. On the
    // window's thread.
    long long TakeDue();

private:
    void Run(HWND window, UINT_PTR id);

    std::unique_ptr<CPacer> m_pacer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_posted{false};
    std::atomic<long long> m_due{0};
    long long m_taken = 0;
};
