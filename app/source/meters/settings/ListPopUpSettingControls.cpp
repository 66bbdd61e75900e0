/*
 * Adapts three typed pop-ups to one generic settings control, which deals in plain combo boxes and
 * variants. Each factory names its button and entry types and passes one function to read and one
 * to show; `listPopUpControl` wraps them in functions that cast the combo box back and unpack the
 * value. Reading turns a null entry into an empty variant, and showing turns a variant of another
 * type into a null entry.
 */
#include "meters/settings/ListPopUpSettingControls.h"

#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"

namespace {

// A variant holding a null shared pointer still counts as valid, so null has to become an empty
// variant.
template <class Entry>
QVariant listEntryOrNothing(const std::shared_ptr<Entry> &entry)
{
    return entry ? QVariant::fromValue(entry) : QVariant();
}

template <class Button, class Entry>
std::unique_ptr<ZEPPopUpSettingControl>
listPopUpControl(Button *popup, std::function<QVariant(const Button &)> read,
                 std::function<void(Button &, const std::shared_ptr<Entry> &)> show)
{
    // The casts below are unchecked; they rest on the control passing back the `popup` it is built
    // with.
    return std::make_unique<ZEPPopUpSettingControl>(
        popup, [read](const QComboBox &button) { return read(static_cast<const Button &>(button)); },
        [show](QComboBox &button, const QVariant &value) {
            show(static_cast<Button &>(button), value.value<std::shared_ptr<Entry>>());
        });
}

} // namespace

std::unique_ptr<ZEPPopUpSettingControl> ListPopUpSettingControls::bundles(BundlesPopUpButton *popup)
{
    return listPopUpControl<BundlesPopUpButton, Bundle>(
        popup, [](const BundlesPopUpButton &button) { return listEntryOrNothing(button.value()); },
        [](BundlesPopUpButton &button, const std::shared_ptr<Bundle> &bundle) { button.setValue(bundle); });
}

std::unique_ptr<ZEPPopUpSettingControl> ListPopUpSettingControls::ballistics(BallisticsPopUpButton *popup)
{
    return listPopUpControl<BallisticsPopUpButton, Ballistic>(
        popup,
        [](const BallisticsPopUpButton &button) {
            // The button's own value may be an averaging time; the conversion then gives null, and
            // the control reads nothing.
            return listEntryOrNothing(button.value().value<std::shared_ptr<Ballistic>>());
        },
        [](BallisticsPopUpButton &button, const std::shared_ptr<Ballistic> &ballistic) {
            button.setValue(QVariant::fromValue(ballistic));
        });
}

std::unique_ptr<ZEPPopUpSettingControl> ListPopUpSettingControls::gradients(GradientsPopUpButton *popup)
{
    return listPopUpControl<GradientsPopUpButton, Gradient>(
        popup, [](const GradientsPopUpButton &button) { return listEntryOrNothing(button.value()); },
        [](GradientsPopUpButton &button, const std::shared_ptr<Gradient> &gradient) { button.setValue(gradient); });
}
