#include "meters/history/LevelHistoryMeterPopoverController.h"

#include "meters/history/LevelHistoryMeterTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <QComboBox>
#include <QLineEdit>

REGISTER_METER_POPOVER_CONTROLLER(LevelHistoryMeterPopoverController)

LevelHistoryMeterPopoverController::LevelHistoryMeterPopoverController() = default;

QWidget *LevelHistoryMeterPopoverController::makeSourcePage()
{
    using T = LevelHistoryMeterTrace;
    Outlets &o = outlets_;
    const PopoverPageBuilder &p = pages();
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceCombinePopup = p.namesPopup(nullptr, "combine_", T::Names::combines);
    o.traceGainText = new QLineEdit;
    o.traceMeasurementPopup = p.namesPopup(nullptr, "measurement_", T::Names::measurements);
    o.traceBallisticPopup = new BallisticsPopUpButton;
    return p.form({{"bundle", o.traceBundlePopup},
                   {"combine", o.traceCombinePopup},
                   {"gain", o.traceGainText},
                   {"measurement", o.traceMeasurementPopup},
                   {"ballistic", o.traceBallisticPopup}});
}

void LevelHistoryMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    const HistoryMeterPopoverController::Outlets &shared = historyOutlets();
    LevelTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.combine = o.traceCombinePopup;
    trace.gain = o.traceGainText;
    trace.measurement = o.traceMeasurementPopup;
    trace.ballistic = o.traceBallisticPopup;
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
