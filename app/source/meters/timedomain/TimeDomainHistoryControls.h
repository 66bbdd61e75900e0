#pragma once

#include <QPointer>

class PopoverPageBuilder;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class ZEPSettingBindings;

/*
    The meter controls every popover of a time-domain scrolling meter
    (ScrollingHistoryMeter) has: the name, the label and ruler sizes, the
    grid and the speed (a slider over the histories' speeds in tenths).
    `make` makes them, named after their role ("nameText", "speedSlider"),
    and `bind` binds them over the meter. Main thread only.
*/
struct TimeDomainHistoryControls
{
    static constexpr double speedSteps = 10;

    QPointer<QLineEdit> nameText;
    QPointer<QComboBox> labelsPopup, rulersPopup;
    QPointer<QCheckBox> showGridButton;
    QPointer<QSlider> speedSlider;

    void make(const PopoverPageBuilder &pages);
    void bind(ZEPSettingBindings &meterBindings) const;
};
