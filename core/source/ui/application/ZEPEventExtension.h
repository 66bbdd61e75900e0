#pragma once

#include <QtGlobal>
#include <qnamespace.h>

/*
    Modifier-key tests on an event's modifier flags. The flags use the bit
    numbers of stored key equivalents: Caps Lock 16, Shift 17, Control 18,
    Option 19, Command 20, numeric keypad 21. Ctrl stands for Command, Alt
    for Option and Meta for Control; Qt does not report Caps Lock, so
    events never carry bit 16. Pure functions; any thread.
*/
namespace ZEPEventExtension {

enum ModifierFlag : quint64
{
    CapsLockKeyMask = quint64(1) << 16,
    ShiftKeyMask = quint64(1) << 17,
    ControlKeyMask = quint64(1) << 18,
    OptionKeyMask = quint64(1) << 19,
    CommandKeyMask = quint64(1) << 20,
    NumericPadKeyMask = quint64(1) << 21,
};

// The flags of Qt's modifiers.
quint64 modifierFlags(Qt::KeyboardModifiers modifiers) noexcept;

// Qt's modifiers for the flags (the reverse of modifierFlags; Caps Lock
// has none).
Qt::KeyboardModifiers keyboardModifiers(quint64 flags) noexcept;

// The Qt key and modifiers a stored key code and flags stand for (the
// reverse of keyCode): keypad Enter carries the keypad modifier, Backtab
// is Shift+Tab, a character code is its upper-cased character. Shortcut
// texts are built from it.
QKeyCombination keyCombination(quint16 code, quint64 flags) noexcept;

// The 16-bit key code of a Qt key, as stored in key equivalents: a
// character key gives its character lower-cased, special keys their codes
// (Backspace 127, Delete 0xF728, Return 13, keypad Enter 3, Tab 9, Backtab
// 25, Escape 27, arrows 0xF700-0xF703, F1-F15 0xF704-0xF712, Home 0xF729,
// End 0xF72B, Page Up/Down 0xF72C/0xF72D, Clear 0xF739). A modifier key
// pressed alone, or a key with no such code, gives 0 (no key-down).
quint16 keyCode(int qtKey, Qt::KeyboardModifiers modifiers) noexcept;

constexpr bool isModifierKeyDown(quint64 flags) noexcept
{
    return flags != 0;
}
constexpr bool isCapsLockKeyDown(quint64 flags) noexcept
{
    return flags & CapsLockKeyMask;
}
constexpr bool isShiftKeyDown(quint64 flags) noexcept
{
    return flags & ShiftKeyMask;
}
constexpr bool isControlKeyDown(quint64 flags) noexcept
{
    return flags & ControlKeyMask;
}
constexpr bool isOptionKeyDown(quint64 flags) noexcept
{
    return flags & OptionKeyMask;
}
constexpr bool isCommandKeyDown(quint64 flags) noexcept
{
    return flags & CommandKeyMask;
}

} // namespace ZEPEventExtension
