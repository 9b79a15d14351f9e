#include "platform/detail/OwnEdits.h"

#include "platform/WinUser.h"

namespace detail {

bool IsOwnEdit(const DialogTemplate& dialogTemplate, const DialogItemTemplate& item) {
    bool named = false;
    for (int i = 0; i < dialogTemplate.ownEditCount; ++i) {
        named = named || dialogTemplate.ownEdits[i] == item.id;
    }
    const TCHAR* edit = _T("Edit");
    const TCHAR* c = item.windowClass;
    int k = 0;
    for (; c[k] != 0 && edit[k] != 0 && (c[k] | 0x20) == (edit[k] | 0x20); ++k) {
    }
    const bool isEdit = c[k] == 0 && edit[k] == 0;
    return named && isEdit && (item.style & ES_MULTILINE) != 0 && (item.style & ES_READONLY) != 0;
}

} // namespace detail
