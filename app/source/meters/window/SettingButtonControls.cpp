/*
 * Turns the state of buttons into setting values and back, with no value when the button or group
 * is missing.
 */
#include "meters/window/SettingButtonControls.h"

std::optional<QVariant> CheckBoxSettingControl::value() const
{
    if (!control())
        return std::nullopt;
    return QVariant(control()->isChecked());
}

void CheckBoxSettingControl::show(const QVariant &value)
{
    if (control())
        control()->setChecked(value.toBool());
}

QMetaObject::Connection CheckBoxSettingControl::connectEdit(std::function<void()> edited)
{
    // setChecked() does not emit clicked, so show() does not come back as an edit.
    return connectSignal(&QAbstractButton::clicked, std::move(edited));
}

std::optional<QVariant> ButtonGroupSettingControl::value() const
{
    // checkedId() gives -1 when no button is checked.
    if (!group_ || group_->checkedId() == -1)
        return std::nullopt;
    return QVariant(group_->checkedId());
}

void ButtonGroupSettingControl::show(const QVariant &value)
{
    if (!group_)
        return;
    // An invalid value, or an id that no button has, leaves the earlier choice checked.
    if (QAbstractButton *button = value.isValid() ? group_->button(value.toInt()) : nullptr)
        button->setChecked(true);
}

QMetaObject::Connection ButtonGroupSettingControl::connectEdit(std::function<void()> edited)
{
    if (!group_)
        return {};
    return QObject::connect(group_, &QButtonGroup::idClicked, group_, [edited = std::move(edited)] { edited(); });
}
