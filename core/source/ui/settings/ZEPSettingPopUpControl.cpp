/*
 * Reads and shows a combo box through a pair of functions, which by default go by the data of the
 * selected item.
 */
#include "ui/settings/ZEPSettingPopUpControl.h"

#include "ui/controls/ZEPPopUpButtonExtension.h"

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

} // namespace

ZEPPopUpSettingControl::ZEPPopUpSettingControl(QComboBox *popup)
    : ZEPPopUpSettingControl(popup, representedObject, selectRepresentedObject)
{
}

ZEPPopUpSettingControl::ZEPPopUpSettingControl(QComboBox *popup, Reader read, Shower show)
    : ZEPWidgetSettingControl(popup), read_(std::move(read)), show_(std::move(show))
{
}

std::optional<QVariant> ZEPPopUpSettingControl::value() const
{
    if (!control())
        return std::nullopt;
    const QVariant object = read_(*control());
    // A selected item without data offers no value either, so choosing it writes nothing to a
    // model.
    return object.isValid() ? std::optional(object) : std::nullopt;
}

void ZEPPopUpSettingControl::show(const QVariant &value)
{
    if (control())
        show_(*control(), value);
}

QMetaObject::Connection ZEPPopUpSettingControl::connectEdit(std::function<void()> edited)
{
    // activated comes from the user's choice alone, even of the item already selected;
    // currentIndexChanged would also answer the selection made by show().
    return connectSignal(&QComboBox::activated, std::move(edited));
}
