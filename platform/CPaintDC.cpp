/*
 * Begins painting on construction and ends it on destruction, so the window must outlive this
 * object.
 */
#include "platform/CPaintDC.h"

#include "platform/detail/Backend.h"

CPaintDC::CPaintDC(CWnd* window) : m_hDC(detail::BeginPaint(window->m_hWnd)), m_window(window) {}

CPaintDC::~CPaintDC() {
    detail::EndPaint(m_window->m_hWnd, m_hDC);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    detail::DrawIcon(m_hDC, x, y, icon);
    return TRUE;
}
