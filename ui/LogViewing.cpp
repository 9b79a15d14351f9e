// The log's views and commands: in the log's context menu and the system menu, on their
// shortcuts, remembered per user. A view switch keeps the message at the top of the view there.
#include "ui/PelkoDlg.h"

#include "platform/CWinApp.h"
#include "ui/Resource.h"

#include <algorithm>
#include <span>

namespace {

const TCHAR kSection[] = _T("Log");

// One row serves the menus, the dispatch by id and the shortcuts. The shortcut is spelled twice,
// in text for the reader and in key and shift for the match, so both must change together.
struct LogCommand {
    UINT id;           // 0: a separator
    const TCHAR* text; // with its shortcut after a tab
    UINT key;          // with Ctrl, and Shift when shift
    bool shift;
    void (CPelkoDlg::*handler)();
};

// The order here is the order in both menus. Ctrl+S and Ctrl+Shift+S differ only in shift, and a
// key of 0 means the command has no shortcut.
const LogCommand kCommands[] = {
    {IDM_TIME_OF_DAY, _T("&Time of Day\tCtrl+Shift+T"), 'T', true, &CPelkoDlg::OnTimeOfDay},
    {IDM_TIME_SINCE_FIRST, _T("Time Since &First\tCtrl+Shift+F"), 'F', true,
     &CPelkoDlg::OnTimeSinceFirst},
    {IDM_TIME_SINCE_PREVIOUS, _T("Time Since &Previous\tCtrl+Shift+P"), 'P', true,
     &CPelkoDlg::OnTimeSincePrevious},
    {0, nullptr, 0, false, nullptr},
    {IDM_SHOW_SENDER, _T("&Sender\tCtrl+Shift+S"), 'S', true, &CPelkoDlg::OnShowSender},
    {IDM_SHOW_HEX, _T("&Hex\tCtrl+Shift+H"), 'H', true, &CPelkoDlg::OnShowHex},
    {IDM_SHOW_SENT, _T("Sent &Messages\tCtrl+Shift+M"), 'M', true, &CPelkoDlg::OnShowSent},
    {0, nullptr, 0, false, nullptr},
    {IDM_SAVE_LOG_AS, _T("Sa&ve Log As...\tCtrl+S"), 'S', false, &CPelkoDlg::OnSaveLogAs},
    {IDM_RECORD, _T("&Record...\tCtrl+R"), 'R', false, &CPelkoDlg::OnRecord},
    {IDM_STOP_RECORDING, _T("St&op Recording"), 0, false, &CPelkoDlg::OnStopRecording},
    {IDM_CLEAR_LOG, _T("C&lear Log\tCtrl+L"), 'L', false, &CPelkoDlg::OnClearLog},
};

} // namespace

void CPelkoDlg::SetUpLogCommands(CMenu* systemMenu) {
    CWinApp* app = AfxGetApp();
    LogViews views;
    const int time = app->GetProfileInt(kSection, _T("Time"), 0);
    // A stored number outside the enum, such as -1, becomes Off instead of being cast to a value
    // no view knows.
    views.time = time >= 0 && time <= static_cast<int>(LogTime::SincePrevious)
                     ? static_cast<LogTime>(time)
                     : LogTime::Off;
    views.sender = app->GetProfileInt(kSection, _T("Sender"), 0) != 0;
    views.hex = app->GetProfileInt(kSection, _T("Hex"), 0) != 0;
    views.sent = app->GetProfileInt(kSection, _T("Sent"), 0) != 0;
    // Set on the log directly: ShowLogViews would write back to the profile what was just read
    // from it.
    m_log.SetViews(views);

    m_logMenu.CreatePopupMenu();
    for (const LogCommand& command : kCommands) {
        m_logMenu.AppendMenu(command.id == 0 ? MF_SEPARATOR : MF_STRING, command.id, command.text);
    }
    if (systemMenu != nullptr) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        for (const LogCommand& command : kCommands) {
            systemMenu->AppendMenu(command.id == 0 ? MF_SEPARATOR : MF_STRING, command.id,
                                   command.text);
        }
    }
    m_logEdit.SetContextMenu(&m_logMenu);
    CheckLogViews();
    EnableRecordingCommands();
}

// Brings the check marks in both menus in line with the log's views, so it must run after each
// change of them. At most one of the three time items is checked, and none when the time is off.
void CPelkoDlg::CheckLogViews() {
    const LogViews& views = m_log.Views();
    const std::pair<UINT, bool> checks[] = {
        {IDM_TIME_OF_DAY, views.time == LogTime::OfDay},
        {IDM_TIME_SINCE_FIRST, views.time == LogTime::SinceFirst},
        {IDM_TIME_SINCE_PREVIOUS, views.time == LogTime::SincePrevious},
        {IDM_SHOW_SENDER, views.sender},
        {IDM_SHOW_HEX, views.hex},
        {IDM_SHOW_SENT, views.sent},
    };
    CMenu* systemMenu = GetSystemMenu(FALSE);
    for (const auto& [id, on] : checks) {
        m_logMenu.CheckMenuItem(id, on ? MF_CHECKED : MF_UNCHECKED);
        if (systemMenu != nullptr) {
            systemMenu->CheckMenuItem(id, on ? MF_CHECKED : MF_UNCHECKED);
        }
    }
}

INT_PTR CPelkoDlg::SourceLine(int controlLine) {
    // The control shows the notice (if any) before the log's first line.
    const INT_PTR noticeLines = m_log.Notice().IsEmpty() ? 0 : 1;
    return m_log.First() + std::max<INT_PTR>(0, controlLine - noticeLines);
}

int CPelkoDlg::ControlLine(INT_PTR sourceLine) {
    const INT_PTR noticeLines = m_log.Notice().IsEmpty() ? 0 : 1;
    return static_cast<int>(std::max<INT_PTR>(0, sourceLine - m_log.First() + noticeLines));
}

// Separators share id 0, so it is kept from matching. False tells the caller that the id is not
// one of the log's.
bool CPelkoDlg::LogCommandFor(UINT id) {
    for (const LogCommand& command : kCommands) {
        if (command.id != 0 && command.id == id) {
            (this->*command.handler)();
            return true;
        }
    }
    return false;
}

// Shift has to match exactly, or Ctrl+Shift+S would also fit the row of Ctrl+S.
bool CPelkoDlg::LogShortcut(UINT key, bool control, bool shift) {
    if (!control) {
        return false;
    }
    for (const LogCommand& command : kCommands) {
        if (command.id != 0 && command.key != 0 && command.key == key && command.shift == shift) {
            (this->*command.handler)();
            return true;
        }
    }
    return false;
}

void CPelkoDlg::ShowLogViews(const LogViews& views) {
    if (views == m_log.Views()) {
        return;
    }
    // The message at the top of the view stays there, and the caret stays on its message: the
    // lines are numbered anew when sent ones show or go.
    const bool atTop = m_logEdit.GetFirstVisibleLine() == 0;
    const bool hasLines = m_log.Lines() > 0;
    // Records are noted before SetViews, because afterwards the same line numbers may stand for
    // other messages. LineFromChar(-1) asks for the line of the caret.
    const std::uint64_t top = m_log.RecordOfLine(SourceLine(m_logEdit.GetFirstVisibleLine()));
    const std::uint64_t caret = m_log.RecordOfLine(SourceLine(m_logEdit.LineFromChar(-1)));
    m_log.SetViews(views);
    m_logEdit.SetLineSource(&m_log);
    if (hasLines && m_log.Lines() > 0) {
        const int caretLine = ControlLine(m_log.LineOfRecord(caret));
        const int start = m_logEdit.LineIndex(caretLine);
        // LineIndex gives -1 for a line the control does not have, and that must not reach SetSel.
        if (start > 0) {
            m_logEdit.SetSel(start, start);
        }
        const int first = atTop ? 0 : ControlLine(m_log.LineOfRecord(top));
        m_logEdit.LineScroll(first - m_logEdit.GetFirstVisibleLine(), 0);
    }

    CWinApp* app = AfxGetApp();
    app->WriteProfileInt(kSection, _T("Time"), static_cast<int>(views.time));
    app->WriteProfileInt(kSection, _T("Sender"), views.sender ? 1 : 0);
    app->WriteProfileInt(kSection, _T("Hex"), views.hex ? 1 : 0);
    app->WriteProfileInt(kSection, _T("Sent"), views.sent ? 1 : 0);
    CheckLogViews();
}

// Choosing the time already shown turns it off; choosing another replaces it, as views.time holds
// one value. The change is made on a copy, because ShowLogViews compares it with the log's current
// views and does nothing when they are equal.
void CPelkoDlg::ToggleTime(LogTime time) {
    LogViews views = m_log.Views();
    views.time = views.time == time ? LogTime::Off : time;
    ShowLogViews(views);
}

void CPelkoDlg::OnTimeOfDay() {
    ToggleTime(LogTime::OfDay);
}

void CPelkoDlg::OnTimeSinceFirst() {
    ToggleTime(LogTime::SinceFirst);
}

void CPelkoDlg::OnTimeSincePrevious() {
    ToggleTime(LogTime::SincePrevious);
}

void CPelkoDlg::OnShowSender() {
    LogViews views = m_log.Views();
    views.sender = !views.sender;
    ShowLogViews(views);
}

void CPelkoDlg::OnShowHex() {
    LogViews views = m_log.Views();
    views.hex = !views.hex;
    ShowLogViews(views);
}

void CPelkoDlg::OnShowSent() {
    LogViews views = m_log.Views();
    views.sent = !views.sent;
    ShowLogViews(views);
}

void CPelkoDlg::OnClearLog() {
    // A save under way reads the log being cleared: it ends first.
    EndSave(false);
    // A new store: the old one's files go, and the view is as at start.
    OpenLogStore();
}
