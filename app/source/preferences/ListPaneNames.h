#pragma once

#include "foundation/ZEPLocalizedString.h"

#include <QString>

// The name a list entry shows: the localized "<prefix>_<identifier>",
// or the identifier itself when it has no localization.
inline QString localizedEntryName(const QString &prefix, const QString &identifier)
{
    const QString key = prefix + QLatin1Char('_') + identifier;
    const QString localized = ZEPLocalizedString(key);
    return localized == key ? identifier : localized;
}
