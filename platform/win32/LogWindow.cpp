#include "platform/win32/LogWindow.h"

#include "platform/detail/LogLines.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

namespace win32_backend {

namespace {

constexpr wchar_t kClassName[] = L"PelkoLogView";
constexpr int kMargin = 2;
// The layer's own message: the deferred update of the scroll bars.
constexpr UINT kSync = WM_USER + 0x702;

class LogWindow {
public:
    explicit LogWindow(HWND window) : m_window(window) {}

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    const CString& Text() const { return m_lines.Text(); }
    void SetText(const CString& text);

private:
    void Measure(HDC dc);
    void MeasureFrom(int line);
    int TextWidth(HDC dc, std::wstring_view text) const;
    int VisibleLines() const;
    int ViewWidth() const;
    int MaxOffset() const { return std::max(0, m_lines.Widest() + 2 * kMargin - ViewWidth()); }
    void ScrollLines(int lines, int chars);
    void ScrollTo(int first, int offset);
    void Invalidate();
    void ScheduleSync();
    void Sync();
    void SetSelection(INT_PTR start, INT_PTR end);
    INT_PTR SelectionStart() const { return std::min(m_anchor, m_cursor); }
    INT_PTR SelectionEnd() const { return std::max(m_anchor, m_cursor); }
    INT_PTR OffsetAt(int x, int y);
    void Copy() const;
    void Paint();
    void OnScroll(int bar, WORD request, WORD thumb);
    void OnKey(WPARAM key);

    HWND m_window;
    detail::LogLines m_lines;
    HFONT m_font = nullptr;
    int m_lineHeight = 13;
    int m_charWidth = 6;
    int m_first = 0;  // first line in view
    int m_offset = 0; // pixels scrolled sideways
    bool m_syncPending = false;
    bool m_invalid = false; // a repaint is already due
    INT_PTR m_anchor = 0;
    INT_PTR m_cursor = 0;
    bool m_selecting = false;
};

// The log windows that exist, so that the text functions find them quickly.
std::unordered_map<HWND, LogWindow*>& LogWindows() {
    static std::unordered_map<HWND, LogWindow*> windows;
    return windows;
}

LogWindow* Of(HWND window) {
    const auto found = LogWindows().find(window);
    return found != LogWindows().end() ? found->second : nullptr;
}

// A device context for measuring with the window's font.
class MeasuringDc {
public:
    MeasuringDc(HWND window, HFONT font) : m_window(window), m_dc(GetDC(window)) {
        m_old = SelectObject(m_dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    }
    ~MeasuringDc() {
        SelectObject(m_dc, m_old);
        ReleaseDC(m_window, m_dc);
    }
    MeasuringDc(const MeasuringDc&) = delete;
    MeasuringDc& operator=(const MeasuringDc&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
    HGDIOBJ m_old;
};

int LogWindow::TextWidth(HDC dc, std::wstring_view text) const {
    SIZE size{0, 0};
    // Long lines are measured in pieces: the system measures at most so many characters at once.
    constexpr size_t kPiece = 8192;
    int width = 0;
    for (size_t at = 0; at < text.size(); at += kPiece) {
        const size_t n = std::min(kPiece, text.size() - at);
        GetTextExtentPoint32W(dc, text.data() + at, static_cast<int>(n), &size);
        width += size.cx;
    }
    return width;
}

void LogWindow::Measure(HDC dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    m_lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
    m_charWidth = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
}

void LogWindow::MeasureFrom(int line) {
    std::unique_ptr<MeasuringDc> dc;
    m_lines.MeasureFrom(line, [&](int i) {
        if (!dc) {
            dc = std::make_unique<MeasuringDc>(m_window, m_font);
        }
        return TextWidth(dc->Get(), m_lines.Line(i));
    });
}

void LogWindow::SetText(const CString& text) {
    MeasureFrom(m_lines.SetText(text));
    // As the edit control does on new text: back to the top, nothing selected.
    m_anchor = m_cursor = 0;
    m_first = 0;
    m_offset = 0;
    ScheduleSync();
}

int LogWindow::VisibleLines() const {
    RECT client;
    GetClientRect(m_window, &client);
    return std::max(1, static_cast<int>(client.bottom - client.top) / m_lineHeight);
}

int LogWindow::ViewWidth() const {
    RECT client;
    GetClientRect(m_window, &client);
    return client.right - client.left;
}

void LogWindow::ScrollLines(int lines, int chars) {
    ScrollTo(m_first + lines, m_offset + chars * m_charWidth);
}

void LogWindow::ScrollTo(int first, int offset) {
    m_first = std::clamp(first, 0, m_lines.LineCount() - 1);
    m_offset = std::clamp(offset, 0, MaxOffset());
    ScheduleSync();
}

// A burst of messages costs one update of the scroll bars, not one each.
void LogWindow::Invalidate() {
    if (!m_invalid) {
        m_invalid = true;
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

void LogWindow::ScheduleSync() {
    Invalidate();
    if (!m_syncPending) {
        m_syncPending = PostMessageW(m_window, kSync, 0, 0) != FALSE;
        if (!m_syncPending) {
            Sync();
        }
    }
}

void LogWindow::Sync() {
    m_syncPending = false;
    const int page = VisibleLines();
    SCROLLINFO v{};
    v.cbSize = sizeof v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    v.nMin = 0;
    // The last line may be scrolled up to the top of the view.
    v.nMax = m_lines.LineCount() - 1 + page - 1;
    v.nPage = static_cast<UINT>(page);
    v.nPos = m_first;
    SetScrollInfo(m_window, SB_VERT, &v, TRUE);
    SCROLLINFO h{};
    h.cbSize = sizeof h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    h.nMin = 0;
    h.nMax = std::max(0, m_lines.Widest() + 2 * kMargin - 1);
    h.nPage = static_cast<UINT>(std::max(1, ViewWidth()));
    h.nPos = m_offset;
    SetScrollInfo(m_window, SB_HORZ, &h, TRUE);
}

void LogWindow::SetSelection(INT_PTR start, INT_PTR end) {
    const INT_PTR length = m_lines.Length();
    if (start < 0) {
        // A negative start drops the selection, as in the edit control.
        m_anchor = m_cursor = std::clamp<INT_PTR>(m_cursor, 0, length);
    } else {
        m_anchor = std::clamp<INT_PTR>(start, 0, length);
        m_cursor = end < 0 ? length : std::clamp<INT_PTR>(end, 0, length);
    }
    Invalidate();
}

INT_PTR LogWindow::OffsetAt(int x, int y) {
    const int line =
        std::clamp(m_first + (y < 0 ? -1 : y / m_lineHeight), 0, m_lines.LineCount() - 1);
    const auto text = m_lines.Line(line);
    const int target = x + m_offset - kMargin;
    MeasuringDc dc(m_window, m_font);
    // The first character whose middle lies right of the point.
    size_t low = 0, high = text.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const int middle = (TextWidth(dc.Get(), text.substr(0, mid)) +
                            TextWidth(dc.Get(), text.substr(0, mid + 1))) /
                           2;
        if (middle < target) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return m_lines.LineStart(line) + static_cast<INT_PTR>(low);
}

void LogWindow::Copy() const {
    const INT_PTR start = SelectionStart(), end = SelectionEnd();
    if (end <= start || !OpenClipboard(m_window)) {
        return;
    }
    EmptyClipboard();
    const auto text = m_lines.Range(start, end);
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        auto* out = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = 0;
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void LogWindow::Paint() {
    m_invalid = false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    RECT client;
    GetClientRect(m_window, &client);
    // A read-only edit control shows the dialog's face colour.
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    const HGDIOBJ oldFont =
        SelectObject(dc, m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    const bool enabled = IsWindowEnabled(m_window) != FALSE;
    const COLORREF textColour = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    const int last = std::min(m_lines.LineCount() - 1, m_first + VisibleLines() + 1);
    const int x0 = kMargin - m_offset;
    const INT_PTR selStart = SelectionStart(), selEnd = SelectionEnd();
    bool widened = false;
    for (int line = m_first; line <= last; ++line) {
        const int y = (line - m_first) * m_lineHeight;
        const auto text = m_lines.Line(line);
        const INT_PTR start = m_lines.LineStart(line), end = m_lines.LineEnd(line);
        const INT_PTR from = std::max(selStart, start), to = std::min(selEnd, end);
        SetTextColor(dc, textColour);
        // Only the characters that can show are drawn: a line may be very long.
        const size_t shown = std::min<size_t>(text.size(), 4096);
        TextOutW(dc, x0, y, text.data(), static_cast<int>(shown));
        if (selEnd > selStart && from < to) {
            const auto before = text.substr(0, static_cast<size_t>(from - start));
            const auto selected =
                text.substr(static_cast<size_t>(from - start), static_cast<size_t>(to - from));
            const int left = x0 + TextWidth(dc, before);
            const int right = left + TextWidth(dc, selected);
            RECT band{left, y, right, y + m_lineHeight};
            FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutW(dc, left, y, selected.data(),
                     static_cast<int>(std::min<size_t>(selected.size(), 4096)));
        }
        const int width = TextWidth(dc, text.substr(0, shown));
        widened = m_lines.Widen(width) || widened;
    }
    SelectObject(dc, oldFont);
    EndPaint(m_window, &ps);
    if (widened) {
        ScheduleSync();
    }
}

void LogWindow::OnScroll(int bar, WORD request, WORD thumb) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(m_window, bar, &info);
    const bool vertical = bar == SB_VERT;
    const int line = vertical ? 1 : m_charWidth;
    const int page = vertical ? VisibleLines() : std::max(1, ViewWidth() - m_charWidth);
    int position = vertical ? m_first : m_offset;
    switch (request) {
    case SB_LINEUP:
        position -= line;
        break;
    case SB_LINEDOWN:
        position += line;
        break;
    case SB_PAGEUP:
        position -= page;
        break;
    case SB_PAGEDOWN:
        position += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // While the user drags, the 32-bit position is the bar's; a sent request carries its
        // own 16-bit one.
        position = (info.nTrackPos & 0xFFFF) == thumb ? info.nTrackPos : thumb;
        break;
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = vertical ? m_lines.LineCount() : MaxOffset();
        break;
    default:
        return;
    }
    if (vertical) {
        ScrollTo(position, m_offset);
    } else {
        ScrollTo(m_first, position);
    }
}

void LogWindow::OnKey(WPARAM key) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
    case 'A':
        if (control) {
            SetSelection(0, -1);
        }
        break;
    case 'C':
    case VK_INSERT:
        if (control) {
            Copy();
        }
        break;
    case VK_UP:
    case VK_DOWN:
        ScrollLines(key == VK_UP ? -1 : 1, 0);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        ScrollLines((key == VK_PRIOR ? -1 : 1) * VisibleLines(), 0);
        break;
    case VK_HOME:
    case VK_END:
        if (control) {
            ScrollTo(key == VK_HOME ? 0 : m_lines.LineCount(), m_offset);
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        ScrollLines(0, key == VK_LEFT ? -1 : 1);
        break;
    default:
        break;
    }
}

LRESULT LogWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kSync:
        Sync();
        return 0;
    case WM_SETTEXT:
        SetText(CString(reinterpret_cast<const wchar_t*>(lParam)));
        return TRUE;
    case WM_GETTEXTLENGTH:
        return m_lines.Length();
    case WM_GETTEXT: {
        const INT_PTR room = static_cast<INT_PTR>(wParam);
        if (room <= 0) {
            return 0;
        }
        const INT_PTR n = std::min(room - 1, m_lines.Length());
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        const auto text = m_lines.Text().View();
        std::copy_n(text.data(), n, out);
        out[n] = 0;
        return n;
    }
    case WM_SETFONT: {
        m_font = reinterpret_cast<HFONT>(wParam);
        MeasuringDc dc(m_window, m_font);
        Measure(dc.Get());
        m_lines.ForgetWidths();
        MeasureFrom(0);
        ScheduleSync();
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_GETDLGCODE:
        // Arrows scroll; Tab, Enter and Escape belong to the dialog.
        return DLGC_WANTARROWS | DLGC_HASSETSEL;
    case EM_GETLINECOUNT:
        return m_lines.LineCount();
    case EM_LINESCROLL:
        ScrollLines(static_cast<int>(lParam), static_cast<int>(wParam));
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        return m_first;
    case EM_SETSEL:
        SetSelection(static_cast<INT_PTR>(static_cast<int>(wParam)),
                     static_cast<INT_PTR>(static_cast<int>(lParam)));
        return 0;
    case EM_GETSEL: {
        const auto start = static_cast<DWORD>(std::min<INT_PTR>(SelectionStart(), 0xFFFF'FFFF));
        const auto end = static_cast<DWORD>(std::min<INT_PTR>(SelectionEnd(), 0xFFFF'FFFF));
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = start;
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = end;
        }
        return MAKELRESULT(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF));
    }
    case EM_SETREADONLY:
        return TRUE;
    case WM_COPY:
        Copy();
        return 0;
    case WM_SIZE:
        ScrollTo(m_first, m_offset);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        OnScroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        ScrollLines(-notches * static_cast<int>(std::min<UINT>(lines, 100)), 0);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        SetFocus(m_window);
        SetCapture(m_window);
        m_selecting = true;
        m_cursor = OffsetAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if ((wParam & MK_SHIFT) == 0) {
            m_anchor = m_cursor;
        }
        Invalidate();
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_selecting) {
            m_cursor = OffsetAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            Invalidate();
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (m_selecting) {
            m_selecting = false;
            if (message == WM_LBUTTONUP) {
                ReleaseCapture();
            }
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        // Selects the word under the pointer.
        const INT_PTR offset = OffsetAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const int line = m_lines.LineOf(offset);
        const auto view = m_lines.Text().View();
        auto isWord = [&](INT_PTR i) { return IsCharAlphaNumericW(view[static_cast<size_t>(i)]); };
        INT_PTR start = offset, end = offset;
        while (start > m_lines.LineStart(line) && isWord(start - 1)) {
            --start;
        }
        while (end < m_lines.LineEnd(line) && isWord(end)) {
            ++end;
        }
        SetSelection(start, end);
        return 0;
    }
    case WM_KEYDOWN:
        OnKey(wParam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate();
        return 0;
    case WM_CONTEXTMENU: {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, SelectionEnd() > SelectionStart() ? MF_STRING : MF_STRING | MF_GRAYED, 1,
                    L"&Copy");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, 2, L"Select &All");
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (at.x == -1 && at.y == -1) {
            at = {0, 0};
            ClientToScreen(m_window, &at);
        }
        const int chosen =
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, m_window, nullptr);
        DestroyMenu(menu);
        if (chosen == 1) {
            Copy();
        } else if (chosen == 2) {
            SetSelection(0, -1);
        }
        return 0;
    }
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        LogWindows()[window] = new LogWindow(window);
    }
    LogWindow* log = Of(window);
    if (log == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        LogWindows().erase(window);
        delete log;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return log->Handle(message, wParam, lParam);
}

} // namespace

const wchar_t* RegisterLogWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = LogWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered ? kClassName : nullptr;
}

bool GetLogText(HWND window, CString& text) {
    LogWindow* log = Of(window);
    if (log != nullptr) {
        text = log->Text();
    }
    return log != nullptr;
}

bool SetLogText(HWND window, const CString& text) {
    LogWindow* log = Of(window);
    if (log != nullptr) {
        log->SetText(text);
    }
    return log != nullptr;
}

} // namespace win32_backend
