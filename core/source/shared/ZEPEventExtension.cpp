#include "shared/ZEPEventExtension.h"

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

} // namespace ZEPEventExtension
