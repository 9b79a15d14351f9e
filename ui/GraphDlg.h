// A log's graph: a window of its own beside the log's, with the graph control over the log's
// series (CGraphData). It takes what the log gained on its timer, brings the message at its
// cursor into view in the log when asked, and saves the graph as an image or as CSV.
#pragma once

#include "platform/CDialog.h"

#include <cstdint>
#include <functional>
#include <memory>

class CGraphData;
class CStoredLog;

// The graph takes what the log gained on this timer.
inline constexpr UINT_PTR GRAPH_TIMER_ID = 1242;
inline constexpr UINT GRAPH_PERIOD_MS = 100;

class CGraphDlg : public CDialog {
public:
    // show: brings the message of that record into view in the log.
    CGraphDlg(CStoredLog& log, const CString& title, std::function<void(std::uint64_t)> show);
    ~CGraphDlg() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    void OnTimer(UINT_PTR id);
    // The log is to be opened anew (cleared): the graph lets go of it first, then starts over.
    void Detach();
    void Restart();
    // The user closed it, and none of its code runs: the log's window lets it go.
    bool IsClosed() const { return m_closed && m_busy == 0; }
    void Close();
    // The graph takes the focus.
    void Activate();
    CGraphData* Data() const { return m_data.get(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void SaveAs();
    // A message to the graph control.
    LRESULT ToGraph(UINT message, WPARAM wParam, LPARAM lParam);

    CStoredLog& m_log;
    CString m_title;
    std::function<void(std::uint64_t)> m_show;
    std::unique_ptr<CGraphData> m_data;
    HICON m_hIcon;
    bool m_closed = false;
    int m_busy = 0;
    bool m_toldGaveUp = false; // that the pattern's series stopped

    DECLARE_MESSAGE_MAP()
};
