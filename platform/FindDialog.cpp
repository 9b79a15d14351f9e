// The find dialog of the layer's own, where the system has none: the fields, keys and messages
// of the system's find dialog, from a template.
#include "platform/CFindReplaceDialog.h"

#include "platform/Resources.h"
#include "platform/detail/Backend.h"

#include <map>
#include <string>

namespace {

// Ties the dialog to its template: the constructor hands it to CDialog and registers the template
// under it.
constexpr UINT kFindTemplateId = 1540;
constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;

// WS_GROUP opens a group that runs up to the next item bearing it. Up opens one that Down belongs
// to and Find Next ends it, so the two radio buttons exclude each other; an item put between them
// must not carry the style.
constexpr DialogItemTemplate kFindItems[] = {
    {IDC_STATIC, _T("Static"), _T("Fi&nd what:"), 6, 9, 42, 8, CHILD | SS_LEFT, 0},
    {FIND_WHAT_ID, _T("Edit"), _T(""), 50, 7, 128, 13,
     CHILD | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP | WS_TABSTOP, 0},
    {FIND_WHOLE_WORD_ID, _T("Button"), _T("Match &whole word only"), 6, 27, 100, 12,
     CHILD | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 0},
    {FIND_MATCH_CASE_ID, _T("Button"), _T("Match &case"), 6, 43, 64, 12,
     CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {0x0430, _T("Button"), _T("Direction"), 110, 25, 68, 30, CHILD | BS_GROUPBOX | WS_GROUP, 0},
    {FIND_UP_ID, _T("Button"), _T("&Up"), 115, 38, 27, 12,
     CHILD | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {FIND_DOWN_ID, _T("Button"), _T("&Down"), 143, 38, 33, 12, CHILD | BS_AUTORADIOBUTTON, 0},
    {IDOK, _T("Button"), _T("&Find Next"), 185, 6, 50, 14,
     CHILD | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {IDCANCEL, _T("Button"), _T("Cancel"), 185, 24, 50, 14, CHILD | WS_TABSTOP, 0},
};

constexpr DialogTemplate kFindTemplate = {
    _T("Find"),
    0,
    0,
    242,
    62,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    0,
    _T("MS Shell Dlg"),
    8,
    kFindItems,
    static_cast<int>(sizeof kFindItems / sizeof kFindItems[0])};

} // namespace

UINT RegisterWindowMessage(LPCTSTR name) {
    // Numbers from 0xC000 on, as the system gives them.
    static std::map<std::basic_string<TCHAR>, UINT> registered;
    // emplace leaves a known name's entry alone, so a repeated name gets its first number back.
    // Entries are never removed, which keeps size() a fresh number: the first name gets 0xC000,
    // the second 0xC001. A null name counts as the empty one.
    const auto [found, added] = registered.emplace(name != nullptr ? name : _T(""),
                                                   static_cast<UINT>(0xC000 + registered.size()));
    return found->second;
}

CFindReplaceDialog::CFindReplaceDialog() : CDialog(kFindTemplateId) {
    // The static's initialiser runs once, so the first dialog constructed registers the template
    // for all later ones, before Show needs it. The comma expression only supplies a value to
    // store.
    static const bool registered =
        (AfxRegisterDialogTemplate(kFindTemplateId, &kFindTemplate), true);
    static_cast<void>(registered);
}

CFindReplaceDialog::~CFindReplaceDialog() {
    // GetNotifier turns this field back into a pointer to the dialog, so it is cleared as the
    // dialog goes.
    m_fr.lCustData = 0;
}

bool CFindReplaceDialog::Show() {
    return CDialog::Create() != FALSE;
}

// lParam is the address of m_fr that Notify sends; lCustData must hold the dialog's address for
// the cast to be valid.
CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam) {
    const auto* fr = reinterpret_cast<const FINDREPLACE*>(lParam);
    return fr != nullptr ? reinterpret_cast<CFindReplaceDialog*>(fr->lCustData) : nullptr;
}

BOOL CFindReplaceDialog::OnInitDialog() {
    if (CWnd* edit = GetDlgItem(FIND_WHAT_ID)) {
        edit->SetWindowText(CString(m_findWhat));
    }
    const auto check = [this](int id, bool on) {
        if (CWnd* box = GetDlgItem(id)) {
            box->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
        }
    };
    check(FIND_WHOLE_WORD_ID, (m_fr.Flags & FR_WHOLEWORD) != 0);
    check(FIND_MATCH_CASE_ID, (m_fr.Flags & FR_MATCHCASE) != 0);
    // Up and Down are set from the same flag, so exactly one of them starts checked.
    check(FIND_UP_ID, (m_fr.Flags & FR_DOWN) == 0);
    check(FIND_DOWN_ID, (m_fr.Flags & FR_DOWN) != 0);
    // Called here so that the button's state fits the starting text even if setting it sent no
    // EN_CHANGE.
    EnableFindNext();
    if (CWnd* edit = GetDlgItem(FIND_WHAT_ID)) {
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
    }
    // FALSE tells the dialog code that the focus is already set, so it doesn't choose a control
    // itself.
    return FALSE;
}

void CFindReplaceDialog::EnableFindNext() {
    CWnd* edit = GetDlgItem(FIND_WHAT_ID);
    if (CWnd* findNext = GetDlgItem(IDOK)) {
        findNext->EnableWindow(edit != nullptr && !edit->GetWindowText().IsEmpty());
    }
}

BOOL CFindReplaceDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The low word names the control and the high word what happened to it. Everything else goes
    // on to CDialog.
    if (message == WM_COMMAND && LOWORD(wParam) == FIND_WHAT_ID && HIWORD(wParam) == EN_CHANGE) {
        EnableFindNext();
        *result = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CFindReplaceDialog::Notify() {
    static const UINT message = RegisterWindowMessage(FINDMSGSTRING);
    if (m_fr.hwndOwner != nullptr) {
        // The owner gets a pointer to this dialog's own m_fr, and must register FINDMSGSTRING too
        // to recognise the message number.
        AfxSendMessage(m_fr.hwndOwner, message, 0, reinterpret_cast<LPARAM>(&m_fr));
    }
}

// The base class's OnOK isn't called and nothing ends the dialog, so it stays open for the next
// search.
void CFindReplaceDialog::OnOK() {
    // Enter, or Find Next: with nothing to find, nothing happens.
    const CString text =
        GetDlgItem(FIND_WHAT_ID) != nullptr ? GetDlgItem(FIND_WHAT_ID)->GetWindowText() : CString();
    if (text.IsEmpty()) {
        return;
    }
    SetFindWhat(text.GetString());
    const auto checked = [this](int id) {
        CWnd* box = GetDlgItem(id);
        return box != nullptr && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
    };
    // Built afresh from the boxes, so no flag of an earlier notice, such as FR_DIALOGTERM, is left
    // over.
    m_fr.Flags = FR_FINDNEXT | (checked(FIND_DOWN_ID) ? FR_DOWN : 0) |
                 (checked(FIND_MATCH_CASE_ID) ? FR_MATCHCASE : 0) |
                 (checked(FIND_WHOLE_WORD_ID) ? FR_WHOLEWORD : 0);
    Notify();
}

void CFindReplaceDialog::OnCancel() {
    // Escape, Cancel or the close box: the window goes, then the owner is told.
    m_fr.Flags = (m_fr.Flags & ~FR_FINDNEXT) | FR_DIALOGTERM;
    // By now FR_FINDNEXT is cleared, so the owner doesn't take the closing notice for a search;
    // the direction and match flags keep their last values.
    EndDialog(IDCANCEL);
    // Comes last, so no member is used here once the owner has handled the closing.
    Notify();
}
