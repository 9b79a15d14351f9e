// Send Repeatedly's pace and count: the line goes out at once and then on a steady pace of
// deadlines, until the count is reached or the sending is stopped. The window sends each line
// and shows the count; this keeps what is due and how many went.
#pragma once

#include "platform/CPacedTimer.h"

#include <chrono>

class CRepeatedSending {
public:
    // Starts on the window's timer of that id (a running sending is stopped first); false when
    // it could not.
    bool Start(CWnd* window, UINT_PTR timerId, UINT intervalMs, UINT count);
    void Stop() { m_timer.Stop(); }
    bool IsRunning() const { return m_timer.IsRunning(); }

    // The lines due at a tick of its timer: deadlines that passed while the window was busy
    // go out now, so that the pace keeps its mean.
    long long TakeDue() { return m_timer.TakeDue(); }
    // One line went out; false once the count is reached (the window then stops it).
    bool Sent();

    UINT Interval() const { return m_interval; }
    UINT SentCount() const { return m_sent; }
    // Whether the title's count is behind by more than a glance (at most four times a second),
    // and that it was brought up to date.
    bool TitleDue() const;
    void TitleShown();
    bool TitleBehind() const { return m_titleSent != m_sent; }

private:
    CPacedTimer m_timer;
    UINT m_interval = 0;
    UINT m_count = 0;
    UINT m_sent = 0;
    UINT m_titleSent = 0;
    std::chrono::steady_clock::time_point m_titleShown;
};
