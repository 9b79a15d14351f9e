// The open and save dialogs on Qt: QFileDialog, Qt's own (the same on every desktop, and driven by
// tests as it is by users), modal to its owner.
#include "platform/detail/Backend.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtWindowAccess.h"

#include <QFileDialog>

namespace detail {

bool RunFileDialog(const FileDialogRequest& request, CString& path, int& kind) {
    QFileDialog dialog(request.owner != nullptr ? QtWidgetOf(request.owner) : nullptr);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.folder.IsEmpty()) {
        dialog.setDirectory(ToQt(request.folder));
    }
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.title.IsEmpty()) {
        dialog.setWindowTitle(ToQt(request.title));
    }
    QStringList filters;
    for (const auto& [name, patterns] : request.kinds) {
        QString pattern = ToQt(patterns);
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the name's parentheses.
        filters << ToQt(name).section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" (") +
                       pattern + QLatin1Char(')');
    }
    dialog.setNameFilters(filters);
    if (request.kind >= 1 && request.kind <= filters.size()) {
        dialog.selectNameFilter(filters[request.kind - 1]);
    }
    if (!request.defaultExt.IsEmpty()) {
        dialog.setDefaultSuffix(ToQt(request.defaultExt));
    }
    if (!request.fileName.IsEmpty()) {
        dialog.selectFile(ToQt(request.fileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    path = FromQt(dialog.selectedFiles().front());
    kind = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

} // namespace detail
