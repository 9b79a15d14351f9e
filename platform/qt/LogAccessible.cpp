#include "platform/qt/LogAccessible.h"

#include "platform/qt/QtText.h"

#include "platform/logcontrol/LogTextUnits.h"
#include "platform/qt/GraphAccessible.h"
#include "platform/qt/GraphView.h"
#include "platform/qt/IpAddressEdit.h"
#include "platform/qt/LineEditAccessible.h"
#include "platform/qt/LogView.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

class LogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        state.editable = false;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            const CString value = Model().AccessibleValue();
            return ToQt(value);
        }
        return QAccessibleWidget::text(kind);
    }

    // The selection: one at most.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && Model().HasSelection()) {
            *start = Out(Model().SelectionStart());
            *end = Out(Model().SelectionEnd());
        }
    }
    int selectionCount() const override { return Model().HasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { Model().SetSelection(In(start), In(end)); }
    void removeSelection(int) override { Model().SetSelection(-1, 0); }
    void setSelection(int, int start, int end) override {
        Model().SetSelection(In(start), In(end));
    }

    int cursorPosition() const override { return Out(Model().Caret()); }
    void setCursorPosition(int position) override {
        Model().SetSelection(In(position), In(position));
    }

    QString text(int start, int end) const override { return Range(start, end); }
    int characterCount() const override {
        return static_cast<int>(Model().Lines().CountedLength(kLf));
    }

    // Characters, words, lines and paragraphs (a line each) are the log's own units, which the
    // Windows build's screen readers walk too; sentences as Qt finds them.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        std::optional<detail::TextUnit> unit;
        switch (boundary) {
        case QAccessible::CharBoundary:
            unit = detail::TextUnit::Character;
            break;
        case QAccessible::WordBoundary:
            unit = detail::TextUnit::Word;
            break;
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
            unit = detail::TextUnit::Line;
            break;
        default:
            return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
        }
        const int length = characterCount();
        if (offset == -1) {
            offset = length; // the end, as Qt's own text interfaces take it
        }
        if (offset < 0 || offset > length) {
            *start = *end = -1;
            return QString();
        }
        if (offset == length && *unit == detail::TextUnit::Character) {
            *start = *end = length; // no character after the end
            return QString();
        }
        detail::TextSpan span{In(offset), In(offset)};
        detail::ExpandToUnit(span, detail::LogTextUnits(Model().Lines(), *unit, 1));
        *start = Out(span.start);
        *end = Out(span.end);
        return Range(*start, *end);
    }

    QRect characterRect(int offset) const override {
        const QFontMetrics metrics(View()->font());
        const QPoint origin = View()->viewport()->mapToGlobal(
            QPoint(Model().XOf(In(offset)), Model().YOf(In(offset))));
        return QRect(origin, QSize(metrics.averageCharWidth(), metrics.height()));
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        return Out(Model().OffsetAt(local.x(), local.y()));
    }

    void scrollToSubstring(int start, int) override {
        const detail::LogLines& lines = Model().Lines();
        const int line = lines.LineOf(In(start));
        View()->Model().ScrollTo(line, Model().Offset());
    }

    // The log has one format: one run over all of its text (a screen reader reads a line run
    // by run, and an empty run would cost it the line's last character).
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return QString();
    }

private:
    // Offsets as screen readers count them here, a line end one character (LF), and the log's
    // own (CR LF).
    static constexpr int kLf = LogView::kLineEndChars;
    INT_PTR In(int counted) const { return Model().Lines().Own(counted, kLf); }
    int Out(INT_PTR own) const { return static_cast<int>(Model().Lines().Counted(own, kLf)); }

    LogView* View() const { return static_cast<LogView*>(widget()); }
    detail::LogModel& Model() const { return View()->Model(); }
    QString Range(int start, int end) const {
        const INT_PTR length = Model().Lines().CountedLength(kLf);
        const INT_PTR from = std::clamp<INT_PTR>(start, 0, length);
        const INT_PTR to = end < 0 ? length : std::clamp<INT_PTR>(end, from, length);
        const INT_PTR own = In(static_cast<int>(from));
        const INT_PTR ownEnd =
            std::min(In(static_cast<int>(to)), own + detail::kMostAccessibleText);
        return ToQt(Model().Lines().Range(own, ownEnd, kLf));
    }
};

// The log's unseen status line and the notification in it that carries what is announced. Each
// is an accessible object of its own, outside the log's children: nothing reads them but the
// screen reader told that the notification appeared.
class StatusAccessible final : public QAccessibleInterface {
public:
    StatusAccessible(QWidget* log, QAccessible::Role role, QAccessibleInterface* parent)
        : m_log(log), m_role(role), m_parent(parent) {}

    void SetText(const QString& text) { m_text = text; }
    void SetShowing(bool showing) { m_showing = showing; }

    bool isValid() const override { return !m_log.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_log ? m_log->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The status line stands in the application itself: a screen reader that speaks a
    // notification with its ancestors then names none of the window's.
    QAccessibleInterface* parent() const override {
        return m_parent != nullptr ? m_parent : QAccessible::queryAccessibleInterface(qApp);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? m_text : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return m_role; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !m_showing;
        state.offscreen = true;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<QWidget> m_log;
    QAccessible::Role m_role;
    QAccessibleInterface* m_parent;
    QString m_text;
    bool m_showing = false;
};

} // namespace

void AnnounceForScreenReaders(QWidget* log, const QString& text) {
    if (!QAccessible::isActive()) {
        return;
    }
    // Made once a log, and let go with it (Qt owns registered interfaces).
    static QHash<QWidget*, StatusAccessible*> notices;
    StatusAccessible*& notice = notices[log];
    if (notice == nullptr) {
        auto* status = new StatusAccessible(log, QAccessible::StatusBar, nullptr);
        notice = new StatusAccessible(log, QAccessible::Notification, status);
        const QAccessible::Id statusId = QAccessible::registerAccessibleInterface(status);
        const QAccessible::Id noticeId = QAccessible::registerAccessibleInterface(notice);
        QObject::connect(log, &QObject::destroyed, [log, statusId, noticeId] {
            notices.remove(log);
            QAccessible::deleteAccessibleInterface(noticeId);
            QAccessible::deleteAccessibleInterface(statusId);
        });
    }
    // Gone and shown again: a screen reader speaks a notification as it appears.
    notice->SetShowing(false);
    QAccessibleEvent hidden(notice, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    notice->SetText(text);
    notice->SetShowing(true);
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

QAccessibleInterface* LogAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<LogView*>(object)) {
        return new LogAccessible(view);
    }
    if (auto* graph = dynamic_cast<GraphView*>(object)) {
        return NewGraphAccessible(graph);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        return NewLineEditAccessible(edit);
    }
    // The address control is one thing, its four fields inside it.
    if (auto* address = dynamic_cast<IpAddressEdit*>(object)) {
        return new QAccessibleWidget(address, QAccessible::Grouping);
    }
    return nullptr;
}
