#include "platform/CFindReplaceDialog.h"

#include <algorithm>

CString CFindReplaceDialog::GetFindString() const {
    return CString(m_findWhat);
}

void CFindReplaceDialog::SetFindWhat(LPCTSTR findWhat) {
    std::size_t length = 0;
    while (findWhat != nullptr && findWhat[length] != 0 && length + 1 < std::size(m_findWhat)) {
        m_findWhat[length] = findWhat[length];
        ++length;
    }
    m_findWhat[length] = 0;
}
