// The log's skin on Qt: measures and paints the shared read-only edit control (LogModel) and
// passes keys, the pointer and the wheel on to it.
#pragma once

#include "platform/logcontrol/LogModel.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>

#include <functional>

class LogView final : public QAbstractScrollArea, private detail::LogSkin {
public:
    // LF alone, as the desktop's text views copy and read a line end.
    static constexpr int kLineEndChars = 1;

    explicit LogView(QWidget* parent);
    // The thick frame of WS_EX_DLGMODALFRAME: two sunken bevels, one inside the other.
    void SetModalFrame();

    detail::LogModel& Model() { return m_model; }
    // Where the parent's items of the context menu go when chosen.
    void SetParentCommand(std::function<void(UINT)> command) {
        m_parentCommand = std::move(command);
    }
    const detail::LogModel& Model() const { return m_model; }
    // A line's text, for painting and for screen readers.
    QString LineText(int line) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Repaints instead of moving pixels: many scrolls may come before the next paint.
    void scrollContentsBy(int dx, int dy) override;

private:
    // The context menu at a point of the screen; the caret's, below its line, for the keyboard.
    void OpenContextMenu(QPoint at);
    QPoint CaretPoint() const;

    // LogSkin
    int TextWidth(std::basic_string_view<TCHAR> text) const override;
    int LineHeight() const override { return m_metrics.height(); }
    int CharWidth() const override { return m_metrics.averageCharWidth(); }
    int ViewWidth() const override;
    int ViewHeight() const override;
    void Repaint() override;
    bool PostSync() override;
    void ContinueLater() override;
    void SetScrollBars(int lines, int page, int first, int width, int viewWidth,
                       int offset) override;
    int LineEndChars() const override { return kLineEndChars; }
    void StartClipboardText(INT_PTR length) override;
    void AddClipboardText(std::basic_string_view<TCHAR> piece) override;
    void EndClipboardText() override;
    void CaretMoved() override;
    void TextInserted(INT_PTR at, INT_PTR length) override;
    bool HasFocus() const override { return hasFocus(); }
    void Announce(std::basic_string_view<TCHAR> text) override;
    void ParentCommand(UINT id) override;

    detail::LogModel m_model{*this};
    QFontMetrics m_metrics;
    QString m_clipboard; // a copy being made
    bool m_syncing = false;
    bool m_modalFrame = false;
    std::function<void(UINT)> m_parentCommand;
};
