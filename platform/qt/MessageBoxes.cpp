// Message boxes on Qt: the system's kinds of box, icon and buttons, owned by their window.
#include "platform/detail/Backend.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtWindowAccess.h"

#include <QMessageBox>

namespace detail {

int ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & 0xF0) {
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    case MB_ICONHAND:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    default:
        break;
    }
    const auto buttons =
        (type & 0xF) == MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    QMessageBox box(icon, ToQt(caption), ToQt(text), buttons,
                    owner != nullptr ? QtWidgetOf(owner) : nullptr);
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

} // namespace detail
