// Message boxes on Qt: the system's kinds of box, icon and buttons, owned by their window.
#include "platform/detail/Backend.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtWindowAccess.h"

#include <QMessageBox>

namespace detail {

int ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
    struct Row {
        UINT style;
        QMessageBox::Icon icon;
    };
    static constexpr Row kIcons[] = {{MB_ICONEXCLAMATION, QMessageBox::Warning},
                                     {MB_ICONINFORMATION, QMessageBox::Information},
                                     {MB_ICONHAND, QMessageBox::Critical},
                                     {MB_ICONQUESTION, QMessageBox::Question}};
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    for (const Row& row : kIcons) {
        // The icon is a number in bits 4 to 7, not a set of flags, so it is compared whole; a
        // number outside the table leaves the box without an icon. MB_OKCANCEL | MB_ICONQUESTION
        // is 0x21: 0x20 picks Question, 0x1 picks the two buttons.
        if ((type & 0xF0) == row.style) {
            icon = row.icon;
        }
    }
    const auto buttons =
        (type & 0xF) == MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    QMessageBox box(icon, ToQt(caption), ToQt(text), buttons,
                    owner != nullptr ? QtWidgetOf(owner) : nullptr);
    // Anything but Cancel counts as OK, so a box with the OK button alone returns IDOK however it
    // is closed.
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

} // namespace detail
