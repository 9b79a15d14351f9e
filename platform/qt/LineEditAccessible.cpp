/*
 * Shows a QLineEdit to assistive technology as a text that can be read, selected and edited. The
 * object holds no copy of the text, caret or selection: the answers are taken from the live widget
 * at the time of the call, so nothing has to be kept in step with it. Qt first asks interface_cast
 * which interfaces it may use, then calls them. Offsets from outside are clamped to the current
 * text before it is cut, and the three editing calls all end in replaceText.
 */
#include "platform/qt/LineEditAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace {

class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        // A read-only edit offers no editing interface. The check is made at each request, so it
        // follows a later change of the read-only flag.
        if (type == QAccessible::EditableTextInterface && !Edit()->isReadOnly()) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Edit()->isReadOnly();
        state.readOnly = Edit()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return Edit()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    // One run of the edit's one format, over all of its text.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // An edit has one selection at most, so an index other than 0 gets the empty range 0 to 0.
        // The end is exclusive: "bc" selected in "abcd" gives 1 and 3.
        if (index == 0 && Edit()->hasSelectedText()) {
            *start = Edit()->selectionStart();
            *end = *start + static_cast<int>(Edit()->selectedText().size());
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { Edit()->deselect(); }
    void setSelection(int, int start, int end) override {
        // QLineEdit takes a start and a length, not an end: 2 to 5 becomes start 2, length 3. An
        // end before the start gives length 0, since Qt would take a negative length as a
        // selection to the left.
        Edit()->setSelection(start, std::max(0, end - start));
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }

    QString text(int start, int end) const override {
        const QString all = Edit()->text();
        const int from = std::clamp(start, 0, static_cast<int>(all.size()));
        // A negative end means the end of the text, and an end before the start gives an empty
        // string. In "hello", 2 to -1 is "llo" and 3 to 1 is nothing.
        const int to = end < 0 ? static_cast<int>(all.size())
                               : std::clamp(end, from, static_cast<int>(all.size()));
        return all.mid(from, to - from);
    }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }

    // Where a character stands on the screen: the edit lays its text out in one line, within
    // its margins, as its alignment says.
    QRect characterRect(int offset) const override {
        const QString all = Edit()->text();
        // The position after the last character is a valid caret position but has no character, so
        // it gets an empty rectangle; at() below needs an index inside the text.
        if (offset < 0 || offset >= all.size()) {
            return QRect();
        }
        const QFontMetrics metrics(Edit()->font());
        const QRect area = Edit()->contentsRect().marginsRemoved(Edit()->textMargins());
        const int width = metrics.horizontalAdvance(all);
        int left = area.left() + 2;
        if (Edit()->alignment() & Qt::AlignHCenter) {
            // Half of the free space goes to the left: a text 40 pixels wide in an area of 100
            // starts 30 pixels in.
            left = area.left() + (area.width() - width) / 2;
        } else if (Edit()->alignment() & Qt::AlignRight) {
            left = area.right() - 2 - width;
        }
        const int x = left + metrics.horizontalAdvance(all.left(offset));
        const QRect local(x, area.top() + (area.height() - metrics.height()) / 2,
                          metrics.horizontalAdvance(all.at(offset)), metrics.height());
        return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Edit()->mapFromGlobal(point);
        return Edit()->rect().contains(local) ? Edit()->cursorPositionAt(local) : -1;
    }
    // Moving the cursor is what brings the place into view, so the user's caret moves too.
    void scrollToSubstring(int start, int) override { Edit()->setCursorPosition(start); }

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        QString all = Edit()->text();
        const int from = std::clamp(start, 0, static_cast<int>(all.size()));
        const int to = std::clamp(end, from, static_cast<int>(all.size()));
        // Insertion is a replacement of an empty range, deletion one with an empty text: in
        // "abcd", 1 to 3 replaced by "X" gives "aXd". setText emits textChanged but not
        // textEdited, and leaves the cursor at the end.
        Edit()->setText(all.replace(from, to - from, text));
    }

private:
    // The cast holds because the constructor accepts nothing but a QLineEdit.
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
};

} // namespace

QAccessibleInterface* NewLineEditAccessible(QLineEdit* edit) {
    // Qt owns the object once the accessibility factory has returned it, so callers do not delete
    // it.
    return new LineEditAccessible(edit);
}
