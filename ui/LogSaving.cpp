// Save Log As: the system's save dialog, then the log written a slice at a time, with a
// progress window and Cancel once it takes a while; the window goes on meanwhile.
#include "ui/PelkoDlg.h"

#include "platform/CFileDialog.h"
#include "platform/CWinApp.h"
#include "log/LogExport.h"
#include "ui/Resource.h"
#include "ui/SaveProgressDlg.h"
#include "log/Utf8.h"

namespace {

const TCHAR kSaveKinds[] = _T("Text (*.txt)|*.txt|CSV (*.csv)|*.csv|Capture (*.pcap)|*.pcap||");
// The chosen kind's extension, for a name without one.
const char* const kExtensions[] = {".txt", ".csv", ".pcap"};
constexpr std::uint64_t kLongSave = 100000;

} // namespace

void CPelkoDlg::OnSaveLogAs() {
    if (m_export) {
        // One save at a time: its progress window is the place to follow or end it.
        if (m_saveProgress) {
            m_saveProgress->SetFocus();
        }
        return;
    }
    CFileDialog dialog(FALSE, nullptr, _T("pelko-log.txt"),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, kSaveKinds,
                       this);
    dialog.m_title = _T("Save Log As");
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const DWORD kind =
        dialog.m_nFilterIndex >= 1 && dialog.m_nFilterIndex <= 3 ? dialog.m_nFilterIndex : 1;
    std::filesystem::path path = PathOf(dialog.GetPathName());
    if (!path.has_extension()) {
        // The dialog asked about the name as typed: a file of the name with its kind's extension
        // is asked about here.
        path += kExtensions[kind - 1];
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            CString ask;
            ask.Format(_T("%s already exists.\nDo you want to replace it?"),
                       NameOf(path).GetString());
            if (AfxMessageBox(ask, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
                return;
            }
        }
    }
    m_export = std::make_unique<CLogExport>(m_log, static_cast<LogFormat>(kind), path);
    m_saveStarted = std::chrono::steady_clock::now();
    SaveSlice();
}

void CPelkoDlg::SaveSlice() {
    if (!m_export) {
        return;
    }
    if (m_saveProgress && m_saveProgress->Cancelled()) {
        EndSave(false);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_export->Step(now + LOG_SLICE)) {
        // A save that takes a while shows how far it is, and can be cancelled: a long log's at
        // once, another's once it has taken a moment.
        if (!m_saveProgress && (m_export->Total() >= kLongSave ||
                                now - m_saveStarted > std::chrono::milliseconds(300))) {
            m_saveProgress = std::make_unique<CSaveProgressDlg>(this);
            m_saveProgress->Create();
        }
        if (m_saveProgress) {
            CString progress;
            progress.Format(_T("Saving the log: %llu of %llu %s (%d%%)"),
                            static_cast<unsigned long long>(m_export->Done()),
                            static_cast<unsigned long long>(m_export->Total()),
                            m_export->Total() == 1 ? _T("line") : _T("lines"),
                            static_cast<int>(m_export->Done() * 100 /
                                             std::max<std::uint64_t>(1, m_export->Total())));
            m_saveProgress->Show(progress);
        }
        SetTimer(SAVE_TIMER_ID, 1, nullptr);
        return;
    }
    EndSave(m_export->Error().empty());
}

void CPelkoDlg::EndSave(bool finish) {
    KillTimer(SAVE_TIMER_ID);
    std::unique_ptr<CLogExport> done = std::move(m_export);
    if (m_saveProgress) {
        m_saveProgress->EndDialog(IDCANCEL);
        m_saveProgress.reset();
    }
    if (!done) {
        return;
    }
    if (!finish) {
        done->Cancel();
        if (done->Error().empty()) {
            return; // cancelled: nothing is left behind
        }
    } else if (done->Finish()) {
        return;
    }
    CString text;
    text.Format(_T("The log was not saved:\n%s"), FromUtf8(done->Error()).GetString());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
