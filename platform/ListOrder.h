// The order of a sorted list box's lines: the system's own comparison of user-visible text,
// which ignores case. One function, so that lists printed elsewhere read as the window's.
#pragma once

#include "platform/CString.h"

// Less than, equal to or greater than zero as a sorts before, with, or after b.
int CompareListText(const CString& a, const CString& b);
