#include "ui/FindInLog.h"

#include "log/LogFind.h"
#include "log/StoredLog.h"
#include "platform/CFindReplaceDialog.h"
#include "platform/CWinApp.h"
#include "ui/LogCommands.h"
#include "ui/SaveProgressDlg.h"

#include <algorithm>

namespace {

constexpr TCHAR kNotSearched[] =
    _T("Part of the log could not be read from disk and was not searched.");

} // namespace

CFindInLog::CFindInLog(CDialog& window, CEdit& edit, CStoredLog& log)
    : m_window(window), m_edit(edit), m_log(log) {}

CFindInLog::~CFindInLog() {
    End();
}

UINT CFindInLog::Message() {
    static const UINT message = RegisterWindowMessage(FINDMSGSTRING);
    return message;
}

void CFindInLog::End() {
    Stop();
    m_dialog.reset();
}

void CFindInLog::OpenDialog() {
    if (m_dialog && !m_dialogClosed && m_dialog->m_hWnd != nullptr) {
        m_dialog->SetFocus();
        return;
    }
    // The last one's window is gone; the object goes now that it has told all it had.
    m_dialog = std::make_unique<CFindReplaceDialog>();
    m_dialogClosed = false;
    const DWORD flags = (m_down ? FR_DOWN : 0) | (m_pattern.matchCase ? FR_MATCHCASE : 0) |
                        (m_pattern.wholeWord ? FR_WHOLEWORD : 0);
    if (!m_dialog->Create(TRUE, m_pattern.text.GetString(), nullptr, flags, &m_window)) {
        m_dialog.reset();
    }
}

void CFindInLog::Again(bool down) {
    if (!m_asked || m_pattern.text.IsEmpty()) {
        OpenDialog();
        return;
    }
    m_down = down;
    StartSoon();
}

void CFindInLog::StartSoon() {
    // From the window's timer, not from within the key or the dialog's message: what the search
    // shows (a message box) then runs its own loop as any other.
    Stop();
    m_startPending = true;
    m_window.SetTimer(FIND_TIMER_ID, 1, nullptr);
}

void CFindInLog::OnFindMessage(LPARAM lParam) {
    CFindReplaceDialog* dialog = CFindReplaceDialog::GetNotifier(lParam);
    if (dialog == nullptr || dialog != m_dialog.get()) {
        return;
    }
    if (dialog->IsTerminating()) {
        // Let go of at the next Find: the window is going now.
        m_dialogClosed = true;
        return;
    }
    if (!dialog->FindNext()) {
        return;
    }
    m_pattern.text = dialog->GetFindString();
    m_pattern.matchCase = dialog->MatchCase() != FALSE;
    m_pattern.wholeWord = dialog->MatchWholeWord() != FALSE;
    m_pattern.regex = false;
    m_down = dialog->SearchDown() != FALSE;
    m_asked = true;
    StartSoon();
}

bool CFindInLog::Stop() {
    const bool searching = IsSearching();
    m_startPending = false;
    m_window.KillTimer(FIND_TIMER_ID);
    m_find.reset();
    if (m_progress) {
        m_progress->EndDialog(IDCANCEL);
        m_progress.reset();
    }
    return searching;
}

void CFindInLog::Start() {
    Stop();
    CTextMatcher matcher;
    CString error;
    int offset = 0;
    if (m_pattern.text.IsEmpty() || !matcher.Set(m_pattern, error, offset)) {
        return;
    }
    // First the rest of the line the selection is on: after it going down, before it going up.
    int selStart = 0;
    int selEnd = 0;
    m_edit.GetSel(selStart, selEnd);
    const int controlLine = m_edit.LineFromChar(m_down ? selEnd : selStart);
    const INT_PTR line = m_log.LineOfControl(controlLine);
    std::optional<std::uint64_t> from;
    if (line >= 0 && line < m_log.Lines()) {
        std::vector<CString> text;
        m_log.GetLines(line, 1, text);
        const int lineStart = m_edit.LineIndex(controlLine);
        const auto view = text.empty() ? std::basic_string_view<TCHAR>() : text.front().View();
        const std::size_t at = static_cast<std::size_t>(std::clamp(
            m_down ? selEnd - lineStart : selStart - lineStart, 0, static_cast<int>(view.size())));
        const std::optional<MatchSpan> span =
            m_down ? matcher.Next(view, at) : matcher.Last(view, at);
        const std::uint64_t record = m_log.RecordOfLine(line);
        if (span) {
            Select(record, *span);
            return;
        }
        from = record;
    } else if (line >= m_log.Lines() && m_log.Lines() > 0 && m_down) {
        // Past the last line going down: on from the top, as after the last line.
        from = m_log.RecordOfLine(m_log.Lines() - 1);
    }
    m_find = std::make_unique<CLogFind>(m_log, FindRequest{m_pattern, m_down, from});
    m_started = std::chrono::steady_clock::now();
    Slice();
}

void CFindInLog::Slice() {
    if (m_startPending) {
        m_startPending = false;
        Start();
        return;
    }
    if (!m_find) {
        return;
    }
    if (m_progress && m_progress->Cancelled()) {
        Stop();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_find->Step(now + LOG_SLICE)) {
        if (!m_progress && now - m_started > LOG_PROGRESS_AFTER) {
            m_progress = std::make_unique<CSaveProgressDlg>(&m_window);
            m_progress->Create();
            m_progress->SetWindowText(_T("Finding in the Log"));
        }
        if (m_progress) {
            CString progress;
            progress.Format(_T("Finding \"%s\": %llu of %llu messages (%d%%)"),
                            m_pattern.text.GetString(),
                            static_cast<unsigned long long>(m_find->Done()),
                            static_cast<unsigned long long>(m_find->Total()),
                            static_cast<int>(m_find->Done() * 100 /
                                             std::max<std::uint64_t>(1, m_find->Total())));
            m_progress->Show(progress);
        }
        m_window.SetTimer(FIND_TIMER_ID, 1, nullptr);
        return;
    }
    Finish();
}

void CFindInLog::Finish() {
    const std::optional<FoundLine> result = m_find->Found();
    const bool unreadable = m_find->Unreadable();
    Stop();
    if (!result) {
        NotFound(unreadable);
        return;
    }
    const FoundLine& found = *result;
    Select(found.record, found.span);
    CString note;
    if (found.wrapped) {
        note = m_down ? _T("Pelko reached the end of the log and went on from its start.")
                      : _T("Pelko reached the start of the log and went on from its end.");
    }
    if (unreadable) {
        // Lines passed over on the way may have held a nearer match.
        if (!note.IsEmpty()) {
            note += _T(" ");
        }
        note += kNotSearched;
    }
    if (!note.IsEmpty()) {
        AfxMessageBox(note, MB_OK | (unreadable ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
    }
}

void CFindInLog::Select(std::uint64_t record, const MatchSpan& span) {
    const int controlLine = static_cast<int>(m_log.ControlLine(m_log.LineOfRecord(record)));
    const int start = m_edit.LineIndex(controlLine);
    if (start < 0) {
        return;
    }
    // The caret at the match's end, as the system's edit control leaves it, and in view.
    m_edit.SetSel(start + static_cast<int>(span.start), start + static_cast<int>(span.end));
    m_edit.ScrollCaret();
}

void CFindInLog::NotFound(bool unreadable) {
    CString text;
    text.Format(_T("Cannot find \"%s\""), m_pattern.text.GetString());
    if (unreadable) {
        // Not "not there": the lines that could not be read were not looked at.
        text += _T(". ");
        text += kNotSearched;
    }
    AfxMessageBox(text, MB_OK | (unreadable ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
}
