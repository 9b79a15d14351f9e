// The read-only, non-wrapping multi-line edit control. It holds its text as a CString and an
// index of line starts, draws only the lines in view, and takes an extended text by indexing
// only what was added, so a log of millions of lines grows at the cost of the new lines alone.
#pragma once

#include "platform/detail/LogLines.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>

class LogView : public QAbstractScrollArea {
public:
    explicit LogView(QWidget* parent);
    // The thick frame of WS_EX_DLGMODALFRAME: two sunken bevels, one inside the other.
    void SetModalFrame();

    // Replaces the text; the view goes back to the first line and the selection is dropped.
    void SetText(const CString& text);
    const CString& Text() const { return m_lines.Text(); }
    // Lines, counting the empty line after a final CR LF.
    int LineCount() const { return m_lines.LineCount(); }
    int FirstVisibleLine() const;
    void ScrollLines(int lines, int chars);
    // Character offsets; end -1 means the end of the text.
    void SetSelection(INT_PTR start, INT_PTR end);
    INT_PTR SelectionStart() const;
    INT_PTR SelectionEnd() const;
    QString SelectedText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Repaints instead of moving pixels: many scrolls may come before the next paint.
    void scrollContentsBy(int dx, int dy) override;

private:
    // Measures the lines from this one on that are longer than any before.
    void MeasureFrom(int line);
    // The view's position is the widget's own state; the scroll bars follow it once the
    // current work is done, so a burst of messages costs one update of the bars, not one each.
    void ScheduleSync();
    void Sync();
    void UpdateScrollBars();
    INT_PTR LineStart(int line) const { return m_lines.LineStart(line); }
    INT_PTR LineEnd(int line) const { return m_lines.LineEnd(line); }
    QString LineText(int line) const;
    INT_PTR OffsetAt(const QPoint& point) const;
    int VisibleLines() const;
    void Copy() const;

    detail::LogLines m_lines;
    QFontMetrics m_metrics;
    int m_first = 0;  // first line in view
    int m_offset = 0; // pixels scrolled sideways
    bool m_syncPending = false;
    bool m_syncing = false;
    bool m_modalFrame = false;
    INT_PTR m_anchor = 0;
    INT_PTR m_cursor = 0;
};
