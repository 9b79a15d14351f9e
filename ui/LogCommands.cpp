/*
 * Runs the log's commands for two kinds of window, told apart by whether there is a CLogSession:
 * with one it is the terminal, without one a capture's viewer. A single table feeds the menus, the
 * shortcuts and the dispatch by id. The owning window calls SetUp once its menus can be filled,
 * and then passes on its keys, messages and timer ticks. Saving, finding and filtering work in
 * short slices, each asked for by a timer on that window, so it stays responsive. Whatever
 * replaces the log's store must first stop the work that reads it and detach the graph.
 */
#include "ui/LogCommands.h"

#include "log/CaptureIndex.h"
#include "log/LogExport.h"
#include "log/LogSession.h"
#include "log/LogStore.h"
#include "log/Utf8.h"
#include "platform/CFileDialog.h"
#include "platform/CWinApp.h"
#include "platform/LogFiles.h"
#include "platform/MenuAccessKeys.h"
#include "ui/FilterDlg.h"
#include "ui/GraphDlg.h"
#include "ui/KeepInView.h"
#include "ui/Resource.h"
#include "ui/SaveName.h"
#include "ui/SaveProgressDlg.h"

#include <algorithm>
#include <filesystem>
#include <span>

// The windows a command is in: a capture's viewer has no recording, clearing or arrivals, and
// the terminal's log follows no file.
enum class LogWindows { Both, Terminal, Viewer };

// One row of the command table. A row that names no windows is in both, and a key of 0 means that
// the command has no shortcut.
struct LogCommand {
    UINT id;           // 0: a separator
    const TCHAR* text; // with its shortcut after a tab
    UINT key;          // with Ctrl when control, and Shift when shift
    bool control;
    bool shift;
    void (CLogCommands::*handler)();
    LogWindows windows = LogWindows::Both;
};

namespace {

// The profile section in which SetUp reads the views and ShowViews writes them.
const TCHAR kSection[] = _T("Log");

// The order here is the order in both menus. Run and Shortcut stop at the first row that fits, so
// an id, or a key with its Ctrl and Shift, may stand only once among the commands of a window. The
// text after the tab is only shown: the key that works is the one in the columns beside it, and
// the two must be changed together.
const LogCommand kCommands[] = {
    {IDM_TIME_OF_DAY, _T("Time of Da&y\tCtrl+Shift+T"), 'T', true, true,
     &CLogCommands::OnTimeOfDay},
    {IDM_TIME_SINCE_FIRST, _T("Time Since &First\tCtrl+Shift+F"), 'F', true, true,
     &CLogCommands::OnTimeSinceFirst},
    {IDM_TIME_SINCE_PREVIOUS, _T("Time Since &Previous\tCtrl+Shift+P"), 'P', true, true,
     &CLogCommands::OnTimeSincePrevious},
    {0, nullptr, 0, false, false, nullptr},
    {IDM_SHOW_SENDER, _T("&Sender\tCtrl+Shift+S"), 'S', true, true, &CLogCommands::OnShowSender},
    {IDM_SHOW_HEX, _T("&Hex\tCtrl+Shift+H"), 'H', true, true, &CLogCommands::OnShowHex},
    {IDM_SHOW_SENT, _T("Sent &Messages\tCtrl+Shift+M"), 'M', true, true, &CLogCommands::OnShowSent},
    {0, nullptr, 0, false, false, nullptr},
    {IDM_SAVE_LOG_AS, _T("Sa&ve Log As...\tCtrl+S"), 'S', true, false, &CLogCommands::OnSaveLogAs},
    {IDM_RECORD, _T("&Record...\tCtrl+R"), 'R', true, false, &CLogCommands::OnRecord,
     LogWindows::Terminal},
    {IDM_STOP_RECORDING, _T("Stop Recor&ding"), 0, false, false, &CLogCommands::OnStopRecording,
     LogWindows::Terminal},
    {IDM_CLEAR_LOG, _T("C&lear Log\tCtrl+L"), 'L', true, false, &CLogCommands::OnClearLog,
     LogWindows::Terminal},
    {IDM_OPEN_LOG, _T("&Open Log...\tCtrl+O"), 'O', true, false, &CLogCommands::OnOpenLog},
    {IDM_FOLLOW_FILE, _T("Follo&w File\tF5"), VK_F5, false, false, &CLogCommands::OnFollowFile,
     LogWindows::Viewer},
    {0, nullptr, 0, false, false, nullptr},
    {IDM_FIND, _T("F&ind...\tCtrl+F"), 'F', true, false, &CLogCommands::OnFind},
    {IDM_FIND_NEXT, _T("Find Ne&xt\tF3"), VK_F3, false, false, &CLogCommands::OnFindNext},
    {IDM_FIND_PREVIOUS, _T("Find Previo&us\tShift+F3"), VK_F3, false, true,
     &CLogCommands::OnFindPrevious},
    {IDM_FILTER, _T("Filt&er...\tCtrl+Shift+L"), 'L', true, true, &CLogCommands::OnFilter},
    {IDM_CLEAR_FILTER, _T("Clear Fil&ter"), 0, false, false, &CLogCommands::OnClearFilter},
    {0, nullptr, 0, false, false, nullptr},
    {IDM_GRAPH, _T("&Graph...\tCtrl+G"), 'G', true, false, &CLogCommands::OnGraph},
};

// The order is fixed by three users: the index chosen in the dialog is cast to LogFormat and also
// picks from kExtensions, and the filtered list below must offer the same kinds in the same
// places.
const TCHAR kSaveKinds[] = _T("Text (*.txt)|*.txt|CSV (*.csv)|*.csv|Capture (*.pcap)|*.pcap||");
// With a filter on, the text and CSV hold the lines shown, and the capture every message.
const TCHAR kFilteredSaveKinds[] =
    _T("Text, the lines shown (*.txt)|*.txt|CSV, the lines shown (*.csv)|*.csv|")
    _T("Capture of every message, filtered or not (*.pcap)|*.pcap||");
// The chosen kind's extension, for a name without one.
const char* const kExtensions[] = {".txt", ".csv", ".pcap"};
// From this many lines on, a save shows its progress window as soon as its first slice leaves work
// over.
constexpr std::uint64_t kLongSave = 100000;

const TCHAR kOpenKinds[] = _T("Captures (*.pcap;*.pcapng;*.cap;*.dmp)|*.pcap;*.pcapng;*.cap;*.dmp|")
                           _T("All files (*.*)|*.*||");

const TCHAR kRecordKinds[] =
    _T("Text with time and sender (*.txt)|*.txt|Capture (*.pcap)|*.pcap||");

} // namespace

// The window, edit and log are kept as references and must outlive this object. A null session
// makes it a viewer's. titleChanged is called without a check, so it must hold a function. The
// filter's callback uses this object, which therefore must not move.
CLogCommands::CLogCommands(CDialog& window, CEdit& edit, CStoredLog& log, CLogSession* session,
                           std::function<void()> titleChanged)
    : m_window(window), m_edit(edit), m_log(log), m_session(session),
      m_titleChanged(std::move(titleChanged)), m_find(window, edit, log),
      m_filtering(window, edit, log, [this] {
          EnableFilterCommands();
          m_titleChanged();
      }) {}

CLogCommands::~CLogCommands() {
    m_menu.DestroyMenu();
}

// Separators are never had. With a session, the rows for the viewer alone are left out, and
// without one, those for the terminal alone.
bool CLogCommands::Has(const LogCommand& command) const {
    return command.id != 0 &&
           command.windows != (m_session != nullptr ? LogWindows::Viewer : LogWindows::Terminal);
}

// Has the session write out what it holds and reports what went wrong. A failed recording and a
// failed store are told apart, and both can come from one call, each with its own box. A viewer
// has no session and nothing to flush.
void CLogCommands::Flush() {
    if (m_session == nullptr) {
        return;
    }
    const CLogSession::Flushed flushed = m_session->Flush();
    if (!flushed.recordingFailure.empty()) {
        // Ended first: the box does not hold up the ticks.
        EnableRecordingCommands();
        m_titleChanged();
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

// Opens a new store for the terminal's log; callers first end any save or search that reads the
// old one. A viewer has no session, so there only the graph starts over.
void CLogCommands::OpenLog() {
    pelko_log::StoreOptions options{UserLogFolder()};
    // The disk budget in megabytes, when the user set one; else the store's own.
    options.budgetBytes =
        std::uint64_t{AfxGetApp()->GetProfileInt(_T("Log"), _T("DiskBudgetMB"), 0)} << 20;
    // The graph lets go of the old log's files before they go, and starts over with the new.
    CGraphDlg* graph = Graph();
    if (graph != nullptr) {
        graph->Detach();
    }
    if (m_session != nullptr) {
        m_session->Open(options);
        m_edit.SetLineSource(&m_log);
    }
    if (graph != nullptr) {
        graph->Restart();
    }
}

// Ends all work without going through EndSave, so no message box opens while the window is going.
// The graph is closed but not released here.
void CLogCommands::End() {
    // Closed, and let go with this object: a box of the graph's may still be returning.
    if (m_graph) {
        m_graph->Close();
    }
    m_saveProgress.reset();
    m_export.reset();
    m_find.End();
    m_filtering.End();
}

CStoredLog& CLogCommands::Log() {
    return m_log;
}

// The kCommands a window has, in order, with the separators between their groups.
template <class Visit> void CLogCommands::ForEachCommand(Visit visit) const {
    // A separator is only remembered when met, and passed on as null just before the next command
    // the window has. A group with no commands here thus leaves no double line, and none comes
    // first or last. It is remembered only once a command has been visited.
    bool separator = false;
    bool any = false;
    for (const LogCommand& command : kCommands) {
        if (command.id == 0) {
            separator = any;
            continue;
        }
        if (!Has(command)) {
            continue;
        }
        if (separator) {
            visit(static_cast<const LogCommand*>(nullptr));
            separator = false;
        }
        visit(&command);
        any = true;
    }
}

// Restores the saved views, then fills the context menu and, when there is one, the system menu.
// The checks and the greying come last because they act on items that must already be there.
void CLogCommands::SetUp(CMenu* systemMenu, std::basic_string_view<TCHAR> reservedKeys) {
    CWinApp* app = AfxGetApp();
    LogViews views;
    // The number comes from the user's settings and may be anything. One outside the range of
    // LogTime, such as -1 or 99, gives Off instead of being cast to a value that the enum does not
    // have.
    const int time = app->GetProfileInt(kSection, _T("Time"), 0);
    views.time = time >= 0 && time <= static_cast<int>(LogTime::SincePrevious)
                     ? static_cast<LogTime>(time)
                     : LogTime::Off;
    views.sender = app->GetProfileInt(kSection, _T("Sender"), 0) != 0;
    views.hex = app->GetProfileInt(kSection, _T("Hex"), 0) != 0;
    views.sent = app->GetProfileInt(kSection, _T("Sent"), 0) != 0;
    m_log.SetViews(views);

    m_menu.CreatePopupMenu();
    // Beside a window menu's own items (the system's, the window's), a command whose key is
    // taken there takes another letter of its name, or none.
    const auto append = [](CMenu& menu, const LogCommand* command,
                           std::basic_string_view<TCHAR> reserved) {
        if (command == nullptr) {
            menu.AppendMenu(MF_SEPARATOR);
        } else {
            menu.AppendMenu(MF_STRING, command->id,
                            WithFreeAccessKey(menu, command->text, reserved).GetString());
        }
    };
    // The context menu holds nothing but these commands, so no access keys are reserved in it.
    ForEachCommand([&](const LogCommand* command) { append(m_menu, command, {}); });
    if (systemMenu != nullptr) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        ForEachCommand(
            [&](const LogCommand* command) { append(*systemMenu, command, reservedKeys); });
    }
    m_edit.SetContextMenu(&m_menu);
    CheckViews();
    EnableRecordingCommands();
    EnableFilterCommands();
    CheckFollowing();
}

// Sets every mark afresh from the log's views, in both menus. At most one of the three times is
// checked, and none when the time is off.
void CLogCommands::CheckViews() {
    const LogViews& views = m_log.Views();
    const std::pair<UINT, bool> checks[] = {
        {IDM_TIME_OF_DAY, views.time == LogTime::OfDay},
        {IDM_TIME_SINCE_FIRST, views.time == LogTime::SinceFirst},
        {IDM_TIME_SINCE_PREVIOUS, views.time == LogTime::SincePrevious},
        {IDM_SHOW_SENDER, views.sender},
        {IDM_SHOW_HEX, views.hex},
        {IDM_SHOW_SENT, views.sent},
    };
    CMenu* systemMenu = m_window.GetSystemMenu(FALSE);
    for (const auto& [id, on] : checks) {
        m_menu.CheckMenuItem(id, on ? MF_CHECKED : MF_UNCHECKED);
        if (systemMenu != nullptr) {
            systemMenu->CheckMenuItem(id, on ? MF_CHECKED : MF_UNCHECKED);
        }
    }
}

// False for an id that is not in the table or not in this kind of window, so the caller can handle
// it elsewhere. The check with Has also keeps the terminal's handlers, which use the session
// without testing it, from running in a viewer.
bool CLogCommands::Run(UINT id) {
    for (const LogCommand& command : kCommands) {
        if (Has(command) && command.id == id) {
            (this->*command.handler)();
            return true;
        }
    }
    return false;
}

// Ctrl and Shift must match exactly, up as well as down: Ctrl+L clears the log, and Ctrl+Shift+L
// opens the filter. Rows without a key are passed over.
bool CLogCommands::Shortcut(UINT key, bool control, bool shift) {
    for (const LogCommand& command : kCommands) {
        if (Has(command) && command.key != 0 && command.key == key && command.control == control &&
            command.shift == shift) {
            (this->*command.handler)();
            return true;
        }
    }
    return false;
}

// The one way by which the commands change the views. Equal views return early, which spares the
// log's lines and the settings. Otherwise the change runs inside KeepInView, since it can number
// the lines anew, and is then saved for the next SetUp.
void CLogCommands::ShowViews(const LogViews& views) {
    if (views == m_log.Views()) {
        return;
    }
    KeepInView(m_edit, Log(), [&] { Log().SetViews(views); });

    CWinApp* app = AfxGetApp();
    app->WriteProfileInt(kSection, _T("Time"), static_cast<int>(views.time));
    app->WriteProfileInt(kSection, _T("Sender"), views.sender ? 1 : 0);
    app->WriteProfileInt(kSection, _T("Hex"), views.hex ? 1 : 0);
    app->WriteProfileInt(kSection, _T("Sent"), views.sent ? 1 : 0);
    CheckViews();
}

// Choosing the time already shown turns it off, and choosing another replaces it: from OfDay,
// OfDay gives Off and SinceFirst gives SinceFirst. The views are changed in a copy, because
// ShowViews compares them with the log's own to see whether there is anything to do.
void CLogCommands::ToggleTime(LogTime time) {
    LogViews views = m_log.Views();
    views.time = views.time == time ? LogTime::Off : time;
    ShowViews(views);
}

void CLogCommands::OnTimeOfDay() {
    ToggleTime(LogTime::OfDay);
}

void CLogCommands::OnTimeSinceFirst() {
    ToggleTime(LogTime::SinceFirst);
}

void CLogCommands::OnTimeSincePrevious() {
    ToggleTime(LogTime::SincePrevious);
}

void CLogCommands::OnShowSender() {
    LogViews views = m_log.Views();
    views.sender = !views.sender;
    ShowViews(views);
}

void CLogCommands::OnShowHex() {
    LogViews views = m_log.Views();
    views.hex = !views.hex;
    ShowViews(views);
}

void CLogCommands::OnShowSent() {
    LogViews views = m_log.Views();
    views.sent = !views.sent;
    ShowViews(views);
}

void CLogCommands::OnClearLog() {
    // A save or a search under way reads the log being cleared: it ends first.
    EndSave(false);
    m_find.Stop();
    // A new store: the old one's files go, and the view is as at start.
    OpenLog();
}
void CLogCommands::OnSaveLogAs() {
    if (m_export) {
        // One save at a time: its progress window is the place to follow or end it.
        if (m_saveProgress) {
            m_saveProgress->SetFocus();
        }
        return;
    }
    CFileDialog dialog(FALSE, nullptr, _T("pelko-log.txt"),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       m_filtering.IsOn() ? kFilteredSaveKinds : kSaveKinds, &m_window);
    dialog.m_title = _T("Save Log As");
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // An index outside 1 to 3 counts as text. Index 3, the capture, takes kExtensions[2], which is
    // .pcap.
    const DWORD kind =
        dialog.m_nFilterIndex >= 1 && dialog.m_nFilterIndex <= 3 ? dialog.m_nFilterIndex : 1;
    std::filesystem::path path = PathOf(dialog.GetPathName());
    if (!WithKindExtension(path, kExtensions[kind - 1])) {
        return;
    }
    m_export = std::make_unique<CLogExport>(m_log, static_cast<LogFormat>(kind), path);
    m_saveStarted = std::chrono::steady_clock::now();
    // The first slice runs at once, so a short save is done without a timer or a progress window.
    SaveSlice();
}

// Does one slice of the save. Step returns true while there is more to write, and the timer is
// then set for the next slice; false means that it is done or has failed, which Error tells apart.
// A Cancel pressed in the progress window takes effect at the start of the next slice.
void CLogCommands::SaveSlice() {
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
        if (!m_saveProgress &&
            (m_export->Total() >= kLongSave || now - m_saveStarted > LOG_PROGRESS_AFTER)) {
            m_saveProgress = std::make_unique<CSaveProgressDlg>(&m_window);
            m_saveProgress->Create();
        }
        if (m_saveProgress) {
            CString progress;
            // The divisor is at least 1, so an empty log does not divide by zero. 250 of 1000
            // lines give 25%.
            progress.Format(_T("Saving the log: %llu of %llu %s (%d%%)"),
                            static_cast<unsigned long long>(m_export->Done()),
                            static_cast<unsigned long long>(m_export->Total()),
                            m_export->Total() == 1 ? _T("line") : _T("lines"),
                            static_cast<int>(m_export->Done() * 100 /
                                             std::max<std::uint64_t>(1, m_export->Total())));
            m_saveProgress->Show(progress);
        }
        m_window.SetTimer(SAVE_TIMER_ID, 1, nullptr);
        return;
    }
    EndSave(m_export->Error().empty());
}

// Ends the save in every case: finish completes the file, and otherwise it is cancelled. With no
// save under way it only clears the timer and the progress window, so OnClearLog can call it
// freely. Cancelling is silent unless the export holds an error.
void CLogCommands::EndSave(bool finish) {
    m_window.KillTimer(SAVE_TIMER_ID);
    // Taken out of the member before any box opens: a SaveSlice called from the box's message loop
    // then finds no save, and a new one can start.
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
void CLogCommands::OnOpenLog() {
    CFileDialog dialog(TRUE, nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, kOpenKinds,
                       &m_window);
    dialog.m_title = _T("Open Log");
    // The logs that runs which ended left are what a user most often opens after a crash.
    const std::filesystem::path folder = UserLogFolder();
    const std::vector<std::filesystem::path> stored = pelko_log::LogStore::CaptureFiles(folder);
    // The folder is offered only when at least one capture in it has a run lock that nobody holds.
    // If all are held, or there are none, the dialog opens where it otherwise would.
    if (std::any_of(stored.begin(), stored.end(), [](const std::filesystem::path& file) {
            return !CRunLock::IsHeld(pelko_log::LogStore::RunLockOf(file));
        })) {
        dialog.m_initialFolder = CString(folder.native().c_str());
    }
    if (dialog.DoModal() != IDOK || !m_openCapture) {
        return;
    }
    m_openCapture(PathOf(dialog.GetPathName()));
}

// Turns following on or off. The title is told as well as the menus, and without a capture nothing
// happens.
void CLogCommands::OnFollowFile() {
    if (pelko_log::CaptureIndex* capture = m_log.Capture()) {
        capture->Follow(!capture->Following());
        CheckFollowing();
        m_titleChanged();
    }
}

void CLogCommands::CheckFollowing() {
    // Without a capture the mark is simply off.
    const pelko_log::CaptureIndex* capture = m_log.Capture();
    const UINT check = capture != nullptr && capture->Following() ? MF_CHECKED : MF_UNCHECKED;
    for (CMenu* menu : {&m_menu, m_window.GetSystemMenu(FALSE)}) {
        if (menu != nullptr) {
            menu->CheckMenuItem(IDM_FOLLOW_FILE, check);
        }
    }
}

// Asks for a file and starts recording to it. The session is used unchecked, as Has offers this
// command only where there is one. The dialog does not ask about overwriting, because an existing
// file is added to and the question below says so.
void CLogCommands::OnRecord() {
    CFileDialog dialog(FALSE, nullptr, _T("pelko-recording.txt"),
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kRecordKinds, &m_window);
    dialog.m_title = _T("Record To");
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const auto format = dialog.m_nFilterIndex == 2 ? RecordFormat::Capture : RecordFormat::Text;
    std::filesystem::path path = PathOf(dialog.GetPathName());
    // Only a name with no extension gets one; one typed by the user stays, even if it does not fit
    // the chosen kind.
    if (!path.has_extension()) {
        path += format == RecordFormat::Capture ? ".pcap" : ".txt";
    }
    // What is found here decides the question and is then passed to StartRecording. A file that
    // Refusal has a reason against skips the question, since there is nothing to agree to.
    const RecordTarget target = CLogRecording::Inspect(path);
    if (target.exists && CLogRecording::Refusal(target, format).empty()) {
        // Never overwritten: what is recorded goes at its end, if the user agrees.
        CString ask;
        // whole is where the last complete record ends. With a whole of 4096 and a size of 4100,
        // the user is told of 4 bytes.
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
    // On the file as the user was told of it.
    const std::string error = m_session->StartRecording(path, format, target);
    if (!error.empty()) {
        CString text;
        text.Format(_T("Pelko cannot record to this file:\n%s"), FromUtf8(error).GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    EnableRecordingCommands();
    m_titleChanged();
}

void CLogCommands::OnStopRecording() {
    if (!(m_session->Recording() != nullptr)) {
        return;
    }
    m_session->StopRecording();
    EnableRecordingCommands();
    m_titleChanged();
}

// Keeps just one of Record and Stop Recording enabled, in both menus. It must be called whenever a
// recording starts, stops or fails, as nothing here watches the session.
void CLogCommands::EnableRecordingCommands() {
    if (m_session == nullptr) {
        return;
    }
    const UINT stop = (m_session->Recording() != nullptr) ? MF_ENABLED : MF_GRAYED;
    const UINT start = (m_session->Recording() != nullptr) ? MF_GRAYED : MF_ENABLED;
    for (CMenu* menu : {&m_menu, m_window.GetSystemMenu(FALSE)}) {
        if (menu != nullptr) {
            menu->EnableMenuItem(IDM_RECORD, start);
            menu->EnableMenuItem(IDM_STOP_RECORDING, stop);
        }
    }
}

void CLogCommands::OnFind() {
    m_find.OpenDialog();
}

void CLogCommands::OnFindNext() {
    m_find.Again(true);
}

void CLogCommands::OnFindPrevious() {
    m_find.Again(false);
}

// The search is stopped only after OK, so a cancelled dialog leaves both search and filter as they
// were. It must stop before the filter changes, because the lines it goes through are about to
// change.
void CLogCommands::OnFilter() {
    CFilterDlg dialog(&m_window);
    dialog.SetSpec(m_filtering.DialogSpec());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    std::unique_ptr<CLogFilter> filter = dialog.TakeFilter();
    m_find.Stop();
    m_filtering.Set(std::move(filter));
}

void CLogCommands::OnClearFilter() {
    if (!m_filtering.IsOn()) {
        return;
    }
    m_find.Stop();
    m_filtering.Clear();
}

// Also run through the callback given to m_filtering, so the menus follow a filter that changes
// outside these handlers.
void CLogCommands::EnableFilterCommands() {
    const UINT clear = m_filtering.IsOn() ? MF_ENABLED : MF_GRAYED;
    for (CMenu* menu : {&m_menu, m_window.GetSystemMenu(FALSE)}) {
        if (menu != nullptr) {
            menu->EnableMenuItem(IDM_CLEAR_FILTER, clear);
        }
    }
}

// With Alt down no shortcut is tried. This also leaves alone the characters typed with AltGr,
// which Windows reports as Ctrl and Alt together. GetKeyState is negative while a key is down.
bool CLogCommands::Key(const MSG& msg) {
    return msg.message == WM_KEYDOWN && GetKeyState(VK_MENU) >= 0 &&
           Shortcut(static_cast<UINT>(msg.wParam), GetKeyState(VK_CONTROL) < 0,
                    GetKeyState(VK_SHIFT) < 0);
}

bool CLogCommands::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    // The log's commands, from its context menu.
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {
        return Run(LOWORD(wParam));
    }
    if (message != CFindInLog::Message()) {
        return false;
    }
    m_find.OnFindMessage(lParam);
    return true;
}

// Each timer is stopped before its slice runs, as a window's timer repeats until it is killed. A
// slice with work left sets it again, and one that opens a box is not called anew from the box's
// loop by the old timer.
bool CLogCommands::Timer(UINT_PTR id) {
    switch (id) {
    case SAVE_TIMER_ID:
        m_window.KillTimer(SAVE_TIMER_ID);
        SaveSlice();
        return true;
    case FIND_TIMER_ID:
        m_window.KillTimer(FIND_TIMER_ID);
        m_find.Slice();
        return true;
    case FILTER_TIMER_ID:
        m_window.KillTimer(FILTER_TIMER_ID);
        m_filtering.Slice();
        return true;
    default:
        return false;
    }
}

bool CLogCommands::Escape() {
    // One press stops one thing: the filter's work is stopped only when no search was under way.
    return m_find.Stop() || m_filtering.Stop();
}

// Keeps to one graph, brought forward when it is open already. A new one is held locally until its
// window exists, so a failed Create leaves no graph behind.
void CLogCommands::OnGraph() {
    if (m_graph && !m_graph->IsClosed()) {
        m_graph->Activate();
        return;
    }
    m_graph.reset();
    CString title = _T("Graph - Pelko");
    if (m_session == nullptr) {
        title = _T("Graph of ") + m_window.GetWindowText();
    }
    auto graph = std::make_unique<CGraphDlg>(m_log, title,
                                             [this](std::uint64_t record) { ShowRecord(record); });
    if (!graph->Create()) {
        return;
    }
    // Beside the log's window, a little down and across: both titles stay in sight.
    RECT place{};
    m_window.GetWindowRect(&place);
    graph->MoveTo(place.left + 48, place.top + 48);
    m_graph = std::move(graph);
    m_graph->Activate();
}

// Goes from record to line, from line to the control's line and from there to a character index,
// where the caret is put with nothing selected. A record without a line leaves the focus and the
// caret alone.
void CLogCommands::ShowRecord(std::uint64_t record) {
    const INT_PTR line = m_log.LineOfRecord(record);
    if (line < 0) {
        return;
    }
    // The focus first: the window's activation gives an edit its whole text selected.
    m_edit.SetFocus();
    const int start = m_edit.LineIndex(static_cast<int>(m_log.ControlLine(line)));
    m_edit.SetSel(start, start);
    m_edit.ScrollCaret();
}

// Null for a graph that was closed but not yet released, so OpenLog does not start that one over.
CGraphDlg* CLogCommands::Graph() const {
    return m_graph && !m_graph->IsClosed() ? m_graph.get() : nullptr;
}

bool CLogCommands::GraphBusy() const {
    return m_graph && !m_graph->IsClosed();
}
