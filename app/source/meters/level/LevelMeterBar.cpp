/*
 * Holds the identifier and name of a level meter's bar, reports changes to them and writes them to
 * a property map. A new bar starts with a fresh uppercase UUID and a localized name.
 */
#include "meters/level/LevelMeterBar.h"

#include "foundation/ZEPLocalizedString.h"

#include <QUuid>

LevelMeterBar::LevelMeterBar()
    : identifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      name_(ZEPLocalizedString(QStringLiteral("LevelMeterBar_newName")))
{
}

void LevelMeterBar::setIdentifier(const QString &identifier)
{
    const QString old = identifier_;
    identifier_ = identifier;
    didChangeValue(QStringLiteral("identifier"), old, identifier);
}

void LevelMeterBar::setName(const QString &name)
{
    const QString old = name_;
    name_ = name;
    didChangeValue(QStringLiteral("name"), old, name);
}

QVariantMap LevelMeterBar::properties() const
{
    QVariantMap properties;
    // Null differs from empty: a bar without an identifier is stored without one, while an empty
    // string is written out.
    if (!identifier_.isNull())
        properties.insert(QStringLiteral("identifier"), identifier_);
    if (!name_.isNull())
        properties.insert(QStringLiteral("name"), name_);
    return properties;
}
