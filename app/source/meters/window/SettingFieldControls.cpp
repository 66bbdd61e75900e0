/*
 * Reads line edits as text or number settings and shows values in them. Number text goes through
 * SettingNumberText both ways, and a count must then also fit a quint64. A missing field or unfit
 * text yields no value, not a zero.
 */
#include "meters/window/SettingFieldControls.h"

#include "meters/window/SettingNumberText.h"

#include <QLineEdit>

#include <cmath>
#include <limits>

namespace {

QMetaObject::Connection onEditingFinished(QLineEdit *field, std::function<void()> edited)
{
    if (!field)
        return {};
    // setText() does not emit editingFinished, so show() does not come back as an edit.
    return QObject::connect(field, &QLineEdit::editingFinished, field, std::move(edited));
}

// A count is a whole number from zero up that a quint64 holds.
std::optional<QVariant> countOf(double value)
{
    // The largest quint64, 2^64 - 1, has no exact double and rounds up to 2^64, so the limit
    // itself is already out of range.
    constexpr double limit = double(std::numeric_limits<quint64>::max());
    // Converting an out-of-range double is undefined, so the test comes before the cast. 2.5 is
    // refused because trunc() gives 2, and NaN because it is unequal even to itself.
    if (value < 0 || value >= limit || std::trunc(value) != value)
        return std::nullopt;
    return QVariant::fromValue(quint64(value));
}

} // namespace

TextFieldSettingControl::TextFieldSettingControl(QLineEdit *field) : field_(field) {}

std::optional<QVariant> TextFieldSettingControl::value() const
{
    if (!field_)
        return std::nullopt;
    return QVariant(field_->text());
}

void TextFieldSettingControl::show(const QVariant &value)
{
    if (field_)
        field_->setText(value.toString());
}

QWidget *TextFieldSettingControl::widget() const
{
    return field_;
}

QMetaObject::Connection TextFieldSettingControl::connectEdit(std::function<void()> edited)
{
    return onEditingFinished(field_, std::move(edited));
}

NumberFieldSettingControl::NumberFieldSettingControl(QLineEdit *field, Kind kind) : field_(field), kind_(kind) {}

std::optional<QVariant> NumberFieldSettingControl::value() const
{
    const std::optional<double> number = field_ ? SettingNumberText::parse(field_->text()) : std::nullopt;
    if (!number)
        return std::nullopt;
    return kind_ == Kind::Count ? countOf(*number) : std::optional(QVariant(*number));
}

void NumberFieldSettingControl::show(const QVariant &value)
{
    if (!field_)
        return;
    if (!value.isValid()) {
        // An invalid value would convert to 0, so the field is emptied to keep "no value" apart
        // from a real zero.
        field_->clear();
        return;
    }
    // Every digit of a count; a real number as precise as the float it is stored in.
    const int digits = kind_ == Kind::Count ? 20 : 7;
    field_->setText(SettingNumberText::format(value.toDouble(), digits));
}

QWidget *NumberFieldSettingControl::widget() const
{
    return field_;
}

QMetaObject::Connection NumberFieldSettingControl::connectEdit(std::function<void()> edited)
{
    return onEditingFinished(field_, std::move(edited));
}
