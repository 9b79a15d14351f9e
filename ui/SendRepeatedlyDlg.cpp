/*
 * Swaps an interval and a count with the dialog's two edit fields.
 */
#include "ui/SendRepeatedlyDlg.h"

#include "platform/CDataExchange.h"
#include "ui/Resource.h"

CSendRepeatedlyDlg::CSendRepeatedlyDlg(CWnd* parent)
    : CDialog(IDD_SEND_REPEATEDLY, parent), m_interval(1000), m_count(0) {}

void CSendRepeatedlyDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_REPEAT_INTERVAL, m_interval);
    // Must directly follow its field's DDX call: a failed check returns focus there.
    DDV_MinMaxUInt(pDX, m_interval, 1, MAX_REPEAT_INTERVAL_MS);
    DDX_Text(pDX, IDC_REPEAT_COUNT, m_count);
    DDV_MinMaxUInt(pDX, m_count, 0, MAX_REPEAT_COUNT);
}
