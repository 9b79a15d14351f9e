/*
 * Moves values between a dialog's controls and variables: m_bSaveAndValidate true reads the
 * controls, false fills them. The DDX routines for text and numbers first call PrepareEditCtrl,
 * the one for check boxes PrepareCtrl, and the control noted there is the one Fail focuses before
 * it throws. A range check therefore has to follow the exchange of its own field. A number that
 * can't be read while nothing is reported goes through KeepUnread, and HoldsUnread later stops the
 * fill from replacing what the user typed.
 */
#include "platform/CDataExchange.h"

#include "platform/CWinApp.h"
#include "platform/detail/Backend.h"

#include <cstdint>
#include <vector>

namespace {

// The part of a numeric field that is read: its first 63 characters.
constexpr int kNumberChars = 63;

bool IsCSpace(TCHAR c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White space, an optional sign, then at least one digit; the rest is ignored. magnitude stops
// growing past 2^32 so that any run of digits is read without overflow.
bool ParseNumber(const CString& text, bool& negative, std::uint64_t& magnitude) {
    // Digits past the limit are ignored, so a field that begins with 63 blanks has no number.
    const int n = text.GetLength() < kNumberChars ? text.GetLength() : kNumberChars;
    int i = 0;
    while (i < n && IsCSpace(text[i])) {
        ++i;
    }
    negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // magnitude is still unset on this path, so callers must test the result before they use it.
    if (i >= n || text[i] < '0' || text[i] > '9') {
        return false;
    }
    magnitude = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        // The cap, 2^32 + 1, lies above every limit the callers test. "99999999999" is capped at
        // its tenth digit, becomes 42949672979 with the eleventh and is capped again.
        if (magnitude > 0x1'0000'0000ull) {
            magnitude = 0x1'0000'0000ull + 1;
        }
    }
    return true;
}

} // namespace

bool AfxParseSigned(const CString& text, int& value) {
    bool negative;
    std::uint64_t magnitude;
    if (!ParseNumber(text, negative, magnitude)) {
        return false;
    }
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (magnitude > (negative ? 0x8000'0000ull : 0x7FFF'FFFFull)) {
        return false;
    }
    // Negated in 64 bits, because 2147483648 doesn't fit an int until it has its sign.
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<int>(magnitude);
    return true;
}

bool AfxParseUnsigned(const CString& text, UINT& value) {
    bool negative;
    std::uint64_t magnitude;
    if (!ParseNumber(text, negative, magnitude) || magnitude > 0xFFFF'FFFFull) {
        return false;
    }
    // A minus sign wraps round 2^32: "-1" gives 4294967295, and "-0" gives 2^32, which the cast
    // cuts to 0.
    value =
        negative ? static_cast<UINT>(0x1'0000'0000ull - magnitude) : static_cast<UINT>(magnitude);
    return true;
}

void AfxSetWindowText(HWND window, const CString& text) {
    if (window == nullptr) {
        return;
    }
    constexpr int kCompared = 255;
    // Only short text is compared with what the window shows; anything over 255 characters is
    // written without a look.
    if (text.GetLength() <= kCompared && detail::WindowText(window) == text) {
        return;
    }
    detail::SetWindowText(window, text);
}

HWND CDataExchange::PrepareCtrl(int id) {
    CWnd* control = m_pDlgWnd->GetDlgItem(id);
    m_lastControl = control != nullptr ? control->m_hWnd : nullptr;
    m_lastWasEdit = false;
    return m_lastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND window = PrepareCtrl(id);
    // Set after PrepareCtrl, which clears the flag for each control.
    m_lastWasEdit = true;
    return window;
}

// Throws in every case, so nothing after a call to it runs. Focus moves only when a reported read
// fails on a control that exists.
void CDataExchange::Fail() {
    if (Reporting() && m_bSaveAndValidate && m_lastControl != nullptr) {
        detail::Focus(m_lastControl);
        if (m_lastWasEdit) {
            AfxSendMessage(m_lastControl, EM_SETSEL, 0, -1);
        }
    }
    throw CUserException{};
}

// value is the variable's formatted value, not the text in the field. With "abc" typed over 5, the
// pair (id, "5") is kept: filling in 5 again leaves "abc", while 6 replaces it.
void CDataExchange::KeepUnread(int id, const CString& value) {
    m_pDlgWnd->m_unread.emplace_back(id, value);
}

bool CDataExchange::HoldsUnread(int id, const CString& value) const {
    for (const auto& [unreadId, unreadValue] : m_pDlgWnd->m_unread) {
        if (unreadId == id && unreadValue == value) {
            return true;
        }
    }
    return false;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // A control is attached at the first exchange, and later ones in either direction leave it
    // alone.
    if (control.m_hWnd != nullptr) {
        return;
    }
    control.SubclassWindow(pDX->PrepareCtrl(id));
}

namespace {
// Shared by the int and UINT fields; format and parse must both suit T, as the text written here
// is read back by parse.
template <class T, class Parse>
void ExchangeNumber(CDataExchange* pDX, int id, T& value, const TCHAR* format, Parse parse,
                    const TCHAR* message) {
    HWND window = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        // A missing control reads as empty text, which fails to parse like a blank field.
        const CString text = window != nullptr ? detail::WindowText(window) : CString();
        T read;
        // Parsed into a local, so value keeps its old number when the text is no number.
        if (parse(text, read)) {
            value = read;
            return;
        }
        if (!pDX->Reporting()) {
            CString kept;
            kept.Format(format, value);
            pDX->KeepUnread(id, kept);
            return;
        }
        // The box comes before Fail, so that the focus goes to the field once the user has closed
        // it.
        AfxMessageBox(message, MB_ICONEXCLAMATION | MB_OK);
        pDX->Fail();
    } else {
        CString text;
        text.Format(format, value);
        if (!pDX->HoldsUnread(id, text)) {
            AfxSetWindowText(window, text);
        }
    }
}
} // namespace

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    ExchangeNumber(pDX, id, value, _T("%d"), AfxParseSigned, _T("Please enter an integer."));
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value) {
    ExchangeNumber(pDX, id, value, _T("%u"), AfxParseUnsigned,
                   _T("Please enter a positive integer."));
}

// Both bounds are allowed. A value outside them throws even when nothing is reported; only the
// message box is left out.
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT low, UINT high) {
    if (!pDX->m_bSaveAndValidate || (value >= low && value <= high)) {
        return;
    }
    if (pDX->Reporting()) {
        CString text;
        text.Format(_T("Please enter an integer between %u and %u."), low, high);
        AfxMessageBox(text, MB_ICONEXCLAMATION | MB_OK);
    }
    pDX->Fail();
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    HWND window = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        value = window != nullptr ? detail::WindowText(window) : CString();
    } else {
        AfxSetWindowText(window, value);
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    HWND window = pDX->PrepareCtrl(id);
    if (window == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        // Stores the button's state as it is, so a third state reads as 2; on the way back only 1
        // sets the check.
        value = static_cast<int>(AfxSendMessage(window, BM_GETCHECK, 0, 0));
    } else {
        AfxSendMessage(window, BM_SETCHECK, value == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    // The group: the radio buttons of consecutive identifiers from the first.
    std::vector<HWND> group;
    // Stops at the first identifier that is missing or no radio button: with buttons 1001 to 1003
    // and a label at 1004, the group has three.
    for (int next = id;; ++next) {
        HWND window = detail::DialogItem(pDX->m_pDlgWnd->m_hWnd, next);
        if (window == nullptr ||
            (AfxSendMessage(window, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) == 0) {
            break;
        }
        group.push_back(window);
    }
    // Makes the first button the current control, whatever the loop looked at last.
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        // Stays -1 when no button is checked; otherwise it is the button's place in the group,
        // from 0.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (AfxSendMessage(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
                value = static_cast<int>(i);
            }
        }
    } else {
        for (std::size_t i = 0; i < group.size(); ++i) {
            // A value outside the group, such as -1, clears every button.
            AfxSendMessage(group[i], BM_SETCHECK,
                           static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}
