#include "platform/win32/LogWindow.h"

#include "platform/logcontrol/LogModel.h"
#include "platform/win32/AccessibleOverride.h"
#include "platform/win32/ContextMenu.h"
#include "platform/win32/LogTextProvider.h"

#include <oleacc.h>

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

namespace win32_backend {

namespace {

constexpr wchar_t kLogClassName[] = L"PelkoLogView";
// The layer's own message: the deferred update of the scroll bars.
constexpr UINT kSync = WM_USER + 0x702;
// The timer of work done in slices (a long copy).
constexpr UINT_PTR kContinueTimer = 1;

// The log's skin on the system's windows: measures and paints the shared control (LogModel),
// keeps the system caret where it is (magnifiers follow it), passes input on.
class LogWindow final : private detail::LogSkin, private LogTextHost {
public:
    explicit LogWindow(HWND window) : m_window(window) {}
    ~LogWindow();

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    CString Text() const { return m_model.Text(); }
    void SetText(const CString& text) { m_model.SetText(text); }
    // The UI Automation element, made when first asked for.
    IRawElementProviderSimple* AutomationElement();

private:
    // LogSkin
    int TextWidth(std::basic_string_view<TCHAR> text) const override;
    int LineHeight() const override { return m_lineHeight; }
    int CharWidth() const override { return m_charWidth; }
    int ViewWidth() const override;
    int ViewHeight() const override;
    void Repaint() override;
    bool PostSync() override { return PostMessageW(m_window, kSync, 0, 0) != FALSE; }
    // A timer, not a posted message: those come before input, painting and other timers.
    void ContinueLater() override {
        SetTimer(m_window, kContinueTimer, USER_TIMER_MINIMUM, nullptr);
    }
    void SetScrollBars(int lines, int page, int first, int width, int viewWidth,
                       int offset) override;
    // CR LF, as the system's edit control copies and reads a line end.
    int LineEndChars() const override { return 2; }
    void StartClipboardText(INT_PTR length) override;
    void AddClipboardText(std::basic_string_view<TCHAR> piece) override;
    void EndClipboardText() override;
    void CaretMoved() override;
    // Screen readers listen for the value's change: told once a burst, with the scroll bars,
    // since the system takes a long while over each event.
    void TextInserted(INT_PTR, INT_PTR) override { m_inserted = true; }
    bool HasFocus() const override { return GetFocus() == m_window; }
    void Announce(std::basic_string_view<TCHAR> text) override;
    void ParentCommand(UINT id) override {
        SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }

    // LogTextHost
    HWND Window() const override { return m_window; }
    detail::LogModel& Model() override { return m_model; }

    // UI Automation: the element for the system, and its events.
    LRESULT AnswerUiAutomation(WPARAM wParam, LPARAM lParam);
    void RaiseUiAutomationEvent(int event);

    void Measure();
    int Measure(HDC dc, std::wstring_view text) const;
    void Paint();
    void PlaceCaret();
    void OnScroll(int bar, WORD request, WORD thumb);
    bool OnKey(WPARAM key);
    void ContextMenu(LPARAM at);

    HWND m_window;
    detail::LogModel m_model{*this};
    HGLOBAL m_clipboard = nullptr; // a copy being made, and how far
    size_t m_clipboardAt = 0;
    HFONT m_font = nullptr;
    int m_lineHeight = 13;
    int m_charWidth = 6;
    bool m_invalid = false; // a repaint is already due
    bool m_selecting = false;
    bool m_caret = false;    // this window owns the system caret
    bool m_inserted = false; // text came since screen readers were last told
    LogTextLink m_link = std::make_shared<LogTextHost*>(static_cast<LogTextHost*>(this));
    IRawElementProviderSimple* m_automation = nullptr;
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

int LogWindow::Measure(HDC dc, std::wstring_view text) const {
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

int LogWindow::TextWidth(std::basic_string_view<TCHAR> text) const {
    if (text.empty()) {
        return 0;
    }
    MeasuringDc dc(m_window, m_font);
    return Measure(dc.Get(),
                   std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

void LogWindow::Measure() {
    MeasuringDc dc(m_window, m_font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.Get(), &metrics);
    m_lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
    m_charWidth = std::max(1, static_cast<int>(metrics.tmAveCharWidth));
}

int LogWindow::ViewHeight() const {
    RECT client;
    GetClientRect(m_window, &client);
    return client.bottom - client.top;
}

int LogWindow::ViewWidth() const {
    RECT client;
    GetClientRect(m_window, &client);
    return client.right - client.left;
}

LogWindow::~LogWindow() {
    if (m_clipboard != nullptr) {
        GlobalFree(m_clipboard);
    }
    // A client may hold the element longer: it finds the window gone.
    *m_link = nullptr;
    if (m_automation != nullptr) {
        const uia::Core& core = uia::GetCore();
        if (core.DisconnectProvider != nullptr) {
            core.DisconnectProvider(m_automation);
        }
        m_automation->Release();
    }
}

IRawElementProviderSimple* LogWindow::AutomationElement() {
    if (m_automation == nullptr) {
        m_automation = CreateLogTextProvider(m_link);
    }
    return m_automation;
}

LRESULT LogWindow::AnswerUiAutomation(WPARAM wParam, LPARAM lParam) {
    const uia::Core& core = uia::GetCore();
    if (core.ReturnRawElementProvider == nullptr) {
        return 0;
    }
    return core.ReturnRawElementProvider(m_window, wParam, lParam, AutomationElement());
}

void LogWindow::RaiseUiAutomationEvent(int event) {
    const uia::Core& core = uia::GetCore();
    if (m_automation != nullptr && core.RaiseAutomationEvent != nullptr &&
        (core.ClientsAreListening == nullptr || core.ClientsAreListening())) {
        core.RaiseAutomationEvent(m_automation, event);
    }
}

// A notification that UI Automation clients (Narrator, NVDA) speak; the system's own MSAA has no
// such event, and a value change alone is not spoken.
void LogWindow::Announce(std::basic_string_view<TCHAR> text) {
    const uia::Core& core = uia::GetCore();
    if (core.RaiseNotificationEvent == nullptr || core.ClientsAreListening == nullptr ||
        !core.ClientsAreListening()) {
        return;
    }
    BSTR said = SysAllocStringLen(reinterpret_cast<const wchar_t*>(text.data()),
                                  static_cast<UINT>(text.size()));
    BSTR activity = SysAllocString(L"Pelko.NewLines");
    core.RaiseNotificationEvent(AutomationElement(), uia::NotificationKind_ItemAdded,
                                uia::NotificationProcessing_MostRecent, said, activity);
    SysFreeString(activity);
    SysFreeString(said);
}

// Many changes before the next paint cost one invalidation.
void LogWindow::Repaint() {
    if (!m_invalid) {
        m_invalid = true;
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

void LogWindow::SetScrollBars(int lines, int page, int first, int width, int viewWidth,
                              int offset) {
    SCROLLINFO v{};
    v.cbSize = sizeof v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    v.nMin = 0;
    // The last line may be scrolled up to the top of the view.
    v.nMax = lines - 1 + page - 1;
    v.nPage = static_cast<UINT>(page);
    v.nPos = first;
    SetScrollInfo(m_window, SB_VERT, &v, TRUE);
    SCROLLINFO h{};
    h.cbSize = sizeof h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    h.nMin = 0;
    h.nMax = std::max(0, width - 1);
    h.nPage = static_cast<UINT>(std::max(1, viewWidth));
    h.nPos = offset;
    SetScrollInfo(m_window, SB_HORZ, &h, TRUE);
    PlaceCaret();
    if (m_inserted) {
        m_inserted = false;
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_window, OBJID_CLIENT, CHILDID_SELF);
        RaiseUiAutomationEvent(uia::kTextChangedEventId);
    }
}

// The text goes straight into the memory the clipboard will own, piece by piece.
void LogWindow::StartClipboardText(INT_PTR length) {
    if (m_clipboard != nullptr) {
        GlobalFree(m_clipboard);
    }
    m_clipboardAt = 0;
    m_clipboard = GlobalAlloc(GMEM_MOVEABLE, (static_cast<size_t>(length) + 1) * sizeof(wchar_t));
}

void LogWindow::AddClipboardText(std::basic_string_view<TCHAR> piece) {
    if (m_clipboard == nullptr) {
        return;
    }
    auto* out = static_cast<wchar_t*>(GlobalLock(m_clipboard));
    std::copy(piece.begin(), piece.end(), out + m_clipboardAt);
    m_clipboardAt += piece.size();
    out[m_clipboardAt] = 0;
    GlobalUnlock(m_clipboard);
}

void LogWindow::EndClipboardText() {
    HGLOBAL memory = m_clipboard;
    m_clipboard = nullptr;
    if (memory == nullptr) {
        return;
    }
    if (!OpenClipboard(m_window)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // The clipboard owns it once it took it.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory);
    }
    CloseClipboard();
}

void LogWindow::CaretMoved() {
    PlaceCaret();
    RaiseUiAutomationEvent(uia::kTextSelectionChangedEventId);
}

void LogWindow::PlaceCaret() {
    if (m_caret) {
        SetCaretPos(m_model.CaretX(), m_model.CaretY());
    }
}

void LogWindow::Paint() {
    m_invalid = false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    RECT client;
    GetClientRect(m_window, &client);
    // As a read-only edit control, the colours its parent chooses (by default the system's
    // face and text colours, a high-contrast scheme's among them).
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(m_window), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(m_window)));
    FillRect(dc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_3DFACE));
    const HGDIOBJ oldFont =
        SelectObject(dc, m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    const bool enabled = IsWindowEnabled(m_window) != FALSE;
    const COLORREF textColour = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    const detail::LogLines& lines = m_model.Lines();
    const int first = m_model.FirstVisibleLine();
    const int last = m_model.LastPaintedLine();
    const int x0 = detail::LogModel::kMargin - m_model.Offset();
    const INT_PTR selStart = m_model.SelectionStart(), selEnd = m_model.SelectionEnd();
    for (int line = first; line <= last; ++line) {
        const int y = (line - first) * m_lineHeight;
        const auto text = lines.Line(line);
        const INT_PTR start = lines.LineStart(line), end = lines.LineEnd(line);
        const INT_PTR from = std::max(selStart, start), to = std::min(selEnd, end);
        SetTextColor(dc, textColour);
        // Only the characters that can show are drawn: a line may be very long.
        const size_t shown = std::min<size_t>(text.size(), 4096);
        TextOutW(dc, x0, y, text.data(), static_cast<int>(shown));
        if (selEnd > selStart && from < to) {
            const auto before = text.substr(0, static_cast<size_t>(from - start));
            const auto selected =
                text.substr(static_cast<size_t>(from - start), static_cast<size_t>(to - from));
            const int left = x0 + Measure(dc, before);
            const int right = left + Measure(dc, selected);
            RECT band{left, y, right, y + m_lineHeight};
            FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutW(dc, left, y, selected.data(),
                     static_cast<int>(std::min<size_t>(selected.size(), 4096)));
        }
        m_model.LinePainted(Measure(dc, text.substr(0, shown)));
    }
    SelectObject(dc, oldFont);
    EndPaint(m_window, &ps);
    PlaceCaret();
}

void LogWindow::OnScroll(int bar, WORD request, WORD thumb) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(m_window, bar, &info);
    const bool vertical = bar == SB_VERT;
    const int line = vertical ? 1 : m_charWidth;
    const int page = vertical ? m_model.VisibleLines() : std::max(1, ViewWidth() - m_charWidth);
    int position = vertical ? m_model.FirstVisibleLine() : m_model.Offset();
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
        position = vertical ? m_model.Lines().LineCount() : info.nMax;
        break;
    default:
        return;
    }
    if (vertical) {
        m_model.ScrollTo(position, m_model.Offset());
    } else {
        m_model.ScrollTo(m_model.FirstVisibleLine(), position);
    }
}

bool LogWindow::OnKey(WPARAM key) {
    using detail::LogKey;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    struct Row {
        WPARAM vk;
        LogKey key;
    };
    static constexpr Row kKeys[] = {
        {VK_LEFT, LogKey::Left},    {VK_RIGHT, LogKey::Right},   {VK_UP, LogKey::Up},
        {VK_DOWN, LogKey::Down},    {VK_HOME, LogKey::Home},     {VK_END, LogKey::End},
        {VK_PRIOR, LogKey::PageUp}, {VK_NEXT, LogKey::PageDown},
    };
    if (control && key == 'A') {
        return m_model.Key(LogKey::SelectAll, false, true);
    }
    if (control && (key == 'C' || key == VK_INSERT)) {
        return m_model.Key(LogKey::Copy, false, true);
    }
    for (const Row& row : kKeys) {
        if (row.vk == key) {
            return m_model.Key(row.key, shift, control);
        }
    }
    return false;
}

void LogWindow::ContextMenu(LPARAM lParam) {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: at the caret.
        at = {m_model.CaretX(), m_model.CaretY() + m_lineHeight};
        ClientToScreen(m_window, &at);
    }
    m_model.ContextMenuCommand(RunContextMenu(m_window, m_model.ContextMenu(), at));
}

LRESULT LogWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (m_model.EditMessage(message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
    case kSync:
        m_model.Sync();
        return 0;
    case WM_TIMER:
        if (wParam == kContinueTimer) {
            KillTimer(m_window, kContinueTimer);
            m_model.Continue();
            return 0;
        }
        return DefWindowProcW(m_window, message, wParam, lParam);
    case WM_SETTEXT:
        SetText(CString(reinterpret_cast<const wchar_t*>(lParam)));
        return TRUE;
    case WM_GETTEXT: {
        const INT_PTR room = static_cast<INT_PTR>(wParam);
        if (room <= 0) {
            return 0;
        }
        const INT_PTR n = std::min(room - 1, m_model.Lines().Length());
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        const CString text = m_model.Lines().Range(0, n);
        std::copy_n(reinterpret_cast<const wchar_t*>(text.GetString()), n, out);
        out[n] = 0;
        return n;
    }
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        Measure();
        m_model.FontChanged();
        if (m_caret) {
            // The caret is as tall as a line.
            CreateCaret(m_window, nullptr, 1, m_lineHeight);
            ShowCaret(m_window);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_GETDLGCODE:
        // Arrows move the caret; Tab, Enter and Escape belong to the dialog.
        return DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SIZE:
        m_model.Resized();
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
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        UINT lines = 3;
        SystemParametersInfoW(message == WM_MOUSEWHEEL ? SPI_GETWHEELSCROLLLINES
                                                       : SPI_GETWHEELSCROLLCHARS,
                              0, &lines, 0);
        // A page per notch when the user asked for it.
        const int perNotch = lines == WHEEL_PAGESCROLL
                                 ? m_model.VisibleLines()
                                 : static_cast<int>(std::min<UINT>(lines, 100));
        m_model.Wheel(GET_WHEEL_DELTA_WPARAM(wParam), message == WM_MOUSEHWHEEL, perNotch);
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus(m_window);
        SetCapture(m_window);
        m_selecting = true;
        m_model.Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_MOUSEMOVE:
        if (m_selecting) {
            m_model.Drag(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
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
    case WM_LBUTTONDBLCLK:
        m_model.DoubleClick(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_KEYDOWN:
        if (OnKey(wParam)) {
            return 0;
        }
        return DefWindowProcW(m_window, message, wParam, lParam);
    case WM_SETFOCUS:
        // The system caret, so that magnifiers and screen readers follow it.
        m_caret = CreateCaret(m_window, nullptr, 1, m_lineHeight) != FALSE;
        PlaceCaret();
        ShowCaret(m_window);
        Repaint();
        return 0;
    case WM_KILLFOCUS:
        if (m_caret) {
            DestroyCaret();
            m_caret = false;
        }
        Repaint();
        return 0;
    case WM_CONTEXTMENU:
        ContextMenu(lParam);
        return 0;
    case WM_KEYUP:
        // The Menu key, released: the menu at the caret, as the system's edit control opens it
        // (Wine's default would put it where the pointer is).
        if (wParam == VK_APPS) {
            ContextMenu(MAKELPARAM(-1, -1));
            return 0;
        }
        return DefWindowProcW(m_window, message, wParam, lParam);
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        // Another colour scheme: everything is drawn in its colours.
        InvalidateRect(m_window, nullptr, TRUE);
        return 0;
    case WM_DESTROY:
        if (m_automation != nullptr && uia::GetCore().ReturnRawElementProvider != nullptr) {
            // Lets go of the element the system holds for this window.
            uia::GetCore().ReturnRawElementProvider(m_window, 0, 0, nullptr);
        }
        return 0;
    case WM_GETOBJECT: {
        if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
            // A read-only text with its text as its value, named as the dialog names it; read
            // through the link, since a client may keep the object longer than the window.
            AccessibleAnswers answers;
            answers.name = ScreenReaderName(m_window);
            answers.role = ROLE_SYSTEM_TEXT;
            answers.addedState = STATE_SYSTEM_READONLY;
            answers.value = [link = m_link] {
                const CString text = (*link)->Model().AccessibleValue();
                return std::wstring(reinterpret_cast<const wchar_t*>(text.GetString()),
                                    static_cast<size_t>(text.GetLength()));
            };
            answers.connected = [link = m_link] { return *link != nullptr; };
            if (const LRESULT answer = AnswerGetObject(m_window, wParam, lParam, answers)) {
                return answer;
            }
            return DefWindowProcW(m_window, message, wParam, lParam);
        }
        // UI Automation's root, and the ids it hands out for the events it passes to MSAA.
        if (const LRESULT answer = AnswerUiAutomation(wParam, lParam)) {
            return answer;
        }
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        uia::GetCore();
        LogWindows()[window] = new LogWindow(window);
    }
    LogWindow* log = Of(window);
    if (log == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        ForgetScreenReaderName(window);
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
        wc.lpszClassName = kLogClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered ? kLogClassName : nullptr;
}

bool IsLogWindow(HWND window) {
    return Of(window) != nullptr;
}

IRawElementProviderSimple* LogAutomationElement(HWND window) {
    LogWindow* log = Of(window);
    if (log == nullptr) {
        return nullptr;
    }
    IRawElementProviderSimple* element = log->AutomationElement();
    element->AddRef();
    return element;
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
