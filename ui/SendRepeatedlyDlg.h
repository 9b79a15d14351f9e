// Asks how often the message line goes out, and how many times.
#pragma once

#include "platform/CDialog.h"

// The longest interval offered: a day.
inline constexpr UINT MAX_REPEAT_INTERVAL_MS = 86'400'000;
inline constexpr UINT MAX_REPEAT_COUNT = 1'000'000'000;

class CSendRepeatedlyDlg : public CDialog {
public:
    explicit CSendRepeatedlyDlg(CWnd* parent = nullptr);

    UINT m_interval; // milliseconds, at least 1
    UINT m_count;    // 0: until stopped

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
