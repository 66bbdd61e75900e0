/*
 * Supplies what the shared analyser popover leaves open for the spectrum analyser: its meter form,
 * the bindings of that form, its resolution limit and its band grid. makeMeterSection() creates
 * the controls and stores them in the outlets, and bindMeter() later ties those same controls to
 * the meter's properties, so the form has to be made before it is bound.
 */
#include "meters/spectrum/SpectrographMeterPopoverController.h"

#include "meters/spectrum/SpectrographMeter.h"
#include "meters/spectrum/SpectrographMeterTrace.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingPopUpControl.h"

#include <QComboBox>
#include <QLineEdit>

REGISTER_METER_POPOVER_CONTROLLER(SpectrographMeterPopoverController)

namespace {

using Spectrograph = SpectrographMeter;
using SpectrographTrace = SpectrographMeterTrace;

} // namespace

QWidget *SpectrographMeterPopoverController::makeMeterSection(Outlets &o)
{
    makeNameAndSizes(o);
    // The pop-up takes its choices from the model's own list of names, so a type added there
    // appears here without a change to this form.
    o.gridTypePopup = strings().namesPopup("gridTypePopup", "gridType_", Spectrograph::Names::gridTypes);
    o.minimumFrequencyText = PopoverPageBuilder::field("minimumFrequencyText");
    o.maximumFrequencyText = PopoverPageBuilder::field("maximumFrequencyText");
    o.minimumAmplitudeText = PopoverPageBuilder::field("minimumAmplitudeText");
    o.maximumAmplitudeText = PopoverPageBuilder::field("maximumAmplitudeText");
    return strings().form({{"name", o.nameText},
                           {"gridType", o.gridTypePopup},
                           {"labels", o.labelsPopup},
                           {"rulers", o.rulersPopup},
                           {"minimumFrequency", o.minimumFrequencyText},
                           {"maximumFrequency", o.maximumFrequencyText},
                           {"minimumAmplitude", o.minimumAmplitudeText},
                           {"maximumAmplitude", o.maximumAmplitudeText}});
}

void SpectrographMeterPopoverController::bindMeter(const Outlets &o, ZEPSettingBindings &meterBindings)
{
    bindNameAndSizes(o, meterBindings);
    // Each binding joins a control, the key under which the meter announces the property, and a
    // getter and setter pair. The key has to match the one the setter announces, or the control
    // would miss changes made elsewhere.
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.gridTypePopup), Spectrograph::Key::gridType,
                      ZEPSettingBinding::property(&Spectrograph::gridType, &Spectrograph::setGridType));
    bindNumber(meterBindings, o.minimumFrequencyText, Spectrograph::Key::minimumFrequency,
               &Spectrograph::minimumFrequency, &Spectrograph::setMinimumFrequency);
    bindNumber(meterBindings, o.maximumFrequencyText, Spectrograph::Key::maximumFrequency,
               &Spectrograph::maximumFrequency, &Spectrograph::setMaximumFrequency);
    bindNumber(meterBindings, o.minimumAmplitudeText, Spectrograph::Key::minimumAmplitude,
               &Spectrograph::minimumAmplitude, &Spectrograph::setMinimumAmplitude);
    bindNumber(meterBindings, o.maximumAmplitudeText, Spectrograph::Key::maximumAmplitude,
               &Spectrograph::maximumAmplitude, &Spectrograph::setMaximumAmplitude);
}

unsigned SpectrographMeterPopoverController::largestResolution() const
{
    // The limit comes from the trace class, and the base passes it on when it builds the analysis
    // page.
    return SpectrographTrace::largestResolution;
}

void SpectrographMeterPopoverController::bindBandGrid(QComboBox *popup, ZEPSettingBindings &traceBindings) const
{
    // The base calls this only when the analysis page has made an interpolation pop-up, so `popup`
    // is not null here.
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(popup), SpectrographTrace::Key::interpolation,
                      SpectrumTraceControls::bandGrid<SpectrographTrace>());
}
