/*
 * Runs the graph control's window: it feeds messages to a GraphModel and puts the picture the
 * model describes on the screen. The window procedure keeps one GraphWindow per handle, made at
 * WM_NCCREATE and deleted at WM_NCDESTROY. A message goes to the model's ControlMessage first,
 * then to the switch that translates mouse, keys and painting into model calls; the model calls
 * back through GraphSkin for sizes, colours, repaints and notifications. Painting, printing, the
 * clipboard and PNG files share one path, Render, which draws the model's items into an off-screen
 * bitmap.
 */
#include "platform/win32/GraphWindow.h"

#include "platform/graphcontrol/GraphModel.h"
#include "platform/win32/AccessibleOverride.h"
#include "platform/win32/ContextMenu.h"

#include <oleacc.h>
#include <wincodec.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace win32_backend {

namespace {

// The dialog code's OwnClass compares template items with this same text, so the two must change
// together.
constexpr wchar_t kGraphClassName[] = L"PelkoGraph";

// A bitmap the picture is drawn into: for the clipboard and for PNG files.
class PictureBitmap {
public:
    PictureBitmap(HDC reference, int width, int height) : m_width(width), m_height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down, as WIC takes rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32; // drawn fastest; a file or the clipboard takes 24
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(reference);
        m_bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_old = m_bitmap != nullptr ? SelectObject(m_dc, m_bitmap) : nullptr;
    }
    // GDI does not delete a bitmap while it is selected into a device context, so the old one goes
    // back first. After a failed creation both handles are null and only the context is deleted.
    ~PictureBitmap() {
        if (m_old != nullptr) {
            SelectObject(m_dc, m_old);
        }
        if (m_bitmap != nullptr) {
            DeleteObject(m_bitmap);
        }
        DeleteDC(m_dc);
    }
    PictureBitmap(const PictureBitmap&) = delete;
    PictureBitmap& operator=(const PictureBitmap&) = delete;

    // Fill and Rows24 use the pixels without a check of their own, so a bitmap must pass this test
    // before either is called; Render gives out only bitmaps that did.
    bool Valid() const { return m_bitmap != nullptr && m_bits != nullptr; }
    HDC Dc() const { return m_dc; }
    const BYTE* Bits() const { return static_cast<const BYTE*>(m_bits); }
    UINT Stride() const { return static_cast<UINT>(m_width * 4); }
    void Fill(COLORREF colour) {
        // The pixels are 0x00RRGGBB; a colour reference is 0x00BBGGRR.
        const std::uint32_t pixel = (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
                                    (static_cast<std::uint32_t>(GetGValue(colour)) << 8) |
                                    GetBValue(colour);
        // This writes memory that GDI also draws into: drawing still queued must be flushed first,
        // or it could land on top of the fill.
        std::fill_n(static_cast<std::uint32_t*>(m_bits),
                    static_cast<size_t>(m_width) * static_cast<size_t>(m_height), pixel);
    }
    // The rows as 24-bit ones (each padded to four bytes), top first.
    std::vector<BYTE> Rows24() const {
        const UINT stride = Stride24();
        std::vector<BYTE> rows(static_cast<size_t>(stride) * static_cast<size_t>(m_height));
        for (int y = 0; y < m_height; ++y) {
            const BYTE* from = Bits() + static_cast<size_t>(y) * Stride();
            BYTE* to = rows.data() + static_cast<size_t>(y) * stride;
            for (int x = 0; x < m_width; ++x) {
                // Blue, green and red are copied and the unused fourth byte is dropped; the
                // padding at a row's end stays zero from the vector.
                to[3 * x] = from[4 * x];
                to[3 * x + 1] = from[4 * x + 1];
                to[3 * x + 2] = from[4 * x + 2];
            }
        }
        return rows;
    }
    // Rounds up to a multiple of four: a width of 5 needs 15 bytes and gets 16, a width of 4 needs
    // 12 and keeps 12.
    UINT Stride24() const { return static_cast<UINT>((m_width * 3 + 3) & ~3); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

DWORD PenStyle(detail::GraphPen pen) {
    switch (pen) {
    case detail::GraphPen::Dash:
        return PS_DASH;
    case detail::GraphPen::Dot:
        return PS_DOT;
    case detail::GraphPen::DashDot:
        return PS_DASHDOT;
    case detail::GraphPen::Solid:
        break;
    }
    return PS_SOLID;
}

// Draws the items in order, later ones over earlier ones, starting at index from so that a caller
// can skip what it has already drawn. Each brush and pen lives for one item, and a pen is taken
// out of the context before it is deleted.
void Paint(HDC dc, HFONT font, const detail::GraphPicture& picture, std::size_t from = 0) {
    const HGDIOBJ oldFont =
        SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = from; i < picture.size(); ++i) {
        const detail::GraphItem& item = picture[i];
        switch (item.kind) {
        case detail::GraphItem::Kind::Box: {
            HBRUSH brush = CreateSolidBrush(item.colour);
            FillRect(dc, &item.box, brush);
            DeleteObject(brush);
            break;
        }
        case detail::GraphItem::Kind::Line: {
            LOGBRUSH brush{BS_SOLID, item.colour, 0};
            // A plain CreatePen pen has dashes only at width 1; a geometric one keeps its pattern
            // at any width. Flat caps stop the line exactly at its last point.
            HPEN pen =
                ExtCreatePen(PS_GEOMETRIC | PenStyle(item.pen) | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                             static_cast<DWORD>(item.width), &brush, 0, nullptr);
            const HGDIOBJ oldPen = SelectObject(dc, pen);
            Polyline(dc, item.points.data(), static_cast<int>(item.points.size()));
            SelectObject(dc, oldPen);
            DeleteObject(pen);
            break;
        }
        case detail::GraphItem::Kind::Segments: {
            LOGBRUSH brush{BS_SOLID, item.colour, 0};
            HPEN pen = item.width <= 1
                           ? CreatePen(PS_SOLID, 1, item.colour)
                           : ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT,
                                          static_cast<DWORD>(item.width), &brush, 0, nullptr);
            const HGDIOBJ oldPen = SelectObject(dc, pen);
            // The points are taken in pairs, each pair a line of its own: six points give the
            // counts 2, 2, 2, so no stroke joins one segment to the next.
            const std::vector<DWORD> counts(item.points.size() / 2, 2);
            PolyPolyline(dc, item.points.data(), counts.data(), static_cast<DWORD>(counts.size()));
            SelectObject(dc, oldPen);
            DeleteObject(pen);
            break;
        }
        case detail::GraphItem::Kind::Text:
            SetTextColor(dc, item.colour);
            // Only the box's top left corner is used: the text is neither clipped nor wrapped to
            // the box.
            TextOutW(dc, item.box.left, item.box.top,
                     reinterpret_cast<const wchar_t*>(item.text.GetString()),
                     static_cast<int>(item.text.GetLength()));
            break;
        }
    }
    SelectObject(dc, oldFont);
}

// The picture as a PNG file, through the system's imaging component.
bool WritePng(const PictureBitmap& bitmap, const wchar_t* path) {
    // The result is kept because only a successful call, including one that finds COM already
    // started in this mode, may be matched by CoUninitialize. A failure is not fatal here: COM may
    // already run on this thread in another mode, and the creation below then still works.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool written = false;
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* properties = nullptr;
    // SetPixelFormat writes back the format the encoder settles on, hence a variable. Any other
    // format than 24-bit BGR ends the save, because the rows are laid out for that one alone.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    std::vector<BYTE> rows = bitmap.Rows24();
    // Each step needs the object from the step before, and the chain stops at the first failure,
    // leaving later pointers null. The frame has to be committed before the encoder.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(path, GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, &properties)) &&
        SUCCEEDED(frame->Initialize(properties)) &&
        SUCCEEDED(frame->SetSize(static_cast<UINT>(bitmap.Width()),
                                 static_cast<UINT>(bitmap.Height()))) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) &&
        IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
        SUCCEEDED(frame->WritePixels(static_cast<UINT>(bitmap.Height()), bitmap.Stride24(),
                                     static_cast<UINT>(rows.size()), rows.data())) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit())) {
        written = true;
    }
    // The objects are released from the innermost outwards, and before CoUninitialize, after which
    // they could no longer be used.
    for (IUnknown* object : {static_cast<IUnknown*>(properties), static_cast<IUnknown*>(frame),
                             static_cast<IUnknown*>(encoder), static_cast<IUnknown*>(stream),
                             static_cast<IUnknown*>(factory)}) {
        if (object != nullptr) {
            object->Release();
        }
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return written;
}

// One graph window's state, and the skin its model draws and measures through. The base is
// private, so the skin's calls are open to the model, which is handed the object from inside, and
// not to other code. GraphWindowProc creates and deletes it.
class GraphWindow final : private detail::GraphSkin {
public:
    explicit GraphWindow(HWND window) : m_window(window) {}

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    // GraphSkin
    int TextWidth(std::basic_string_view<TCHAR> text) const override;
    int TextHeight() const override { return m_textHeight; }
    int ViewWidth() const override;
    int ViewHeight() const override;
    detail::GraphColours Colours() const override;
    // No erase is asked for: painting replaces the whole client area, so a cleared background
    // would only flicker.
    void Repaint() override { InvalidateRect(m_window, nullptr, FALSE); }
    bool HasFocus() const override { return GetFocus() == m_window; }
    // The cursor's values are the chart's value: a screen reader speaks it as it changes.
    void Announce(std::basic_string_view<TCHAR>) override {
        // The text is not sent along. The event tells the screen reader to ask for the value,
        // which it gets from Text through the object handed out at WM_GETOBJECT.
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_window, OBJID_CLIENT, CHILDID_SELF);
    }
    // The summary is the chart's value while there is no cursor.
    void SummaryChanged() override {
        if (!m_model.HasCursor()) {
            NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_window, OBJID_CLIENT, CHILDID_SELF);
        }
    }
    void Notify(UINT code) override {
        // Reports as the system's controls do, identifier in the low word and code in the high
        // one: control 100 with code 5 sends 0x00050064. The message is sent, not posted, so the
        // parent's handler has run by the time this returns.
        SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), code),
                     reinterpret_cast<LPARAM>(m_window));
    }
    void CopyImage() override;
    bool SaveImage(const CString& path) override;
    // Microseconds of wall-clock time since 1970, in UTC; the value can jump when the system's
    // clock is set.
    std::int64_t Now() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void Measure();
    bool OnKey(WPARAM key);
    void ContextMenu(LPARAM lParam);
    // The picture drawn into a bitmap of the window's size.
    std::unique_ptr<PictureBitmap> Render();
    CString Text();

    HWND m_window;
    detail::GraphModel m_model{*this};
    HFONT m_font = nullptr;
    // A stand-by height until WM_CREATE measures the real one; Measure must run again whenever
    // m_font changes, or the model lays out its text for the old font.
    int m_textHeight = 13;
    // True from a button press in the window until its release or the loss of the mouse capture;
    // moves and releases outside that span do not reach the model.
    bool m_pressed = false;
    // Read through the link: a screen reader may keep the object longer than the window.
    std::shared_ptr<GraphWindow*> m_link = std::make_shared<GraphWindow*>(this);

    HDC m_measuring = nullptr;
    HGDIOBJ m_oldFont = nullptr;

public:
    // The pointer inside the link is cleared, not just this copy of the link: accessible objects
    // still held by a screen reader share it, and from then on they give an empty value and report
    // themselves disconnected.
    ~GraphWindow() {
        *m_link = nullptr;
        if (m_measuring != nullptr) {
            SelectObject(m_measuring, m_oldFont);
            DeleteDC(m_measuring);
        }
    }
};

// Holds the owning pointer of each living graph window. Nothing locks it, so the windows have to
// belong to one thread.
std::unordered_map<HWND, GraphWindow*>& GraphWindows() {
    static std::unordered_map<HWND, GraphWindow*> windows;
    return windows;
}

// Measures with the font Paint will use, the stock one while none is set, so that layout and
// drawing agree. The zeroed size makes a failed measurement count as 0.
int GraphWindow::TextWidth(std::basic_string_view<TCHAR> text) const {
    HDC dc = GetDC(m_window);
    const HGDIOBJ old =
        SelectObject(dc, m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data()),
                          static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(m_window, dc);
    return size.cx;
}

void GraphWindow::Measure() {
    HDC dc = GetDC(m_window);
    const HGDIOBJ old =
        SelectObject(dc, m_font != nullptr ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    m_textHeight = metrics.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(m_window, dc);
}

int GraphWindow::ViewWidth() const {
    RECT client;
    GetClientRect(m_window, &client);
    return client.right;
}

int GraphWindow::ViewHeight() const {
    RECT client;
    GetClientRect(m_window, &client);
    return client.bottom;
}

// Nothing is cached here: the system is asked at each call, so a change of colours or theme needs
// no more from this class than a repaint.
detail::GraphColours GraphWindow::Colours() const {
    detail::GraphColours colours;
    colours.window = GetSysColor(COLOR_WINDOW);
    colours.text = GetSysColor(COLOR_WINDOWTEXT);
    colours.grid = GetSysColor(COLOR_3DLIGHT);
    colours.highlight = GetSysColor(COLOR_HIGHLIGHT);
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    colours.highContrast =
        SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
        (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
    // The light 3D shade can vanish against a high-contrast background, so the grid takes the
    // scheme's colour for disabled text.
    if (colours.highContrast) {
        colours.grid = GetSysColor(COLOR_GRAYTEXT);
    }
    return colours;
}

// Gives null when the bitmap cannot be made, which each caller has to check. A client area of zero
// width or height is drawn as one pixel, since a bitmap of size zero cannot be created.
std::unique_ptr<PictureBitmap> GraphWindow::Render() {
    HDC screen = GetDC(m_window);
    auto bitmap = std::make_unique<PictureBitmap>(screen, std::max(1, ViewWidth()),
                                                  std::max(1, ViewHeight()));
    ReleaseDC(m_window, screen);
    if (!bitmap->Valid()) {
        return nullptr;
    }
    const detail::GraphPicture picture = m_model.Picture(bitmap->Width(), bitmap->Height());
    // The background that covers it all goes straight into the bitmap's pixels: the system's
    // fill of a bitmap this size takes longer than the rest of the picture.
    std::size_t from = 0;
    // The shortcut holds only if the first item covers each pixel: in a 400 by 200 bitmap a box
    // from 0, 0 to 400, 200 qualifies, while one ending at 399 goes through Paint like the rest.
    if (!picture.empty() && picture[0].kind == detail::GraphItem::Kind::Box &&
        picture[0].box.left <= 0 && picture[0].box.top <= 0 &&
        picture[0].box.right >= bitmap->Width() && picture[0].box.bottom >= bitmap->Height()) {
        GdiFlush();
        bitmap->Fill(picture[0].colour);
        from = 1;
    }
    Paint(bitmap->Dc(), m_font, picture, from);
    // GDI may still hold drawing calls in a queue, and Rows24 reads the pixels straight from
    // memory: without the flush it could miss the last of them.
    GdiFlush();
    return bitmap;
}

void GraphWindow::CopyImage() {
    std::unique_ptr<PictureBitmap> picture = Render();
    // The picture is rendered before the clipboard is opened and emptied, so a failed rendering
    // leaves the user's earlier copy in place.
    if (!picture || !OpenClipboard(m_window)) {
        return;
    }
    EmptyClipboard();
    // A device-independent bitmap, bottom-up as the clipboard's format has it.
    const std::vector<BYTE> rows24 = picture->Rows24();
    const DWORD size = static_cast<DWORD>(rows24.size());
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + size);
    if (memory != nullptr) {
        auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
        *header = BITMAPINFOHEADER{};
        header->biSize = sizeof *header;
        header->biWidth = picture->Width();
        header->biHeight = picture->Height();
        header->biPlanes = 1;
        header->biBitCount = 24;
        header->biCompression = BI_RGB;
        header->biSizeImage = size;
        BYTE* rows = reinterpret_cast<BYTE*>(header + 1);
        const UINT stride = picture->Stride24();
        for (int y = 0; y < picture->Height(); ++y) {
            // Turns the rows upside down, as the positive height in the header promises: with
            // three rows, row 0 goes to place 2, row 1 stays and row 2 goes to place 0.
            std::memcpy(rows + static_cast<size_t>(picture->Height() - 1 - y) * stride,
                        rows24.data() + static_cast<size_t>(y) * stride, stride);
        }
        GlobalUnlock(memory);
        // On success the system owns the memory and it must not be freed here; only a refused
        // block is still ours.
        if (SetClipboardData(CF_DIB, memory) == nullptr) {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

bool GraphWindow::SaveImage(const CString& path) {
    std::unique_ptr<PictureBitmap> picture = Render();
    return picture && WritePng(*picture, reinterpret_cast<const wchar_t*>(path.GetString()));
}

// The one source for WM_GETTEXT, WM_GETTEXTLENGTH and the accessible value, so the three agree.
CString GraphWindow::Text() {
    return m_model.HasCursor() ? m_model.CursorText() : m_model.Summary();
}

bool GraphWindow::OnKey(WPARAM key) {
    using detail::GraphKey;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    // AltGr counts as Ctrl and Alt together, so without this test its characters could be taken
    // for Ctrl shortcuts. False hands the key on to the system.
    if (GetKeyState(VK_MENU) < 0) {
        return false;
    }
    switch (key) {
    case VK_LEFT:
        return m_model.Key(GraphKey::Left, control);
    case VK_RIGHT:
        return m_model.Key(GraphKey::Right, control);
    case VK_PRIOR:
        return m_model.Key(GraphKey::PageUp, control);
    case VK_NEXT:
        return m_model.Key(GraphKey::PageDown, control);
    case VK_HOME:
        return m_model.Key(GraphKey::Home, control);
    case VK_END:
        return m_model.Key(GraphKey::End, control);
    case VK_ADD:
    case VK_OEM_PLUS:
        return m_model.Key(GraphKey::ZoomIn, control);
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        return m_model.Key(GraphKey::ZoomOut, control);
    case VK_RETURN:
        return m_model.Key(GraphKey::Enter, control);
    case 'C':
        return control && m_model.Key(GraphKey::Copy, control);
    case 'S':
        return control && m_model.Key(GraphKey::Save, control);
    default:
        // The codes of the upper digit keys equal their characters, so '3' gives Digit(3). Zero,
        // and the digits of the numeric keypad, which have codes of their own, are left to the
        // system.
        if (!control && key >= '1' && key <= '9') {
            return m_model.Digit(static_cast<int>(key - '0'));
        }
        return false;
    }
}

void GraphWindow::ContextMenu(LPARAM lParam) {
    // The coordinates are signed: a monitor to the left of the primary one has negative ones. They
    // are the screen's, as the menu needs them, so only the keyboard's position below is
    // converted.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: in the middle of the graph.
        at = {ViewWidth() / 2, ViewHeight() / 2};
        ClientToScreen(m_window, &at);
    }
    // A dismissed menu passes 0 to the model, which must take it as no command.
    m_model.ContextMenuCommand(RunContextMenu(m_window, m_model.ContextMenu(), at));
}

LRESULT GraphWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // The model's own messages come first; one it takes never reaches the switch, so a case below
    // for the same message would not run.
    if (m_model.ControlMessage(message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        Measure();
        return 0;
    case WM_SETFONT:
        // The font stays the sender's: it is never deleted here and must outlive its use by the
        // window.
        m_font = reinterpret_cast<HFONT>(wParam);
        Measure();
        Repaint();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_GETTEXTLENGTH:
        return Text().GetLength();
    case WM_GETTEXT: {
        const INT_PTR room = static_cast<INT_PTR>(wParam);
        if (room <= 0) {
            return 0;
        }
        const CString text = Text();
        // The room includes the closing NUL: with room for 5 and a text of 7 characters, 4 are
        // copied, the fifth place gets the NUL and 4 is returned.
        const INT_PTR n = std::min(room - 1, text.GetLength());
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy_n(reinterpret_cast<const wchar_t*>(text.GetString()), n, out);
        out[n] = 0;
        return n;
    }
    case WM_GETDLGCODE: {
        // Arrows and characters are the graph's; Enter too while there is a message to show.
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        // The pointer is null when the dialog manager asks in general rather than about one key.
        // With no cursor, Enter is not claimed and stays with the dialog's default button.
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
            m_model.HasCursor()) {
            code |= DLGC_WANTMESSAGE;
        }
        return code;
    }
    case WM_SIZE:
        m_model.Resized();
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing as done, since WM_PAINT covers the whole client area.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        // Drawn aside and copied at once: no flicker while following.
        if (std::unique_ptr<PictureBitmap> picture = Render()) {
            BitBlt(dc, 0, 0, picture->Width(), picture->Height(), picture->Dc(), 0, 0, SRCCOPY);
        }
        if (HasFocus()) {
            // The system's focus rectangle, as round any control.
            RECT inside{1, 1, ViewWidth() - 1, ViewHeight() - 1};
            // The rectangle is drawn by inverting pixels, so a second drawing would wipe it out;
            // it has to follow the fresh copy of the picture. Being drawn on the window only, it
            // does not appear in copied or saved images.
            DrawFocusRect(dc, &inside);
        }
        EndPaint(m_window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        // Into another device context (PrintWindow, a screenshot of the window).
        if (std::unique_ptr<PictureBitmap> picture = Render()) {
            BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, picture->Width(), picture->Height(),
                   picture->Dc(), 0, 0, SRCCOPY);
        }
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(m_window);
        // With the capture, moves and the release keep arriving when the mouse leaves the window
        // during a drag.
        SetCapture(m_window);
        m_pressed = true;
        m_model.Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_MOUSEMOVE:
        if (m_pressed) {
            m_model.Drag(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_pressed) {
            m_pressed = false;
            // ReleaseCapture sends WM_CAPTURECHANGED before it returns; the flag is already down
            // by then, and the model still gets its Release.
            ReleaseCapture();
            m_model.Release(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        return 0;
    case WM_CAPTURECHANGED:
        // When another window takes the capture the drag just stops: the model gets no Release for
        // it.
        m_pressed = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN, so
        // m_pressed stays false and the release that follows is ignored.
        m_model.DoubleClick(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_MOUSEWHEEL: {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Unlike the button messages, the wheel's message carries screen coordinates.
        ScreenToClient(m_window, &at);
        m_model.Wheel(GET_WHEEL_DELTA_WPARAM(wParam), at.x);
        return 0;
    }
    case WM_KEYDOWN:
        if (OnKey(wParam)) {
            return 0;
        }
        return DefWindowProcW(m_window, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Repaint();
        return 0;
    case WM_CONTEXTMENU:
        ContextMenu(lParam);
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        Repaint();
        return 0;
    case WM_GETOBJECT:
        // The object's identifier is a negative 32-bit number that may arrive in a 64-bit lParam
        // with or without its sign extended; the cast makes both forms compare equal.
        if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
            // A chart named as the dialog names it, with the cursor's values (or the summary)
            // as its value.
            AccessibleAnswers answers;
            answers.name = ScreenReaderName(m_window);
            answers.role = ROLE_SYSTEM_CHART;
            answers.addedState = STATE_SYSTEM_READONLY;
            answers.value = [link = m_link] {
                const CString text = *link != nullptr ? (*link)->Text() : CString();
                return std::wstring(reinterpret_cast<const wchar_t*>(text.GetString()),
                                    static_cast<size_t>(text.GetLength()));
            };
            answers.connected = [link = m_link] { return *link != nullptr; };
            if (const LRESULT answer = AnswerGetObject(m_window, wParam, lParam, answers)) {
                return answer;
            }
        }
        return DefWindowProcW(m_window, message, wParam, lParam);
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

LRESULT CALLBACK GraphWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object is made on the first message that needs it and then handles that same message.
    // Messages that come earlier find no entry and get the system's default treatment.
    if (message == WM_NCCREATE) {
        GraphWindows()[window] = new GraphWindow(window);
    }
    const auto found = GraphWindows().find(window);
    if (found == GraphWindows().end()) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    GraphWindow* graph = found->second;
    // The last message a window gets. The entry is erased before the object is deleted, so a
    // message sent meanwhile cannot reach a half-destroyed one; graph was copied out because
    // erasing ends the iterator.
    if (message == WM_NCDESTROY) {
        ForgetScreenReaderName(window);
        GraphWindows().erase(found);
        delete graph;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return graph->Handle(message, wParam, lParam);
}

} // namespace

const wchar_t* RegisterGraphWindowClass() {
    // Registration runs once, at the first call. A failure is remembered too, and later calls then
    // give null as well.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // Without CS_DBLCLKS the window would get no double-click message; the two redraw styles
        // repaint all of it on a change of size, as the picture is laid out anew for each size.
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = GraphWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
        wc.lpszClassName = kGraphClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered ? kGraphClassName : nullptr;
}

} // namespace win32_backend
