/*
 * Shows a capture file in a window of its own. The constructor holds the index in m_pending until
 * OnInitDialog hands it to m_log; from then on a timer drives ShowIndexed, which moves the index
 * on for a slice of time and refreshes lines, trailer, filter and title. Keys, system commands and
 * window messages are offered to m_logCommands before CDialog handles them. Close ends all this
 * but leaves the object alive, for its owner to delete once IsClosed allows it.
 */
#include "ui/CaptureViewerDlg.h"

#include "log/CaptureIndex.h"
#include "log/CaptureSummary.h"
#include "log/Utf8.h"
#include "platform/CDataExchange.h"
#include "platform/CWinApp.h"
#include "ui/Resource.h"

BEGIN_MESSAGE_MAP(CCaptureViewerDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CCaptureViewerDlg::CCaptureViewerDlg(std::unique_ptr<pelko_log::CaptureIndex> capture,
                                     std::function<void(const std::filesystem::path&)> open)
    : CDialog(IDD_CAPTURE_VIEWER), m_pending(std::move(capture)),
      m_logCommands(*this, m_logEdit, m_log, nullptr, [this] { ShowTitle(); }),
      m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {
    // Read through m_pending, because the initializer list has already moved capture away.
    m_name = NameOf(m_pending->Path().filename());
    m_logCommands.SetOpener(std::move(open));
}

CCaptureViewerDlg::~CCaptureViewerDlg() {
    Close();
}

// Runs from OnCancel and again from the destructor; without a window the second pass skips the
// timer, control and dialog steps. The control lets go of m_log before m_log closes, so it cannot
// ask a closed log for lines.
void CCaptureViewerDlg::Close() {
    m_logCommands.End();
    if (GetSafeHwnd() != nullptr) {
        KillTimer(VIEWER_TIMER_ID);
        m_logEdit.SetLineSource(nullptr);
        EndDialog(IDCANCEL);
    }
    m_log.Close();
    m_closed = true;
}

void CCaptureViewerDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LOG, m_logEdit);
}

BOOL CCaptureViewerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_logCommands.SetUp(GetSystemMenu(FALSE));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // m_pending is null from here on. The log has its capture before the control gets it as line
    // source and before the first ShowIndexed.
    m_log.OpenCapture(std::move(m_pending));
    m_logEdit.SetLineSource(&m_log);
    ShowIndexed();
    SetTimer(VIEWER_TIMER_ID, VIEWER_PERIOD_MS, nullptr);
    return TRUE;
}

void CCaptureViewerDlg::OnTimer(UINT_PTR id) {
    if (m_logCommands.Timer(id)) {
        return;
    }
    if (id == VIEWER_TIMER_ID) {
        ShowIndexed();
    }
}

void CCaptureViewerDlg::ShowIndexed() {
    pelko_log::CaptureIndex* capture = m_log.Capture();
    if (capture == nullptr) {
        return;
    }
    // Both values are taken before StepIndex changes them: from tells the control where the
    // changes start, lines whether the count moved. The trailer is built after the step, so that
    // it tells the new progress.
    const INT_PTR from = m_log.End() - 1;
    const INT_PTR lines = m_log.Lines();
    m_log.StepIndex(std::chrono::steady_clock::now() + LOG_SLICE);
    const CString trailer =
        CaptureTrailer(capture->GetProgress(), m_log.Records(), capture->Following());
    // A changed trailer needs a redraw even when no line was added, as when the reading percentage
    // moves on.
    const bool newTrailer = trailer != m_log.Trailer();
    m_log.SetTrailer(trailer);
    if (m_log.Lines() != lines || newTrailer) {
        m_logEdit.LinesChanged(from);
    }
    // A filter decides what the file gave since, as it does with what arrives.
    CLogFiltering& filtering = m_logCommands.Filtering();
    if (filtering.IsOn() && m_log.FilterBuilding()) {
        filtering.Slice();
    }
    ShowTitle();
}

void CCaptureViewerDlg::ShowTitle() {
    CString title = m_name + _T(" - Pelko");
    if (const pelko_log::CaptureIndex* capture = m_log.Capture()) {
        const pelko_log::CaptureIndex::Progress progress = capture->GetProgress();
        if (progress.state == pelko_log::CaptureIndex::State::Reading) {
            CString reading;
            reading.Format(_T(" (reading: %d%%)"), ReadPercent(progress));
            title += reading;
        } else if (capture->Following()) {
            title += _T(" - following");
        }
    }
    const CString filter = m_logCommands.FilterTitle();
    if (!filter.IsEmpty()) {
        title += _T(" - ");
        title += filter;
    }
    // The timer comes here every 50 ms; the comparison keeps an unchanged title from being set
    // again.
    if (title != m_title) {
        m_title = title;
        SetWindowText(title);
    }
}

LRESULT CCaptureViewerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A box shown from here runs a message loop in which the terminal's tick may look for closed
    // viewers: this one is not let go until its handler has returned.
    ++m_busy;
    // m_busy is a count, not a flag, because a message loop inside a handler enters here again;
    // IsClosed stays false until the outermost call has returned.
    const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
    --m_busy;
    return result;
}

BOOL CCaptureViewerDlg::PreTranslateMessage(MSG* pMsg) {
    ++m_busy;
    const BOOL handled = TranslateKey(pMsg);
    --m_busy;
    return handled;
}

BOOL CCaptureViewerDlg::TranslateKey(MSG* pMsg) {
    if (m_logCommands.Key(*pMsg)) {
        return TRUE;
    }
    // GetKeyState is negative while a key is down, so this takes Escape without Shift or Ctrl.
    // When Escape() had nothing to stop, the key goes on to the dialog.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE && GetKeyState(VK_SHIFT) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0 && m_logCommands.Escape()) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CCaptureViewerDlg::OnCancel() {
    Close();
}

void CCaptureViewerDlg::OnSysCommand(UINT id, LPARAM lParam) {
    // Windows uses the low four bits of a system command itself, so they are masked off for the
    // comparison: 0xF012 becomes 0xF010. CDialog still gets the id unmasked.
    if (!m_logCommands.Run(id & 0xFFF0)) {
        CDialog::OnSysCommand(id, lParam);
    }
}

BOOL CCaptureViewerDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (m_logCommands.Message(message, wParam, lParam)) {
        *result = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}
