// The standard controls as windows of the framework, each on a Qt widget.
#pragma once

#include "platform/qt/QtWindow.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QListWidget;
class QLineEdit;
class LogView;
class IpAddressEdit;

// A control: its Qt widget and its identifier in the dialog.
class ControlWindow : public HWND__ {
public:
    ControlWindow(HWND parent, int id, QWidget* widget);
    ~ControlWindow() override;

    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CString GetText() const override;
    void SetText(const CString& text) override;
    void Focus() override;
    HWND Parent() const override { return m_parent; }
    QWidget* Widget() const { return m_widget; }
    // The widget that takes the focus for the control (its tab stop).
    virtual QWidget* FocusWidget() const { return m_widget; }

    // The window behind a Qt widget (or behind the widget's nearest parent that has one).
    static HWND FromWidget(QWidget* widget);

protected:
    // Sends WM_COMMAND with this control's identifier and code to the dialog.
    void Notify(UINT code);

    HWND m_parent;
    QPointer<QWidget> m_widget;
};

// Creates the control of one template item as a child of parent (a dialog widget).
// An edit the layer draws itself (detail::IsOwnEdit) is the log's view.
std::unique_ptr<ControlWindow> CreateControl(HWND dialog, QWidget* parent,
                                             const DialogItemTemplate& item, const QRect& rect,
                                             bool ownEdit);
