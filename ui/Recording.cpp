// Record... and Stop Recording: every message logged from then on also goes to a file the user
// names; the title says so while it lasts.
#include "ui/PelkoDlg.h"

#include "log/LogRecording.h"
#include "log/Utf8.h"
#include "platform/CFileDialog.h"
#include "platform/CWinApp.h"
#include "ui/Resource.h"

#include <filesystem>

namespace {

// Pairs of shown text and pattern, closed by a double bar. Their order matters: the dialog counts
// filters from 1, so Capture is the 2 that OnRecord tests for.
const TCHAR kRecordKinds[] =
    _T("Text with time and sender (*.txt)|*.txt|Capture (*.pcap)|*.pcap||");

} // namespace

// Built from m_title each time, not from the text in the title bar, so a second recording cannot
// leave two suffixes there. The session's recording is null when none runs, hence the test before
// Path().
CString CPelkoDlg::PlainTitle() const {
    if (!IsRecording()) {
        return m_title;
    }
    CString title;
    title.Format(_T("%s - recording %s"), m_title.GetString(),
                 NameOf(m_session.Recording()->Path()).GetString());
    return title;
}

// While a repeated send runs, the title with its count stays, whatever the recording does.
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
    // Done before Inspect, so the check and the question concern the file really written: "trace"
    // saved as Capture becomes "trace.pcap", while "trace.log" keeps its name.
    if (!path.has_extension()) {
        path += format == RecordFormat::Capture ? ".pcap" : ".txt";
    }
    const RecordTarget target = CLogRecording::Inspect(path);
    // Text is not added to a capture, nor a capture to a non-empty file that is not one; an empty
    // file does not bar a capture. A refused file skips the question and goes on to
    // StartRecording, whose error is shown.
    const bool refused = (format == RecordFormat::Text && target.capture) ||
                         (format == RecordFormat::Capture && target.size > 0 && !target.capture);
    if (target.exists && !refused) {
        // Never overwritten: what is recorded goes at its end, if the user agrees.
        CString ask;
        // With 1000 bytes in the file and 940 in whole records, the user is told of 60 bytes that
        // go.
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
    const std::string error = m_session.StartRecording(path, format);
    if (!error.empty()) {
        CString text;
        text.Format(_T("Pelko cannot record to this file:\n%s"), FromUtf8(error).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    EnableRecordingCommands();
    ShowPlainTitle();
}

void CPelkoDlg::OnStopRecording() {
    if (!IsRecording()) {
        return;
    }
    m_session.StopRecording();
    EnableRecordingCommands();
    ShowPlainTitle();
}

// Reads the state afresh, so it must run after the recording has started or stopped.
void CPelkoDlg::EnableRecordingCommands() {
    const UINT stop = IsRecording() ? MF_ENABLED : MF_GRAYED;
    const UINT start = IsRecording() ? MF_GRAYED : MF_ENABLED;
    for (CMenu* menu : {&m_logMenu, GetSystemMenu(FALSE)}) {
        if (menu != nullptr) {
            menu->EnableMenuItem(IDM_RECORD, start);
            menu->EnableMenuItem(IDM_STOP_RECORDING, stop);
        }
    }
}
