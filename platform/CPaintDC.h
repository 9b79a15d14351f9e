// CPaintDC: painting of a window while it handles WM_PAINT.
#pragma once

#include "platform/CWnd.h"

class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    BOOL DrawIcon(int x, int y, HICON icon);
    HDC GetSafeHdc() const { return m_hDC; }

    HDC m_hDC;

private:
    CWnd* m_window;
};
