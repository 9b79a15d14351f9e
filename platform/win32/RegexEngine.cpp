// Windows: ICU's C API in the system's icu.dll, where the system has it (Windows 10 1903 on).
#include "platform/detail/RegexEngine.h"

#include <windows.h>

namespace detail {

namespace {

template <class Function> bool Look(HMODULE icu, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(icu, name)));
    return function != nullptr;
}

struct Loaded {
    RegexEngine engine{};
    bool found = false;

    Loaded() {
        // Only the system's own copy: a DLL of that name beside the program is not loaded.
        HMODULE icu = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (icu == nullptr) {
            return;
        }
        found = Look(icu, "uregex_open", engine.open) && Look(icu, "uregex_close", engine.close) &&
                Look(icu, "uregex_clone", engine.clone) &&
                Look(icu, "uregex_setText", engine.setText) &&
                Look(icu, "uregex_find", engine.find) && Look(icu, "uregex_start", engine.start) &&
                Look(icu, "uregex_end", engine.end) &&
                Look(icu, "uregex_setTimeLimit", engine.setTimeLimit) &&
                Look(icu, "u_errorName", engine.errorName);
    }
};

} // namespace

const RegexEngine* SystemRegexEngine(CString& why) {
    static const Loaded loaded;
    if (!loaded.found) {
        why = L"This version of Windows has no regular expression engine (icu.dll, Windows 10 "
              L"version 1903 and later).";
        return nullptr;
    }
    why.Empty();
    return &loaded.engine;
}

} // namespace detail
