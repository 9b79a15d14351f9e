/*
 * Connects the graph model to a Qt widget in both directions. Qt events go into m_model as
 * presses, drags, keys and menu choices, and the model calls back through the GraphSkin methods
 * for measurements, colours, repaints, the clipboard and files. The model describes its picture as
 * a list of items for a given size, and one Paint routine draws that list both on screen and into
 * images, so the two agree.
 */
#include "platform/qt/GraphView.h"

#include "platform/qt/LogAccessible.h"
#include "platform/qt/MenuItems.h"
#include "platform/qt/QtText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>

#include <chrono>

namespace {

QColor ColourOf(detail::GraphColour colour) {
    return QColor(detail::RedOf(colour), detail::GreenOf(colour), detail::BlueOf(colour));
}

Qt::PenStyle StyleOf(detail::GraphPen pen) {
    switch (pen) {
    case detail::GraphPen::Dash:
        return Qt::DashLine;
    case detail::GraphPen::Dot:
        return Qt::DotLine;
    case detail::GraphPen::DashDot:
        return Qt::DashDotLine;
    case detail::GraphPen::Solid:
        break;
    }
    return Qt::SolidLine;
}

void Paint(QPainter& painter, const detail::GraphPicture& picture, const QFontMetrics& metrics) {
    for (const detail::GraphItem& item : picture) {
        switch (item.kind) {
        case detail::GraphItem::Kind::Box:
            // Box edges are half open while QRect's two-point form includes both corners, hence
            // the minus one: left 10 and right 20 fill columns 10 to 19.
            painter.fillRect(QRect(QPoint(item.box.left, item.box.top),
                                   QPoint(item.box.right - 1, item.box.bottom - 1)),
                             ColourOf(item.colour));
            break;
        case detail::GraphItem::Kind::Line: {
            QPen pen(ColourOf(item.colour), item.width, StyleOf(item.pen));
            // Qt's default square cap would lengthen the line past its end points by half the
            // pen's width.
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            QPolygon polygon;
            polygon.reserve(static_cast<qsizetype>(item.points.size()));
            for (const POINT& p : item.points) {
                polygon.append(QPoint(p.x, p.y));
            }
            painter.drawPolyline(polygon);
            break;
        }
        case detail::GraphItem::Kind::Segments: {
            QPen pen(ColourOf(item.colour), item.width);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            QVector<QLine> lines;
            lines.reserve(static_cast<qsizetype>(item.points.size() / 2));
            // Points are taken in pairs, each a separate line: with 5 points, i runs 0 and 2 and
            // the last point is left out. Testing i + 1 avoids an unsigned wrap on an empty list.
            for (std::size_t i = 0; i + 1 < item.points.size(); i += 2) {
                lines.append(QLine(item.points[i].x, item.points[i].y, item.points[i + 1].x,
                                   item.points[i + 1].y));
            }
            painter.drawLines(lines);
            break;
        }
        case detail::GraphItem::Kind::Text:
            painter.setPen(ColourOf(item.colour));
            // The box gives the top of the text but drawText wants the baseline, so the ascent is
            // added.
            painter.drawText(item.box.left, item.box.top + metrics.ascent(), ToQt(item.text));
            break;
        }
    }
}

} // namespace

GraphView::GraphView(QWidget* parent) : QWidget(parent), m_metrics(font()) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // Qt no longer clears the background before a paint, so the model's picture has to cover the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int GraphView::TextWidth(std::basic_string_view<TCHAR> text) const {
    return m_metrics.horizontalAdvance(ToQt(text));
}

detail::GraphColours GraphView::Colours() const {
    detail::GraphColours colours;
    const QPalette& p = palette();
    auto ref = [](const QColor& c) { return detail::Rgb(c.red(), c.green(), c.blue()); };
    colours.window = ref(p.color(QPalette::Base));
    colours.text = ref(p.color(QPalette::Text));
    colours.grid = ref(p.color(QPalette::Midlight));
    colours.highlight = ref(p.color(QPalette::Highlight));
    return colours;
}

void GraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter, m_model.Picture(width(), height()), m_metrics);
    if (hasFocus()) {
        // The focus, as the style draws it round a control.
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        // A one-pixel pen draws the right and bottom sides just past the rectangle's size, so in a
        // 100 by 50 view the frame runs from 1 to 98 across and 1 to 48 down, one pixel in from
        // each edge.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

// Draws at the widget's current size, without the focus frame that paintEvent adds. The new image
// starts with undefined pixels, so the picture must fill it.
QImage GraphView::Image() {
    QImage image(width(), height(), QImage::Format_RGB32);
    QPainter painter(&image);
    // A painter on an image does not take over the widget's font, which the text has to be drawn
    // in to match the measurements.
    painter.setFont(font());
    Paint(painter, m_model.Picture(width(), height()), m_metrics);
    return image;
}

void GraphView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_model.Resized();
}

void GraphView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        m_model.Press(at.x(), at.y());
    }
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
    // For a move event button() is always none; the buttons held down are in buttons().
    if (event->buttons() & Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        m_model.Drag(at.x(), at.y());
    }
}

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        m_model.Release(at.x(), at.y());
    }
}

// Qt sends press, release, double click, release, so the model gets a Release after this without a
// second Press.
void GraphView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    m_model.DoubleClick(at.x(), at.y());
}

void GraphView::wheelEvent(QWheelEvent* event) {
    if (event->angleDelta().y() != 0) {
        m_model.Wheel(event->angleDelta().y(), static_cast<int>(event->position().x()));
    }
    // Accepted even when the vertical delta is zero, so that a surrounding widget does not scroll
    // instead.
    event->accept();
}

// The special combinations are tested before the plain table, and Alt before them all, so keys
// with Alt are left to others. A key that ends up not taken is ignored, and Qt offers it to the
// parent.
void GraphView::keyPressEvent(QKeyEvent* event) {
    using detail::GraphKey;
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    bool taken = false;
    if (alt) {
        taken = false;
    } else if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        OpenContextMenu(mapToGlobal(QPoint(width() / 2, height() / 2)));
        taken = true;
    } else if (event->matches(QKeySequence::Copy)) {
        taken = m_model.Key(GraphKey::Copy, true);
    } else if (control && event->key() == Qt::Key_S) {
        taken = m_model.Key(GraphKey::Save, true);
    } else if (!control && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) {
        taken = m_model.Digit(event->key() - Qt::Key_0);
    } else {
        struct Row {
            int qt;
            GraphKey key;
        };
        static constexpr Row kKeys[] = {
            {Qt::Key_Left, GraphKey::Left},     {Qt::Key_Right, GraphKey::Right},
            {Qt::Key_PageUp, GraphKey::PageUp}, {Qt::Key_PageDown, GraphKey::PageDown},
            {Qt::Key_Home, GraphKey::Home},     {Qt::Key_End, GraphKey::End},
            {Qt::Key_Plus, GraphKey::ZoomIn},   {Qt::Key_Equal, GraphKey::ZoomIn},
            {Qt::Key_Minus, GraphKey::ZoomOut}, {Qt::Key_Return, GraphKey::Enter},
            {Qt::Key_Enter, GraphKey::Enter},
        };
        for (const Row& row : kKeys) {
            if (event->key() == row.qt) {
                taken = m_model.Key(row.key, control);
            }
        }
    }
    // Escape and Tab belong to the dialog.
    event->setAccepted(taken);
}

void GraphView::contextMenuEvent(QContextMenuEvent* event) {
    OpenContextMenu(event->reason() == QContextMenuEvent::Keyboard
                        ? mapToGlobal(QPoint(width() / 2, height() / 2))
                        : event->globalPos());
}

void GraphView::OpenContextMenu(QPoint at) {
    if (const int chosen = qt_backend::RunContextMenu(this, m_model.ContextMenu(), at)) {
        m_model.ContextMenuCommand(chosen);
    }
}

void GraphView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void GraphView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void GraphView::Announce(std::basic_string_view<TCHAR> text) {
    if (hasFocus()) {
        AnnounceForScreenReaders(this, ToQt(text));
    }
}

void GraphView::SummaryChanged() {
    // Skips the work while no accessibility client is active. The event carries no text: a reader
    // asks again and gets the new summary from GraphAccessible::text.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void GraphView::Notify(UINT code) {
    // m_notify is empty until SetNotify is called, and calling an empty std::function throws.
    if (m_notify) {
        m_notify(code);
    }
}

void GraphView::CopyImage() {
    QApplication::clipboard()->setImage(Image());
}

bool GraphView::SaveImage(const CString& path) {
    return Image().save(ToQt(path), "PNG");
}

// Microseconds since 1970 by the wall clock, so the value can jump when the system time is
// changed.
std::int64_t GraphView::Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
