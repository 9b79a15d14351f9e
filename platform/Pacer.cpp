#include "platform/Pacer.h"

#include "platform/detail/TimerResolution.h"

#include <algorithm>
#include <thread>

CPacer::CPacer(Clock::duration period, Clock::time_point start)
    : m_period(std::max(period, Clock::duration(1))), m_start(start) {
    detail::RequestFineTimers();
}

CPacer::~CPacer() {
    detail::ReleaseFineTimers();
}

bool CPacer::WaitFor(long long k, const std::function<bool()>& stopped) {
    const Clock::time_point deadline = Deadline(k);
    constexpr auto kLook = std::chrono::milliseconds(50);
    // Where the system's waits wake late, the last moments before a deadline are spent awake,
    // as long as that costs at most a tenth of each period.
    const auto slack = detail::WaitSlack();
    const Clock::time_point wakeBy = slack * 10 <= m_period ? deadline - slack : deadline;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (stopped()) {
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            return true;
        }
        if (now >= wakeBy) {
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
            continue;
        }
        const Clock::time_point until = std::min(wakeBy, now + kLook);
        m_wake.wait_until(lock, until, [&] { return m_woken; });
        m_woken = false;
    }
}

void CPacer::Wake() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_all();
}
