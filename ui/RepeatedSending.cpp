// Send Repeatedly: the message line goes out on a steady pace until the count is reached, the
// user stops it, or a field cannot be read.
#include "ui/PelkoDlg.h"

#include "platform/CWinApp.h"
#include "ui/Resource.h"
#include "ui/SendRepeatedlyDlg.h"

namespace {

const TCHAR kSection[] = _T("Send Repeatedly");
// The title's count is brought up to date at most this often by the sends themselves.
constexpr auto kTitlePeriod = std::chrono::milliseconds(250);

} // namespace

void CPelkoDlg::OnSendRepeatedly() {
    CWinApp* app = AfxGetApp();
    CSendRepeatedlyDlg ask(this);
    ask.m_interval = app->GetProfileInt(kSection, _T("Interval"), 1000);
    if (ask.m_interval < 1 || ask.m_interval > MAX_REPEAT_INTERVAL_MS) {
        ask.m_interval = 1000;
    }
    ask.m_count = app->GetProfileInt(kSection, _T("Count"), 0);
    if (ask.m_count > MAX_REPEAT_COUNT) {
        ask.m_count = 0;
    }
    if (ask.DoModal() != IDOK) {
        return;
    }
    app->WriteProfileInt(kSection, _T("Interval"), static_cast<int>(ask.m_interval));
    app->WriteProfileInt(kSection, _T("Count"), static_cast<int>(ask.m_count));

    StopSending();
    m_repeatInterval = ask.m_interval;
    m_repeatCount = ask.m_count;
    m_repeatSent = 0;
    if (!m_repeat.Start(this, REPEAT_TIMER_ID, std::chrono::milliseconds(ask.m_interval))) {
        return;
    }
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        systemMenu->EnableMenuItem(IDM_STOP_SENDING, MF_ENABLED);
    }
    // The first line goes out now, before the window is redrawn with its new title.
    OnRepeatTick();
    if (IsSending()) {
        ShowSendingTitle();
    }
}

void CPelkoDlg::StopSending() {
    if (!IsSending()) {
        return;
    }
    m_repeat.Stop();
    SetWindowText(PlainTitle());
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        systemMenu->EnableMenuItem(IDM_STOP_SENDING, MF_GRAYED);
    }
}

void CPelkoDlg::OnRepeatTick() {
    long long due = m_repeat.TakeDue();
    if (due == 0) {
        return;
    }
    // The fields as Send reads them. One that cannot be read ends the repetition before its
    // usual message comes up, and nothing goes out.
    if (!UpdateData(TRUE, DDXReport::Silent)) {
        StopSending();
        UpdateData(TRUE);
        return;
    }
    // Deadlines that passed while the window was busy go out now: the pace keeps its mean.
    for (; due > 0; --due) {
        if (!SendMessageLine()) {
            return;
        }
        ++m_repeatSent;
        if (m_repeatCount != 0 && m_repeatSent >= m_repeatCount) {
            StopSending();
            return;
        }
    }
    if (std::chrono::steady_clock::now() - m_titleShown >= kTitlePeriod) {
        ShowSendingTitle();
    }
}

void CPelkoDlg::ShowSendingTitle() {
    CString title;
    title.Format(_T("%s - sending every %u ms (%u sent)"), PlainTitle().GetString(),
                 m_repeatInterval, m_repeatSent);
    SetWindowText(title);
    m_titleSent = m_repeatSent;
    m_titleShown = std::chrono::steady_clock::now();
}
