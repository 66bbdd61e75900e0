/*
 * Gives each new bar an upper-case UUID and a localized default name, and sends changes of either
 * through the same announcing helper.
 */
#include "meters/level/bars/LevelMeterBar.h"

#include "foundation/text/ZEPLocalizedString.h"

#include <QUuid>

LevelMeterBar::LevelMeterBar()
    : identifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      name_(ZEPLocalizedString(QStringLiteral("LevelMeterBar_newName")))
{
    announceOnMainThreadOnly();
}

void LevelMeterBar::setIdentifier(const QString &identifier)
{
    setAndAnnounce(identifier_, identifier, Key::identifier);
}

void LevelMeterBar::setName(const QString &name)
{
    setAndAnnounce(name_, name, Key::name);
}

QVariantMap LevelMeterBar::properties() const
{
    QVariantMap properties;
    // Tests for null, not empty: an empty, non-null string is still written, and only a null one
    // omits its key.
    if (!identifier_.isNull())
        properties.insert(Key::identifier, identifier_);
    if (!name_.isNull())
        properties.insert(Key::name, name_);
    return properties;
}
