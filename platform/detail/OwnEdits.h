// Which controls of a dialog the layer draws itself: a read-only multi-line edit that its
// template names as one (the log). Chosen by the control's identity and its kind together, so
// that no other edit control becomes ours by its style bits alone.
#pragma once

#include "platform/Resources.h"

namespace detail {

bool IsOwnEdit(const DialogTemplate& dialogTemplate, const DialogItemTemplate& item);

} // namespace detail
