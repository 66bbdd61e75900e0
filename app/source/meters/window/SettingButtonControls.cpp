#include "meters/window/SettingButtonControls.h"

#include <QAbstractButton>
#include <QButtonGroup>

CheckBoxSettingControl::CheckBoxSettingControl(QAbstractButton *button) : button_(button) {}

std::optional<QVariant> CheckBoxSettingControl::value() const
{
    if (!button_)
        return std::nullopt;
    return QVariant(button_->isChecked());
}

void CheckBoxSettingControl::show(const QVariant &value)
{
    if (button_)
        button_->setChecked(value.toBool());
}

QWidget *CheckBoxSettingControl::widget() const
{
    return button_;
}

QMetaObject::Connection CheckBoxSettingControl::connectEdit(std::function<void()> edited)
{
    if (!button_)
        return {};
    return QObject::connect(button_, &QAbstractButton::clicked, button_, std::move(edited));
}

ButtonGroupSettingControl::ButtonGroupSettingControl(QButtonGroup *group) : group_(group) {}

std::optional<QVariant> ButtonGroupSettingControl::value() const
{
    if (!group_ || group_->checkedId() == -1)
        return std::nullopt;
    return QVariant(group_->checkedId());
}

void ButtonGroupSettingControl::show(const QVariant &value)
{
    if (!group_)
        return;
    if (QAbstractButton *button = value.isValid() ? group_->button(value.toInt()) : nullptr)
        button->setChecked(true);
}

QMetaObject::Connection ButtonGroupSettingControl::connectEdit(std::function<void()> edited)
{
    if (!group_)
        return {};
    return QObject::connect(group_, &QButtonGroup::idClicked, group_, [edited = std::move(edited)](int) { edited(); });
}
