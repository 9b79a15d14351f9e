// The terminal window: the log, the device list, the line to send and its addressing fields.
#pragma once

#include "log/LogSession.h"
#include "platform/CDialog.h"
#include "platform/Controls.h"
#include "ui/CaptureViewers.h"
#include "ui/LogCommands.h"
#include "ui/RepeatedSending.h"
#include "ui/SendHistory.h"

#include <cstdint>
#include <memory>

class CSaveProgressDlg;
struct DeviceRecord;
struct ReceivedMessage;

// The dialog's only timer; every tick drains the link's queue into the log.
inline constexpr UINT_PTR REFRESH_TIMER_ID = 1234;
inline constexpr UINT REFRESH_PERIOD_MS = 500;
// Lines of the log brought into view after each message.
inline constexpr int LOG_VIEW_LINES = 25;
// The pace of Send Repeatedly.
inline constexpr UINT_PTR REPEAT_TIMER_ID = 1235;
// The next slice of what arrived follows on this timer.
inline constexpr UINT_PTR SLICE_TIMER_ID = 1236;
// The files named on the command line open once the window shows.
inline constexpr UINT_PTR OPEN_FILES_TIMER_ID = 1241;

class CPelkoDlg : public CDialog {
public:
    CPelkoDlg();
    ~CPelkoDlg() override;

    BOOL OnInitDialog() override;
    // The window's run; the log's files of this run go as it ends normally.
    INT_PTR DoModal() override;
    // Up and Down in the message field walk the lines sent before; Escape puts back the line
    // being typed, or stops a repeated send.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    HICON m_hIcon;
    CListBox m_deviceList;
    CIPAddressCtrl m_remoteAddress;
    int m_remotePort;
    int m_localPort;
    CEdit m_logEdit;
    DeviceRecord* m_devices;
    CString m_message;
    // The log without the window: records kept on disk, the recording.
    CLogSession m_session;
    // Every message shown: its line, kept on disk, read back as the log control draws it.
    CStoredLog& m_log;
    UINT m_frameId;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSend();
    void OnSetLocalPort();
    void OnTimer(UINT_PTR id);
    void OnDiscover();
    void OnSelChangeDeviceList();
    void OnSendRepeatedly();
    void StopSending();
    BOOL IsSending() const { return m_repeat.IsRunning(); }

    bool IsRecording() const { return m_session.Recording() != nullptr; }
    // A save under way, and its progress window once it shows.
    bool IsSaving() const { return m_logCommands.IsSaving(); }
    CSaveProgressDlg* SaveProgress() const { return m_logCommands.SaveProgress(); }
    // The capture files opened beside the terminal.
    CCaptureViewers& Viewers() { return m_viewers; }
    // The log's graph while it is open; null otherwise.
    CGraphDlg* Graph() const { return m_logCommands.Graph(); }
    // The log's commands as its context menu offers them, after the log's own items.
    const CMenu& LogMenu() const { return m_logCommands.Menu(); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // Sends m_message to the remote end as the fields stand, and keeps it in the history; false
    // (after telling the user, and ending a repeated send) when the line is too long.
    bool SendMessageLine();
    void OnRepeatTick();
    void ShowSendingTitle();
    // Shows what the link received, a slice at a time.
    void ShowArrivals();
    // After lines were added from `from` on: the control told, the newest lines in view.
    void ShowNewLines(INT_PTR from);
    // The title without a repeated send's count: the program's, and the file recorded to.
    CString PlainTitle() const;
    void ShowPlainTitle();

    CSendHistory m_history;
    // The log's menu, views, saves and recordings.
    CLogCommands m_logCommands;
    CString m_title; // the window's own
    CRepeatedSending m_repeat;
    CCaptureViewers m_viewers;

    DECLARE_MESSAGE_MAP()
};
