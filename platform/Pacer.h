// Pacing on absolute deadlines: deadline k is start + k * period on the steady clock, so a late
// wake-up delays one tick and never the ones after it, and the mean rate holds over any run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class CPacer {
public:
    using Clock = std::chrono::steady_clock;

    CPacer(Clock::duration period, Clock::time_point start);
    ~CPacer();
    CPacer(const CPacer&) = delete;
    CPacer& operator=(const CPacer&) = delete;

    Clock::time_point Deadline(long long k) const { return m_start + k * m_period; }

    // Waits until deadline k has come; false when stopped() held first. stopped is asked
    // whenever Wake() is called and at least every 50 ms (a signal handler may be what stops).
    bool WaitFor(long long k, const std::function<bool()>& stopped);
    // Ends the current wait early so that its caller looks at its stop flag; from any thread.
    void Wake();

private:
    Clock::duration m_period;
    Clock::time_point m_start;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
};
