/*
 * Builds the settings controls shared by scrolling time-domain popovers and ties each one to a
 * getter, a setter and a property key. A popover calls make first, places the widgets in its own
 * form and then calls bind, which passes the same pointers to the table. The pointers are
 * QPointers, so they own nothing and turn null once a widget is deleted.
 */
#include "meters/timedomain/TimeDomainHistoryControls.h"

#include "meters/measure/ScrollingHistoryMeter.h"
#include "meters/model/HistoryEntries.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingBindings.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

void TimeDomainHistoryControls::make(const PopoverPageBuilder &pages)
{
    using M = ScrollingHistoryMeter;
    nameText = PopoverPageBuilder::field("nameText");
    labelsPopup = pages.namesPopup("labelsPopup", "size_", M::Names::sizes);
    rulersPopup = pages.namesPopup("rulersPopup", "size_", M::Names::sizes);
    showGridButton = pages.checkBox("showGridButton", "showGrid");
    // The slider here and its control in bind must get the same speedSteps, or they would disagree
    // on the scale; a speed of 1.5 is 15 tenths.
    speedSlider = PopoverPageBuilder::slider("speedSlider", HistoryEntries::slowestSpeed, HistoryEntries::fastestSpeed,
                                             speedSteps);
}

// Adds to the table without emptying it, so a caller that binds again has to clear it first, as
// the waveform's popover does.
void TimeDomainHistoryControls::bind(ZEPSettingBindings &meterBindings) const
{
    using M = ScrollingHistoryMeter;
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(nameText), M::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(labelsPopup), M::Key::labelSize,
                      ZEPSettingBinding::property(&M::labelSize, &M::setLabelSize));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(rulersPopup), M::Key::rulerSize,
                      ZEPSettingBinding::property(&M::rulerSize, &M::setRulerSize));
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(showGridButton), M::Key::showGrid,
                      ZEPSettingBinding::property(&M::showGrid, &M::setShowGrid));
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(speedSlider, speedSteps), M::Key::speed,
                      ZEPSettingBinding::property(&M::speed, &M::setSpeed));
}
