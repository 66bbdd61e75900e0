#include "meters/history/LeqMeterPopoverController.h"

#include "meters/history/LeqMeter.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"

#include "ui/ZEPSettingFieldControls.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <QLineEdit>

REGISTER_METER_POPOVER_CONTROLLER(LeqMeterPopoverController)

LeqMeterPopoverController::LeqMeterPopoverController() = default;

QList<std::pair<const char *, QWidget *>> LeqMeterPopoverController::extraMeterRows()
{
    outlets_.calibrationText = PopoverPageBuilder::field("calibrationText");
    outlets_.analysisLengthText = PopoverPageBuilder::field("analysisLengthText");
    return {{"calibration", outlets_.calibrationText}, {"analysisLength", outlets_.analysisLengthText}};
}

QWidget *LeqMeterPopoverController::makeSourcePage()
{
    Outlets &o = outlets_;
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceGainText = new QLineEdit;
    return pages().form({{"bundle", o.traceBundlePopup}, {"gain", o.traceGainText}});
}

void LeqMeterPopoverController::bindControls()
{
    using M = LeqMeter;
    using Kind = ZEPNumberFieldSettingControl::Kind;
    const Outlets &o = outlets_;
    ZEPSettingBindings &bindings = meterBindings();
    bindings.add(std::make_unique<ZEPNumberFieldSettingControl>(o.calibrationText, Kind::Real), M::Key::calibration,
                 ZEPSettingBinding::property(&M::calibration, &M::setCalibration));
    // Shown and typed in milliseconds.
    bindings.add(
        std::make_unique<ZEPNumberFieldSettingControl>(o.analysisLengthText, Kind::Real), M::Key::analysisLength,
        ZEPSettingBinding::conversion<M>([](const M &meter) { return QVariant(meter.analysisLength() * 1000); },
                                         [](M &meter, const QVariant &value) {
                                             meter.setAnalysisLength(value.toDouble() / 1000);
                                             return true;
                                         }));

    const HistoryMeterPopoverController::Outlets &shared = historyOutlets();
    LevelTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.gain = o.traceGainText;
    trace.filterEnabled = shared.traceFilterEnabledButton;
    trace.filterClassName = shared.traceFilterTypePopup;
    trace.filterFrequency = shared.traceFilterFrequencyText;
    trace.filterBandwidth = shared.traceFilterBandwidthText;
    trace.name = shared.traceNameText;
    trace.gradient = shared.traceGradientPopup;
    trace.enabled = shared.traceEnabledButton;
    trace.hidden = shared.traceHiddenButton;
    trace.bind(traceList().bindings());
}
