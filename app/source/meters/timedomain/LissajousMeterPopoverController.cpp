#include "meters/timedomain/LissajousMeterPopoverController.h"

#include "foundation/ZEPUserDefaults.h"
#include "meters/measure/LevelTraceBindings.h"
#include "meters/measure/TwoSignalTraceBindings.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/timedomain/LissajousFigure.h"
#include "meters/timedomain/LissajousMeter.h"
#include "meters/timedomain/LissajousMeterTrace.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(LissajousMeterPopoverController)

namespace {

using Gonio = LissajousMeter;
using GonioTrace = LissajousMeterTrace;

const PopoverPageBuilder gonioPages(QStringLiteral("TimeDomainMeterPopover_"));

} // namespace

LissajousMeterPopoverController::LissajousMeterPopoverController()
    : delayUnits_(ZEPUserDefaults::standardUserDefaults(), {DefaultsKey::delayUnits})
{
    unitBindings_.setModel(&delayUnits_);
    // A new unit shows the same delay in it at once.
    observations_.observe(delayUnits_, DefaultsKey::delayUnits,
                          [this](const ZEPObservedChange &) { traceList().bindings().show(); });
}

LissajousMeterPopoverController::~LissajousMeterPopoverController()
{
    setMeter(nullptr);
}

std::shared_ptr<LissajousMeterTrace> LissajousMeterPopoverController::currentTrace() const
{
    return traceList().current<LissajousMeterTrace>();
}

QWidget *LissajousMeterPopoverController::makeControls()
{
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeMeterSection());
    layout->addWidget(makeTraceSection());
    bindControls();
    return controls;
}

void LissajousMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    meterBindings.clear();
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), Gonio::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), Gonio::Key::labelSize,
                      ZEPSettingBinding::property(&Gonio::labelSize, &Gonio::setLabelSize));
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.showGridButton), Gonio::Key::showGrid,
                      ZEPSettingBinding::property(&Gonio::showGrid, &Gonio::setShowGrid));
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(o.zoomSlider, zoomSteps), Gonio::Key::zoom,
                      ZEPSettingBinding::property(&Gonio::zoom, &Gonio::setZoom));
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.autozoomEnabledButton), Gonio::Key::autozoomEnabled,
                      ZEPSettingBinding::property(&Gonio::isAutozoomEnabled, &Gonio::setAutozoomEnabled));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.clear();
    unitBindings_.clear();
    TwoSignalTraceControls input;
    input.sourceX = o.traceSourceXPopup;
    input.sourceY = o.traceSourceYPopup;
    input.delayTime = o.traceDelayTimeText;
    input.delayUnits = o.traceDelayTimeUnitsPopup;
    input.delayChannel = o.traceDelayChannelControl;
    input.bind(traceBindings, unitBindings_);
    LevelTraceControls trace;
    trace.filterEnabled = o.traceFilterEnabledButton;
    trace.filterClassName = o.traceFilterTypePopup;
    trace.filterFrequency = o.traceFilterFrequencyText;
    trace.filterBandwidth = o.traceFilterBandwidthText;
    trace.name = o.traceNameText;
    trace.enabled = o.traceEnabledButton;
    trace.hidden = o.traceHiddenButton;
    trace.bind(traceBindings);
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceStylePopup), GonioTrace::Key::style,
                      ZEPSettingBinding::property(&GonioTrace::style, &GonioTrace::setStyle));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceModePopup), GonioTrace::Key::mode,
                      ZEPSettingBinding::property(&GonioTrace::mode, &GonioTrace::setMode));
    traceBindings.add(std::make_unique<ColorWellSettingControl>(o.traceColorWell), GonioTrace::Key::color,
                      ZEPSettingBinding::property(&GonioTrace::color, &GonioTrace::setColor));
    unitBindings_.show();
}

QWidget *LissajousMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    o.nameText = PopoverPageBuilder::field("nameText");
    o.labelsPopup = gonioPages.namesPopup("labelsPopup", "size_", Gonio::Names::labelSizes);
    o.showGridButton = gonioPages.checkBox("showGridButton", "showGrid");
    o.zoomSlider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), "zoomSlider");
    o.zoomSlider->setRange(int(std::lround(LissajousFigure::minimumZoom * zoomSteps)),
                           int(std::lround(LissajousFigure::maximumZoom * zoomSteps)));
    o.autozoomEnabledButton = gonioPages.checkBox("autozoomEnabledButton", "autozoom");
    return gonioPages.form({{"name", o.nameText},
                            {"labels", o.labelsPopup},
                            {nullptr, o.showGridButton},
                            {"zoom", o.zoomSlider},
                            {nullptr, o.autozoomEnabledButton}});
}

QWidget *LissajousMeterPopoverController::makeTraceSection()
{
    Outlets &o = outlets_;
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *chooser = new QHBoxLayout;
    MeterTraceList &traces = traceList();
    o.tracesPopup = traces.makePopup();
    o.addTraceButton = traces.makeAddButton(gonioPages.text("addTrace"));
    o.removeTraceButton = traces.makeRemoveButton(gonioPages.text("removeTrace"));
    chooser->addWidget(o.tracesPopup, 1);
    chooser->addWidget(o.addTraceButton);
    chooser->addWidget(o.removeTraceButton);
    layout->addLayout(chooser);
    layout->addWidget(
        makePages({{QStringLiteral("tracesSourceButton"), gonioPages.text("sourceTab"), makeSourcePage()},
                   {QStringLiteral("tracesFilterButton"), gonioPages.text("filterTab"), makeFilterPage()},
                   {QStringLiteral("tracesDisplayButton"), gonioPages.text("displayTab"), makeDisplayPage()},
                   {QStringLiteral("tracesControlButton"), gonioPages.text("controlTab"), makeControlPage()}}));
    const QList<QPushButton *> buttons = pageButtons();
    o.tracesSourceButton = buttons.value(0);
    o.tracesFilterButton = buttons.value(1);
    o.tracesDisplayButton = buttons.value(2);
    o.tracesControlButton = buttons.value(3);
    o.tracesTabView = pagesView();
    return section;
}

QWidget *LissajousMeterPopoverController::makeSourcePage()
{
    Outlets &o = outlets_;
    o.traceSourceXPopup = new BundlesPopUpButton;
    o.traceSourceYPopup = new BundlesPopUpButton;
    // Each source is one channel.
    o.traceSourceXPopup->setAllowedChannels(QList<quint64>{1});
    o.traceSourceYPopup->setAllowedChannels(QList<quint64>{1});
    o.traceDelayTimeText = new QLineEdit;
    o.traceDelayTimeUnitsPopup = gonioPages.namesPopup(nullptr, "delayUnit_", DelayUnits::names);
    const auto delayed = gonioPages.segments("traceDelayChannelControl", {"delayX", "delayY"});
    o.traceDelayChannelControl = delayed.group;
    auto *delay = new QWidget;
    auto *row = new QHBoxLayout(delay);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(o.traceDelayTimeText, 1);
    row->addWidget(o.traceDelayTimeUnitsPopup);
    traceList().addControl(delayed.row);
    return gonioPages.form({{"sourceX", o.traceSourceXPopup},
                            {"sourceY", o.traceSourceYPopup},
                            {"delay", delay},
                            {"delayChannel", delayed.row}});
}

QWidget *LissajousMeterPopoverController::makeFilterPage()
{
    Outlets &o = outlets_;
    o.traceFilterEnabledButton = gonioPages.checkBox(nullptr, "filterEnabled");
    o.traceFilterTypePopup = gonioPages.namesPopup(nullptr, "filter_", GonioTrace::Names::filterClasses);
    o.traceFilterFrequencyText = new QLineEdit;
    o.traceFilterBandwidthText = new QLineEdit;
    return gonioPages.form({{nullptr, o.traceFilterEnabledButton},
                            {"filterType", o.traceFilterTypePopup},
                            {"filterFrequency", o.traceFilterFrequencyText},
                            {"filterBandwidth", o.traceFilterBandwidthText}});
}

QWidget *LissajousMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    o.traceStylePopup = gonioPages.namesPopup("traceStylePopup", "style_", GonioTrace::Names::styles);
    o.traceModePopup = gonioPages.namesPopup("traceModePopup", "mode_", GonioTrace::Names::modes);
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return gonioPages.form({{"traceName", o.traceNameText},
                            {"style", o.traceStylePopup},
                            {"mode", o.traceModePopup},
                            {"color", o.traceColorWell}});
}

QWidget *LissajousMeterPopoverController::makeControlPage()
{
    Outlets &o = outlets_;
    o.traceEnabledButton = gonioPages.checkBox(nullptr, "enabled");
    o.traceHiddenButton = gonioPages.checkBox(nullptr, "hidden");
    o.traceClearButton = traceList().makeClearButton(gonioPages.text("clear"));
    return gonioPages.form(
        {{nullptr, o.traceEnabledButton}, {nullptr, o.traceHiddenButton}, {nullptr, o.traceClearButton}});
}
