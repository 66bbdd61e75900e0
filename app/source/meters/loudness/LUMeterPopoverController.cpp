#include "meters/loudness/LUMeterPopoverController.h"

#include "meters/loudness/LUMeter.h"
#include "meters/loudness/LoudnessTrace.h"
#include "meters/loudness/LoudnessTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"

#include <QComboBox>
#include <QLineEdit>

REGISTER_METER_POPOVER_CONTROLLER(LUMeterPopoverController)

namespace {
const PopoverPageBuilder loudnessDialPage(QStringLiteral("LUMeterPopoverController_"));
} // namespace

LUMeterPopoverController::~LUMeterPopoverController()
{
    setMeter(nullptr);
}

QWidget *LUMeterPopoverController::makeControls()
{
    Outlets &o = outlets_;
    o.nameText = PopoverPageBuilder::field("nameText");
    o.scalePopup = loudnessDialPage.namesPopup("scalePopup", "scale_", LUMeter::Names::scales);
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceMeasurementPopup = loudnessDialPage.namesPopup(nullptr, "measurement_", LoudnessTrace::Names::measurements);
    o.traceGradientPopup = new GradientsPopUpButton;

    ZEPSettingBindings &meterBindings = this->meterBindings();
    meterBindings.clear();
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), LUMeter::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.scalePopup), LUMeter::Key::scale,
                      ZEPSettingBinding::property(&LUMeter::scale, &LUMeter::setScale));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.clear();
    LoudnessTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.measurement = o.traceMeasurementPopup;
    trace.gradient = o.traceGradientPopup;
    trace.bind(traceBindings);

    return loudnessDialPage.form({{"name", o.nameText},
                                  {"scale", o.scalePopup},
                                  {"bundle", o.traceBundlePopup},
                                  {"measurement", o.traceMeasurementPopup},
                                  {"gradient", o.traceGradientPopup}});
}
