/*
 * Reads and shows a setting through the checked state of one button or the checked id of a button
 * group.
 */
#include "ui/settings/ZEPSettingButtonControls.h"

std::optional<QVariant> ZEPCheckBoxSettingControl::value() const
{
    if (!control())
        return std::nullopt;
    return QVariant(control()->isChecked());
}

void ZEPCheckBoxSettingControl::show(const QVariant &value)
{
    if (control())
        control()->setChecked(value.toBool());
}

QMetaObject::Connection ZEPCheckBoxSettingControl::connectEdit(std::function<void()> edited)
{
    // setChecked() does not emit clicked, so show() needs no signal blocker to stay silent.
    return connectSignal(&QAbstractButton::clicked, std::move(edited));
}

std::optional<QVariant> ZEPButtonGroupSettingControl::value() const
{
    // QButtonGroup gives -1 while no button is checked.
    if (!group_ || group_->checkedId() == -1)
        return std::nullopt;
    return QVariant(group_->checkedId());
}

void ZEPButtonGroupSettingControl::show(const QVariant &value)
{
    if (!group_)
        return;
    if (QAbstractButton *button = value.isValid() ? group_->button(value.toInt()) : nullptr)
        button->setChecked(true);
}

QMetaObject::Connection ZEPButtonGroupSettingControl::connectEdit(std::function<void()> edited)
{
    if (!group_)
        return {};
    // The id the signal carries is dropped; value() reads the checked button afresh.
    return QObject::connect(group_, &QButtonGroup::idClicked, group_, [edited = std::move(edited)] { edited(); });
}
