// The terminal window: the log, the device list, the line to send and its addressing fields.
#pragma once

#include "log/CaptureFormat.h"
#include "log/LogSession.h"
#include "platform/CDialog.h"
#include "platform/Controls.h"
#include "ui/RepeatedSending.h"
#include "ui/SendHistory.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

class CLogExport;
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
// A tick shows what arrived in slices of about this long, and lets waiting input through
// between them; the next slice follows on this timer.
inline constexpr std::chrono::milliseconds LOG_SLICE{20};
inline constexpr UINT_PTR SLICE_TIMER_ID = 1236;
// The next slice of a save.
inline constexpr UINT_PTR SAVE_TIMER_ID = 1237;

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

    // The log's views and commands.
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
    bool IsRecording() const { return m_session.Recording() != nullptr; }
    // A save under way, and its progress window once it shows.
    bool IsSaving() const { return m_export != nullptr; }
    CSaveProgressDlg* SaveProgress() const { return m_saveProgress.get(); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // Sends m_message to the remote end as the fields stand, and keeps it in the history; false
    // (after telling the user, and ending a repeated send) when the line is too long.
    bool SendMessageLine();
    void OnRepeatTick();
    void ShowSendingTitle();
    // Shows what the link received, a slice at a time.
    void ShowArrivals();
    // The log on disk: opened with the window, each displayed message kept as it is shown,
    // written through once a tick; a store that cannot write is reported once.
    void OpenLogStore();
    void FlushLogStore();
    // After lines were added from `from` on: the control told, the newest lines in view.
    void ShowNewLines(INT_PTR from);
    // The log's menu and shortcuts, the views as the user left them.
    void SetUpLogCommands(CMenu* systemMenu);
    void CheckLogViews();
    bool LogCommandFor(UINT id);
    bool LogShortcut(UINT key, bool control, bool shift);
    void ShowLogViews(const LogViews& views);
    // A line of the log control and the log's own number for it.
    INT_PTR SourceLine(int controlLine);
    int ControlLine(INT_PTR sourceLine);
    void ToggleTime(LogTime time);
    // A save, a slice at a time; its end (finish: give the file its name, else drop it).
    void SaveSlice();
    void EndSave(bool finish);
    // The title without a repeated send's count: the program's, and the file recorded to.
    CString PlainTitle() const;
    void ShowPlainTitle();
    void EnableRecordingCommands();

    CSendHistory m_history;
    CMenu m_logMenu;                      // the log's items of its context menu
    std::unique_ptr<CLogExport> m_export; // a save under way
    std::unique_ptr<CSaveProgressDlg> m_saveProgress;
    std::chrono::steady_clock::time_point m_saveStarted;
    CString m_title; // the window's own
    CRepeatedSending m_repeat;

    DECLARE_MESSAGE_MAP()
};
