// The rest of the framework's window operations on the system's own windows: timers, the window
// menu, message boxes, icons and painting.
#include "platform/detail/Backend.h"
#include "platform/win32/WindowRegistry.h"

#include <vector>

using namespace win32_backend;

namespace {

// A BeginPaint still waiting for its EndPaint. The system wants the same PAINTSTRUCT back, while
// callers hold only the HDC, so it is kept here.
struct PaintState {
    HWND window;
    PAINTSTRUCT paint;
};
// The list has no lock, so painting has to stay on one thread.
std::vector<PaintState>& Paints() {
    static std::vector<PaintState> paints;
    return paints;
}

} // namespace

namespace detail {

// True means the message was queued, not that it has been handled.
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(window, message, wParam, lParam) != FALSE;
}

// Without a callback the timer arrives as WM_TIMER; setting an id already running on the window
// replaces that timer.
bool SetTimer(HWND window, UINT_PTR id, UINT milliseconds) {
    return ::SetTimer(window, id, milliseconds, nullptr) != 0;
}

bool KillTimer(HWND window, UINT_PTR id) {
    return ::KillTimer(window, id) != FALSE;
}

bool IsMinimized(HWND window) {
    return ::IsIconic(window) != FALSE;
}

void EnableWindow(HWND window, bool enable) {
    ::EnableWindow(window, enable ? TRUE : FALSE);
}

bool IsWindowEnabled(HWND window) {
    return ::IsWindowEnabled(window) != FALSE;
}

RECT ClientRect(HWND window) {
    RECT rect{0, 0, 0, 0};
    ::GetClientRect(window, &rect);
    return rect;
}

RECT WindowRect(HWND window) {
    RECT rect{0, 0, 0, 0};
    ::GetWindowRect(window, &rect);
    return rect;
}

void MoveWindowTo(HWND window, int x, int y) {
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HMENU SystemMenu(HWND window) {
    // FALSE gives the window's own copy of the menu, which may be changed; TRUE would reset it to
    // the default.
    return ::GetSystemMenu(window, FALSE);
}

bool AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const CString& text) {
    return ::AppendMenuW(menu, flags, id,
                         (flags & MF_SEPARATOR) != 0 ? nullptr : text.GetString()) != FALSE;
}

int MenuItemCount(HMENU menu) {
    // The system answers -1 for an invalid menu; 0 lets a caller's loop simply not run.
    return std::max(0, ::GetMenuItemCount(menu));
}

UINT MenuItemId(HMENU menu, int position) {
    const UINT id = ::GetMenuItemID(menu, position);
    // -1 stands for a submenu or a position outside the menu.
    return id == static_cast<UINT>(-1) ? 0 : id;
}

UINT MenuItemState(HMENU menu, int position) {
    // -1 means no such item. It is caught before the mask, as with all bits set it would pass for
    // a checked, grayed separator.
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return state == static_cast<UINT>(-1)
               ? 0
               : (state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED));
}

// Returns the item's previous state, or -1 as a UINT when the menu has no such id.
UINT EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    return static_cast<UINT>(::EnableMenuItem(menu, id, MF_BYCOMMAND | enable));
}

UINT CheckMenuItem(HMENU menu, UINT id, UINT check) {
    return static_cast<UINT>(::CheckMenuItem(menu, id, MF_BYCOMMAND | check));
}

HMENU CreatePopupMenu() {
    return ::CreatePopupMenu();
}

void DestroyMenu(HMENU menu) {
    ::DestroyMenu(menu);
}

CString MenuItemText(HMENU menu, int position) {
    const int length =
        ::GetMenuStringW(menu, static_cast<UINT>(position), nullptr, 0, MF_BYPOSITION);
    if (length <= 0) {
        return CString();
    }
    // The length leaves out the terminator but the count passed must include it: "Open" reports 4
    // and needs 5.
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    ::GetMenuStringW(menu, static_cast<UINT>(position), buffer.data(), length + 1, MF_BYPOSITION);
    return CString(buffer.c_str());
}

int ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
    return ::MessageBoxW(owner, text.GetString(), caption.GetString(), type);
}

HICON LoadIconFromData(const BYTE* data, std::size_t size) {
    // An .ico file: a directory of images; the one of the system's icon size, else the largest.
    if (size < 6 || data[2] != 1 || data[3] != 0) {
        return nullptr;
    }
    // Numbers in the file are little-endian, so bytes 2, 0 mean two images. Their 16-byte entries
    // follow the 6-byte header.
    const int count = data[4] | data[5] << 8;
    const int wanted = GetSystemMetrics(SM_CXICON);
    int best = -1;
    int bestWidth = 0;
    // A directory cut short is read up to its last whole entry: with 40 bytes and a count of 5,
    // entries end at 22 and 38, and the third, ending at 54, is left out.
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= static_cast<int>(size); ++i) {
        const BYTE* entry = data + 6 + 16 * i;
        // The width has a single byte, in which 0 stands for 256.
        const int width = entry[0] == 0 ? 256 : entry[0];
        // With 32 wanted and widths 16, 48, 32, the choice goes from 16 to 48 to 32. Once the
        // wanted width is found, only another of that width replaces it.
        if (best < 0 || width == wanted || (bestWidth != wanted && width > bestWidth)) {
            best = i;
            bestWidth = width;
        }
    }
    if (best < 0) {
        return nullptr;
    }
    const BYTE* entry = data + 6 + 16 * best;
    const DWORD bytes =
        entry[8] | entry[9] << 8 | entry[10] << 16 | static_cast<DWORD>(entry[11]) << 24;
    const DWORD offset =
        entry[12] | entry[13] << 8 | entry[14] << 16 | static_cast<DWORD>(entry[15]) << 24;
    // Subtracting avoids offset + bytes, which could wrap around in 32 bits. In a file of 1000
    // bytes, offset 900 with 200 bytes fails, as only 100 remain.
    if (offset > size || bytes > size - offset) {
        return nullptr;
    }
    return CreateIconFromResourceEx(const_cast<BYTE*>(data + offset), bytes, TRUE, 0x00030000,
                                    bestWidth, bestWidth, LR_DEFAULTCOLOR);
}

HDC BeginPaint(HWND window) {
    Paints().push_back({window, {}});
    HDC dc = ::BeginPaint(window, &Paints().back().paint);
    // A failed BeginPaint gets no EndPaint, so its entry goes at once.
    if (dc == nullptr) {
        Paints().pop_back();
    }
    return dc;
}

void EndPaint(HWND window, HDC dc) {
    auto& paints = Paints();
    // Searched from the newest, since paints of different windows can nest. A pair that was never
    // begun is ignored.
    for (auto it = paints.rbegin(); it != paints.rend(); ++it) {
        if (it->window == window && it->paint.hdc == dc) {
            ::EndPaint(window, &it->paint);
            // base() of a reverse iterator points one element past it, so it is advanced first to
            // erase the entry found.
            paints.erase(std::next(it).base());
            return;
        }
    }
}

void DrawIcon(HDC dc, int x, int y, HICON icon) {
    ::DrawIcon(dc, x, y, icon);
}

} // namespace detail
