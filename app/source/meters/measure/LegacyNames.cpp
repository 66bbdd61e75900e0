/*
 * Reads a menu position from an older document back as a name.
 */
#include "meters/measure/LegacyNames.h"

#include "foundation/archives/ZEPPropertyList.h"

namespace LegacyNames {

std::optional<QString> nameForInteger(const QVariantMap &properties, const QString &key, const QStringList &names)
{
    auto number = ZEPPlist::integer(properties, {key});
    // Position 0 is the first name; with three names, 3 and -1 both give none.
    if (!number || *number < 0 || *number >= names.size())
        return std::nullopt;
    return names[qsizetype(*number)];
}

} // namespace LegacyNames
