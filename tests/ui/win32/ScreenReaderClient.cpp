// A screen reader in miniature: another process that reads a window through MSAA and UI
// Automation, as Narrator or NVDA would. The window tests start it and follow what it says.
//
//   screen_reader_client value HWND READY GO ANSWERED OUT
//     takes the window's object, sets READY, waits for GO, then sets ANSWERED once the object
//     has given its value; writes name, role, read-only state and value to OUT.
//   screen_reader_client outlive HWND READY GO OUT
//     takes the window's object and UI Automation element, sets READY, waits for GO (the window
//     is gone by then), asks both again and writes what they answered to OUT.
#include <windows.h>

#include <oleacc.h>
#include <uiautomationcore.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kNamePropertyId = 30005;

struct Uia {
    HRESULT(WINAPI* nodeFromHandle)(HWND, void**) = nullptr;
    HRESULT(WINAPI* getPropertyValue)(void*, int, VARIANT*) = nullptr;
    BOOL(WINAPI* nodeRelease)(void*) = nullptr;
};

Uia LoadUia() {
    Uia uia;
    if (HMODULE core = LoadLibraryW(L"uiautomationcore.dll")) {
        uia.nodeFromHandle = reinterpret_cast<decltype(uia.nodeFromHandle)>(
            reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeFromHandle")));
        uia.getPropertyValue = reinterpret_cast<decltype(uia.getPropertyValue)>(
            reinterpret_cast<void*>(GetProcAddress(core, "UiaGetPropertyValue")));
        uia.nodeRelease = reinterpret_cast<decltype(uia.nodeRelease)>(
            reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeRelease")));
    }
    return uia;
}

HANDLE Event(const char* name) {
    return OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
}

std::string Utf8(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

// The element's name as UI Automation gives it: "ok NAME", or the error.
std::string NameOf(const Uia& uia, void* node) {
    if (node == nullptr) {
        return "no element";
    }
    VARIANT name;
    VariantInit(&name);
    const HRESULT asked = uia.getPropertyValue(node, kNamePropertyId, &name);
    char said[64];
    std::snprintf(said, sizeof said, "%08lx", static_cast<unsigned long>(asked));
    std::string result = FAILED(asked)        ? said
                         : name.vt == VT_BSTR ? "ok " + Utf8(name.bstrVal)
                                              : "not supported";
    VariantClear(&name);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        return 2;
    }
    const std::string mode = argv[1];
    const HWND window =
        reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(argv[2], nullptr, 10)));
    HANDLE ready = Event(argv[3]);
    HANDLE go = Event(argv[4]);
    // A screen reader's own thread: a single-threaded apartment, as Narrator's and NVDA's are.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    IAccessible* object = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&object));
    FILE* out = std::fopen(argv[mode == "value" ? 6 : 5], "w");
    if (out == nullptr) {
        return 2;
    }
    std::fprintf(out, "object %08lx\n", static_cast<unsigned long>(found));
    if (mode == "value" && argc >= 7 && object != nullptr) {
        HANDLE answered = Event(argv[5]);
        BSTR name = nullptr;
        object->get_accName(self, &name);
        VARIANT role{};
        object->get_accRole(self, &role);
        VARIANT state{};
        object->get_accState(self, &state);
        std::fprintf(out, "name %s\nrole %ld\nreadonly %d\n", Utf8(name).c_str(), role.lVal,
                     (state.lVal & STATE_SYSTEM_READONLY) != 0 ? 1 : 0);
        SysFreeString(name);
        SetEvent(ready);
        WaitForSingleObject(go, 10000);
        BSTR value = nullptr;
        const HRESULT asked = object->get_accValue(self, &value);
        SetEvent(answered);
        std::fprintf(out, "value %08lx %s\n", static_cast<unsigned long>(asked),
                     Escaped(Utf8(value)).c_str());
        SysFreeString(value);
    } else if (mode == "outlive") {
        const Uia uia = LoadUia();
        void* node = nullptr;
        if (uia.nodeFromHandle != nullptr) {
            uia.nodeFromHandle(window, &node);
        }
        std::fprintf(out, "name %s\n", NameOf(uia, node).c_str());
        SetEvent(ready);
        WaitForSingleObject(go, 10000);
        BSTR value = nullptr;
        const HRESULT asked = object != nullptr ? object->get_accValue(self, &value) : E_POINTER;
        std::fprintf(out, "msaa %08lx\n", static_cast<unsigned long>(asked));
        SysFreeString(value);
        std::fprintf(out, "gone %s\n", NameOf(uia, node).c_str());
        if (node != nullptr) {
            uia.nodeRelease(node);
        }
    }
    if (object != nullptr) {
        object->Release();
    }
    std::fclose(out);
    CoUninitialize();
    return 0;
}
