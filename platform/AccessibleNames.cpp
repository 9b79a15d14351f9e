#include "platform/detail/AccessibleNames.h"

#include "platform/WinUser.h"

#include <string>

namespace detail {
namespace {

bool IsClass(const TCHAR* windowClass, const char* name) {
    for (; *windowClass != 0 && *name != 0; ++windowClass, ++name) {
        const auto a = static_cast<TCHAR>(*windowClass | 0x20);
        const auto b = static_cast<TCHAR>(*name | 0x20);
        if (a != b) {
            return false;
        }
    }
    return *windowClass == 0 && *name == 0;
}

// A label's text as it is spoken: no mnemonic ampersands, no colon at the end.
CString Spoken(const TCHAR* text) {
    std::basic_string<TCHAR> out;
    for (const TCHAR* p = text; *p != 0; ++p) {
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
    if (IsClass(item.windowClass, "Button") || IsClass(item.windowClass, "Static")) {
        return CString();
    }
    if (index > 0) {
        const DialogItemTemplate& before = dialogTemplate.items[index - 1];
        if (IsClass(before.windowClass, "Static") && (before.style & 0x1F) != SS_ICON &&
            before.text != nullptr) {
            return Spoken(before.text);
        }
    }
    return CString();
}

} // namespace detail
