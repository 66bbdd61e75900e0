#pragma once

#include "ui/settings/ZEPSettingControl.h"

#include <QLineEdit>

/*
    Text fields as settings controls. Both send their edit when the user
    finished editing (Return, or leaving the field).
*/

// A field whose text is the value, as it stands.
class ZEPTextFieldSettingControl : public ZEPWidgetSettingControl<QLineEdit>
{
public:
    explicit ZEPTextFieldSettingControl(QLineEdit *field) : ZEPWidgetSettingControl(field) {}

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;
};

// A field that holds a number, read and shown as ZEPSettingNumberText has it.
// Text that is no number (or, for a count, no whole number from zero up)
// offers no value.
class ZEPNumberFieldSettingControl : public ZEPWidgetSettingControl<QLineEdit>
{
public:
    enum class Kind
    {
        Real, // a double, shown with 7 significant digits (what a float holds)
        Count // a quint64, shown with every digit
    };

    ZEPNumberFieldSettingControl(QLineEdit *field, Kind kind) : ZEPWidgetSettingControl(field), kind_(kind) {}

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    Kind kind_;
};
