#include "platform/ListOrder.h"

#include <windows.h>

int CompareListText(const CString& a, const CString& b) {
    // What the system's list box compares with when it sorts.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, a.GetLength(), b,
                          b.GetLength()) -
           CSTR_EQUAL;
}
