#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// A command dictionary as the "commands" resource holds it: the name is
// its identifier and title, its action the name with a colon.
inline QVariantMap commandDictionary(const QString &name, const QVariant &key, const QString &modifiers)
{
    return {{QStringLiteral("identifier"), name},
            {QStringLiteral("title"), name},
            {QStringLiteral("action"), name + QLatin1Char(':')},
            {QStringLiteral("defaultKeyEquivalent"), key},
            {QStringLiteral("defaultKeyEquivalentModifiers"), modifiers}};
}
