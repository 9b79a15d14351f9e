/*
 * Puts a LogModel on the screen and feeds it the user's input. Keys, pointer, wheel and scroll bar
 * moves go to the model, which decides what they mean and calls back through the LogSkin methods
 * for measurements, repaints, scroll bars, the clipboard and screen reader events. Painting reads
 * the model's lines, selection and caret, and reports the width of the lines it drew. Measuring
 * and painting share m_metrics, which must follow the widget's font. Offsets handed to
 * accessibility are first converted to count a line end as one character.
 */
#include "platform/qt/LogView.h"

#include "platform/qt/LogAccessible.h"
#include "platform/qt/MenuItems.h"
#include "platform/qt/QtText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <qdrawutil.h>

#include <algorithm>

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), m_metrics(font()) {
    setFocusPolicy(Qt::StrongFocus);
    // With both bars permanently shown, the viewport keeps its size as the text grows, so new text
    // causes no resize by itself.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    // A read-only edit control shows the dialog's face colour.
    viewport()->setBackgroundRole(QPalette::Window);
}

void LogView::SetModalFrame() {
    m_modalFrame = true;
    // Room for the two bevels; they are drawn by event().
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Two bevels of 2 pixels each; the frame width keeps the viewport, and so the text, clear of
    // them.
    setLineWidth(4);
}

bool LogView::event(QEvent* event) {
    const bool handled = QAbstractScrollArea::event(event);
    // Paint here is for the frame around the viewport; the text is drawn in paintEvent. The base
    // class goes first, as its own frame would otherwise cover the bevels.
    if (event->type() == QEvent::Paint && m_modalFrame) {
        QPainter painter(this);
        const QRect outer = rect();
        qDrawWinPanel(&painter, outer, palette(), true);
        qDrawWinPanel(&painter, outer.adjusted(2, 2, -2, -2), palette(), true);
    }
    return handled;
}

QString LogView::LineText(int line) const {
    return ToQt(m_model.Lines().Line(line));
}

int LogView::TextWidth(std::basic_string_view<TCHAR> text) const {
    // The same metrics place the text in paintEvent, so positions the model works out from this
    // agree with what is drawn.
    return m_metrics.horizontalAdvance(ToQt(text));
}

int LogView::ViewWidth() const {
    return viewport()->width();
}

int LogView::ViewHeight() const {
    return viewport()->height();
}

void LogView::Repaint() {
    viewport()->update();
}

bool LogView::PostSync() {
    // Queued, so Sync runs from the event loop and not inside the caller. With the view as
    // context, a call still waiting when the view is destroyed is dropped.
    QMetaObject::invokeMethod(
        this, [this] { m_model.Sync(); }, Qt::QueuedConnection);
    return true;
}

void LogView::ContinueLater() {
    // Goes back to the event loop before the model continues, so that waiting input and paints get
    // their turn. The timer is dropped with the view.
    QTimer::singleShot(1, this, [this] { m_model.Continue(); });
}

void LogView::SetScrollBars(int lines, int page, int first, int width, int viewWidth, int offset) {
    // Setting a range or value calls scrollContentsBy at once. Without the flag, it would send the
    // model a half-updated position, such as the new line with the old horizontal offset.
    m_syncing = true;
    verticalScrollBar()->setRange(0, lines - 1);
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setValue(first);
    // The vertical bar counts lines, this one pixels: a width of 500 in a view of 300 scrolls from
    // 0 to 200, and a text that fits does not scroll.
    horizontalScrollBar()->setRange(0, std::max(0, width - viewWidth));
    horizontalScrollBar()->setPageStep(viewWidth);
    horizontalScrollBar()->setSingleStep(CharWidth());
    horizontalScrollBar()->setValue(offset);
    m_syncing = false;
}

// With LF line ends, as the desktop's text views copy and as screen readers read the log here:
// a screen reader finds what it read in what was copied, and says so. Built in place: a long
// text is not copied again at the end.
void LogView::StartClipboardText(INT_PTR length) {
    m_clipboard = QString();
    m_clipboard.reserve(static_cast<qsizetype>(length));
}

void LogView::AddClipboardText(std::basic_string_view<TCHAR> piece) {
    // The cast needs TCHAR to be a 16-bit UTF-16 unit, the same as QChar.
    m_clipboard.append(reinterpret_cast<const QChar*>(piece.data()),
                       static_cast<qsizetype>(piece.size()));
}

void LogView::EndClipboardText() {
    QApplication::clipboard()->setText(m_clipboard);
    // Lets go of the view's hold on the text, which may be long; the clipboard keeps its own.
    m_clipboard = QString();
}

void LogView::CaretMoved() {
    // The counting and the events are skipped when no accessibility client is active.
    if (QAccessible::isActive()) {
        const auto counted = [this](INT_PTR offset) {
            // For "ab" and a CR LF, the next line starts at 4 in the model's offsets but at 3
            // here.
            return static_cast<int>(m_model.Lines().Counted(offset, kLineEndChars));
        };
        QAccessibleTextCursorEvent moved(this, counted(m_model.Caret()));
        QAccessible::updateAccessibility(&moved);
        if (m_model.HasSelection()) {
            QAccessibleTextSelectionEvent selected(this, counted(m_model.SelectionStart()),
                                                   counted(m_model.SelectionEnd()));
            QAccessible::updateAccessibility(&selected);
        }
    }
}

void LogView::TextInserted(INT_PTR at, INT_PTR length) {
    if (QAccessible::isActive()) {
        // The text is read back from the model, so it must already be in its lines when this is
        // called. Position and text use the same line end count, so they fit together for the
        // reader.
        QAccessibleTextInsertEvent inserted(
            this, static_cast<int>(m_model.Lines().Counted(at, kLineEndChars)),
            ToQt(m_model.Lines().Range(at, at + length, kLineEndChars)));
        QAccessible::updateAccessibility(&inserted);
    }
}

void LogView::ParentCommand(UINT id) {
    if (m_parentCommand) {
        m_parentCommand(id);
    }
}

void LogView::Announce(std::basic_string_view<TCHAR> text) {
    AnnounceForScreenReaders(this, ToQt(text));
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const detail::LogLines& lines = m_model.Lines();
    const int height = std::max(1, m_metrics.height());
    const int first = m_model.FirstVisibleLine();
    const int last = m_model.LastPaintedLine();
    // Scrolling to the right moves the start of the text left, past the edge of the viewport.
    const int x0 = detail::LogModel::kMargin - m_model.Offset();
    const INT_PTR selStart = m_model.SelectionStart(), selEnd = m_model.SelectionEnd();
    const QPalette& pal = palette();
    const QColor text =
        pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    painter.setPen(text);
    for (int line = first; line <= last; ++line) {
        const int y = (line - first) * height;
        const QString shown = LineText(line);
        const INT_PTR start = lines.LineStart(line), end = lines.LineEnd(line);
        // The part of the selection that lies on this line. For a line from 10 to 20 and a
        // selection from 15 to 30 it is 15 to 20: five characters are drawn plain, five
        // highlighted, and the rest is empty.
        const INT_PTR from = std::max(selStart, start), to = std::min(selEnd, end);
        if (selEnd > selStart && from < to) {
            // Both edges are measured from the start of the line, and the pieces of text are drawn
            // from the same edges, so the highlight and its text line up.
            const int left = x0 + m_metrics.horizontalAdvance(shown.left(from - start));
            const int right = x0 + m_metrics.horizontalAdvance(shown.left(to - start));
            painter.fillRect(QRect(left, y, right - left, height), pal.color(QPalette::Highlight));
            painter.drawText(x0, y + m_metrics.ascent(), shown.left(from - start));
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(left, y + m_metrics.ascent(), shown.mid(from - start, to - from));
            painter.setPen(text);
            painter.drawText(right, y + m_metrics.ascent(), shown.mid(to - start));
        } else {
            painter.drawText(x0, y + m_metrics.ascent(), shown);
        }
        // Tells the model how wide the line is, which is known here only for lines that are
        // painted.
        m_model.LinePainted(m_metrics.horizontalAdvance(shown));
    }
    // The caret shows where the keyboard works, as in any edit control.
    if (hasFocus()) {
        // Drawn after the lines so that neither text nor highlight covers it. Gaining or losing
        // the focus repaints the viewport for its sake.
        painter.fillRect(QRect(m_model.CaretX(), m_model.CaretY(), 1, height), text);
    }
}

void LogView::scrollContentsBy(int, int) {
    // The user moved a scroll bar (our own syncing only repeats what the view already shows).
    if (!m_syncing) {
        // The model takes absolute positions, a line and a pixel offset, so the bars are read and
        // the distances Qt passes are not used.
        m_model.ScrollTo(verticalScrollBar()->value(), horizontalScrollBar()->value());
    }
    viewport()->update();
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_model.Resized();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Renewed before the model is told, because it measures through this view and would
        // otherwise get the old font's sizes.
        m_metrics = QFontMetrics(font());
        m_model.FontChanged();
    }
}

void LogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LogView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // Positions are in viewport coordinates, the same that painting uses. Shift is passed on
        // for the model to interpret.
        m_model.Press(at.x(), at.y(), (event->modifiers() & Qt::ShiftModifier) != 0);
    }
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // Qt keeps sending moves to the widget where the button went down, so these positions can
        // lie outside the viewport or be negative.
        m_model.Drag(at.x(), at.y());
    }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Qt sends this in place of the second press, so Press is not called for that click.
    m_model.DoubleClick(at.x(), at.y());
}

void LogView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int lines = QApplication::wheelScrollLines();
    // One event can carry both directions, as from a touchpad, so the two are handled
    // independently.
    if (delta.y() != 0) {
        m_model.Wheel(delta.y(), false, lines);
    }
    if (delta.x() != 0) {
        // Qt's positive x is a turn to the left, Windows' a tilt to the right.
        m_model.Wheel(-delta.x(), true, lines);
    }
    // Accepted even when nothing could scroll, so the wheel does not go on to the parent widget.
    event->accept();
}

void LogView::keyPressEvent(QKeyEvent* event) {
    using detail::LogKey;
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    struct Row {
        int qt;
        LogKey key;
    };
    static constexpr Row kKeys[] = {
        {Qt::Key_Left, LogKey::Left},     {Qt::Key_Right, LogKey::Right},
        {Qt::Key_Up, LogKey::Up},         {Qt::Key_Down, LogKey::Down},
        {Qt::Key_Home, LogKey::Home},     {Qt::Key_End, LogKey::End},
        {Qt::Key_PageUp, LogKey::PageUp}, {Qt::Key_PageDown, LogKey::PageDown},
    };
    // Stays false for a key the view or the model does not use; the event is then left unaccepted
    // and Qt offers it to the parent.
    bool taken = false;
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The menu's other key, as in the system's edit control: many keyboards have no Menu key.
        OpenContextMenu(CaretPoint());
        taken = true;
    } else if (event->matches(QKeySequence::Copy) || (control && event->key() == Qt::Key_Insert)) {
        // The modifiers are fixed here, so the model sees the same call whichever key combination
        // asked for the copy.
        taken = m_model.Key(LogKey::Copy, false, true);
    } else if (event->matches(QKeySequence::SelectAll)) {
        taken = m_model.Key(LogKey::SelectAll, false, true);
    } else {
        // A key stands in the table once at most, so the model gets at most one call for a key
        // press.
        for (const Row& row : kKeys) {
            if (event->key() == row.qt) {
                taken = m_model.Key(row.key, shift, control);
            }
        }
    }
    // Enter, Escape and Tab belong to the dialog.
    event->setAccepted(taken);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard at the caret, as the system's edit control places it; else at the pointer.
    OpenContextMenu(event->reason() == QContextMenuEvent::Keyboard ? CaretPoint()
                                                                   : event->globalPos());
}

QPoint LogView::CaretPoint() const {
    // One line height below the caret's top, so the menu does not cover the caret's line; in
    // screen coordinates, as a menu needs.
    return viewport()->mapToGlobal(QPoint(m_model.CaretX(), m_model.CaretY() + m_metrics.height()));
}

void LogView::OpenContextMenu(QPoint at) {
    // 0 runs no command, so no item of the menu can have 0 as its id.
    if (const int chosen = qt_backend::RunContextMenu(this, m_model.ContextMenu(), at)) {
        m_model.ContextMenuCommand(chosen);
    }
}
