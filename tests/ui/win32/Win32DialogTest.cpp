// What only the Windows build shows: the window is the system's own dialog with the system's
// controls, the program's resources come from its resource script, the log copies to the
// system's clipboard.
#include "platform/CommCtrl.h"
#include "tests/ui/TerminalDialogFixture.h"

#include <oleacc.h>

#include <cstdio>
#include <cstring>
#include <string>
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

std::wstring Clipboard() {
    std::wstring text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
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
            HWND about = ActiveWindow();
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
        EXPECT_EQ(Clipboard(), L"first\r\nsecond\r\n");
        // A part selected from the keyboard, copied.
        PressKey(Key::Home, {false, true});
        PressKey(Key::Down, {true, false});
        Chord(VK_CONTROL, 'C');
        EXPECT_EQ(Clipboard(), L"first\r\n");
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
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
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
