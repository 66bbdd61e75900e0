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

enum ModifierFlag : quint64 {
    CapsLockKeyMask = quint64(1) << 16,
    ShiftKeyMask = quint64(1) << 17,
    ControlKeyMask = quint64(1) << 18,
    OptionKeyMask = quint64(1) << 19,
    CommandKeyMask = quint64(1) << 20,
    NumericPadKeyMask = quint64(1) << 21,
};

// The flags of Qt's modifiers.
quint64 modifierFlags(Qt::KeyboardModifiers modifiers) noexcept;

constexpr bool isModifierKeyDown(quint64 flags) noexcept { return flags != 0; }
constexpr bool isCapsLockKeyDown(quint64 flags) noexcept { return flags & CapsLockKeyMask; }
constexpr bool isShiftKeyDown(quint64 flags) noexcept { return flags & ShiftKeyMask; }
constexpr bool isControlKeyDown(quint64 flags) noexcept { return flags & ControlKeyMask; }
constexpr bool isOptionKeyDown(quint64 flags) noexcept { return flags & OptionKeyMask; }
constexpr bool isCommandKeyDown(quint64 flags) noexcept { return flags & CommandKeyMask; }

} // namespace ZEPEventExtension
