// Find in the log: the find dialog beside the window, Find Next and Find Previous from the keys,
// the search under way with its progress, and what it found selected in the log. The window
// owns it and passes on the find dialog's messages and the search's timer.
#pragma once

#include "log/TextMatcher.h"
#include "platform/CDialog.h"
#include "platform/Controls.h"

#include <chrono>
#include <memory>

class CFindReplaceDialog;
class CLogFind;
class CSaveProgressDlg;
class CStoredLog;
struct FoundLine;

// The next slice of a search comes on the window's timer of this id.
inline constexpr UINT_PTR FIND_TIMER_ID = 1238;

class CFindInLog {
public:
    CFindInLog(CDialog& window, CEdit& edit, CStoredLog& log);
    ~CFindInLog();
    CFindInLog(const CFindInLog&) = delete;
    CFindInLog& operator=(const CFindInLog&) = delete;

    // The find dialog (brought forward when it is open).
    void OpenDialog();
    // The last search again, down or up; the dialog when there was none.
    void Again(bool down);
    // The message the find dialog tells its owner with.
    static UINT Message();
    void OnFindMessage(LPARAM lParam);
    void Slice();
    // Escape: a search under way stops; false when there was none.
    bool Stop();
    bool IsSearching() const { return m_startPending || m_find != nullptr; }
    CSaveProgressDlg* Progress() const { return m_progress.get(); }
    void End();

private:
    void StartSoon();
    void Start();
    void Finish();
    void Select(std::uint64_t record, const MatchSpan& span);
    // unreadable: some lines could not be read, and the user is told.
    void NotFound(bool unreadable);

    CDialog& m_window;
    CEdit& m_edit;
    CStoredLog& m_log;
    std::unique_ptr<CFindReplaceDialog> m_dialog;
    bool m_dialogClosed = false;
    TextPattern m_pattern;
    bool m_down = true;
    bool m_asked = false;        // a search was asked for
    bool m_startPending = false; // asked for; starts at the timer
    std::unique_ptr<CLogFind> m_find;
    std::unique_ptr<CSaveProgressDlg> m_progress;
    std::chrono::steady_clock::time_point m_started;
};
