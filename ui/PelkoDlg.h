// The terminal window: the log, the device list, the line to send and its addressing fields.
#pragma once

#include "platform/CDialog.h"
#include "platform/Controls.h"

#include <cstdint>

struct DeviceRecord;

// The dialog's only timer; every tick drains the link's queue into the log.
inline constexpr UINT_PTR REFRESH_TIMER_ID = 1234;
inline constexpr UINT REFRESH_PERIOD_MS = 500;
// Lines of the log brought into view after each message.
inline constexpr int LOG_VIEW_LINES = 25;

class CPelkoDlg : public CDialog {
public:
    CPelkoDlg();
    ~CPelkoDlg() override;

    BOOL OnInitDialog() override;

    HICON m_hIcon;
    CListBox m_deviceList;
    CIPAddressCtrl m_remoteAddress;
    int m_remotePort;
    int m_localPort;
    CEdit m_logEdit;
    DeviceRecord* m_devices;
    CString m_message;
    CString m_log;
    UINT m_frameId;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSend();
    void OnSetLocalPort();
    void OnTimer(UINT_PTR id);
    void OnDiscover();
    void OnSelChangeDeviceList();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
