#include "meters/timedomain/OscilloscopeMeterPopoverController.h"

#include "meters/measure/LevelTraceBindings.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/timedomain/OscilloscopeMeter.h"
#include "meters/timedomain/OscilloscopeMeterTrace.h"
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
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(OscilloscopeMeterPopoverController)

namespace {

using Scope = OscilloscopeMeter;
using ScopeTrace = OscilloscopeMeterTrace;

const PopoverPageBuilder scopePages(QStringLiteral("TimeDomainMeterPopover_"));

QSlider *scopeSlider(const char *name, double minimum, double maximum, double steps)
{
    auto *slider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), name);
    slider->setRange(int(std::lround(minimum * steps)), int(std::lround(maximum * steps)));
    return slider;
}

// A flag shown as two segments: segment 1 for true.
ZEPSettingBinding::Conversion scopeSegments(bool (Scope::*get)() const noexcept, void (Scope::*set)(bool))
{
    return ZEPSettingBinding::conversion<Scope>([get](const Scope &meter) { return QVariant((meter.*get)() ? 1 : 0); },
                                                [set](Scope &meter, const QVariant &segment) {
                                                    (meter.*set)(segment.toInt() == 1);
                                                    return true;
                                                });
}

} // namespace

OscilloscopeMeterPopoverController::OscilloscopeMeterPopoverController()
{
    traceList().setListener({[this](const ZEPIndexes &) { followSyncMaster(); },
                             [this](const ZEPIndexes &) { followSyncMaster(); },
                             [this](quint64) { followSyncMaster(); }, nullptr});
}

OscilloscopeMeterPopoverController::~OscilloscopeMeterPopoverController()
{
    setMeter(nullptr);
}

OscilloscopeMeter *OscilloscopeMeterPopoverController::oscilloscope() const noexcept
{
    return dynamic_cast<OscilloscopeMeter *>(meter());
}

std::shared_ptr<OscilloscopeMeterTrace> OscilloscopeMeterPopoverController::currentTrace() const
{
    return traceList().current<OscilloscopeMeterTrace>();
}

void OscilloscopeMeterPopoverController::setMeter(Meter *meter)
{
    MeterPopoverController::setMeter(meter);
    followSyncMaster();
}

void OscilloscopeMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    followSyncMaster();
}

QWidget *OscilloscopeMeterPopoverController::makeControls()
{
    auto *controls = new QWidget;
    auto *layout = new QVBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeMeterSection());
    layout->addWidget(makeTraceSection());
    bindControls();
    return controls;
}

void OscilloscopeMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    meterBindings.clear();
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), Scope::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.gridTypePopup), Scope::Key::gridType,
                      ZEPSettingBinding::property(&Scope::gridType, &Scope::setGridType));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), Scope::Key::labelSize,
                      ZEPSettingBinding::property(&Scope::labelSize, &Scope::setLabelSize));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.rulersPopup), Scope::Key::rulerSize,
                      ZEPSettingBinding::property(&Scope::rulerSize, &Scope::setRulerSize));
    meterBindings.add(std::make_unique<ZEPButtonGroupSettingControl>(o.displayControl), Scope::Key::displaySeparate,
                      scopeSegments(&Scope::isDisplaySeparate, &Scope::setDisplaySeparate));
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(o.zoomHorizontalSlider, zoomSteps),
                      Scope::Key::zoomHorizontal,
                      ZEPSettingBinding::property(&Scope::zoomHorizontal, &Scope::setZoomHorizontal));
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(o.zoomVerticalSlider, zoomSteps),
                      Scope::Key::zoomVertical,
                      ZEPSettingBinding::property(&Scope::zoomVertical, &Scope::setZoomVertical));
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.triggerEnabledButton), Scope::Key::triggerEnabled,
                      ZEPSettingBinding::property(&Scope::isTriggerEnabled, &Scope::setTriggerEnabled));
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(o.triggerThresholdSlider, thresholdSteps),
                      Scope::Key::triggerThreshold,
                      ZEPSettingBinding::property(&Scope::triggerThreshold, &Scope::setTriggerThreshold));
    meterBindings.add(std::make_unique<ZEPButtonGroupSettingControl>(o.triggerDownControl), Scope::Key::triggerDown,
                      scopeSegments(&Scope::isTriggerDown, &Scope::setTriggerDown));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.clear();
    LevelTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.combine = o.traceCombinePopup;
    trace.gain = o.traceGainText;
    trace.filterEnabled = o.traceFilterEnabledButton;
    trace.filterClassName = o.traceFilterTypePopup;
    trace.filterFrequency = o.traceFilterFrequencyText;
    trace.filterBandwidth = o.traceFilterBandwidthText;
    trace.name = o.traceNameText;
    trace.enabled = o.traceEnabledButton;
    trace.hidden = o.traceHiddenButton;
    trace.bind(traceBindings);
    traceBindings.add(std::make_unique<ZEPSettingSliderControl>(o.traceLineWidthSlider, lineWidthSteps),
                      ScopeTrace::Key::lineWidth,
                      ZEPSettingBinding::property(&ScopeTrace::lineWidth, &ScopeTrace::setLineWidth));
    traceBindings.add(std::make_unique<ColorWellSettingControl>(o.traceColorWell), ScopeTrace::Key::color,
                      ZEPSettingBinding::property(&ScopeTrace::color, &ScopeTrace::setColor));
}

QWidget *OscilloscopeMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    o.nameText = PopoverPageBuilder::field("nameText");
    o.gridTypePopup = scopePages.namesPopup("gridTypePopup", "gridType_", Scope::Names::gridTypes);
    o.labelsPopup = scopePages.namesPopup("labelsPopup", "size_", Scope::Names::sizes);
    o.rulersPopup = scopePages.namesPopup("rulersPopup", "size_", Scope::Names::sizes);
    const auto display = scopePages.segments("displayControl", {"overlaid", "separate"});
    o.displayControl = display.group;
    o.zoomHorizontalSlider =
        scopeSlider("zoomHorizontalSlider", Scope::minimumZoomHorizontal, Scope::maximumZoomHorizontal, zoomSteps);
    o.zoomVerticalSlider =
        scopeSlider("zoomVerticalSlider", Scope::minimumZoomVertical, Scope::maximumZoomVertical, zoomSteps);
    o.triggerEnabledButton = scopePages.checkBox("triggerEnabledButton", "triggerEnabled");
    o.triggerThresholdSlider = scopeSlider("triggerThresholdSlider", -1, 1, thresholdSteps);
    const auto slope = scopePages.segments("triggerDownControl", {"rising", "falling"});
    o.triggerDownControl = slope.group;
    o.triggerSyncMasterPopup = PopoverPageBuilder::named(new QComboBox, "triggerSyncMasterPopup");
    connect(o.triggerSyncMasterPopup, &QComboBox::activated, this, [this](int index) { syncMasterChosen(index); });
    return scopePages.form({{"name", o.nameText},
                            {"grid", o.gridTypePopup},
                            {"labels", o.labelsPopup},
                            {"rulers", o.rulersPopup},
                            {"display", display.row},
                            {"zoomHorizontal", o.zoomHorizontalSlider},
                            {"zoomVertical", o.zoomVerticalSlider},
                            {nullptr, o.triggerEnabledButton},
                            {"triggerThreshold", o.triggerThresholdSlider},
                            {"triggerSlope", slope.row},
                            {"triggerSyncMaster", o.triggerSyncMasterPopup}});
}

QWidget *OscilloscopeMeterPopoverController::makeTraceSection()
{
    Outlets &o = outlets_;
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *chooser = new QHBoxLayout;
    MeterTraceList &traces = traceList();
    o.tracesPopup = traces.makePopup();
    o.addTraceButton = traces.makeAddButton(scopePages.text("addTrace"));
    o.removeTraceButton = traces.makeRemoveButton(scopePages.text("removeTrace"));
    chooser->addWidget(o.tracesPopup, 1);
    chooser->addWidget(o.addTraceButton);
    chooser->addWidget(o.removeTraceButton);
    layout->addLayout(chooser);
    layout->addWidget(
        makePages({{QStringLiteral("tracesSourceButton"), scopePages.text("sourceTab"), makeSourcePage()},
                   {QStringLiteral("tracesFilterButton"), scopePages.text("filterTab"), makeFilterPage()},
                   {QStringLiteral("tracesDisplayButton"), scopePages.text("displayTab"), makeDisplayPage()},
                   {QStringLiteral("tracesControlButton"), scopePages.text("controlTab"), makeControlPage()}}));
    const QList<QPushButton *> buttons = pageButtons();
    o.tracesSourceButton = buttons.value(0);
    o.tracesFilterButton = buttons.value(1);
    o.tracesDisplayButton = buttons.value(2);
    o.tracesControlButton = buttons.value(3);
    o.tracesTabView = pagesView();
    return section;
}

QWidget *OscilloscopeMeterPopoverController::makeSourcePage()
{
    Outlets &o = outlets_;
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceCombinePopup = scopePages.namesPopup(nullptr, "combine_", ScopeTrace::Names::combines);
    o.traceGainText = new QLineEdit;
    return scopePages.form(
        {{"bundle", o.traceBundlePopup}, {"combine", o.traceCombinePopup}, {"gain", o.traceGainText}});
}

QWidget *OscilloscopeMeterPopoverController::makeFilterPage()
{
    Outlets &o = outlets_;
    o.traceFilterEnabledButton = scopePages.checkBox(nullptr, "filterEnabled");
    o.traceFilterTypePopup = scopePages.namesPopup(nullptr, "filter_", ScopeTrace::Names::filterClasses);
    o.traceFilterFrequencyText = new QLineEdit;
    o.traceFilterBandwidthText = new QLineEdit;
    return scopePages.form({{nullptr, o.traceFilterEnabledButton},
                            {"filterType", o.traceFilterTypePopup},
                            {"filterFrequency", o.traceFilterFrequencyText},
                            {"filterBandwidth", o.traceFilterBandwidthText}});
}

QWidget *OscilloscopeMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    o.traceLineWidthSlider = scopeSlider("traceLineWidthSlider", 0, ScopeTrace::maximumLineWidth, lineWidthSteps);
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return scopePages.form(
        {{"traceName", o.traceNameText}, {"lineWidth", o.traceLineWidthSlider}, {"color", o.traceColorWell}});
}

QWidget *OscilloscopeMeterPopoverController::makeControlPage()
{
    Outlets &o = outlets_;
    o.traceEnabledButton = scopePages.checkBox(nullptr, "enabled");
    o.traceHiddenButton = scopePages.checkBox(nullptr, "hidden");
    o.traceClearButton = traceList().makeClearButton(scopePages.text("clear"));
    return scopePages.form(
        {{nullptr, o.traceEnabledButton}, {nullptr, o.traceHiddenButton}, {nullptr, o.traceClearButton}});
}

void OscilloscopeMeterPopoverController::followSyncMaster()
{
    syncMasterObservations_.clear();
    if (OscilloscopeMeter *scope = oscilloscope())
        for (const auto &trace : scope->traces())
            syncMasterObservations_.observe(*trace, {ScopeTrace::Key::triggerSyncMaster, MeterTrace::Key::name},
                                            [this](const ZEPObservedChange &) { showSyncMaster(); });
    showSyncMaster();
}

void OscilloscopeMeterPopoverController::showSyncMaster()
{
    QComboBox *popup = outlets_.triggerSyncMasterPopup;
    if (!popup)
        return;
    const QSignalBlocker silence(popup);
    popup->clear();
    // Items carry their position: 0 for none, then each trace's place + 1.
    popup->addItem(scopePages.text("noSyncMaster"), 0);
    OscilloscopeMeter *scope = oscilloscope();
    if (!scope)
        return;
    const auto master = scope->triggerSyncMaster();
    for (const auto &trace : scope->traces()) {
        popup->addItem(trace->name(), popup->count());
        if (trace == master)
            popup->setCurrentIndex(popup->count() - 1);
    }
}

void OscilloscopeMeterPopoverController::syncMasterChosen(int index)
{
    OscilloscopeMeter *scope = oscilloscope();
    if (!scope)
        return;
    const auto trace = index > 0 ? scope->objectInTracesAtIndex(quint64(index - 1)) : nullptr;
    scope->setTriggerSyncMaster(dynamic_cast<const OscilloscopeMeterTrace *>(trace.get()));
}
