// An entry of a control's context menu, as a control of our own builds it for the skin to show.
#pragma once

#include "platform/CString.h"

namespace detail {

// An id of 0 is a separator.
struct ContextMenuItem {
    int id;
    CString text;
    bool enabled;
    bool checkable;
    bool checked;
};

} // namespace detail
