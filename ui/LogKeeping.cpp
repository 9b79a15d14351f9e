// The log on disk: every message the window shows is also kept, whole, in the log's store (a
// capture in the user's cache folder), so that a crash loses at most the last tick.
#include "ui/PelkoDlg.h"

#include "app/PelkoApp.h"
#include "log/LogExport.h"
#include "log/LogStore.h"
#include "log/Utf8.h"
#include "platform/LogFiles.h"
#include "ui/SaveProgressDlg.h"

#include <string>

INT_PTR CPelkoDlg::DoModal() {
    const INT_PTR result = CDialog::DoModal();
    // A save not finished leaves nothing behind.
    m_saveProgress.reset();
    m_export.reset();
    m_session.Close();
    return result;
}

void CPelkoDlg::OpenLogStore() {
    pelko_log::StoreOptions options{UserLogFolder()};
    // The disk budget in megabytes, when the user set one; else the store's own.
    options.budgetBytes =
        std::uint64_t{AfxGetApp()->GetProfileInt(_T("Log"), _T("DiskBudgetMB"), 0)} << 20;
    m_session.Open(options);
    m_logEdit.SetLineSource(&m_log);
}

void CPelkoDlg::FlushLogStore() {
    const CLogSession::Flushed flushed = m_session.Flush();
    if (!flushed.recordingFailure.empty()) {
        // Ended first: the box does not hold up the ticks.
        EnableRecordingCommands();
        ShowPlainTitle();
        CString text;
        text.Format(_T("The recording stopped:\n%s"),
                    FromUtf8(flushed.recordingFailure).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    // Told once (ticks go on while the box is open).
    if (!flushed.storeFailure.empty()) {
        CString text;
        text.Format(_T("Pelko cannot keep the log on disk:\n%s\n\nThe window goes on showing ")
                    _T("what arrives."),
                    FromUtf8(flushed.storeFailure).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}
