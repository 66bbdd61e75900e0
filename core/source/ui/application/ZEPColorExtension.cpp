/*
 * Reads six hexadecimal characters as one number and cuts it into three bytes, red highest.
 */
#include "ui/application/ZEPColorExtension.h"

#include "foundation/data/ZEPStringExtension.h"

namespace ZEPColorExtension {

std::optional<QColor> colorWithHexRGB(const QString &text)
{
    if (text.size() != 6)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        const int digit = ZEPStringExtension::hexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + quint32(digit);
    }
    // "FF8000" gives 0xFF8000, so red 255, green 128 and blue 0.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

} // namespace ZEPColorExtension
