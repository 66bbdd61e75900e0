#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

/*
    Older documents stored a choice from a menu as its position in the
    menu ("Combine" 1 for "average"); the names read them back.
*/
namespace LegacyNames {

// The name an older document's integer under `key` stands for (its
// position in `names`); none when absent or out of range.
std::optional<QString> nameForInteger(const QVariantMap &properties, const QString &key, const QStringList &names);

} // namespace LegacyNames
