/*
 * Lets the user edit a log filter and hands back a compiled one. SetSpec fills plain members,
 * DoDataExchange moves them to and from the controls, and OnOK builds a spec from them and tries
 * it on a new CLogFilter. That filter reaches m_filter when it was accepted; otherwise the dialog
 * stays open with the faulty field in focus. The text history is loaded on construction and stored
 * after an accepted text changed it.
 */
#include "ui/FilterDlg.h"

#include "platform/CDataExchange.h"
#include "platform/CWinApp.h"
#include "platform/RegularExpression.h"
#include "ui/Resource.h"

namespace {

// The filter texts used last, per user.
constexpr int kRemembered = 10;

} // namespace

CFilterDlg::CFilterDlg(CWnd* parent)
    : CDialog(IDD_FILTER, parent), m_history(_T("Filter"), kRemembered) {
    m_history.Load();
}

// Sets members without touching controls, so it belongs before the dialog is shown. The direction
// is cast to the radio group's index here and back in OnOK: the buttons must stand in
// FilterDirection's order.
void CFilterDlg::SetSpec(const LogFilterSpec& spec) {
    m_text = spec.pattern.text;
    m_regex = spec.pattern.regex ? 1 : 0;
    m_matchCase = spec.pattern.matchCase ? 1 : 0;
    m_hide = spec.hide ? 1 : 0;
    m_sender = spec.sender;
    m_direction = static_cast<int>(spec.direction);
}

void CFilterDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_FILTER_TEXT, m_text);
    DDX_Check(pDX, IDC_FILTER_REGEX, m_regex);
    DDX_Check(pDX, IDC_FILTER_MATCH_CASE, m_matchCase);
    DDX_Check(pDX, IDC_FILTER_HIDE, m_hide);
    DDX_Text(pDX, IDC_FILTER_SENDER, m_sender);
    DDX_Radio(pDX, IDC_FILTER_BOTH, m_direction);
}

BOOL CFilterDlg::OnInitDialog() {
    const CString unavailable = CRegularExpression::Unavailable();
    if (!unavailable.IsEmpty()) {
        // Greyed, with the reason beside it: never a pattern taken for plain text.
        m_regex = 0;
        if (CWnd* regex = GetDlgItem(IDC_FILTER_REGEX)) {
            regex->EnableWindow(FALSE);
        }
        if (CWnd* note = GetDlgItem(IDC_FILTER_ENGINE_NOTE)) {
            note->SetWindowText(unavailable);
        }
    }
    // The base class moves the members into the controls, so m_regex had to be cleared before this
    // call.
    CDialog::OnInitDialog();
    if (CWnd* text = GetDlgItem(IDC_FILTER_TEXT)) {
        text->SetFocus();
        text->SendMessage(EM_SETSEL, 0, -1);
    }
    // FALSE tells Windows that the focus was set here; TRUE would move it to the first control.
    return FALSE;
}

BOOL CFilterDlg::PreTranslateMessage(MSG* pMsg) {
    CWnd* field = GetDlgItem(IDC_FILTER_TEXT);
    const bool plainKey = pMsg->message == WM_KEYDOWN && GetKeyState(VK_SHIFT) >= 0 &&
                          GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
    // Up and Down only: Escape stays the dialog's Cancel.
    if (plainKey && field != nullptr && pMsg->hwnd == field->m_hWnd &&
        (pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN) && m_history.Key(*field, pMsg->wParam)) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CFilterDlg::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    LogFilterSpec spec;
    spec.pattern.text = m_text;
    spec.pattern.regex = m_regex == 1;
    spec.pattern.matchCase = m_matchCase == 1;
    spec.hide = m_hide == 1;
    spec.sender = m_sender;
    // The index is -1 when no radio button is chosen; that, or a value past Sent, becomes Both
    // rather than an invalid enumerator.
    spec.direction = m_direction >= 0 && m_direction <= static_cast<int>(FilterDirection::Sent)
                         ? static_cast<FilterDirection>(m_direction)
                         : FilterDirection::Both;
    // Tried on a fresh filter, so that a refused spec leaves m_filter as it was.
    auto filter = std::make_unique<CLogFilter>();
    CString error;
    int offset = -1;
    if (!filter->Set(spec, error, offset)) {
        // Refused here, with the engine's reason and where: the dialog stays open on the field.
        CLogFilter senderOnly;
        // Set does not say which field it refused, so the sender is tried again alone, without a
        // pattern. If that fails too, the fault is the sender's; if it passes, the pattern is to
        // blame.
        LogFilterSpec sender;
        sender.sender = spec.sender;
        CString senderError;
        int unused = 0;
        const bool senderFault = !senderOnly.Set(sender, senderError, unused);
        const int field = senderFault ? IDC_FILTER_SENDER : IDC_FILTER_TEXT;
        CString text;
        if (senderFault) {
            text = error;
        } else if (offset >= 0) {
            // offset counts from zero, the text from one: offset 4 reads "character 5", and the
            // caret below goes to position 4, just before that character.
            text.Format(_T("The regular expression is not valid: %s at character %d."),
                        error.GetString(), offset + 1);
        } else {
            text.Format(_T("The regular expression is not valid: %s."), error.GetString());
        }
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        if (CWnd* control = GetDlgItem(field)) {
            control->SetFocus();
            if (!senderFault && offset >= 0) {
                control->SendMessage(EM_SETSEL, static_cast<WPARAM>(offset),
                                     static_cast<LPARAM>(offset));
            } else {
                control->SendMessage(EM_SETSEL, 0, -1);
            }
        }
        return;
    }
    // Reached after the filter was accepted, so refused patterns do not enter the history; an
    // empty text is not remembered either.
    if (!m_text.IsEmpty() && m_history.Add(m_text)) {
        m_history.Store();
    }
    m_filter = std::move(filter);
    EndDialog(IDOK);
}
