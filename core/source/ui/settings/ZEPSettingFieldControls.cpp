/*
 * Turns the text of a line edit into a value and back, either as it stands or as a number parsed
 * and formatted by ZEPSettingNumberText.
 */
#include "ui/settings/ZEPSettingFieldControls.h"

#include "ui/settings/ZEPSettingNumberText.h"

#include <cmath>
#include <limits>

namespace {

// A count is a whole number from zero up that a quint64 holds.
std::optional<QVariant> countOf(double value)
{
    // The largest quint64 has no exact double and rounds up to 2^64, hence the >= below: 2^64
    // itself is refused, since casting it would overflow. 3 passes, -1 and 2.5 do not.
    constexpr double limit = double(std::numeric_limits<quint64>::max());
    if (value < 0 || value >= limit || std::trunc(value) != value)
        return std::nullopt;
    return QVariant::fromValue(quint64(value));
}

} // namespace

std::optional<QVariant> ZEPTextFieldSettingControl::value() const
{
    if (!control())
        return std::nullopt;
    return QVariant(control()->text());
}

void ZEPTextFieldSettingControl::show(const QVariant &value)
{
    if (control())
        control()->setText(value.toString());
}

QMetaObject::Connection ZEPTextFieldSettingControl::connectEdit(std::function<void()> edited)
{
    // setText() does not emit editingFinished, so show() sends no edit.
    return connectSignal(&QLineEdit::editingFinished, std::move(edited));
}

std::optional<QVariant> ZEPNumberFieldSettingControl::value() const
{
    const std::optional<double> number = control() ? ZEPSettingNumberText::parse(control()->text()) : std::nullopt;
    if (!number)
        return std::nullopt;
    return kind_ == Kind::Count ? countOf(*number) : std::optional(QVariant(*number));
}

void ZEPNumberFieldSettingControl::show(const QVariant &value)
{
    QLineEdit *field = control();
    if (!field)
        return;
    // Only an invalid value empties the field; a zero is a value and shows as a number.
    if (!value.isValid()) {
        field->clear();
        return;
    }
    // Every digit of a count; a real number as precise as the float it is stored in.
    const int digits = kind_ == Kind::Count ? 20 : 7;
    field->setText(ZEPSettingNumberText::format(value.toDouble(), digits));
}

QMetaObject::Connection ZEPNumberFieldSettingControl::connectEdit(std::function<void()> edited)
{
    return connectSignal(&QLineEdit::editingFinished, std::move(edited));
}
