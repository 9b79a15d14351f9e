// A capture file's viewer: a window of its own beside the terminal, with the file's messages in
// a log control that has every view, Find, Filter, Copy and Save As of the terminal's log, and
// the file's own state in its last line and title. Its log reads the file as it is indexed.
#pragma once

#include "log/StoredLog.h"
#include "platform/CDialog.h"
#include "platform/Controls.h"
#include "ui/LogCommands.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace pelko_log {
class CaptureIndex;
}

// The viewer takes what the file's index found on this timer.
inline constexpr UINT_PTR VIEWER_TIMER_ID = 1240;
inline constexpr UINT VIEWER_PERIOD_MS = 50;

class CCaptureViewerDlg : public CDialog {
public:
    // open: what Open Log does with the file the user chose.
    CCaptureViewerDlg(std::unique_ptr<pelko_log::CaptureIndex> capture,
                      std::function<void(const std::filesystem::path&)> open);
    ~CCaptureViewerDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Escape first stops a search or a filter's reading; then it closes the viewer.
    void OnCancel() override;
    void OnTimer(UINT_PTR id);
    void OnSysCommand(UINT id, LPARAM lParam);
    // The user closed it, and none of its code runs (a box it showed may still be returning):
    // the terminal lets it go.
    bool IsClosed() const { return m_closed && m_busy == 0 && !m_logCommands.GraphBusy(); }
    // Ends what it reads and shows; its window goes.
    void Close();
    // Its log's graph while it is open; null otherwise.
    CGraphDlg* Graph() const { return m_logCommands.Graph(); }
    // The log's commands as its context menu offers them, after the log's own items.
    const CMenu& LogMenu() const { return m_logCommands.Menu(); }

    CEdit m_logEdit;
    CStoredLog m_log;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // Takes what the index found: new lines, and the last line's and title's news.
    void ShowIndexed();
    void ShowTitle();
    BOOL TranslateKey(MSG* pMsg);

    std::unique_ptr<pelko_log::CaptureIndex> m_pending; // until the window is made
    CLogCommands m_logCommands;
    HICON m_hIcon;
    CString m_name;
    CString m_title;
    bool m_closed = false;
    int m_busy = 0; // messages of its own being handled

    DECLARE_MESSAGE_MAP()
};
