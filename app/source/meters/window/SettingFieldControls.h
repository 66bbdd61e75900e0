#pragma once

#include "meters/window/SettingControl.h"

#include <QPointer>

class QLineEdit;

/*
    Text fields as settings controls. Both send their edit when the user
    finished editing (Return, or leaving the field).
*/

// A field whose text is the value, as it stands.
class TextFieldSettingControl : public SettingControl
{
public:
    explicit TextFieldSettingControl(QLineEdit *field);

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;
    QWidget *widget() const override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    QPointer<QLineEdit> field_;
};

// A field that holds a number, read and shown as SettingNumberText has it.
// Text that is no number (or, for a count, no whole number from zero up)
// offers no value.
class NumberFieldSettingControl : public SettingControl
{
public:
    enum class Kind
    {
        Real, // a double, shown with 7 significant digits (what a float holds)
        Count // a quint64, shown with every digit
    };

    NumberFieldSettingControl(QLineEdit *field, Kind kind);

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;
    QWidget *widget() const override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    QPointer<QLineEdit> field_;
    Kind kind_;
};
