/*
 * Reads and selects combo box values through a stored pair of functions, so one control class
 * serves plain pop-ups and list pop-ups alike. Plain pop-ups work with the data of the selected
 * item, while the bundles, ballistics and gradients factories go through the button's own value.
 * An invalid QVariant from the reader stands for nothing selected, and value() turns it into no
 * value.
 */
#include "meters/window/SettingPopUpControl.h"

#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "ui/ZEPPopUpButtonExtension.h"

#include <QComboBox>

namespace {

QVariant representedObject(const QComboBox &popup)
{
    return popup.currentIndex() < 0 ? QVariant() : popup.currentData();
}

void selectRepresentedObject(QComboBox &popup, const QVariant &object)
{
    ZEPPopUpButtonExtension::selectItemWithRepresentedObject(popup, object);
}

// A list pop-up's value is one kind of list entry; anything else (an
// averaging time of the ballistics pop-up, nothing selected) is none.
template <class Entry>
QVariant entryOrNothing(const std::shared_ptr<Entry> &entry)
{
    // A null pointer wrapped in a QVariant would still count as valid, so it becomes an invalid
    // one that value() can tell apart.
    return entry ? QVariant::fromValue(entry) : QVariant();
}

// Adapts functions typed for one button class to the QComboBox signatures the control stores. The
// static casts are unchecked; they hold because the control hands back the same popup that came in
// here as a Button.
template <class Button, class Entry>
std::unique_ptr<PopUpSettingControl> listPopUp(Button *popup, std::function<QVariant(const Button &)> read,
                                               std::function<void(Button &, const std::shared_ptr<Entry> &)> show)
{
    return std::make_unique<PopUpSettingControl>(
        popup, [read](const QComboBox &button) { return read(static_cast<const Button &>(button)); },
        [show](QComboBox &button, const QVariant &value) {
            // A value that holds no such entry converts to a null pointer, which is what the
            // button is then given.
            show(static_cast<Button &>(button), value.value<std::shared_ptr<Entry>>());
        });
}

} // namespace

PopUpSettingControl::PopUpSettingControl(QComboBox *popup)
    : PopUpSettingControl(popup, representedObject, selectRepresentedObject)
{
}

PopUpSettingControl::PopUpSettingControl(QComboBox *popup, Reader read, Shower show)
    : WidgetSettingControl(popup), read_(std::move(read)), show_(std::move(show))
{
}

std::unique_ptr<PopUpSettingControl> PopUpSettingControl::bundles(BundlesPopUpButton *popup)
{
    return listPopUp<BundlesPopUpButton, Bundle>(
        popup, [](const BundlesPopUpButton &button) { return entryOrNothing(button.value()); },
        [](BundlesPopUpButton &button, const std::shared_ptr<Bundle> &bundle) { button.setValue(bundle); });
}

std::unique_ptr<PopUpSettingControl> PopUpSettingControl::ballistics(BallisticsPopUpButton *popup)
{
    return listPopUp<BallisticsPopUpButton, Ballistic>(
        popup,
        [](const BallisticsPopUpButton &button) {
            return entryOrNothing(button.value().value<std::shared_ptr<Ballistic>>());
        },
        [](BallisticsPopUpButton &button, const std::shared_ptr<Ballistic> &ballistic) {
            button.setValue(QVariant::fromValue(ballistic));
        });
}

std::unique_ptr<PopUpSettingControl> PopUpSettingControl::gradients(GradientsPopUpButton *popup)
{
    return listPopUp<GradientsPopUpButton, Gradient>(
        popup, [](const GradientsPopUpButton &button) { return entryOrNothing(button.value()); },
        [](GradientsPopUpButton &button, const std::shared_ptr<Gradient> &gradient) { button.setValue(gradient); });
}

std::optional<QVariant> PopUpSettingControl::value() const
{
    if (!control())
        return std::nullopt;
    const QVariant object = read_(*control());
    // A selected item without data also ends up here as no value, not just an empty selection.
    return object.isValid() ? std::optional(object) : std::nullopt;
}

void PopUpSettingControl::show(const QVariant &value)
{
    if (control())
        show_(*control(), value);
}

QMetaObject::Connection PopUpSettingControl::connectEdit(std::function<void()> edited)
{
    // activated comes with a user's choice, even of the item already selected, and not with a
    // selection made in code.
    return connectSignal(&QComboBox::activated, std::move(edited));
}
