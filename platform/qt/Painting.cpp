// Painting on Qt: the device context of a paint message, the dialog's background, icons drawn
// at the system's icon size.
#include "platform/detail/Backend.h"
#include "platform/qt/QtIcon.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtWindowAccess.h"

#include <QPainter>
#include <QWidget>

// Lives for one paint message: BeginPaint makes it and EndPaint deletes it, which ends the
// painter. Qt allows one active painter on a widget at a time, so each BeginPaint needs its
// EndPaint.
struct HDC__ {
    QPainter painter;
    explicit HDC__(QWidget* widget) : painter(widget) {}
};

namespace qt_backend {

void EraseBackground(HWND window, HDC dc) {
    QWidget* widget = QtWidgetOf(window);
    if (dc != nullptr && widget != nullptr) {
        dc->painter.fillRect(widget->rect(), widget->palette().window());
    }
}

} // namespace qt_backend

namespace detail {

HDC BeginPaint(HWND window) {
    QWidget* widget = QtWidgetOf(window);
    // Null for a window without a widget; EraseBackground, DrawIcon and EndPaint all accept that.
    return widget != nullptr ? new HDC__(widget) : nullptr;
}

void EndPaint(HWND, HDC dc) {
    delete dc;
}

void DrawIcon(HDC dc, int x, int y, HICON icon) {
    if (dc != nullptr && icon != nullptr) {
        const int size = GetSystemMetrics(SM_CXICON);
        dc->painter.drawPixmap(x, y, IconPixmap(icon, size));
    }
}

HICON LoadIconFromData(const BYTE* data, std::size_t size) {
    return LoadQtIcon(data, size);
}

} // namespace detail

// Fixed sizes, whatever the desktop uses: DrawIcon therefore asks for a 32 by 32 pixmap. An index
// not listed gives 0.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}
