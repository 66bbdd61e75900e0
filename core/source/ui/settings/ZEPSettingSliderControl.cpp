#include "ui/settings/ZEPSettingSliderControl.h"

#include <QSignalBlocker>

#include <cmath>

std::optional<QVariant> ZEPSettingSliderControl::value() const
{
    if (!control())
        return std::nullopt;
    return QVariant(control()->value() / stepsPerUnit_);
}

void ZEPSettingSliderControl::show(const QVariant &value)
{
    QSlider *slider = control();
    if (!slider)
        return;
    const QSignalBlocker silence(slider);
    slider->setValue(value.isValid() ? int(std::lround(value.toDouble() * stepsPerUnit_)) : slider->minimum());
}

QMetaObject::Connection ZEPSettingSliderControl::connectEdit(std::function<void()> edited)
{
    // Shown values are set with the signals blocked, so every change left is the user's.
    return connectSignal(&QSlider::valueChanged, std::move(edited));
}
