/*
 * Asks about replacing only when the added extension leads to an existing file; a failed check
 * counts as no file, and the path keeps its extension even on refusal.
 */
#include "ui/SaveName.h"

#include "log/Utf8.h"
#include "platform/CWinApp.h"

bool WithKindExtension(std::filesystem::path& path, const char* extension) {
    if (path.has_extension()) {
        return true;
    }
    path += extension;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return true;
    }
    CString ask;
    ask.Format(_T("%s already exists.\nDo you want to replace it?"), NameOf(path).GetString());
    return AfxMessageBox(ask, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}
