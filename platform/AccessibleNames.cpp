/*
 * Picks the name for one dialog item. A name listed for its id wins; without one, buttons and
 * labels get an empty string, and another control borrows the text of the label just before it, so
 * the order of items in the template matters.
 */
#include "platform/detail/AccessibleNames.h"

#include "platform/WinUser.h"
#include "platform/detail/WindowClass.h"

#include <string>

namespace detail {
namespace {

// A label's text as it is spoken: no mnemonic ampersands, no colon at the end.
CString Spoken(const TCHAR* text) {
    std::basic_string<TCHAR> out;
    for (const TCHAR* p = text; *p != 0; ++p) {
        // The character after an ampersand is kept as it is: "Save && &Close:" becomes "Save &
        // Close".
        if (*p == '&' && p[1] != 0) {
            ++p;
        }
        out += *p;
    }
    while (!out.empty() && (out.back() == ':' || out.back() == ' ')) {
        out.pop_back();
    }
    return CString(out.c_str());
}

} // namespace

CString AccessibleNameOf(const DialogTemplate& dialogTemplate, int index) {
    const DialogItemTemplate& item = dialogTemplate.items[index];
    for (int i = 0; i < dialogTemplate.accessibleNameCount; ++i) {
        if (dialogTemplate.accessibleNames[i].id == item.id) {
            return dialogTemplate.accessibleNames[i].name;
        }
    }
    // Buttons and labels speak their own text.
    if (IsWindowClass(item.windowClass, "Button") || IsWindowClass(item.windowClass, "Static")) {
        return CString();
    }
    if (index > 0) {
        const DialogItemTemplate& before = dialogTemplate.items[index - 1];
        // The low five bits of a label's style are its kind, so an icon lends no name.
        if (IsWindowClass(before.windowClass, "Static") && (before.style & 0x1F) != SS_ICON &&
            before.text != nullptr) {
            return Spoken(before.text);
        }
    }
    return CString();
}

} // namespace detail
