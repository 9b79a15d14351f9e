// The log's filter as the window has it: the Filter dialog, the filter reading the log with its
// progress, the lines it finds shown as they are found, and the filter in the window's title.
#pragma once

#include "log/LogFilter.h"
#include "platform/CDialog.h"
#include "platform/Controls.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class CSaveProgressDlg;
class CStoredLog;

// The next slice of a filter's reading comes on the window's timer of this id.
inline constexpr UINT_PTR FILTER_TIMER_ID = 1239;

class CLogFiltering {
public:
    // titleChanged: the window's title is to say what the filter shows.
    CLogFiltering(CDialog& window, CEdit& edit, CStoredLog& log,
                  std::function<void()> titleChanged);
    ~CLogFiltering();
    CLogFiltering(const CLogFiltering&) = delete;
    CLogFiltering& operator=(const CLogFiltering&) = delete;

    // The filter the Filter dialog starts from: the one on, or the last one.
    LogFilterSpec DialogSpec() const;
    // A filter (nullptr: none) and its reading of the log, the reader's place kept.
    void Set(std::unique_ptr<CLogFilter> filter);
    void Clear();
    void Slice();
    // Once a tick: the title's count follows what arrives.
    void Tick();
    // Escape, or Cancel in the progress: the filter being read goes; false when none was.
    bool Stop();
    bool IsOn() const;
    CSaveProgressDlg* Progress() const { return m_progress.get(); }
    // What the title says of the filter: filter "temp": 1,204 of 10,000 messages; empty: none.
    CString TitlePart() const;
    void End();

private:
    // The messages kept, and of them those the filter has decided on.
    struct Reading {
        std::uint64_t kept;
        std::uint64_t decided;
        int Percent() const { return static_cast<int>(decided * 100 / (kept > 0 ? kept : 1)); }
    };
    Reading HowFar() const;
    void Show();
    void EndProgress();
    // A pattern that ran away ends the filter, and the user is told; true when it did.
    bool EndIfRanAway();
    // Records the filter could not read: the user is told, once a filter.
    void TellIfUnreadable();

    CDialog& m_window;
    CEdit& m_edit;
    CStoredLog& m_log;
    std::function<void()> m_titleChanged;
    LogFilterSpec m_last; // the dialog's fields next time
    std::unique_ptr<CSaveProgressDlg> m_progress;
    std::chrono::steady_clock::time_point m_started;
    CString m_title; // as last told
    bool m_toldUnreadable = false;
};
