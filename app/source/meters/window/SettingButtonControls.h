#pragma once

#include "meters/window/SettingControl.h"

#include <QPointer>

class QAbstractButton;
class QButtonGroup;

/*
    Buttons as settings controls; each sends its edit when the user clicks.
*/

// A check box (any checkable button): its checked state is the value.
class CheckBoxSettingControl : public SettingControl
{
public:
    explicit CheckBoxSettingControl(QAbstractButton *button);

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;
    QWidget *widget() const override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    QPointer<QAbstractButton> button_;
};

// Exclusive buttons (a segmented control): the checked button's id is the
// value; none checked offers none.
class ButtonGroupSettingControl : public SettingControl
{
public:
    explicit ButtonGroupSettingControl(QButtonGroup *group);

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;
    QWidget *widget() const override { return nullptr; }

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    QPointer<QButtonGroup> group_;
};
