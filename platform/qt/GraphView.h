// The graph's skin on Qt: measures and paints the shared graph control (GraphModel) with
// QPainter, passes keys, the pointer and the wheel on to it, and makes its images.
#pragma once

#include "platform/graphcontrol/GraphModel.h"

#include <QFontMetrics>
#include <QWidget>

#include <functional>

class QImage;

class GraphView final : public QWidget, private detail::GraphSkin {
public:
    explicit GraphView(QWidget* parent);

    detail::GraphModel& Model() { return m_model; }
    // Where the notifications go (WM_COMMAND's code to the parent).
    void SetNotify(std::function<void(UINT)> notify) { m_notify = std::move(notify); }
    QImage Image();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OpenContextMenu(QPoint at);

    // GraphSkin
    int TextWidth(std::basic_string_view<TCHAR> text) const override;
    int TextHeight() const override { return m_metrics.height(); }
    int ViewWidth() const override { return width(); }
    int ViewHeight() const override { return height(); }
    detail::GraphColours Colours() const override;
    void Repaint() override { update(); }
    bool HasFocus() const override { return hasFocus(); }
    void Announce(std::basic_string_view<TCHAR> text) override;
    void SummaryChanged() override;
    void Notify(UINT code) override;
    void CopyImage() override;
    bool SaveImage(const CString& path) override;
    std::int64_t Now() const override;

    detail::GraphModel m_model{*this};
    QFontMetrics m_metrics;
    std::function<void(UINT)> m_notify;
};
