#include "meters/history/PowerBalanceMeterPopoverController.h"

#include "foundation/ZEPUserDefaults.h"
#include "meters/history/PowerBalanceMeter.h"
#include "meters/history/PowerBalanceMeterTrace.h"
#include "meters/measure/LevelTraceBindings.h"
#include "meters/measure/TwoSignalTraceBindings.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(PowerBalanceMeterPopoverController)

PowerBalanceMeterPopoverController::PowerBalanceMeterPopoverController()
    : delayUnits_(ZEPUserDefaults::standardUserDefaults(), {DefaultsKey::delayUnits})
{
    unitBindings_.setModel(&delayUnits_);
    // A new unit shows the same delay in it at once.
    observations_.observe(delayUnits_, DefaultsKey::delayUnits,
                          [this](const ZEPObservedChange &) { traceList().bindings().show(); });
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
    Outlets &o = outlets_;
    const PopoverPageBuilder &p = pages();
    o.traceSourceXPopup = new BundlesPopUpButton;
    o.traceSourceYPopup = new BundlesPopUpButton;
    o.traceDelayTimeText = new QLineEdit;
    o.traceDelayTimeUnitsPopup = p.namesPopup(nullptr, "delayUnit_", DelayUnits::names);
    const auto delayed = p.segments("traceDelayChannelControl", {"delayX", "delayY"});
    o.traceDelayChannelControl = delayed.group;
    auto *delay = new QWidget;
    auto *row = new QHBoxLayout(delay);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(o.traceDelayTimeText, 1);
    row->addWidget(o.traceDelayTimeUnitsPopup);
    traceList().addControl(delayed.row);
    return p.form({{"sourceX", o.traceSourceXPopup},
                   {"sourceY", o.traceSourceYPopup},
                   {"delay", delay},
                   {"delayChannel", delayed.row}});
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
    unitBindings_.clear();
    TwoSignalTraceControls input;
    input.sourceX = o.traceSourceXPopup;
    input.sourceY = o.traceSourceYPopup;
    input.delayTime = o.traceDelayTimeText;
    input.delayUnits = o.traceDelayTimeUnitsPopup;
    input.delayChannel = o.traceDelayChannelControl;
    input.bind(traceBindings, unitBindings_);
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
    unitBindings_.show();
}
