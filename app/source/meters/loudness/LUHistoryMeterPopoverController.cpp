#include "meters/loudness/LUHistoryMeterPopoverController.h"

#include "meters/loudness/LUHistoryMeter.h"
#include "meters/loudness/LUHistoryMeterTrace.h"
#include "meters/loudness/LoudnessTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

REGISTER_METER_POPOVER_CONTROLLER(LUHistoryMeterPopoverController)

namespace {
const PopoverPageBuilder loudnessHistoryPage(QStringLiteral("LUHistoryMeterPopoverController_"));
} // namespace

LUHistoryMeterPopoverController::~LUHistoryMeterPopoverController()
{
    setMeter(nullptr);
}

QWidget *LUHistoryMeterPopoverController::makeControls()
{
    using M = LUHistoryMeter;
    using T = LUHistoryMeterTrace;
    Outlets &o = outlets_;
    o.nameText = PopoverPageBuilder::field("nameText");
    o.rulersPopup = loudnessHistoryPage.namesPopup("rulersPopup", "rulerSize_", M::Names::rulerSizes);
    o.showGridButton = loudnessHistoryPage.checkBox("showGridButton", "showGrid");
    o.scalePopup = loudnessHistoryPage.namesPopup("scalePopup", "scale_", M::Names::scales);
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceMeasurementPopup = loudnessHistoryPage.namesPopup(nullptr, "measurement_", T::Names::measurements);
    o.traceGradientPopup = new GradientsPopUpButton;
    o.traceFillPopup = loudnessHistoryPage.namesPopup("traceFillPopup", "fill_", T::Names::fills);
    o.traceLineWidthSlider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), "traceLineWidthSlider");
    o.traceLineWidthSlider->setRange(0, int(T::widestLine * lineWidthSteps));

    ZEPSettingBindings &meterBindings = this->meterBindings();
    meterBindings.clear();
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), M::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.rulersPopup), M::Key::rulerSize,
                      ZEPSettingBinding::property(&M::rulerSize, &M::setRulerSize));
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.showGridButton), M::Key::showGrid,
                      ZEPSettingBinding::property(&M::showGrid, &M::setShowGrid));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.scalePopup), M::Key::scale,
                      ZEPSettingBinding::property(&M::scale, &M::setScale));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.clear();
    LoudnessTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.measurement = o.traceMeasurementPopup;
    trace.gradient = o.traceGradientPopup;
    trace.bind(traceBindings);
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceFillPopup), T::Key::fill,
                      ZEPSettingBinding::property(&T::fill, &T::setFill));
    traceBindings.add(std::make_unique<ZEPSettingSliderControl>(o.traceLineWidthSlider, lineWidthSteps),
                      T::Key::lineWidth, ZEPSettingBinding::property(&T::lineWidth, &T::setLineWidth));

    return loudnessHistoryPage.form({{"name", o.nameText},
                                     {"rulers", o.rulersPopup},
                                     {nullptr, o.showGridButton},
                                     {"scale", o.scalePopup},
                                     {"bundle", o.traceBundlePopup},
                                     {"measurement", o.traceMeasurementPopup},
                                     {"gradient", o.traceGradientPopup},
                                     {"fill", o.traceFillPopup},
                                     {"lineWidth", o.traceLineWidthSlider}});
}
