#pragma once

#include "ui/settings/ZEPSettingControl.h"

#include <QAbstractButton>
#include <QButtonGroup>

/*
    Buttons as settings controls; each sends its edit when the user clicks.
*/

// A check box (any checkable button): its checked state is the value.
class ZEPCheckBoxSettingControl : public ZEPWidgetSettingControl<QAbstractButton>
{
public:
    explicit ZEPCheckBoxSettingControl(QAbstractButton *button) : ZEPWidgetSettingControl(button) {}

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;
};

// Exclusive buttons (a segmented control): the checked button's id is the
// value; none checked offers none. A group is no single widget.
class ZEPButtonGroupSettingControl : public ZEPSettingControl
{
public:
    explicit ZEPButtonGroupSettingControl(QButtonGroup *group) : group_(group) {}

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;
    QWidget *widget() const override { return nullptr; }

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    QPointer<QButtonGroup> group_;
};
