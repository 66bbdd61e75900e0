#include "meters/history/PowerBalanceMeterPopoverController.h"

#include "meters/history/PowerBalanceMeter.h"
#include "meters/history/PowerBalanceMeterTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(PowerBalanceMeterPopoverController)

PowerBalanceMeterPopoverController::PowerBalanceMeterPopoverController()
    : sourcePage_([this] { traceList().bindings().show(); })
{
}

PowerBalanceMeterPopoverController::~PowerBalanceMeterPopoverController()
{
    setMeter(nullptr);
}

QList<std::pair<const char *, QWidget *>> PowerBalanceMeterPopoverController::extraMeterRows()
{
    Outlets &o = outlets_;
    const auto display = pages().segments("displayControl", {"overlaid", "separate"});
    o.displayControl = display.group;
    o.zoomSlider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), "zoomSlider");
    o.zoomSlider->setRange(int(std::lround(PowerBalanceMeter::minimumZoom * zoomSteps)),
                           int(std::lround(PowerBalanceMeter::maximumZoom * zoomSteps)));
    return {{"display", display.row}, {"zoom", o.zoomSlider}};
}

QWidget *PowerBalanceMeterPopoverController::makeSourcePage()
{
    // Every bundle is offered; one of more than one channel is silent.
    return sourcePage_.makePage(pages(), traceList(), false, outlets_);
}

QWidget *PowerBalanceMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return pages().form({{"traceName", o.traceNameText}, {"color", o.traceColorWell}});
}

void PowerBalanceMeterPopoverController::bindControls()
{
    using M = PowerBalanceMeter;
    using T = PowerBalanceMeterTrace;
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    meterBindings.add(
        std::make_unique<ZEPButtonGroupSettingControl>(o.displayControl), M::Key::displaySeparate,
        ZEPSettingBinding::conversion<M>([](const M &meter) { return QVariant(meter.isDisplaySeparate() ? 1 : 0); },
                                         [](M &meter, const QVariant &segment) {
                                             meter.setDisplaySeparate(segment.toInt() == 1);
                                             return true;
                                         }));
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(o.zoomSlider, zoomSteps), M::Key::zoom,
                      ZEPSettingBinding::property(&M::zoom, &M::setZoom));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    sourcePage_.bind(traceBindings);
    const HistoryMeterPopoverController::Outlets &shared = historyOutlets();
    LevelTraceControls trace;
    trace.filterEnabled = shared.traceFilterEnabledButton;
    trace.filterClassName = shared.traceFilterTypePopup;
    trace.filterFrequency = shared.traceFilterFrequencyText;
    trace.filterBandwidth = shared.traceFilterBandwidthText;
    trace.name = o.traceNameText;
    trace.enabled = shared.traceEnabledButton;
    trace.hidden = shared.traceHiddenButton;
    trace.bind(traceBindings);
    traceBindings.add(std::make_unique<ColorWellSettingControl>(o.traceColorWell), T::Key::color,
                      ZEPSettingBinding::property(&T::color, &T::setColor));
}
