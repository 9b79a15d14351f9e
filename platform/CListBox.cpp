/*
 * Fetches a list box item's text by asking for its length first, then its characters.
 */
#include "platform/Controls.h"

#include <string>

void CListBox::GetText(int index, CString& text) {
    const auto length = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    // A negative length is LB_ERR, as for a bad index.
    if (length < 0) {
        text.Empty();
        return;
    }
    std::basic_string<TCHAR> buffer(static_cast<size_t>(length) + 1, 0);
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    text = CString(buffer.c_str());
}
