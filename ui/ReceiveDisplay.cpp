// The receive display: each timer tick moves the link's queued messages into the log.
#include "ui/PelkoDlg.h"

#include "app/PelkoApp.h"
#include "codec/EscapeCodec.h"

#include <memory>

void CPelkoDlg::OnTimer(UINT_PTR id) {
    if (id == REPEAT_TIMER_ID) {
        OnRepeatTick();
        return;
    }
    // Read without reporting: a field being retyped must not raise a message box every half
    // second, and reports must not pile up while one is open. Send, Set and Exit still report.
    UpdateData(TRUE, DDXReport::Silent);
    CDatagramLink& link = static_cast<CPelkoApp*>(AfxGetApp())->m_link;
    while (ReceivedMessage* taken = link.TakeMessage()) {
        // Owned here: freed after display, and also when memory runs out during it.
        std::unique_ptr<ReceivedMessage> message(taken);
        m_log += EscapeForDisplay(message->m_data, message->m_length);
        m_log += _T("\r\n");
        KeepInLog(*message);
        message.reset();
        UpdateData(FALSE);
        const int lines = m_logEdit.GetLineCount();
        if (lines > LOG_VIEW_LINES) {
            m_logEdit.LineScroll(lines - LOG_VIEW_LINES, 0);
        }
    }
    FlushLogStore();
    // A repeated send's count in the title, at most twice a second from here.
    if (IsSending() && m_titleSent != m_repeatSent) {
        ShowSendingTitle();
    }
    CDialog::OnTimer(id);
}
