/*
 * Maps a slider's whole steps to a setting's value and back, at a fixed number of steps per unit.
 * Without a slider, reads give nothing, showing does nothing and connecting gives an empty
 * connection.
 */
#include "meters/window/SettingSliderControl.h"

#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

SettingSliderControl::SettingSliderControl(QSlider *slider, double stepsPerUnit)
    : slider_(slider), stepsPerUnit_(stepsPerUnit)
{
}

std::optional<QVariant> SettingSliderControl::value() const
{
    if (!slider_)
        return std::nullopt;
    return QVariant(slider_->value() / stepsPerUnit_);
}

void SettingSliderControl::show(const QVariant &value)
{
    if (!slider_)
        return;
    const QSignalBlocker silence(slider_.data());
    // Rounding matters: at 100 steps per unit, 0.29 multiplies to just under 29, which a bare cast
    // would cut to 28. An invalid value shows as the minimum.
    slider_->setValue(value.isValid() ? int(std::lround(value.toDouble() * stepsPerUnit_)) : slider_->minimum());
}

QWidget *SettingSliderControl::widget() const
{
    return slider_;
}

QMetaObject::Connection SettingSliderControl::connectEdit(std::function<void()> edited)
{
    if (!slider_)
        return {};
    // Shown values are set with the signals blocked, so every change left is the user's.
    return QObject::connect(slider_, &QSlider::valueChanged, slider_, [edited = std::move(edited)](int) { edited(); });
}
