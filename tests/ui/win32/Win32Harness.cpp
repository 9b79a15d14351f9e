// The harness on the system's own windows: keys through the system's input queue (SendInput),
// clicks as the system's buttons take them (BM_CLICK), message boxes watched with a CBT hook.
#include "tests/ui/DialogHarness.h"

#include "app/PelkoApp.h"
#include "platform/CDialog.h"
#include "platform/CommCtrl.h"
#include "platform/WinSock.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <exception>
#include <map>
#include <memory>
#include <set>

namespace ui_test {

namespace {

// A null window gives a name length of 0 and so false. Sixteen characters are enough: a longer
// class name is cut, and cannot then equal the dialog class.
bool IsDialog(HWND window) {
    wchar_t name[16];
    return GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, L"#32770") == 0;
}

// One message: to the dialog manager of its dialog first, as a dialog's message loop does.
void Deliver(MSG& message) {
    // Keys are addressed to a control, but the dialog manager wants the dialog, hence the climb to
    // the root. Timers set without a window have a null hwnd and go straight to DispatchMessageW,
    // which calls their callback.
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // As the dialog manager's modal loop does: the message filters first.
    if (root != nullptr && IsDialog(root) &&
        (CallMsgFilterW(&message, MSGF_DIALOGBOX) || IsDialogMessageW(root, &message))) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void PumpOnce() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        Deliver(message);
    }
}

// With unicode set, key is ignored: the virtual key stays 0 and the scan field carries the
// character itself, so the keyboard layout plays no part.
void SendKey(WORD key, bool up, bool unicode = false, wchar_t character = 0) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    if (unicode) {
        input.ki.wScan = character;
        input.ki.dwFlags = KEYEVENTF_UNICODE;
    } else {
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    }
    if (up) {
        input.ki.dwFlags |= KEYEVENTF_KEYUP;
    }
    SendInput(1, &input, sizeof input);
}

// SendInput only queues the events; the pump gets them delivered before the caller looks at the
// result.
void Stroke(WORD key) {
    SendKey(key, false);
    SendKey(key, true);
    Pump(15);
}

// A timer callback receives no data of the caller's, so the timer id is the only way back to the
// action.
std::map<UINT_PTR, std::function<void()>>& Pending() {
    static std::map<UINT_PTR, std::function<void()>> pending;
    return pending;
}

void CALLBACK RunLater(HWND, UINT, UINT_PTR id, DWORD) {
    // System timers repeat. Killing this one before the action runs keeps it from firing again
    // while the action itself pumps messages.
    KillTimer(nullptr, id);
    auto found = Pending().find(id);
    if (found == Pending().end()) {
        return;
    }
    // Moved out and erased before the call, because the action may pump or call Later, which
    // changes the map; the local keeps the closure alive until it returns.
    const std::function<void()> action = std::move(found->second);
    Pending().erase(found);
    // Nothing may be thrown through the system's message loop.
    try {
        action();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "exception: " << e.what();
    }
}

} // namespace

struct Application::Impl {};

Application::~Application() {
    OleUninitialize();
}

Application::Application(char*) : m_impl(nullptr) {
    // As the framework starts the program: a single-threaded apartment on the window's thread.
    OleInitialize(nullptr);
    // The internet classes include the IP address control, which Click and TypeAddress work with.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&controls);
    theApp.m_pszAppName = _T("Pelko");
    theApp.SetRegistryKey(_T("Pelko"));
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
}

void RunEventLoopUntil(const std::function<bool()>& done) {
    // The timer has no callback: its message just wakes GetMessageW every 100 ms, so that done()
    // is asked again even when nothing else arrives.
    const UINT_PTR watch = SetTimer(nullptr, 0, 100, nullptr);
    MSG message;
    // GetMessageW gives 0 on WM_QUIT and -1 on an error; either ends the loop, even if done() is
    // still false.
    while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        Deliver(message);
    }
    KillTimer(nullptr, watch);
}

// Drains the queue at least once, even for 0 milliseconds, then keeps on until the time has
// passed.
void Pump(int milliseconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    do {
        PumpOnce();
        Sleep(1);
    } while (GetTickCount64() < end);
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    // The condition is asked before the clock, so one that already holds succeeds without pumping,
    // and the last pump before the deadline still counts.
    while (!done()) {
        if (GetTickCount64() > end) {
            return false;
        }
        PumpOnce();
        Sleep(1);
    }
    return true;
}

void Later(int milliseconds, std::function<void()> action) {
    // The id exists only once SetTimer returns. Storing the action afterwards is in time, since
    // RunLater is called only when this thread dispatches messages.
    const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), RunLater);
    Pending()[id] = std::move(action);
}

int RunModal(CDialog& dialog, const std::function<void()>& script) {
    bool ran = false;
    // Scheduled before DoModal, which blocks until the dialog ends; the timer then fires inside
    // the dialog's own message loop.
    Later(0, [&dialog, &script, &ran] {
        ran = true;
        Pump(20);
        script();
        // EndDialog hides the window at once, so a dialog the script has closed is skipped here
        // and keeps its own result. One left open is cancelled, or DoModal would never return.
        if (dialog.m_hWnd != nullptr && IsWindowVisible(dialog.m_hWnd)) {
            dialog.EndDialog(IDCANCEL);
        }
    });
    const auto result = static_cast<int>(dialog.DoModal());
    // A window that could not be made (no display) must not pass a test unseen.
    EXPECT_TRUE(ran) << "the dialog never ran; DoModal returned " << result;
    return result;
}

namespace {

// The modifiers enclose the stroke and are released in reverse: Ctrl down, Shift down, key, Shift
// up, Ctrl up. Stroke pumps before the release, so the key is handled while they still count as
// held.
void PressVirtualKey(WORD key, Held held) {
    if (held.control) {
        SendKey(VK_CONTROL, false);
    }
    if (held.shift) {
        SendKey(VK_SHIFT, false);
    }
    Stroke(key);
    if (held.shift) {
        SendKey(VK_SHIFT, true);
    }
    if (held.control) {
        SendKey(VK_CONTROL, true);
    }
    Pump(15);
}

} // namespace

void PressKey(Key key, Held held) {
    // Indexed by the value of Key, so the order here must follow the enumerators: value 0 gives
    // VK_TAB, value 3 gives VK_F1.
    static constexpr WORD kKeys[] = {VK_TAB, VK_RETURN, VK_ESCAPE, VK_F1,  VK_LEFT,  VK_RIGHT,
                                     VK_UP,  VK_DOWN,   VK_HOME,   VK_END, VK_PRIOR, VK_NEXT,
                                     VK_F10, VK_APPS,   VK_F3,     VK_F5,  VK_ADD,   VK_SUBTRACT};
    PressVirtualKey(kKeys[static_cast<int>(key)], held);
}

// The virtual key of a letter is its capital's code, so pass capitals: 'P' is 0x50, while 'p' is
// 0x70, which is VK_F1.
void PressLetter(char letter, Held held) {
    PressVirtualKey(static_cast<WORD>(letter), held);
}

namespace {

// Looks for the save dialog until it comes or the time is up (each look schedules the next).
void ChooseWhenThere(const std::string& path, int kind, const std::string& title, DWORD until) {
    HWND dialog = FindWindowA("#32770", title.c_str());
    if (dialog == nullptr || !IsWindowVisible(dialog)) {
        if (GetTickCount() < until) {
            // Captured by copy, as these parameters are gone when the timer fires. Waiting by
            // timer rather than in a loop leaves the thread free to open the dialog.
            Later(20, [=] { ChooseWhenThere(path, kind, title, until); });
        } else {
            ADD_FAILURE() << "no save dialog came";
        }
        return;
    }
    // The kind of file (cmb1), then the name (cmb13, or edt1 in older dialogs), then Save.
    if (HWND kinds = GetDlgItem(dialog, 0x470)) {
        // kind counts from 1 and the list from 0. CB_SETCURSEL sends the dialog no notification,
        // so the ones below are sent by hand.
        SendMessageW(kinds, CB_SETCURSEL, static_cast<WPARAM>(kind - 1), 0);
        // As a choice made in the list: some dialogs take the one, some the other.
        for (const WORD code : {CBN_SELCHANGE, CBN_SELENDOK}) {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0x470, code),
                         reinterpret_cast<LPARAM>(kinds));
        }
    }
    // A length of -1 makes the count include the terminating null: "abc" needs 4.
    std::wstring wide(
        static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    HWND name = GetDlgItem(dialog, 0x47C);
    if (name == nullptr) {
        name = GetDlgItem(dialog, 0x480);
    }
    SetWindowTextW(name, wide.c_str());
    // Posted, not sent: saving may bring up a further modal box, and a sent message would not
    // return until that was closed.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

} // namespace

void ChooseInSaveDialog(const std::string& path, int kind, const char* title,
                        int withinMilliseconds) {
    const std::string caption = title;
    // A fixed end time, shared by all the retries. The call returns at once, so it belongs before
    // the step that opens the dialog.
    const DWORD until = GetTickCount() + static_cast<DWORD>(withinMilliseconds);
    Later(0, [=] { ChooseWhenThere(path, kind, caption, until); });
}

void TurnWheel(CWnd& control, int delta, bool sideways) {
    RECT rect{};
    GetWindowRect(control.m_hWnd, &rect);
    // Wheel messages carry screen coordinates, unlike button messages, so the window rectangle is
    // used unconverted.
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // The turn goes in the high word as a signed 16-bit number: -120 becomes 0xFF88. The low word,
    // 0, means no keys held.
    SendMessageW(control.m_hWnd, sideways ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                 MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), at);
    Pump(20);
}

void TypeText(const std::string& text) {
    for (const char c : text) {
        // Each byte becomes one character, so text outside Latin-1 cannot be typed. Without the
        // unsigned step a byte such as 0xE9 could be sign-extended to 0xFFE9.
        SendKey(0, false, true, static_cast<wchar_t>(static_cast<unsigned char>(c)));
        SendKey(0, true, true, static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    Pump(15);
}

void Click(CWnd& dialog, int id) {
    HWND control = dialog.GetDlgItem(id)->m_hWnd;
    wchar_t name[32];
    GetClassNameW(control, name, 32);
    if (lstrcmpiW(name, L"Button") == 0) {
        // Returns only when the button's handler has finished; if that opens a modal dialog,
        // schedule what should happen there with Later first.
        SendMessageW(control, BM_CLICK, 0, 0);
    } else if (lstrcmpiW(name, WC_IPADDRESSW) == 0) {
        // Puts the caret in the first of the four fields, number 0.
        SendMessageW(control, IPM_SETFOCUS, 0, 0);
    } else {
        SetFocus(control);
    }
    Pump(15);
}

void ClickListItem(CWnd& dialog, int id, int index) {
    HWND list = dialog.GetDlgItem(id)->m_hWnd;
    SetFocus(list);
    RECT item{};
    // The rectangle comes in the list's client coordinates, just what the button messages below
    // expect.
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    Pump(15);
}

void Type(CWnd& dialog, int id, const std::string& text) {
    HWND field = dialog.GetDlgItem(id)->m_hWnd;
    SetFocus(field);
    // Selects the whole text so that Delete clears it: the new text replaces the old, and an empty
    // one leaves the field empty.
    SendMessageW(field, EM_SETSEL, 0, -1);
    Stroke(VK_DELETE);
    TypeText(text);
}

void TypeAddress(CWnd& dialog, int id, const std::string& dotted) {
    // The click lands in the first field; each typed dot then moves the control on to the next.
    Click(dialog, id);
    TypeText(dotted);
}

// Posted, so the window is still open on return; pump before checking that it has gone.
void CloseBox(CWnd& window) {
    // What a click on the close box sends.
    PostMessageW(window.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool IsShown(CWnd& window) {
    return window.m_hWnd != nullptr && IsWindowVisible(window.m_hWnd);
}

bool IsEnabled(HWND window) {
    return IsWindowEnabled(window) != FALSE;
}

HWND ActiveWindow() {
    return GetActiveWindow();
}

RECT ClientArea(CWnd& window) {
    RECT rect{};
    GetClientRect(window.m_hWnd, &rect);
    // Treats the rectangle as two corner points and maps both to the screen, which the null target
    // stands for.
    MapWindowPoints(window.m_hWnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int TextWidth(CWnd& control) {
    wchar_t text[256] = L"";
    const int length = GetWindowTextW(control.m_hWnd, text, 256);
    HDC dc = GetDC(control.m_hWnd);
    // A control never given a font answers null and draws with the system font, so that one is
    // measured instead.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control.m_hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, previous);
    ReleaseDC(control.m_hWnd, dc);
    return size.cx;
}

int LinesInView(CWnd& control) {
    // Lets pending layout and scroll updates arrive before the bar is read.
    Pump(20);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE;
    GetScrollInfo(control.m_hWnd, SB_VERT, &info);
    return static_cast<int>(info.nPage);
}

RECT FrameRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT WorkArea() {
    // The point (0, 0) lies on the primary monitor; its work area leaves out the taskbar.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

int ScrollBarPosition(CWnd& control) {
    Pump(20);
    return GetScrollPos(control.m_hWnd, SB_VERT);
}

void DragScrollBar(CWnd& control, int position) {
    // Only tells the control of the drag; moving the bar is up to its own handler. The position
    // has 16 bits in the message.
    SendMessageW(control.m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
    SendMessageW(control.m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

struct BoxAnswerer::Impl {
    HHOOK hook = nullptr;
    // Boxes already recorded, since one box can be activated more than once.
    std::set<HWND> answered;
};

struct BoxWatch {
    // A hook procedure gets no pointer of the caller's, so the answerer in charge is kept here;
    // the one made last takes over.
    static BoxAnswerer*& Current() {
        static BoxAnswerer* current = nullptr;
        return current;
    }

    static UINT IconOf(HWND box) {
        // The icon control is 20 on Windows, 1088 under Wine.
        auto icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, 20, STM_GETICON, 0, 0));
        if (icon == nullptr) {
            icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, 1088, STM_GETICON, 0, 0));
        }
        const struct {
            LPCWSTR id;
            UINT flag;
        } kinds[] = {{IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                     {IDI_ASTERISK, MB_ICONINFORMATION},
                     {IDI_HAND, MB_ICONHAND},
                     {IDI_QUESTION, MB_ICONQUESTION}};
        for (const auto& kind : kinds) {
            // System icons are shared, so loading one again gives the same handle and comparing
            // handles is enough. No icon, or an unknown one, ends in 0.
            if (icon != nullptr && icon == LoadIconW(nullptr, kind.id)) {
                return kind.flag;
            }
        }
        return 0;
    }

    // For HCBT_ACTIVATE, wParam is the window about to become active; for other codes it may be
    // something else, so the code is tested before box is used. The insert comes last, so only
    // real message boxes are remembered.
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        BoxAnswerer* answerer = Current();
        const auto box = reinterpret_cast<HWND>(wParam);
        // A message box: a dialog with the text control the system gives it; not the find
        // dialog, whose label has that number too (its field is 0x480).
        if (code == HCBT_ACTIVATE && answerer != nullptr && IsDialog(box) &&
            GetDlgItem(box, 0xFFFF) != nullptr && GetDlgItem(box, 0x0480) == nullptr &&
            answerer->m_impl->answered.insert(box).second) {
            wchar_t caption[256] = L"";
            GetWindowTextW(box, caption, 256);
            const int length = GetWindowTextLengthW(GetDlgItem(box, 0xFFFF));
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            GetDlgItemTextW(box, 0xFFFF, text.data(), length + 1);
            // Recorded now, while the box and its controls still exist.
            answerer->m_seen.push_back(
                {CString(caption), CString(text.c_str()), IconOf(box), GetWindow(box, GW_OWNER)});
            // Posted because the box is still being activated; its own loop takes the OK
            // afterwards.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

BoxAnswerer::BoxAnswerer() : m_impl(new Impl) {
    BoxWatch::Current() = this;
    // Watches this thread alone, so the answerer must be made on the thread that shows the boxes.
    m_impl->hook = SetWindowsHookExW(WH_CBT, BoxWatch::Hook, nullptr, GetCurrentThreadId());
}

BoxAnswerer::~BoxAnswerer() {
    // The hook goes first, as its procedure uses m_impl.
    UnhookWindowsHookEx(m_impl->hook);
    // A newer answerer may have taken over; its registration is left alone.
    if (BoxWatch::Current() == this) {
        BoxWatch::Current() = nullptr;
    }
    delete m_impl;
}

// Empty when the clipboard cannot be opened or holds no text. The handle stays the clipboard's, so
// it is unlocked but not freed, and the text is copied before closing.
CString ClipboardText() {
    CString text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
}

// Compare two readings to learn whether the clipboard changed between them; it need not be opened
// for this.
unsigned long ClipboardChanges() {
    return GetClipboardSequenceNumber();
}

} // namespace ui_test
