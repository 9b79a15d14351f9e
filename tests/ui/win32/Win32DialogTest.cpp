// What only the Windows build shows: the window is the system's own dialog with the system's
// controls, the program's resources come from its resource script, the log copies to the
// system's clipboard.
#include "platform/CommCtrl.h"
#include "platform/win32/AccessibleOverride.h"
#include "platform/win32/LogWindow.h"
#include "platform/win32/UiaText.h"
#include "tests/support/MadeLines.h"
#include "tests/ui/TerminalDialogFixture.h"

#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace ui_test;

namespace {

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return name;
}

void Chord(WORD modifier, WORD key) {
    INPUT inputs[4] = {};
    const WORD keys[4] = {modifier, key, key, modifier};
    for (int i = 0; i < 4; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, inputs, sizeof(INPUT));
    Pump(30);
}

} // namespace

TEST_F(TerminalDialog, IsTheSystemsDialogWithTheSystemsControls) {
    Run([&] {
        EXPECT_EQ(ClassOf(dlg.m_hWnd), L"#32770");
        struct Row {
            int id;
            const wchar_t* windowClass;
        };
        const Row rows[] = {{IDOK, L"Button"},
                            {IDC_SEND, L"Button"},
                            {IDC_MESSAGE, L"Edit"},
                            {IDC_REMOTE_PORT, L"Edit"},
                            {IDC_DEVICE_LIST, L"ListBox"},
                            {IDC_REMOTE_ADDRESS, WC_IPADDRESSW},
                            {IDC_LOCAL_PORT_LABEL, L"Static"}};
        for (const Row& row : rows) {
            EXPECT_EQ(ClassOf(dlg.GetDlgItem(row.id)->m_hWnd), row.windowClass) << row.id;
        }
        const HWND list = dlg.GetDlgItem(IDC_DEVICE_LIST)->m_hWnd;
        EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LBS_SORT);
        // Send is the default button; while Exit has the focus, Exit is drawn as the default,
        // and Send again once the focus leaves the buttons.
        EXPECT_EQ(LOWORD(dlg.SendMessage(DM_GETDEFID)), IDC_SEND);
        const HWND send = dlg.GetDlgItem(IDC_SEND)->m_hWnd;
        EXPECT_EQ(GetWindowLongW(dlg.GetDlgItem(IDOK)->m_hWnd, GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
        EXPECT_EQ(GetWindowLongW(send, GWL_STYLE) & 0xF, BS_PUSHBUTTON);
        dlg.GetDlgItem(IDC_MESSAGE)->SetFocus();
        EXPECT_EQ(GetWindowLongW(send, GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
        const HWND log = dlg.m_logEdit.m_hWnd;
        EXPECT_TRUE(GetWindowLongW(log, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
        EXPECT_TRUE(GetWindowLongW(log, GWL_STYLE) & WS_VSCROLL);

        // The dialog font of such templates, at 8 points.
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(dlg.SendMessage(WM_GETFONT)), sizeof font, &font);
        EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Shell Dlg");
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
        ReleaseDC(nullptr, screen);

        // The window's icon (one for both sizes, as the dialog sets them) is the image of the
        // size the display asks for, not one scaled up.
        EXPECT_EQ(dlg.SendMessage(WM_GETICON, ICON_SMALL), dlg.SendMessage(WM_GETICON, ICON_BIG));
        const auto icon = reinterpret_cast<HICON>(dlg.SendMessage(WM_GETICON, ICON_BIG));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(bitmap.bmBitsPixel, 32) << "with alpha";
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    });
}

// Another hook on a control (a screen reader's, a library's) comes and goes through comctl32's
// subclass chain; the framework's hook in that chain must outlive it.
TEST_F(TerminalDialog, TheFrameworksHookOnAControlSurvivesAnotherSubclassComingAndGoing) {
    Run([&] {
        struct Counting : CWnd {
            int texts = 0;
            LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
                texts += message == WM_SETTEXT ? 1 : 0;
                return CWnd::WindowProc(message, wParam, lParam);
            }
        } object;
        const HWND edit =
            CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 50, 14, dlg.m_hWnd,
                            reinterpret_cast<HMENU>(4321), GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(edit, nullptr);
        int otherTexts = 0;
        const SUBCLASSPROC other = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR counter) -> LRESULT {
            *reinterpret_cast<int*>(counter) += message == WM_SETTEXT ? 1 : 0;
            return DefSubclassProc(window, message, wParam, lParam);
        };
        ASSERT_TRUE(SetWindowSubclass(edit, other, 1, reinterpret_cast<DWORD_PTR>(&otherTexts)));
        ASSERT_TRUE(object.SubclassWindow(edit));
        SetWindowTextW(edit, L"both");
        EXPECT_EQ(object.texts, 1);
        EXPECT_EQ(otherTexts, 1);

        ASSERT_TRUE(RemoveWindowSubclass(edit, other, 1));
        SetWindowTextW(edit, L"framework");
        EXPECT_EQ(object.texts, 2);
        wchar_t text[16] = L"";
        GetWindowTextW(edit, text, 16);
        EXPECT_STREQ(text, L"framework") << "the control's own procedure still runs";
        // Its end reaches the framework, which lets go of the object.
        DestroyWindow(edit);
        EXPECT_EQ(object.m_hWnd, nullptr);
    });
}

TEST_F(TerminalDialog, TheAboutBoxShowsTheProgramsIconFromItsResources) {
    Run([&] {
        bool checked = false;
        Later(50, [&] {
            CWnd* modal = ActiveModal(dlg);
            ASSERT_NE(modal, nullptr);
            HWND about = modal->m_hWnd;
            HWND icon = FindWindowExW(about, nullptr, L"Static", nullptr);
            ASSERT_NE(icon, nullptr);
            EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
            checked = true;
            PressKey(Key::Escape);
        });
        dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        EXPECT_TRUE(checked);
    });
}

TEST(Resources, TheProgramCarriesItsIconGroupVersionAndManifest) {
    HMODULE self = GetModuleHandleW(nullptr);
    EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(128), RT_GROUP_ICON), nullptr);
    EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
    HRSRC version = FindResourceW(self, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    ASSERT_NE(version, nullptr);
    const void* data = LockResource(LoadResource(self, version));
    // VS_VERSIONINFO: a header, "VS_VERSION_INFO", then the fixed part, DWORD-aligned.
    const auto* bytes = static_cast<const BYTE*>(data);
    size_t offset = 6 + sizeof(L"VS_VERSION_INFO");
    offset = (offset + 3) & ~size_t{3};
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, bytes + offset, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    // The build's one version, "major.minor.patch.tweak".
    unsigned part[4] = {};
    ASSERT_EQ(std::sscanf(PELKO_VERSION, "%u.%u.%u.%u", &part[0], &part[1], &part[2], &part[3]), 4);
    EXPECT_EQ(fixed.dwFileVersionMS, part[0] << 16 | part[1]);
    EXPECT_EQ(fixed.dwFileVersionLS, part[2] << 16 | part[3]);
    EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);

    // US English in code page 1252, the one translation, and its strings under that name.
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(self, path, MAX_PATH), 0u);
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const auto* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);
    ASSERT_TRUE(
        VerQueryValueW(info.data(), L"\\StringFileInfo\\040904E4\\ProductName", &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"Pelko");
}

TEST_F(TerminalDialog, TheLogSelectsAllAndCopiesToTheClipboard) {
    Run([&] {
        Arrive(test::ToBytes("first"));
        Tick();
        Arrive(test::ToBytes("second"));
        Tick();
        Click(dlg, IDC_LOG);
        Chord(VK_CONTROL, 'A');
        const auto range = static_cast<DWORD>(dlg.m_logEdit.SendMessage(EM_GETSEL));
        EXPECT_EQ(LOWORD(range), 0);
        EXPECT_EQ(HIWORD(range), 15);
        Chord(VK_CONTROL, 'C');
        EXPECT_TRUE(ClipboardText() == L"first\r\nsecond\r\n");
        // A part selected from the keyboard, copied.
        PressKey(Key::Home, {false, true});
        PressKey(Key::Down, {true, false});
        Chord(VK_CONTROL, 'C');
        EXPECT_TRUE(ClipboardText() == L"first\r\n");
        // The text as any window gives it, for tools that read windows.
        wchar_t text[32] = L"";
        EXPECT_EQ(GetWindowTextW(dlg.m_logEdit.m_hWnd, text, 32), 15);
        EXPECT_EQ(std::wstring(text), L"first\r\nsecond\r\n");
    });
}

// Screen readers read the window through MSAA: every control by the name its label gives it (or
// the template, where none stands before it) and its role; the log as a read-only text whose
// value is its text.
TEST_F(TerminalDialog, ScreenReadersReadEveryControlThroughMsaa) {
    Run([&] {
        Arrive(test::ToBytes("hello"));
        Tick();
        struct Row {
            int id;
            const wchar_t* name;
            LONG role; // 0: whatever the system says (Wine calls a list box or a button a
                       // client area, Windows a list and a push button)
        };
        const Row rows[] = {
            {IDC_LOG, L"Log", ROLE_SYSTEM_TEXT},
            {IDC_DEVICE_LIST, L"Devices", 0},
            {IDC_MESSAGE, L"Message", ROLE_SYSTEM_TEXT},
            {IDC_REMOTE_PORT, L"Remote Port", ROLE_SYSTEM_TEXT},
            {IDC_LOCAL_PORT, L"Local Port", ROLE_SYSTEM_TEXT},
            {IDC_FRAME_ID, L"ID", ROLE_SYSTEM_TEXT},
            {IDC_REMOTE_ADDRESS, L"Remote IP Address", 0},
            {IDC_SEND, L"Send", 0},
        };
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.id);
            IAccessible* object = nullptr;
            ASSERT_EQ(AccessibleObjectFromWindow(dlg.GetDlgItem(row.id)->m_hWnd, OBJID_CLIENT,
                                                 __uuidof(IAccessible),
                                                 reinterpret_cast<void**>(&object)),
                      S_OK);
            BSTR name = nullptr;
            EXPECT_EQ(object->get_accName(self, &name), S_OK);
            EXPECT_EQ(std::wstring(name != nullptr ? name : L""), row.name);
            SysFreeString(name);
            VARIANT role{};
            EXPECT_EQ(object->get_accRole(self, &role), S_OK);
            if (row.role != 0) {
                EXPECT_EQ(role.lVal, row.role);
            }
            if (row.id == IDC_LOG) {
                VARIANT state{};
                object->get_accState(self, &state);
                EXPECT_TRUE(state.lVal & STATE_SYSTEM_READONLY);
                BSTR value = nullptr;
                EXPECT_EQ(object->get_accValue(self, &value), S_OK);
                EXPECT_EQ(std::wstring(value != nullptr ? value : L""), L"hello\r\n");
                SysFreeString(value);
            }
            object->Release();
        }
    });
}

// A high-contrast scheme: the log draws in the system's colours, and again when they change.
TEST_F(TerminalDialog, TheLogDrawsInTheSystemsColoursAndFollowsTheirChange) {
    Run([&] {
        Arrive(test::ToBytes("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
        Tick();
        const int elements[] = {COLOR_3DFACE, COLOR_WINDOWTEXT};
        const COLORREF before[] = {GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_WINDOWTEXT)};
        const COLORREF contrast[] = {RGB(0, 0, 0), RGB(255, 255, 255)};
        ASSERT_TRUE(SetSysColors(2, elements, contrast));
        Pump(100);
        const HWND log = dlg.m_logEdit.m_hWnd;
        UpdateWindow(log);
        RECT client{};
        GetClientRect(log, &client);
        HDC dc = GetDC(log);
        const COLORREF background = GetPixel(dc, client.right - 5, client.bottom - 5);
        int light = 0;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 200; ++x) {
                light += GetRValue(GetPixel(dc, x, y)) > 200 ? 1 : 0;
            }
        }
        ReleaseDC(log, dc);
        SetSysColors(2, elements, before);
        EXPECT_EQ(background, RGB(0, 0, 0));
        EXPECT_GT(light, 50) << "the text is the scheme's text colour";
    });
}

namespace {

// A COM reference released at the end of its scope.
template <class T> struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ~ComRef() {
        if (p != nullptr) {
            p->Release();
        }
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

std::wstring TextOf(uia::ITextRangeProvider* range) {
    BSTR text = nullptr;
    EXPECT_EQ(range->GetText(-1, &text), S_OK);
    std::wstring result = text != nullptr ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return result;
}

// The ranges of a SAFEARRAY the text pattern handed out; the caller releases them.
std::vector<uia::ITextRangeProvider*> RangesOf(SAFEARRAY* array) {
    std::vector<uia::ITextRangeProvider*> ranges;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        IUnknown* unknown = nullptr;
        SafeArrayGetElement(array, &i, &unknown);
        void* range = nullptr;
        unknown->QueryInterface(uia::kITextRangeProvider, &range);
        unknown->Release();
        ranges.push_back(static_cast<uia::ITextRangeProvider*>(range));
    }
    SafeArrayDestroy(array);
    return ranges;
}

std::wstring Lines(int from, int to) {
    std::wstring text;
    for (int i = from; i < to; ++i) {
        text += L"line " + std::to_wstring(i) + L"\r\n";
    }
    return text;
}

} // namespace

// UI Automation clients find the log through WM_GETOBJECT. Wine 8's core reads an element's
// properties but neither creates its IUIAutomation object (the class is not registered) nor
// hands out patterns (UiaGetPatternProvider is not there): this reads what it can, from another
// thread as any client does; the next test reads the text pattern from the provider itself.
TEST_F(TerminalDialog, UiAutomationFindsTheLogAsADocumentNamedLog) {
    Run([&] {
        const HWND log = dlg.m_logEdit.m_hWnd;
        HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
        ASSERT_NE(core, nullptr);
        using NodeFromHandle = HRESULT(WINAPI*)(HWND, void**);
        using GetPropertyValue = HRESULT(WINAPI*)(void*, int, VARIANT*);
        using NodeRelease = BOOL(WINAPI*)(void*);
        const auto nodeFromHandle = reinterpret_cast<NodeFromHandle>(
            reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeFromHandle")));
        const auto getPropertyValue = reinterpret_cast<GetPropertyValue>(
            reinterpret_cast<void*>(GetProcAddress(core, "UiaGetPropertyValue")));
        const auto nodeRelease = reinterpret_cast<NodeRelease>(
            reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeRelease")));
        ASSERT_TRUE(nodeFromHandle && getPropertyValue && nodeRelease);

        std::wstring name;
        LONG controlType = 0;
        bool focusable = false;
        std::atomic<bool> done{false};
        std::thread client([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            void* node = nullptr;
            if (SUCCEEDED(nodeFromHandle(log, &node)) && node != nullptr) {
                VARIANT value;
                VariantInit(&value);
                if (SUCCEEDED(getPropertyValue(node, uia::kNamePropertyId, &value)) &&
                    value.vt == VT_BSTR) {
                    name = value.bstrVal;
                }
                VariantClear(&value);
                if (SUCCEEDED(getPropertyValue(node, uia::kControlTypePropertyId, &value)) &&
                    value.vt == VT_I4) {
                    controlType = value.lVal;
                }
                VariantClear(&value);
                if (SUCCEEDED(
                        getPropertyValue(node, uia::kIsKeyboardFocusablePropertyId, &value)) &&
                    value.vt == VT_BOOL) {
                    focusable = value.boolVal == VARIANT_TRUE;
                }
                nodeRelease(node);
            }
            CoUninitialize();
            done = true;
        });
        // The provider answers on this thread, the window's.
        for (int i = 0; i < 250 && !done; ++i) {
            Pump(20);
        }
        client.join();
        EXPECT_EQ(name, L"Log");
        EXPECT_EQ(controlType, uia::kDocumentControlTypeId) << "a multi-line edit is a document";
        EXPECT_TRUE(focusable);
    });
}

TEST_F(TerminalDialog, TheLogsTextPatternGivesItsTextByUnitsTheViewTheSelectionAndTheCaret) {
    Run([&] {
        for (int i = 0; i < 30; ++i) {
            Arrive(test::ToBytes("line " + std::to_string(i)));
            Tick();
        }
        const HWND log = dlg.m_logEdit.m_hWnd;
        ComRef<IRawElementProviderSimple> element;
        element.p = win32_backend::LogAutomationElement(log);
        ASSERT_NE(element.p, nullptr);
        ComRef<IUnknown> pattern;
        ASSERT_EQ(element->GetPatternProvider(uia::kTextPattern2Id, &pattern), S_OK);
        ASSERT_NE(pattern.p, nullptr);
        ComRef<uia::ITextProvider2> text;
        ASSERT_EQ(pattern->QueryInterface(uia::kITextProvider2, reinterpret_cast<void**>(&text)),
                  S_OK);
        uia::SupportedTextSelection selection{};
        text->get_SupportedTextSelection(&selection);
        EXPECT_EQ(selection, uia::SupportedTextSelection_Single);

        // The document, and a walk through it by lines and words.
        ComRef<uia::ITextRangeProvider> document;
        ASSERT_EQ(text->get_DocumentRange(&document), S_OK);
        EXPECT_EQ(TextOf(document.p), Lines(0, 30));
        ComRef<uia::ITextRangeProvider> walker;
        ASSERT_EQ(document->Clone(&walker), S_OK);
        walker->MoveEndpointByRange(uia::TextPatternRangeEndpoint_End, walker.p,
                                    uia::TextPatternRangeEndpoint_Start);
        EXPECT_EQ(TextOf(walker.p), L"");
        walker->ExpandToEnclosingUnit(uia::TextUnit_Line);
        EXPECT_EQ(TextOf(walker.p), L"line 0\r\n");
        int moved = 0;
        walker->Move(uia::TextUnit_Line, 2, &moved);
        EXPECT_EQ(moved, 2);
        EXPECT_EQ(TextOf(walker.p), L"line 2\r\n");
        walker->ExpandToEnclosingUnit(uia::TextUnit_Word);
        EXPECT_EQ(TextOf(walker.p), L"line ");
        walker->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_End, uia::TextUnit_Word, 1,
                                   &moved);
        EXPECT_EQ(TextOf(walker.p), L"line 2\r\n");
        walker->Move(uia::TextUnit_Line, -100, &moved);
        EXPECT_EQ(moved, -2);
        ComRef<uia::ITextRangeProvider> found;
        BSTR sought = SysAllocString(L"LINE 17");
        ASSERT_EQ(document->FindText(sought, FALSE, TRUE, &found), S_OK);
        SysFreeString(sought);
        ASSERT_NE(found.p, nullptr);
        EXPECT_EQ(TextOf(found.p), L"line 17");
        VARIANT readOnly;
        document->GetAttributeValue(uia::kIsReadOnlyAttributeId, &readOnly);
        EXPECT_EQ(readOnly.vt, VT_BOOL);
        EXPECT_EQ(readOnly.boolVal, VARIANT_TRUE);

        // The visible range is what the view shows: from its first line on.
        SAFEARRAY* array = nullptr;
        ASSERT_EQ(text->GetVisibleRanges(&array), S_OK);
        std::vector<uia::ITextRangeProvider*> visible = RangesOf(array);
        ASSERT_EQ(visible.size(), 1u);
        const int first = static_cast<int>(dlg.m_logEdit.SendMessage(EM_GETFIRSTVISIBLELINE));
        EXPECT_EQ(first, 31 - LOG_VIEW_LINES);
        EXPECT_EQ(TextOf(visible[0]), Lines(first, 30));
        // Its first line's rectangle lies on the log, a line high; a point in it finds it.
        ComRef<uia::ITextRangeProvider> top;
        visible[0]->Clone(&top);
        visible[0]->Release();
        top->ExpandToEnclosingUnit(uia::TextUnit_Line);
        ASSERT_EQ(top->GetBoundingRectangles(&array), S_OK);
        double box[4] = {};
        for (LONG i = 0; i < 4; ++i) {
            SafeArrayGetElement(array, &i, &box[i]);
        }
        SafeArrayDestroy(array);
        RECT window{};
        GetWindowRect(log, &window);
        EXPECT_GE(box[0], window.left);
        EXPECT_GE(box[1], window.top);
        EXPECT_GT(box[2], 0);
        EXPECT_GT(box[3], 0);
        EXPECT_LE(box[1] + box[3], window.bottom);
        ComRef<uia::ITextRangeProvider> hit;
        ASSERT_EQ(text->RangeFromPoint({box[0] + box[2] / 2, box[1] + box[3] / 2}, &hit), S_OK);
        hit->ExpandToEnclosingUnit(uia::TextUnit_Line);
        EXPECT_EQ(TextOf(hit.p), L"line " + std::to_wstring(first) + L"\r\n");

        // The selection as the control has it, and one made through the pattern.
        dlg.m_logEdit.SetFocus();
        dlg.m_logEdit.SendMessage(EM_SETSEL, 8, 14);
        ASSERT_EQ(text->GetSelection(&array), S_OK);
        std::vector<uia::ITextRangeProvider*> selected = RangesOf(array);
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(TextOf(selected[0]), L"line 1");
        // The caret stands at the selection's end, and the log has the focus.
        BOOL active = FALSE;
        ComRef<uia::ITextRangeProvider> caret;
        ASSERT_EQ(text->GetCaretRange(&active, &caret), S_OK);
        EXPECT_TRUE(active);
        int order = -1;
        caret->CompareEndpoints(uia::TextPatternRangeEndpoint_Start, selected[0],
                                uia::TextPatternRangeEndpoint_End, &order);
        EXPECT_EQ(order, 0);
        selected[0]->Release();
        EXPECT_EQ(found->Select(), S_OK);
        DWORD start = 0, end = 0;
        dlg.m_logEdit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                  reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(Lines(0, 17).size(), start);
        EXPECT_EQ(start + 7, end);

        // Errors leave no output set; an empty range has no rectangle; the last line in view,
        // if it shows only in part, is cut to the client area.
        BOOL same = TRUE;
        EXPECT_EQ(document->Compare(nullptr, &same), E_INVALIDARG);
        EXPECT_FALSE(same);
        int ends = 7;
        EXPECT_EQ(document->CompareEndpoints(uia::TextPatternRangeEndpoint_Start, nullptr,
                                             uia::TextPatternRangeEndpoint_End, &ends),
                  E_INVALIDARG);
        EXPECT_EQ(ends, 0);
        auto* stale = reinterpret_cast<uia::ITextRangeProvider*>(1);
        BSTR nothing = SysAllocString(L"");
        EXPECT_EQ(document->FindText(nothing, FALSE, FALSE, &stale), E_INVALIDARG);
        SysFreeString(nothing);
        EXPECT_EQ(stale, nullptr);
        stale = reinterpret_cast<uia::ITextRangeProvider*>(1);
        EXPECT_EQ(text->GetCaretRange(nullptr, &stale), E_POINTER);
        EXPECT_EQ(stale, nullptr);
        ASSERT_EQ(caret->GetBoundingRectangles(&array), S_OK);
        EXPECT_EQ(array->rgsabound[0].cElements, 0u) << "an empty range";
        SafeArrayDestroy(array);
        ComRef<uia::ITextRangeProvider> view;
        ASSERT_EQ(text->GetVisibleRanges(&array), S_OK);
        visible = RangesOf(array);
        view.p = visible[0];
        ASSERT_EQ(view->GetBoundingRectangles(&array), S_OK);
        const LONG count = static_cast<LONG>(array->rgsabound[0].cElements);
        ASSERT_GE(count, 4);
        double last[4] = {};
        for (LONG i = 0; i < 4; ++i) {
            LONG at = count - 4 + i;
            SafeArrayGetElement(array, &at, &last[i]);
        }
        SafeArrayDestroy(array);
        RECT client{};
        GetClientRect(log, &client);
        POINT bottom{0, client.bottom};
        ClientToScreen(log, &bottom);
        EXPECT_LE(last[1] + last[3], bottom.y) << "the last line is cut to the client area";
        EXPECT_GT(last[3], 0);
    });
}

// Screen readers hear of new lines by the log's value change (MSAA's event, which the UI
// Automation bridge passes on too): once for a tick that displays, none for one that does not.
// No screen reader's call copies or scans ten million lines: each is answered at once.
TEST_F(TerminalDialog, OnTenMillionLinesEveryScreenReaderCallIsAnsweredAtOnce) {
    Run([&] {
        // The first and the last line differ from the rest.
        constexpr INT_PTR kLines = 10'000'000;
        const CString first(_T("first reading")), middle(_T("temperature 21.5 pressure 1013")),
            last(_T("newest reading"));
        test::MadeLines source(kLines, [&](INT_PTR i) {
            return i == 0 ? first : i + 1 == kLines ? last : middle;
        });
        dlg.KillTimer(REFRESH_TIMER_ID);
        dlg.m_logEdit.SetLineSource(&source);
        dlg.m_logEdit.LinesChanged(0);
        ASSERT_EQ(dlg.m_logEdit.GetLineCount(), kLines + 1);
        dlg.m_logEdit.LineScroll(kLines - LOG_VIEW_LINES, 0);
        const HWND log = dlg.m_logEdit.m_hWnd;
        ComRef<IRawElementProviderSimple> element;
        element.p = win32_backend::LogAutomationElement(log);
        ASSERT_NE(element.p, nullptr);
        ComRef<IUnknown> pattern;
        ASSERT_EQ(element->GetPatternProvider(uia::kTextPatternId, &pattern), S_OK);
        ComRef<uia::ITextProvider> text;
        ASSERT_EQ(pattern->QueryInterface(uia::kITextProvider, reinterpret_cast<void**>(&text)),
                  S_OK);
        ComRef<uia::ITextRangeProvider> document;
        ASSERT_EQ(text->get_DocumentRange(&document), S_OK);
        IAccessible* object = nullptr;
        ASSERT_EQ(AccessibleObjectFromWindow(log, OBJID_CLIENT, __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&object)),
                  S_OK);
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;

        std::wstring all;
        BSTR value = nullptr;
        ComRef<uia::ITextRangeProvider> newest, found;
        SAFEARRAY* visible = nullptr;
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"GetText(-1) of the document", [&] { all = TextOf(document.p); }},
            {"FindText backward, case-blind",
             [&] {
                 BSTR sought = SysAllocString(L"NEWEST");
                 document->FindText(sought, TRUE, TRUE, &newest);
                 SysFreeString(sought);
             }},
            {"FindText forward",
             [&] {
                 BSTR sought = SysAllocString(L"first");
                 document->FindText(sought, FALSE, FALSE, &found);
                 SysFreeString(sought);
             }},
            {"GetVisibleRanges", [&] { text->GetVisibleRanges(&visible); }},
            {"MSAA value", [&] { object->get_accValue(self, &value); }},
        };
        for (const auto& [name, call] : calls) {
            const double ms = test::MillisecondsOf(call);
            std::printf("%-32s %8.2f ms\n", name, ms);
            EXPECT_LT(ms, 100.0) << name;
        }
        EXPECT_EQ(all.substr(0, 15), L"first reading\r\n");
        EXPECT_LE(all.size(), size_t{1} << 20) << "a bounded piece";
        ASSERT_NE(newest.p, nullptr);
        EXPECT_EQ(TextOf(newest.p), L"newest");
        ASSERT_NE(found.p, nullptr);
        EXPECT_EQ(TextOf(found.p), L"first");
        ASSERT_NE(value, nullptr);
        const std::wstring shown(value, SysStringLen(value));
        EXPECT_LE(shown.size(), size_t{64} * 1024) << "the lines in view";
        EXPECT_NE(shown.find(L"newest reading"), std::wstring::npos);
        SysFreeString(value);
        for (uia::ITextRangeProvider* range : RangesOf(visible)) {
            range->Release();
        }
        object->Release();
        dlg.m_logEdit.SetLineSource(&dlg.m_log);
    });
}

TEST_F(TerminalDialog, NewLinesRaiseAValueChangeOfTheLog) {
    Run([&] {
        static std::vector<HWND> changed;
        changed.clear();
        const HWINEVENTHOOK hook = SetWinEventHook(
            EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr,
            [](HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
                if (object == OBJID_CLIENT && child == CHILDID_SELF) {
                    changed.push_back(window);
                }
            },
            GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        ASSERT_NE(hook, nullptr);
        const HWND log = dlg.m_logEdit.m_hWnd;
        auto logChanges = [&] { return std::count(changed.begin(), changed.end(), log); };
        Arrive(test::ToBytes("hello"));
        Tick();
        Pump(200);
        EXPECT_EQ(logChanges(), 1);
        Tick();
        Pump(200);
        EXPECT_EQ(logChanges(), 1) << "a tick that displays nothing says nothing";
        UnhookWinEvent(hook);
    });
}

// A client may keep the element and its ranges after the log is gone: they answer that it is.
TEST(LogAutomation, AnElementOutlivingItsWindowSaysItIsGone) {
    const HWND log = CreateWindowExW(0, win32_backend::RegisterLogWindowClass(), L"", WS_POPUP, 0,
                                     0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(log, nullptr);
    SetWindowTextW(log, L"kept\r\n");
    ComRef<IRawElementProviderSimple> element;
    element.p = win32_backend::LogAutomationElement(log);
    ASSERT_NE(element.p, nullptr);
    ComRef<IUnknown> pattern;
    element->GetPatternProvider(uia::kTextPatternId, &pattern);
    ComRef<uia::ITextProvider> text;
    ASSERT_EQ(pattern->QueryInterface(uia::kITextProvider, reinterpret_cast<void**>(&text)), S_OK);
    ComRef<uia::ITextRangeProvider> document;
    text->get_DocumentRange(&document);
    EXPECT_EQ(TextOf(document.p), L"kept\r\n");

    DestroyWindow(log);
    VARIANT name;
    EXPECT_EQ(element->GetPropertyValue(uia::kNamePropertyId, &name), uia::kElementNotAvailable);
    BSTR gone = nullptr;
    EXPECT_EQ(document->GetText(-1, &gone), uia::kElementNotAvailable);
    ComRef<uia::ITextRangeProvider> again;
    EXPECT_EQ(text->get_DocumentRange(&again), uia::kElementNotAvailable);
}

namespace {

// screen_reader_client.exe, beside this program: a screen reader in another process.
class ScreenReaderProcess {
public:
    ScreenReaderProcess(const char* mode, HWND window) {
        const std::string tag =
            std::to_string(GetCurrentProcessId()) + "." + std::to_string(++s_count);
        std::string names[3];
        const char* roles[3] = {"ready", "go", "answered"};
        for (int i = 0; i < 3; ++i) {
            names[i] = "PelkoScreenReader." + tag + "." + roles[i];
            m_events[i] = CreateEventA(nullptr, TRUE, FALSE, names[i].c_str());
        }
        char folder[MAX_PATH] = "";
        GetTempPathA(MAX_PATH, folder);
        m_out = std::string(folder) + "pelko-screen-reader-" + tag + ".txt";
        char self[MAX_PATH] = "";
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string client = self;
        client = client.substr(0, client.find_last_of("\\/") + 1) + "screen_reader_client.exe";
        std::string command = "\"" + client + "\" " + mode + " " +
                              std::to_string(reinterpret_cast<INT_PTR>(window)) + " " + names[0] +
                              " " + names[1] + " ";
        if (std::string(mode) == "value") {
            command += names[2] + " ";
        }
        command += "\"" + m_out + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        m_started = CreateProcessA(client.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &m_process) != FALSE;
    }
    ~ScreenReaderProcess() {
        if (m_started) {
            TerminateProcess(m_process.hProcess, 1);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        for (HANDLE event : m_events) {
            CloseHandle(event);
        }
        DeleteFileA(m_out.c_str());
    }
    ScreenReaderProcess(const ScreenReaderProcess&) = delete;
    ScreenReaderProcess& operator=(const ScreenReaderProcess&) = delete;

    // While this thread answers the window's messages, as the program's does.
    bool Ready() {
        return m_started && PumpUntil([&] { return Set(0) || Ended(); }, 20000) && Set(0);
    }
    void Go() { SetEvent(m_events[1]); }
    bool Answered() const { return Set(2); }
    // What it wrote, once it has ended: a line "key value" each.
    std::map<std::string, std::string> Results() {
        PumpUntil([&] { return Ended(); }, 20000);
        std::map<std::string, std::string> results;
        if (FILE* in = std::fopen(m_out.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, in) != nullptr) {
                std::string text = line;
                text.erase(text.find_last_not_of("\r\n") + 1);
                const size_t space = text.find(' ');
                results[text.substr(0, space)] =
                    space == std::string::npos ? std::string() : text.substr(space + 1);
            }
            std::fclose(in);
        }
        return results;
    }

private:
    bool Set(int i) const { return WaitForSingleObject(m_events[i], 0) == WAIT_OBJECT_0; }
    bool Ended() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0; }

    static inline int s_count = 0;
    HANDLE m_events[3] = {};
    std::string m_out;
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

} // namespace

// A screen reader is another process. The framework sets up a single-threaded apartment on the
// window's thread before any window exists: the log's own answers reach it (without COM they
// would not, and it would get the system's default object), and they are given on the window's
// thread, between its messages, never on one of COM's while the log changes. (Under Wine the
// input method sets up such an apartment too, on each thread that makes a top-level window.)
TEST_F(TerminalDialog, AScreenReaderInAnotherProcessIsAnsweredOnTheWindowsThread) {
    Run([&] {
        Arrive(test::ToBytes("hello"));
        Tick();
        ScreenReaderProcess reader("value", dlg.m_logEdit.m_hWnd);
        ASSERT_TRUE(reader.Ready());
        reader.Go();
        Sleep(700); // busy: no message is taken
        EXPECT_FALSE(reader.Answered()) << "answered while the window's thread was busy";
        EXPECT_TRUE(PumpUntil([&] { return reader.Answered(); }, 10000));
        auto said = reader.Results();
        EXPECT_EQ(said["object"], "00000000");
        EXPECT_EQ(said["name"], "Log");
        EXPECT_EQ(said["role"], std::to_string(ROLE_SYSTEM_TEXT));
        EXPECT_EQ(said["readonly"], "1");
        EXPECT_EQ(said["value"], "00000000 hello\\r\\n");
    });
}

// A screen reader that keeps the log's objects after the log is gone is told so, by MSAA and by
// UI Automation, and reads nothing freed.
TEST(LogAutomation, AScreenReaderKeepingTheLogsObjectsAfterItIsGoneIsToldSo) {
    const HWND log = CreateWindowExW(0, win32_backend::RegisterLogWindowClass(), L"", WS_POPUP, 0,
                                     0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(log, nullptr);
    SetWindowTextW(log, L"kept\r\n");
    win32_backend::NameForScreenReaders(log, CString(L"Log"), true);
    ScreenReaderProcess reader("outlive", log);
    ASSERT_TRUE(reader.Ready());
    DestroyWindow(log);
    reader.Go();
    auto said = reader.Results();
    EXPECT_EQ(said["object"], "00000000");
    EXPECT_EQ(said["msaa"], "800401fd") << "CO_E_OBJNOTCONNECTED";
    EXPECT_EQ(said["name"], "ok Log");
    // The element is gone (Windows passes on the provider's UIA_E_ELEMENTNOTAVAILABLE; Wine's
    // core, once the provider is disconnected, answers that the property is not supported).
    EXPECT_TRUE(said["gone"] == "80040201" || said["gone"] == "not supported") << said["gone"];
}

// UI Automation is loaded and started as the log is made, not inside the first WM_GETOBJECT
// (where it nests that message). Meaningful in a process of its own, as the test command runs it.
TEST(LogAutomation, UiAutomationIsStartedAsTheLogIsMade) {
    if (GetModuleHandleW(L"uiautomationcore.dll") != nullptr) {
        GTEST_SKIP() << "another test loaded UI Automation first";
    }
    const HWND log = CreateWindowExW(0, win32_backend::RegisterLogWindowClass(), L"", WS_POPUP, 0,
                                     0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(log, nullptr);
    EXPECT_NE(GetModuleHandleW(L"uiautomationcore.dll"), nullptr);
    DestroyWindow(log);
}

// The log's menu from the keyboard, Shift+F10 or the Menu key as the system's edit control takes
// them: at the caret, under its line. It is the system's menu, with the texts, shortcuts and
// check marks screen readers read; the views and commands follow the log's own items.
TEST_F(TerminalDialog, TheLogsMenuOpensFromTheKeyboardAtTheCaretAndScreenReadersReadIt) {
    Run([&] {
        for (int i = 1; i <= 3; ++i) {
            Arrive(test::ToBytes("line " + std::to_string(i)));
            Tick();
        }
        dlg.m_logEdit.SetFocus();
        dlg.m_logEdit.SetSel(9, 9); // line 2, after "l"
        POINT caret{};
        GetCaretPos(&caret);
        ClientToScreen(dlg.m_logEdit.m_hWnd, &caret);
        struct Item {
            std::wstring name;
            bool checked;
        };
        auto openedBy = [&](const std::function<void()>& open) {
            RECT at{-1, -1, -1, -1};
            std::vector<Item> items;
            Later(150, [&] {
                HWND menu = FindWindowW(L"#32768", nullptr);
                if (menu == nullptr) {
                    return;
                }
                GetWindowRect(menu, &at);
                // The system's menu as its MSAA proxy reads it on Windows (Wine's oleacc gives
                // a menu window no children): each item's text and check mark.
                auto* items_ = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
                const int count = items_ != nullptr ? GetMenuItemCount(items_) : 0;
                for (int i = 0; i < count; ++i) {
                    const UINT state = GetMenuState(items_, static_cast<UINT>(i), MF_BYPOSITION);
                    if ((state & MF_SEPARATOR) != 0) {
                        continue;
                    }
                    wchar_t text[128] = L"";
                    GetMenuStringW(items_, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
                    items.push_back({text, (state & MF_CHECKED) != 0});
                }
                EndMenu();
            });
            open();
            PumpUntil([&] { return !items.empty(); }, 2000);
            return std::make_pair(at, items);
        };
        const auto [byShiftF10, items] = openedBy([] { PressKey(Key::F10, {.shift = true}); });
        EXPECT_EQ(byShiftF10.left, caret.x);
        EXPECT_GT(byShiftF10.top, caret.y) << "under the caret's line";
        std::vector<std::wstring> names;
        for (const Item& item : items) {
            names.push_back(item.name);
        }
        // Names with their mnemonics, and the shortcuts a screen reader says after a tab.
        const std::vector<std::wstring> expected{L"&Copy",
                                                 L"Select &All",
                                                 L"Announce &New Lines",
                                                 L"Time of Da&y\tCtrl+Shift+T",
                                                 L"Time Since &First\tCtrl+Shift+F",
                                                 L"Time Since &Previous\tCtrl+Shift+P",
                                                 L"&Sender\tCtrl+Shift+S",
                                                 L"&Hex\tCtrl+Shift+H",
                                                 L"Sent &Messages\tCtrl+Shift+M",
                                                 L"Sa&ve Log As...\tCtrl+S",
                                                 L"&Record...\tCtrl+R",
                                                 L"Stop Recor&ding",
                                                 L"C&lear Log\tCtrl+L",
                                                 L"&Open Log...\tCtrl+O",
                                                 L"F&ind...\tCtrl+F",
                                                 L"Find Ne&xt\tF3",
                                                 L"Find Previo&us\tShift+F3",
                                                 L"Filt&er...\tCtrl+Shift+L",
                                                 L"Clear Fil&ter",
                                                 L"&Graph...\tCtrl+G"};
        EXPECT_EQ(names, expected);
        ASSERT_EQ(items.size(), expected.size());
        EXPECT_TRUE(items[2].checked) << "Announce New Lines is on";
        EXPECT_FALSE(items[6].checked) << "the sender is not shown";

        // A view switch renders the lines anew: the caret goes to the start of its line.
        dlg.SendMessage(WM_COMMAND, IDM_SHOW_SENDER, 0);
        GetCaretPos(&caret);
        ClientToScreen(dlg.m_logEdit.m_hWnd, &caret);
        const auto [byMenuKey, after] = openedBy([] { PressKey(Key::Apps); });
        EXPECT_EQ(byMenuKey.left, caret.x) << "the Menu key: at the caret as well";
        ASSERT_EQ(after.size(), expected.size());
        EXPECT_TRUE(after[6].checked) << "the sender is shown now";
        EXPECT_EQ(CWnd::GetFocus(), &dlg.m_logEdit) << "the focus comes back to the log";
    });
    theApp.WriteProfileString(_T("Log"), _T("Sender"), nullptr);
}
