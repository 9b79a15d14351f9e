// Record... and Stop Recording: every message logged from then on also goes to a file the user
// names; the title says so while it lasts.
#include "ui/PelkoDlg.h"

#include "platform/CFileDialog.h"
#include "platform/CWinApp.h"
#include "log/LogRecording.h"
#include "ui/Resource.h"
#include "log/Utf8.h"

#include <filesystem>

namespace {

const TCHAR kRecordKinds[] =
    _T("Text with time and sender (*.txt)|*.txt|Capture (*.pcap)|*.pcap||");

} // namespace

CString CPelkoDlg::PlainTitle() const {
    if (!m_recording) {
        return m_title;
    }
    CString title;
    title.Format(_T("%s - recording %s"), m_title.GetString(),
                 NameOf(m_recording->Path()).GetString());
    return title;
}

void CPelkoDlg::ShowPlainTitle() {
    if (IsSending()) {
        ShowSendingTitle();
    } else {
        SetWindowText(PlainTitle());
    }
}

void CPelkoDlg::OnRecord() {
    CFileDialog dialog(FALSE, nullptr, _T("pelko-recording.txt"),
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kRecordKinds, this);
    dialog.m_title = _T("Record To");
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const auto format = dialog.m_nFilterIndex == 2 ? RecordFormat::Capture : RecordFormat::Text;
    std::filesystem::path path = PathOf(dialog.GetPathName());
    if (!path.has_extension()) {
        path += format == RecordFormat::Capture ? ".pcap" : ".txt";
    }
    const RecordTarget target = CLogRecording::Inspect(path);
    const bool refused = (format == RecordFormat::Text && target.capture) ||
                         (format == RecordFormat::Capture && target.size > 0 && !target.capture);
    if (target.exists && !refused) {
        // Never overwritten: what is recorded goes at its end, if the user agrees.
        CString ask;
        if (format == RecordFormat::Capture && target.whole < target.size) {
            ask.Format(_T("%s already exists, and ends in part of a record (%llu bytes) that a ")
                       _T("recording cut off left.\n\nThat part is removed, and what is ")
                       _T("recorded from now on is added after the last whole record."),
                       NameOf(path).GetString(),
                       static_cast<unsigned long long>(target.size - target.whole));
        } else {
            ask.Format(_T("%s already exists.\n\nWhat is recorded from now on is added at its ")
                       _T("end."),
                       NameOf(path).GetString());
        }
        if (AfxMessageBox(ask, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
            return;
        }
    }
    auto recording = std::make_unique<CLogRecording>(path, format);
    if (!recording->Error().empty()) {
        CString text;
        text.Format(_T("Pelko cannot record to this file:\n%s"),
                    FromUtf8(recording->Error()).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_recording = std::move(recording);
    EnableRecordingCommands();
    ShowPlainTitle();
}

void CPelkoDlg::OnStopRecording() {
    if (!m_recording) {
        return;
    }
    m_recording->Flush();
    m_recording.reset();
    EnableRecordingCommands();
    ShowPlainTitle();
}

void CPelkoDlg::FlushRecording() {
    if (!m_recording || m_recording->Flush()) {
        return;
    }
    // Ended first: the box does not hold up the ticks, which would fail again.
    const CString error = FromUtf8(m_recording->Error());
    m_recording.reset();
    EnableRecordingCommands();
    ShowPlainTitle();
    CString text;
    text.Format(_T("The recording stopped:\n%s"), error.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CPelkoDlg::EnableRecordingCommands() {
    const UINT stop = m_recording ? MF_ENABLED : MF_GRAYED;
    const UINT start = m_recording ? MF_GRAYED : MF_ENABLED;
    for (CMenu* menu : {&m_logMenu, GetSystemMenu(FALSE)}) {
        if (menu != nullptr) {
            menu->EnableMenuItem(IDM_RECORD, start);
            menu->EnableMenuItem(IDM_STOP_RECORDING, stop);
        }
    }
}
