/*
 * Translates Qt key codes to virtual keys, and answers GetKeyState from the modifiers that
 * NoteKeyModifiers stored last. These are one global value, so they have to be noted before a
 * key's handler asks for them. A key without a translation gives 0.
 */
#include "platform/qt/QtKeys.h"

#include "platform/WinUser.h"

namespace {

struct KeyPair {
    int qt;
    int virtualKey;
};
// Return and the keypad's Enter share VK_RETURN, so the table cannot be read backwards without
// choosing one.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},       {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},         {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_F1, VK_F1},         {Qt::Key_F3, VK_F3},         {Qt::Key_F5, VK_F5},
};

Qt::KeyboardModifiers g_modifiers;

} // namespace

namespace qt_backend {

int VirtualKey(int qtKey) {
    // Letters and digits have the same codes in both.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey;
    }
    for (const KeyPair& pair : kKeys) {
        if (pair.qt == qtKey) {
            return pair.virtualKey;
        }
    }
    return 0;
}

void NoteKeyModifiers(Qt::KeyboardModifiers modifiers) {
    g_modifiers = modifiers;
}

} // namespace qt_backend

short GetKeyState(int virtualKey) {
    // NoModifier stands for every other key and is ruled out below, because testFlag(NoModifier)
    // is true when no modifier is held. -32768 is 0x8000 in 16 bits, so both a test for a negative
    // result and one of the high bit work.
    const Qt::KeyboardModifier modifier = virtualKey == VK_SHIFT     ? Qt::ShiftModifier
                                          : virtualKey == VK_CONTROL ? Qt::ControlModifier
                                          : virtualKey == VK_MENU    ? Qt::AltModifier
                                                                     : Qt::NoModifier;
    // The high bit, as the system sets it for a key held down.
    return modifier != Qt::NoModifier && g_modifiers.testFlag(modifier) ? static_cast<short>(-32768)
                                                                        : short{0};
}
