// Asks which messages the log shows: a text (or a regular expression) in their lines, or every
// line but those, a sender, a direction. The texts used before come back with Up and Down.
#pragma once

#include "log/LogFilter.h"
#include "platform/CDialog.h"
#include "ui/SendHistory.h"

#include <memory>

class CFilterDlg : public CDialog {
public:
    explicit CFilterDlg(CWnd* parent = nullptr);

    // The fields from a filter, and the filter the fields make once OK was pressed.
    void SetSpec(const LogFilterSpec& spec);
    std::unique_ptr<CLogFilter> TakeFilter() { return std::move(m_filter); }

    CString m_text;
    int m_regex = 0;
    int m_matchCase = 0;
    int m_hide = 0;
    CString m_sender;
    int m_direction = 0; // FilterDirection

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    CSendHistory m_history;
    std::unique_ptr<CLogFilter> m_filter;
};
