// The name a screen reader speaks for a dialog's control, found as the desktop platform finds
// it: a control without text of its own takes the text of the label just before it in the
// template ("Remote Port:" names the field after it, spoken without the colon); a control
// without such a label takes the name the template gives it for screen readers only.
#pragma once

#include "platform/CString.h"
#include "platform/Resources.h"

namespace detail {

// The name of dialogTemplate.items[index]; empty when it speaks its own text (buttons, labels)
// or has none.
CString AccessibleNameOf(const DialogTemplate& dialogTemplate, int index);

} // namespace detail
