/*
 * Translates both ways between Qt's keys and modifiers and a 16-bit key code with a mask of
 * modifier flags. Both directions share the same tables, so an entry added there serves each of
 * them. Keys outside the tables are matched by their offset in the function key range, and what
 * remains is taken as a character, upper case for Qt and lower case for the code.
 */
#include "ui/application/ZEPEventExtension.h"

#include <QChar>

namespace ZEPEventExtension {

namespace {

constexpr struct
{
    Qt::KeyboardModifier modifier;
    ModifierFlag flag;
} modifierMapping[] = {
    {Qt::ShiftModifier, ShiftKeyMask},     {Qt::MetaModifier, ControlKeyMask},      {Qt::AltModifier, OptionKeyMask},
    {Qt::ControlModifier, CommandKeyMask}, {Qt::KeypadModifier, NumericPadKeyMask},
};

// Searched before the character fallback, which would otherwise turn a code such as 127 into a
// character key. The Backtab entry serves only keyCode, since keyCombination answers 25 before its
// search.
constexpr struct
{
    Qt::Key key;
    quint16 code;
} specialKeys[] = {
    {Qt::Key_Backspace, 127}, {Qt::Key_Delete, 0xF728},   {Qt::Key_Return, 13},    {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 25},    {Qt::Key_Escape, 27},       {Qt::Key_Up, 0xF700},    {Qt::Key_Down, 0xF701},
    {Qt::Key_Left, 0xF702},   {Qt::Key_Right, 0xF703},    {Qt::Key_Home, 0xF729},  {Qt::Key_End, 0xF72B},
    {Qt::Key_PageUp, 0xF72C}, {Qt::Key_PageDown, 0xF72D}, {Qt::Key_Clear, 0xF739},
};

constexpr quint16 keypadEnterCode = 3;
constexpr quint16 returnCode = 13;
constexpr quint16 backtabCode = 25;
// The range holds fifteen codes, F1 at 0xF704 to F15 at 0xF712, and must stay in step with the F15
// limit in keyCode.
constexpr quint16 firstFunctionKeyCode = 0xF704;
constexpr quint16 lastFunctionKeyCode = 0xF712;

} // namespace

quint64 modifierFlags(Qt::KeyboardModifiers modifiers) noexcept
{
    quint64 flags = 0;
    for (const auto &entry : modifierMapping) {
        if (modifiers.testFlag(entry.modifier))
            flags |= entry.flag;
    }
    return flags;
}

Qt::KeyboardModifiers keyboardModifiers(quint64 flags) noexcept
{
    Qt::KeyboardModifiers modifiers;
    for (const auto &entry : modifierMapping) {
        if (flags & entry.flag)
            modifiers |= entry.modifier;
    }
    return modifiers;
}

QKeyCombination keyCombination(quint16 code, quint64 flags) noexcept
{
    const Qt::KeyboardModifiers modifiers = keyboardModifiers(flags);
    // The keypad modifier is added even when the flags lack it, because keyCode needs it to give 3
    // again rather than 13.
    if (code == keypadEnterCode)
        return QKeyCombination(modifiers | Qt::KeypadModifier, Qt::Key_Enter);
    // Qt names Shift+Tab "Backtab"; people read it as Shift+Tab.
    if (code == backtabCode)
        return QKeyCombination(modifiers | Qt::ShiftModifier, Qt::Key_Tab);
    for (const auto &entry : specialKeys) {
        if (entry.code == code)
            return QKeyCombination(modifiers, entry.key);
    }
    if (code >= firstFunctionKeyCode && code <= lastFunctionKeyCode)
        return QKeyCombination(modifiers, Qt::Key(Qt::Key_F1 + (code - firstFunctionKeyCode)));
    // Qt's character keys are the upper-case characters.
    return QKeyCombination(modifiers, Qt::Key(QChar(char16_t(code)).toUpper().unicode()));
}

// Returns 0 for a key without a code, such as a modifier key on its own.
quint16 keyCode(int qtKey, Qt::KeyboardModifiers modifiers) noexcept
{
    if (qtKey == Qt::Key_Enter)
        return modifiers.testFlag(Qt::KeypadModifier) ? keypadEnterCode : returnCode;
    for (const auto &entry : specialKeys) {
        if (entry.key == qtKey)
            return entry.code;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15)
        return quint16(firstFunctionKeyCode + (qtKey - Qt::Key_F1));
    // Character keys carry their Unicode value; everything else Qt names
    // (modifier keys included) lies at 0x01000000 and above.
    if (qtKey <= 0 || qtKey > 0xFFFF)
        return 0;
    // Lower case keeps Shift out of the code: Key_A, 0x41, gives 0x61 with or without it, and
    // modifierFlags reports the Shift.
    return QChar(char16_t(qtKey)).toLower().unicode();
}

} // namespace ZEPEventExtension
