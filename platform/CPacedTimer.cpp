#include "platform/CPacedTimer.h"

#include "platform/detail/Backend.h"

#include <algorithm>
#include <system_error>

CPacedTimer::~CPacedTimer() {
    Stop();
}

BOOL CPacedTimer::Start(CWnd* window, UINT_PTR id, std::chrono::microseconds period) {
    Stop();
    if (window == nullptr || window->m_hWnd == nullptr) {
        return FALSE;
    }
    m_pacer = std::make_unique<CPacer>(std::max(period, std::chrono::microseconds(1)),
                                       CPacer::Clock::now());
    m_stop = false;
    // The first tick is due at once: it is posted from here, and the caller may take it
    // straight away.
    m_due = 1;
    m_taken = 0;
    m_posted = detail::Post(window->m_hWnd, WM_TIMER, id, 0);
    try {
        m_thread = std::thread(&CPacedTimer::Run, this, window->m_hWnd, id);
    } catch (const std::system_error&) {
        m_pacer.reset();
        return FALSE;
    }
    return TRUE;
}

void CPacedTimer::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_stop = true;
    m_pacer->Wake();
    m_thread.join();
}

long long CPacedTimer::TakeDue() {
    if (!m_thread.joinable()) {
        return 0;
    }
    // Lowered before the count is read: a deadline that comes meanwhile posts again.
    m_posted = false;
    const long long due = m_due.load() - m_taken;
    m_taken += due;
    return due;
}

void CPacedTimer::Run(HWND window, UINT_PTR id) {
    for (long long k = 1; m_pacer->WaitFor(k, [this] { return m_stop.load(); }); ++k) {
        m_due = k + 1;
        if (!m_posted.exchange(true) && !detail::Post(window, WM_TIMER, id, 0)) {
            // The window is gone.
            return;
        }
    }
}
