#include "shared/ZEPEventExtension.h"

#include <QChar>

namespace ZEPEventExtension {

quint64 modifierFlags(Qt::KeyboardModifiers modifiers) noexcept
{
    static constexpr struct {
        Qt::KeyboardModifier modifier;
        ModifierFlag flag;
    } mapping[] = {
        {Qt::ShiftModifier, ShiftKeyMask},       {Qt::MetaModifier, ControlKeyMask},
        {Qt::AltModifier, OptionKeyMask},        {Qt::ControlModifier, CommandKeyMask},
        {Qt::KeypadModifier, NumericPadKeyMask},
    };
    quint64 flags = 0;
    for (const auto &entry : mapping) {
        if (modifiers.testFlag(entry.modifier))
            flags |= entry.flag;
    }
    return flags;
}

quint16 keyCode(int qtKey, Qt::KeyboardModifiers modifiers) noexcept
{
    static constexpr struct {
        int key;
        quint16 code;
    } specialKeys[] = {
        {Qt::Key_Backspace, 127}, {Qt::Key_Delete, 0xF728}, {Qt::Key_Return, 13},  {Qt::Key_Tab, 9},
        {Qt::Key_Backtab, 25},    {Qt::Key_Escape, 27},     {Qt::Key_Up, 0xF700},  {Qt::Key_Down, 0xF701},
        {Qt::Key_Left, 0xF702},   {Qt::Key_Right, 0xF703},  {Qt::Key_Home, 0xF729}, {Qt::Key_End, 0xF72B},
        {Qt::Key_PageUp, 0xF72C}, {Qt::Key_PageDown, 0xF72D}, {Qt::Key_Clear, 0xF739},
    };
    if (qtKey == Qt::Key_Enter)
        return modifiers.testFlag(Qt::KeypadModifier) ? 3 : 13;
    for (const auto &entry : specialKeys) {
        if (entry.key == qtKey)
            return entry.code;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15)
        return quint16(0xF704 + (qtKey - Qt::Key_F1));
    // Character keys carry their Unicode value; everything else Qt names
    // (modifier keys included) lies at 0x01000000 and above.
    if (qtKey <= 0 || qtKey > 0xFFFF)
        return 0;
    return QChar(char16_t(qtKey)).toLower().unicode();
}

} // namespace ZEPEventExtension
