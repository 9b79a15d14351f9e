// The log's commands: its menu (in the log's context menu and the window menu) and shortcuts,
// the views remembered per user, Save Log As with its progress, Record and Stop Recording, Clear
// Log, Find and Filter, Open Log and Follow File, and the failures of the log's files told to the
// user. The window owns it and passes on what it is given. The terminal's log has a session
// (what arrives and is sent, recordings); a capture's viewer has none.
#pragma once

#include "log/LogFormatter.h"
#include "platform/CDialog.h"
#include "platform/Controls.h"
#include "ui/FindInLog.h"
#include "ui/LogFiltering.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

class CLogExport;
class CStoredLog;
class CLogSession;
class CSaveProgressDlg;
class CGraphDlg;
struct LogCommand;

// A tick shows what arrived, and a save writes, in slices of about this long, and waiting input
// goes through between them.
inline constexpr std::chrono::milliseconds LOG_SLICE{20};
// Work on the log that takes longer than this shows how far it is, with Cancel.
inline constexpr std::chrono::milliseconds LOG_PROGRESS_AFTER{300};
// The next slice of a save comes on the window's timer of this id.
inline constexpr UINT_PTR SAVE_TIMER_ID = 1237;

class CLogCommands {
public:
    // titleChanged: a recording began or ended, or the filter changed; the window's title is to
    // say so.
    CLogCommands(CDialog& window, CEdit& edit, CStoredLog& log, CLogSession* session,
                 std::function<void()> titleChanged);
    ~CLogCommands();
    CLogCommands(const CLogCommands&) = delete;
    CLogCommands& operator=(const CLogCommands&) = delete;

    // The menus and the views as the user left them. reservedKeys: access keys of the window
    // menu's items that come after the log's.
    void SetUp(CMenu* systemMenu, std::basic_string_view<TCHAR> reservedKeys = {});
    // The log's items of its context menu.
    const CMenu& Menu() const { return m_menu; }
    // What Open Log does with the file the user chose.
    void SetOpener(std::function<void(const std::filesystem::path&)> open) {
        m_openCapture = std::move(open);
    }
    // A new log, in a store within the user's disk budget.
    void OpenLog();
    // A command of the log's, from a menu; false when the id is none of them.
    bool Run(UINT id);
    // A key with Ctrl and Shift or not; false when it is no shortcut of the log's.
    bool Shortcut(UINT key, bool control, bool shift);
    // A key the window is given before its controls: a shortcut of the log's (without Alt) is
    // done; false when it is none.
    bool Key(const MSG& msg);
    // A message of the window's that the log's commands take (a command of the log's menu, the
    // find dialog's); false when it is none of theirs.
    bool Message(UINT message, WPARAM wParam, LPARAM lParam);
    // A timer of the log's commands; false when it is none of theirs.
    bool Timer(UINT_PTR id);
    // Escape: a search or a filter's reading under way stops; false when there was none.
    bool Escape();
    // What the title says of the filter; empty when there is none.
    CString FilterTitle() const { return m_filtering.TitlePart(); }
    CFindInLog& Find() { return m_find; }
    CLogFiltering& Filtering() { return m_filtering; }
    // Once a tick: what was kept goes through to the disk; failures are told.
    void Flush();
    // The save's timer.
    void SaveSlice();
    // The window's run ends: a save not finished leaves nothing behind.
    void End();

    bool IsSaving() const { return m_export != nullptr; }
    CSaveProgressDlg* SaveProgress() const { return m_saveProgress.get(); }

    void OnTimeOfDay();
    void OnTimeSinceFirst();
    void OnTimeSincePrevious();
    void OnShowSender();
    void OnShowHex();
    void OnShowSent();
    void OnClearLog();
    void OnSaveLogAs();
    void OnRecord();
    void OnStopRecording();
    void OnFind();
    void OnFindNext();
    void OnFindPrevious();
    void OnFilter();
    void OnClearFilter();
    void OnOpenLog();
    void OnFollowFile();
    void OnGraph();
    // The log's graph while it is open; null otherwise.
    CGraphDlg* Graph() const;
    // The graph is open, or its code still runs (a box it showed is returning).
    bool GraphBusy() const;
    // The Follow File item's check, as the capture is followed or not.
    void CheckFollowing();

private:
    // Whether the window has the command.
    bool Has(const LogCommand& command) const;
    template <class Visit> void ForEachCommand(Visit visit) const;
    void EnableFilterCommands();
    void CheckViews();
    void ShowViews(const LogViews& views);
    void ToggleTime(LogTime time);
    CStoredLog& Log();
    void EndSave(bool finish);
    void EnableRecordingCommands();
    // The message of a record into view in the log, with the caret on it and the focus.
    void ShowRecord(std::uint64_t record);

    CDialog& m_window;
    CEdit& m_edit;
    CStoredLog& m_log;
    CLogSession* m_session; // null in a viewer
    std::function<void(const std::filesystem::path&)> m_openCapture;
    std::function<void()> m_titleChanged;
    CMenu m_menu;                         // the log's items of its context menu
    std::unique_ptr<CLogExport> m_export; // a save under way
    std::unique_ptr<CSaveProgressDlg> m_saveProgress;
    std::chrono::steady_clock::time_point m_saveStarted;
    CFindInLog m_find;
    CLogFiltering m_filtering;
    std::unique_ptr<CGraphDlg> m_graph;
};
