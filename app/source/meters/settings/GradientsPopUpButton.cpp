/*
 * Fills a pop-up with the application's gradients, and again whenever the stored ones change; each
 * choice travels as a shared pointer in the item's represented object.
 */
#include "meters/settings/GradientsPopUpButton.h"

#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Gradient.h"
#include "ui/controls/ZEPPopUpButtonExtension.h"

GradientsPopUpButton::GradientsPopUpButton(QWidget *parent)
    : GradientsPopUpButton(installedLists(), ZEPUserDefaults::standardUserDefaults(), parent)
{
}

GradientsPopUpButton::GradientsPopUpButton(const ApplicationLists *lists, ZEPUserDefaults &defaults, QWidget *parent)
    : SettingsPopUpButton(lists, defaults, parent)
{
    constructMenu();
    observeDefaults({DefaultsKey::gradients}, [this] { constructMenu(); });
}

std::shared_ptr<Gradient> GradientsPopUpButton::value() const
{
    // A variant of any other type, or an empty one, converts to a null pointer.
    return selectedObject().value<std::shared_ptr<Gradient>>();
}

void GradientsPopUpButton::setValue(const std::shared_ptr<Gradient> &gradient)
{
    ZEPPopUpButtonExtension::selectItemWithRepresentedObject(*this, QVariant::fromValue(gradient));
}

void GradientsPopUpButton::constructMenu()
{
    // Clearing first keeps a rebuild from doubling the entries; without lists the menu stays
    // empty.
    clear();
    if (lists())
        addEntries(lists()->gradients(), QStringLiteral("Gradient_%@"));
}
