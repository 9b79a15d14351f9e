// Qt's keys as the framework's virtual keys, and the modifiers of the key being handled.
#pragma once

#include <Qt>

namespace qt_backend {

// The virtual key of a Qt key, or 0 for a key the framework has no name for.
int VirtualKey(int qtKey);
// Remembers the modifiers of the key event being delivered, which GetKeyState answers from.
void NoteKeyModifiers(Qt::KeyboardModifiers modifiers);

} // namespace qt_backend
