/*
 * Tells whether a dialog item is a multi-line, read-only edit control whose identifier the
 * dialog's template lists among its own edits.
 */
#include "platform/detail/OwnEdits.h"

#include "platform/WinUser.h"
#include "platform/detail/WindowClass.h"

namespace detail {

bool IsOwnEdit(const DialogTemplate& dialogTemplate, const DialogItemTemplate& item) {
    bool named = false;
    for (int i = 0; i < dialogTemplate.ownEditCount; ++i) {
        named = named || dialogTemplate.ownEdits[i] == item.id;
    }
    return named && IsWindowClass(item.windowClass, "Edit") && (item.style & ES_MULTILINE) != 0 &&
           (item.style & ES_READONLY) != 0;
}

} // namespace detail
