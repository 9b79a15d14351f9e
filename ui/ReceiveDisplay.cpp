// The receive display: each timer tick moves the link's queued messages into the log.
#include "ui/PelkoDlg.h"

#include "app/PelkoApp.h"
#include "log/Utf8.h"
#include "transport/ReceivedMessage.h"

#include <cstdint>
#include <memory>

void CPelkoDlg::OnTimer(UINT_PTR id) {
    if (id == REPEAT_TIMER_ID) {
        OnRepeatTick();
        return;
    }
    if (m_logCommands.Timer(id)) {
        return;
    }
    if (id == SLICE_TIMER_ID) {
        KillTimer(SLICE_TIMER_ID);
        ShowArrivals();
        return;
    }
    if (id == OPEN_FILES_TIMER_ID) {
        KillTimer(OPEN_FILES_TIMER_ID);
        for (const CString& file : AfxGetApp()->Arguments()) {
            m_viewers.Open(PathOf(file));
        }
        return;
    }
    // Read without reporting: a field being retyped must not raise a message box every half
    // second, and reports must not pile up while one is open. Send, Set and Exit still report.
    UpdateData(TRUE, DDXReport::Silent);
    ShowArrivals();
    // The filter's count in the title follows what arrived.
    m_logCommands.Filtering().Tick();
    m_viewers.RemoveClosed();
    // A repeated send's count in the title, at most twice a second from here.
    if (IsSending() && m_repeat.TitleBehind()) {
        ShowSendingTitle();
    }
    CDialog::OnTimer(id);
}

void CPelkoDlg::ShowNewLines(INT_PTR from) {
    m_logEdit.LinesChanged(from);
    // The newest lines in view, as after each message.
    const int lines = m_logEdit.GetLineCount();
    const int first = lines > LOG_VIEW_LINES ? lines - LOG_VIEW_LINES : 0;
    const int scroll = first - m_logEdit.GetFirstVisibleLine();
    if (scroll != 0) {
        m_logEdit.LineScroll(scroll, 0);
    }
}

void CPelkoDlg::ShowArrivals() {
    CDatagramLink& link = static_cast<CPelkoApp*>(AfxGetApp())->m_link;
    const INT_PTR from = m_log.End() - 1;
    const INT_PTR lines = m_log.Lines();
    const INT_PTR first = m_log.First();
    const auto until = std::chrono::steady_clock::now() + LOG_SLICE;
    int shown = 0;
    bool more = false;
    while (ReceivedMessage* taken = link.TakeMessage()) {
        // Owned here: freed after display, and also when memory runs out during it.
        std::unique_ptr<ReceivedMessage> message(taken);
        m_session.Received(*message);
        // The clock is read now and then: it costs more than a message.
        if (++shown % 256 == 0 && std::chrono::steady_clock::now() >= until) {
            more = true;
            break;
        }
    }
    if (!more) {
        m_session.KeepSentUntil(INT64_MAX);
    }
    if (shown > 0) {
        // The fields as read, written back in their plain form, as after each message.
        UpdateData(FALSE);
    }
    // Sent messages too may have added lines, or made the budget drop the oldest ones.
    if (shown > 0 || m_log.Lines() != lines || m_log.First() != first) {
        ShowNewLines(from);
    }
    m_logCommands.Flush();
    // The rest after waiting input: a timer's message comes after it.
    if (more) {
        SetTimer(SLICE_TIMER_ID, 1, nullptr);
    }
}
