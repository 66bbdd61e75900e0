/*
 * Fills a combo box with the application's ballistics and, on request, five fixed averaging times,
 * each item carrying the object that value() returns. The constructor, setIncludeAverages and the
 * observer of the stored ballistics all end in constructMenu, which refills the box from nothing.
 * An earlier choice is therefore not brought back, and a caller sets the flag first and the value
 * after it.
 */
#include "meters/settings/BallisticsPopUpButton.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "ui/controls/ZEPPopUpButtonExtension.h"

#include <limits>

BallisticsPopUpButton::BallisticsPopUpButton(QWidget *parent)
    : BallisticsPopUpButton(installedLists(), ZEPUserDefaults::standardUserDefaults(), parent)
{
}

BallisticsPopUpButton::BallisticsPopUpButton(const ApplicationLists *lists, ZEPUserDefaults &defaults, QWidget *parent)
    : SettingsPopUpButton(lists, defaults, parent)
{
    constructMenu();
    observeDefaults({DefaultsKey::ballistics}, [this] { constructMenu(); });
}

void BallisticsPopUpButton::setIncludeAverages(bool includeAverages)
{
    includeAverages_ = includeAverages;
    constructMenu();
}

void BallisticsPopUpButton::setValue(const QVariant &value)
{
    // Averaging items exist only while includeAverages_ is true, so 3.0 finds its item only after
    // setIncludeAverages(true).
    ZEPPopUpButtonExtension::selectItemWithRepresentedObject(*this, value);
}

void BallisticsPopUpButton::constructMenu()
{
    clear();
    // Without lists the ballistics are left out, but the averaging times can still follow.
    if (lists())
        addEntries(lists()->ballistics(), QStringLiteral("Ballistic_%@"));
    if (!includeAverages_)
        return;
    addSeparator();
    const std::pair<const char *, QVariant> averages[] = {
        {"BallisticsPopUpButton_averaging_1second", 1.0},
        {"BallisticsPopUpButton_averaging_3seconds", 3.0},
        {"BallisticsPopUpButton_averaging_5seconds", 5.0},
        {"BallisticsPopUpButton_averaging_10seconds", 10.0},
        {"BallisticsPopUpButton_averaging_infinite", std::numeric_limits<float>::infinity()},
    };
    for (const auto &[key, seconds] : averages)
        addItem(ZEPLocalizedString(QLatin1String(key)), seconds);
}
