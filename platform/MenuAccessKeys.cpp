/*
 * Finds the letter a menu text marks as its key, and moves that mark when another item or a
 * reserved letter already uses it. WithFreeAccessKey gathers the keys in use through AccessKey,
 * strips the clashing mark, then marks the first free character. Keys are compared in upper case,
 * and a doubled ampersand is stepped over as a pair, since it is text and not a mark.
 */
#include "platform/MenuAccessKeys.h"

#include <string>

namespace {

TCHAR Upper(TCHAR c) {
    return c >= 'a' && c <= 'z' ? static_cast<TCHAR>(c - 'a' + 'A') : c;
}

bool CanBeKey(TCHAR c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

// An ampersand at the very end marks nothing, as no character follows it: "Save &" gives 0.
TCHAR AccessKey(const CString& text) {
    const std::basic_string_view<TCHAR> view = text.View();
    for (std::size_t i = 0; i + 1 < view.size(); ++i) {
        if (view[i] == '&') {
            if (view[i + 1] != '&') {
                return Upper(view[i + 1]);
            }
            // Steps over the pair's second half; otherwise "&&File" would give F.
            ++i;
        }
    }
    return 0;
}

CString WithFreeAccessKey(const CMenu& menu, const CString& text,
                          std::basic_string_view<TCHAR> reserved) {
    std::basic_string<TCHAR> taken;
    for (const TCHAR key : reserved) {
        taken += Upper(key);
    }
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
        CString item;
        if ((menu.GetMenuState(i, MF_BYPOSITION) & MF_SEPARATOR) == 0 &&
            menu.GetMenuString(i, item, MF_BYPOSITION) > 0) {
            taken += AccessKey(item);
        }
    }
    const TCHAR key = AccessKey(text);
    if (key == 0 || taken.find(key) == std::basic_string<TCHAR>::npos) {
        return text;
    }
    // The text without its mark, then marked again where a letter is free; a shortcut after a
    // tab is no place for one.
    std::basic_string<TCHAR> plain;
    const std::basic_string_view<TCHAR> view = text.View();
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (view[i] == '&' && i + 1 < view.size()) {
            if (view[i + 1] == '&') {
                plain += _T("&&");
            }
            ++i;
            if (view[i] != '&') {
                plain += view[i];
            }
            continue;
        }
        plain += view[i];
    }
    // Without a tab, find gives npos and the minimum below is the whole text. With S taken and A
    // free, "&Save", a tab and "Ctrl+S" become "S&ave", the tab and "Ctrl+S".
    const std::size_t label = plain.find('\t');
    for (std::size_t i = 0; i < std::min(label, plain.size()); ++i) {
        if (plain[i] == '&') {
            ++i; // a doubled ampersand
            continue;
        }
        if (CanBeKey(plain[i]) && taken.find(Upper(plain[i])) == std::basic_string<TCHAR>::npos) {
            plain.insert(i, 1, '&');
            break;
        }
    }
    return CString(plain.c_str());
}

CString MenuLiteral(const CString& text) {
    std::basic_string<TCHAR> doubled;
    for (const TCHAR c : text.View()) {
        doubled += c;
        if (c == '&') {
            doubled += '&';
        }
    }
    return CString(doubled.c_str());
}
