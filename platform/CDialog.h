// CDialog: a dialog made from a template, run modally, with data exchange between its fields
// and its controls.
#pragma once

#include "platform/CWnd.h"

#include <utility>
#include <vector>

class CDataExchange;
struct DialogTemplate;

// Whether a failed read in the data exchange is shown to the user.
enum class DDXReport { Show, Silent };

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the window, runs it until EndDialog, destroys it; returns EndDialog's result,
    // or -1 when the window could not be made.
    virtual INT_PTR DoModal();
    // Creates the window without a modal loop (it lives until EndDialog or destruction).
    BOOL Create();
    void EndDialog(int result);

    // Reads every field from its control (save) or writes every field into its control.
    // Returns FALSE when a read failed; with DDXReport::Show the user is told, the failing
    // control gets the focus with its text selected, and the fields after it are not read.
    // DDXReport::Silent reads every field it can and leaves the unreadable ones as they were;
    // later writes leave such a control's text alone (it is what the user is typing) until the
    // program gives its field another value or the next read.
    BOOL UpdateData(BOOL saveAndValidate = TRUE, DDXReport report = DDXReport::Show);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

protected:
    // The window the dialog is to belong to, when the constructor could not say.
    void SetParentWnd(CWnd* parent) { m_parent = parent; }
    virtual void DoDataExchange(CDataExchange* pDX);
    // WM_INITDIALOG calls OnInitDialog. Commands the dialog does not handle go on to the
    // application (F1 reaches its help).
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    DECLARE_MESSAGE_MAP()

private:
    const DialogTemplate* Template() const;
    HWND Owner() const;
    void DestroyWindow();

    friend class CDataExchange;
    // Controls whose text the last silent read could not take, with the field's value then.
    std::vector<std::pair<int, CString>> m_unread;

    UINT m_templateId;
    CWnd* m_parent;
};
