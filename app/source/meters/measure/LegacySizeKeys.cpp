/*
 * Translates an older document's switch and text size into one size name, or none.
 */
#include "meters/measure/LegacySizeKeys.h"

#include "foundation/archives/ZEPPropertyList.h"

namespace LegacySizeKeys {

std::optional<QString> sizeName(const QVariantMap &properties, const QString &showKey)
{
    const auto shown = ZEPPlist::boolean(properties, {showKey});
    if (!shown)
        return std::nullopt;
    // Off decides at once, so the text size need not be present.
    if (!*shown)
        return QStringLiteral("none");
    const auto size = ZEPPlist::number(properties, {textSize});
    if (!size)
        return std::nullopt;
    // Sizes are matched exactly: 9.5 lies between two names and gives none.
    if (*size == 9)
        return QStringLiteral("small");
    if (*size == 10)
        return QStringLiteral("medium");
    if (*size == 12)
        return QStringLiteral("large");
    return std::nullopt;
}

} // namespace LegacySizeKeys
