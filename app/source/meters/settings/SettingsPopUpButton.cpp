/*
 * Ties a combo box to the application's lists and to the user defaults. Observers registered
 * through observeDefaults() leave their tokens in observations_, and the destructor takes them
 * back out of the same defaults.
 */
#include "meters/settings/SettingsPopUpButton.h"

#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/ApplicationLists.h"

SettingsPopUpButton::SettingsPopUpButton(const ApplicationLists *lists, ZEPUserDefaults &defaults, QWidget *parent)
    : QComboBox(parent), lists_(lists), defaults_(defaults)
{
}

SettingsPopUpButton::~SettingsPopUpButton()
{
    // The callbacks may reach into this button, so none may stay registered once it is gone.
    for (const ZEPUserDefaults::ObserverToken token : observations_)
        defaults_.removeObserver(token);
}

const ApplicationLists *SettingsPopUpButton::installedLists() noexcept
{
    // Null too when the installed provider is of another type.
    return dynamic_cast<const ApplicationLists *>(MeterSettingsProvider::shared());
}

QVariant SettingsPopUpButton::selectedObject() const
{
    return currentIndex() < 0 ? QVariant() : itemData(currentIndex());
}

void SettingsPopUpButton::observeDefaults(const QStringList &keys, const std::function<void()> &onChange)
{
    for (const QString &key : keys)
        observations_.push_back(
            defaults_.addObserver(key, [onChange](const QVariant &, const QVariant &) { onChange(); }));
}

void SettingsPopUpButton::addSeparator()
{
    insertSeparator(count());
}

QString SettingsPopUpButton::titleForIdentifier(const QString &titleFormat, const QString &identifier)
{
    // A look-up that hands back the key itself counts as untranslated, so the user sees the
    // identifier instead of a raw key.
    const QString key = ZEPStringWithFormat(titleFormat, identifier);
    const QString title = ZEPLocalizedString(key);
    return title == key ? identifier : title;
}
