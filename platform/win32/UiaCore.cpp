/*
 * Loads the UI Automation core once and keeps its exports as function pointers. GetCore fills the
 * table while initialising a static, so threads that arrive together wait for a single load.
 * Callers must test a pointer before using it.
 */
#include "platform/win32/UiaText.h"

namespace uia {

namespace {

template <class Function> void Resolve(HMODULE module, const char* name, Function& function) {
    // The documented signature of the named export.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

const Core& GetCore() {
    static const Core core = [] {
        Core loaded;
        HMODULE module =
            LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // The module is never freed, as the pointers taken from it are kept until the program
        // ends.
        if (module == nullptr) {
            return loaded;
        }
        Resolve(module, "UiaReturnRawElementProvider", loaded.ReturnRawElementProvider);
        Resolve(module, "UiaHostProviderFromHwnd", loaded.HostProviderFromHwnd);
        Resolve(module, "UiaRaiseAutomationEvent", loaded.RaiseAutomationEvent);
        Resolve(module, "UiaClientsAreListening", loaded.ClientsAreListening);
        Resolve(module, "UiaGetReservedNotSupportedValue", loaded.GetReservedNotSupportedValue);
        Resolve(module, "UiaDisconnectProvider", loaded.DisconnectProvider);
        Resolve(module, "UiaRaiseNotificationEvent", loaded.RaiseNotificationEvent);
        Resolve(module, "UiaLookupId", loaded.LookupId);
        // The returned id is dropped: the call is there to start the core now, ahead of the first
        // WM_GETOBJECT.
        if (loaded.LookupId != nullptr) {
            loaded.LookupId(AutomationIdentifierType_Property, &kNamePropertyGuid);
        }
        return loaded;
    }();
    return core;
}

} // namespace uia
