#include "platform/Resources.h"

#include "platform/detail/Backend.h"

#include <map>
#include <mutex>
#include <utility>

namespace {
// Function-local statics: registrations may come from any static constructor.
std::map<UINT, const DialogTemplate*>& Dialogs() {
    static std::map<UINT, const DialogTemplate*> table;
    return table;
}
std::map<UINT, const TCHAR*>& Strings() {
    static std::map<UINT, const TCHAR*> table;
    return table;
}
struct IconResource {
    const BYTE* data;
    std::size_t size;
    HICON loaded;
};
// Loaded icons are shared by the process and never destroyed (the window system may still draw
// them while the process ends), so their table is never destroyed either.
std::map<UINT, IconResource>& Icons() {
    static auto* table = new std::map<UINT, IconResource>;
    return *table;
}
} // namespace

void AfxRegisterDialogTemplate(UINT id, const DialogTemplate* dialogTemplate) {
    Dialogs()[id] = dialogTemplate;
}

const DialogTemplate* AfxFindDialogTemplate(UINT id) {
    auto found = Dialogs().find(id);
    return found == Dialogs().end() ? nullptr : found->second;
}

void AfxRegisterString(UINT id, const TCHAR* text) {
    Strings()[id] = text;
}

const TCHAR* AfxFindString(UINT id) {
    auto found = Strings().find(id);
    return found == Strings().end() ? nullptr : found->second;
}

void AfxRegisterIcon(UINT id, const BYTE* icoData, std::size_t size) {
    Icons()[id] = {icoData, size, nullptr};
}

HICON AfxLoadIcon(UINT id) {
    auto found = Icons().find(id);
    if (found == Icons().end()) {
        return nullptr;
    }
    if (found->second.loaded == nullptr) {
        found->second.loaded = detail::LoadIconFromData(found->second.data, found->second.size);
    }
    return found->second.loaded;
}
