#include "platform/qt/LogView.h"

#include "platform/qt/QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <qdrawutil.h>

#include <algorithm>

namespace {
constexpr int kMargin = 2;
}

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), m_metrics(font()) {
    setFocusPolicy(Qt::StrongFocus);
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
    setLineWidth(4);
}

bool LogView::event(QEvent* event) {
    const bool handled = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Paint && m_modalFrame) {
        QPainter painter(this);
        const QRect outer = rect();
        qDrawWinPanel(&painter, outer, palette(), true);
        qDrawWinPanel(&painter, outer.adjusted(2, 2, -2, -2), palette(), true);
    }
    return handled;
}

void LogView::SetText(const CString& text) {
    MeasureFrom(m_lines.SetText(text));
    m_anchor = m_cursor = 0;
    m_first = 0;
    m_offset = 0;
    ScheduleSync();
}

void LogView::ScheduleSync() {
    viewport()->update();
    if (!m_syncPending) {
        m_syncPending = true;
        QMetaObject::invokeMethod(
            this, [this] { Sync(); }, Qt::QueuedConnection);
    }
}

void LogView::Sync() {
    m_syncPending = false;
    m_syncing = true;
    UpdateScrollBars();
    verticalScrollBar()->setValue(m_first);
    horizontalScrollBar()->setValue(m_offset);
    m_syncing = false;
}

void LogView::MeasureFrom(int line) {
    m_lines.MeasureFrom(line, [this](int i) { return m_metrics.horizontalAdvance(LineText(i)); });
}

QString LogView::LineText(int line) const {
    const auto text = m_lines.Line(line);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

int LogView::VisibleLines() const {
    return std::max(1, viewport()->height() / std::max(1, m_metrics.height()));
}

void LogView::UpdateScrollBars() {
    verticalScrollBar()->setRange(0, LineCount() - 1);
    verticalScrollBar()->setPageStep(VisibleLines());
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(
        0, std::max(0, m_lines.Widest() + 2 * kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_metrics.averageCharWidth());
}

int LogView::FirstVisibleLine() const {
    return m_first;
}

void LogView::ScrollLines(int lines, int chars) {
    m_first = std::clamp(m_first + lines, 0, LineCount() - 1);
    if (chars != 0) {
        const int widest = std::max(0, m_lines.Widest() + 2 * kMargin - viewport()->width());
        m_offset = std::clamp(m_offset + chars * m_metrics.averageCharWidth(), 0, widest);
    }
    ScheduleSync();
}

void LogView::SetSelection(INT_PTR start, INT_PTR end) {
    const INT_PTR length = m_lines.Length();
    m_anchor = std::clamp<INT_PTR>(start, 0, length);
    m_cursor = end < 0 ? length : std::clamp<INT_PTR>(end, 0, length);
    viewport()->update();
}

INT_PTR LogView::SelectionStart() const {
    return std::min(m_anchor, m_cursor);
}
INT_PTR LogView::SelectionEnd() const {
    return std::max(m_anchor, m_cursor);
}

QString LogView::SelectedText() const {
    const auto text = m_lines.Range(SelectionStart(), SelectionEnd());
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void LogView::Copy() const {
    if (SelectionEnd() > SelectionStart()) {
        QString text = SelectedText();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QApplication::clipboard()->setText(text);
    }
}

INT_PTR LogView::OffsetAt(const QPoint& point) const {
    const QFontMetrics metrics(font());
    const int line = std::clamp(FirstVisibleLine() + point.y() / std::max(1, metrics.height()), 0,
                                LineCount() - 1);
    const QString text = LineText(line);
    const int x = point.x() + m_offset - kMargin;
    // The first character whose middle lies right of x.
    int low = 0, high = static_cast<int>(text.size());
    while (low < high) {
        const int mid = (low + high) / 2;
        const int middle = (metrics.horizontalAdvance(text.left(mid)) +
                            metrics.horizontalAdvance(text.left(mid + 1))) /
                           2;
        if (middle < x) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return LineStart(line) + low;
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QFontMetrics metrics(font());
    const int height = metrics.height();
    const int first = m_first;
    const int last = std::min(LineCount() - 1, first + viewport()->height() / height + 1);
    const int x0 = kMargin - m_offset;
    const INT_PTR selStart = SelectionStart(), selEnd = SelectionEnd();
    const QPalette& pal = palette();
    painter.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    for (int line = first; line <= last; ++line) {
        const int y = (line - first) * height;
        const QString text = LineText(line);
        const INT_PTR start = LineStart(line), end = LineEnd(line);
        const INT_PTR from = std::max(selStart, start), to = std::min(selEnd, end);
        if (selEnd > selStart && from < to) {
            const int left = x0 + metrics.horizontalAdvance(text.left(from - start));
            const int right = x0 + metrics.horizontalAdvance(text.left(to - start));
            painter.fillRect(QRect(left, y, right - left, height), pal.color(QPalette::Highlight));
            painter.drawText(x0, y + metrics.ascent(), text.left(from - start));
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(left, y + metrics.ascent(), text.mid(from - start, to - from));
            painter.setPen(pal.color(QPalette::Text));
            painter.drawText(right, y + metrics.ascent(), text.mid(to - start));
        } else {
            painter.drawText(x0, y + metrics.ascent(), text);
        }
        const int width = metrics.horizontalAdvance(text);
        if (m_lines.Widen(width)) {
            ScheduleSync();
        }
    }
}

void LogView::scrollContentsBy(int, int) {
    // The user moved a scroll bar (our own syncing only repeats what the view already shows).
    if (!m_syncing) {
        m_first = verticalScrollBar()->value();
        m_offset = horizontalScrollBar()->value();
    }
    viewport()->update();
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_metrics = QFontMetrics(font());
        m_lines.ForgetWidths();
        MeasureFrom(0);
        ScheduleSync();
    }
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_cursor = OffsetAt(event->position().toPoint());
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            m_anchor = m_cursor;
        }
        viewport()->update();
    }
    setFocus(Qt::MouseFocusReason);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        m_cursor = OffsetAt(event->position().toPoint());
        viewport()->update();
    }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Selects the word under the pointer.
    const INT_PTR offset = OffsetAt(event->position().toPoint());
    const int line = m_lines.LineOf(offset);
    const auto view = m_lines.Text().View();
    auto isWord = [&](INT_PTR i) { return QChar(view[static_cast<size_t>(i)]).isLetterOrNumber(); };
    INT_PTR start = offset, end = offset;
    while (start > LineStart(line) && isWord(start - 1)) {
        --start;
    }
    while (end < LineEnd(line) && isWord(end)) {
        ++end;
    }
    SetSelection(start, end);
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SetSelection(0, -1);
    } else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        ScrollLines(event->key() == Qt::Key_Up ? -1 : 1, 0);
    } else if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        ScrollLines((event->key() == Qt::Key_PageUp ? -1 : 1) * VisibleLines(), 0);
    } else if (event->key() == Qt::Key_Home && (event->modifiers() & Qt::ControlModifier)) {
        ScrollLines(-m_first, 0);
    } else if (event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier)) {
        ScrollLines(LineCount(), 0);
    } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        ScrollLines(0, event->key() == Qt::Key_Left ? -1 : 1);
    } else {
        // Enter, Escape and Tab belong to the dialog.
        event->ignore();
        return;
    }
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy"), [this] { Copy(); });
    copy->setEnabled(SelectionEnd() > SelectionStart());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select &All"), [this] { SetSelection(0, -1); });
    menu.exec(event->globalPos());
}
