// Data exchange between a dialog's fields and its controls.
#pragma once

#include "platform/CDialog.h"

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate, DDXReport report)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog), m_report(report) {}

    // The control's window; remembers it as the one to blame if its read fails.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Ends the exchange at the last prepared control (focus and full selection when shown).
    [[noreturn]] void Fail();
    bool Reporting() const { return m_report == DDXReport::Show; }
    // A silent read that cannot take a control's text: the field keeps value and the exchange
    // goes on. Until the next read, writes of that same value leave the control's text alone.
    void KeepUnread(int id, const CString& value);
    bool HoldsUnread(int id, const CString& value) const;

    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;

private:
    DDXReport m_report;
    HWND m_lastControl = nullptr;
    bool m_lastWasEdit = false;
};

// Thrown by Fail to end an exchange; UpdateData catches it.
struct CUserException {};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// Numbers are written with "%d" or "%u" and read as the C library's formatted input reads them:
// white space, an optional sign, digits; the rest of the text is ignored. "%u" takes a minus sign
// modulo 2^32. A value that does not fit in 32 bits fails to read.
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// A check box: 1 checked, 0 not.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// A group of radio buttons of consecutive identifiers from id: the index of the one checked (-1:
// none).
void DDX_Radio(CDataExchange* pDX, int id, int& value);
// After a field's DDX_Text: a value read outside [low, high] fails the exchange at that field
// with "Please enter an integer between low and high.".
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT low, UINT high);

// Reads a number as DDX_Text does; false when no number stands at the start of text.
bool AfxParseSigned(const CString& text, int& value);
bool AfxParseUnsigned(const CString& text, UINT& value);

// Writes text into the window unless it already holds exactly that text (compared for texts of
// up to 255 characters; a longer text is always written).
void AfxSetWindowText(HWND window, const CString& text);
