#pragma once

#include "ui/settings/ZEPSettingControl.h"

#include <QSlider>

/*
    A slider as a settings control: the value is the slider's position
    divided by its steps per unit (a slider from 0 to 1000 with 1000 steps
    per unit edits 0 to 1 in thousandths). It sends its edit whenever its
    position changes by the user's hand; shown values move it silently.
*/
class ZEPSettingSliderControl : public ZEPWidgetSettingControl<QSlider>
{
public:
    ZEPSettingSliderControl(QSlider *slider, double stepsPerUnit)
        : ZEPWidgetSettingControl(slider), stepsPerUnit_(stepsPerUnit)
    {
    }

    std::optional<QVariant> value() const override;
    void show(const QVariant &value) override;

protected:
    QMetaObject::Connection connectEdit(std::function<void()> edited) override;

private:
    double stepsPerUnit_;
};
