#include "ui/RepeatedSending.h"

namespace {

// The title's count is brought up to date at most this often by the sends themselves.
constexpr auto kTitlePeriod = std::chrono::milliseconds(250);

} // namespace

bool CRepeatedSending::Start(CWnd* window, UINT_PTR timerId, UINT intervalMs, UINT count) {
    m_timer.Stop();
    m_interval = intervalMs;
    m_count = count;
    m_sent = 0;
    m_titleSent = 0;
    return m_timer.Start(window, timerId, std::chrono::milliseconds(intervalMs)) != FALSE;
}

bool CRepeatedSending::Sent() {
    ++m_sent;
    return m_count == 0 || m_sent < m_count;
}

bool CRepeatedSending::TitleDue() const {
    return std::chrono::steady_clock::now() - m_titleShown >= kTitlePeriod;
}

void CRepeatedSending::TitleShown() {
    m_titleSent = m_sent;
    m_titleShown = std::chrono::steady_clock::now();
}
