/*
 * Builds the oscilloscope's settings controls, binds them to the meter and the chosen trace, and
 * runs the sync-master pop-up by hand. Widgets are stored in outlets_ by the page makers and read
 * from there by bindControls, so the pages must come first. The pop-up has no binding because its
 * items change with the traces: followSyncMaster observes each trace and showSyncMaster refills
 * the list. A choice by the user goes through syncMasterChosen to the meter, and a resulting
 * change of a trace's flag returns through the observations.
 */
#include "meters/timedomain/OscilloscopeMeterPopoverController.h"

#include "meters/measure/LevelTraceControls.h"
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
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(OscilloscopeMeterPopoverController)

namespace {

using Scope = OscilloscopeMeter;
using ScopeTrace = OscilloscopeMeterTrace;

const PopoverPageBuilder scopePages(QStringLiteral("TimeDomainMeterPopover_"));

} // namespace

OscilloscopeMeterPopoverController::OscilloscopeMeterPopoverController()
{
    // Three of the trace list's callbacks lead to the same full rebuild, since a change in the
    // list can alter both which traces need observing and the position of every later item. The
    // fourth callback is left empty.
    traceList().setListener({[this](const ZEPIndexes &) { followSyncMaster(); },
                             [this](const ZEPIndexes &) { followSyncMaster(); },
                             [this](quint64) { followSyncMaster(); }, nullptr});
}

OscilloscopeMeterPopoverController::~OscilloscopeMeterPopoverController()
{
    // Runs this class's own setMeter, which also ends the sync-master observations, while outlets_
    // and syncMasterObservations_ still exist.
    setMeter(nullptr);
}

// Null when there is no meter or it is of another type; callers test for that.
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
    // The base must take the meter first, because followSyncMaster asks for it through
    // oscilloscope().
    MeterPopoverController::setMeter(meter);
    followSyncMaster();
}

void OscilloscopeMeterPopoverController::setView(QWidget *view)
{
    // The pop-up may only exist once the view is set, so it is filled again afterwards.
    MeterPopoverController::setView(view);
    followSyncMaster();
}

QList<QWidget *> OscilloscopeMeterPopoverController::makeMeterSections()
{
    return {makeMeterSection()};
}

TracePagesPopoverController::TracePages OscilloscopeMeterPopoverController::tracePages()
{
    // The source and display pages are passed as functions, so their widgets are made when those
    // functions are called, not here.
    return {outlets_, scopePages, ScopeTrace::Names::filterClasses, [this] { return makeSourcePage(); },
            [this] { return makeDisplayPage(); }};
}

void OscilloscopeMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    // Both sets of bindings are cleared before they are filled, so a repeated call does not bind a
    // control twice.
    meterBindings.clear();
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), Scope::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.gridTypePopup), Scope::Key::gridType,
                      ZEPSettingBinding::property(&Scope::gridType, &Scope::setGridType));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), Scope::Key::labelSize,
                      ZEPSettingBinding::property(&Scope::labelSize, &Scope::setLabelSize));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.rulersPopup), Scope::Key::rulerSize,
                      ZEPSettingBinding::property(&Scope::rulerSize, &Scope::setRulerSize));
    // A two-button group stands for a bool here, so the order of the segments in makeMeterSection
    // matters: "overlaid" comes before "separate" as false comes before true. The trigger slope
    // below works the same way with "rising" and "falling".
    meterBindings.add(std::make_unique<ZEPButtonGroupSettingControl>(o.displayControl), Scope::Key::displaySeparate,
                      ZEPSettingBinding::segmentFlag(&Scope::isDisplaySeparate, &Scope::setDisplaySeparate));
    // The sliders hold whole numbers, and each binding must use the steps its slider was built
    // with. At 100 steps per unit a zoom of 2.5 is position 250.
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
                      ZEPSettingBinding::segmentFlag(&Scope::isTriggerDown, &Scope::setTriggerDown));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.clear();
    // A local helper that gathers the controls and binds them in one go. All of its fields and the
    // page outlets have to be set before bind is called.
    LevelTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.combine = o.traceCombinePopup;
    trace.gain = o.traceGainText;
    trace.takeTracePages(o);
    trace.bind(traceBindings);
    // The line width and the colour are added one by one, after the helper has bound its own
    // controls.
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
    // The segments come in two parts: the button group goes to the outlets for the binding, the
    // row widget into the form.
    const auto display = scopePages.segments("displayControl", {"overlaid", "separate"});
    o.displayControl = display.group;
    o.zoomHorizontalSlider = PopoverPageBuilder::slider("zoomHorizontalSlider", Scope::minimumZoomHorizontal,
                                                        Scope::maximumZoomHorizontal, zoomSteps);
    o.zoomVerticalSlider = PopoverPageBuilder::slider("zoomVerticalSlider", Scope::minimumZoomVertical,
                                                      Scope::maximumZoomVertical, zoomSteps);
    o.triggerEnabledButton = scopePages.checkBox("triggerEnabledButton", "triggerEnabled");
    // The threshold runs from -1 to 1 at 1000 steps per unit, so 0.25 is position 250 and one step
    // is 0.001.
    o.triggerThresholdSlider = PopoverPageBuilder::slider("triggerThresholdSlider", -1, 1, thresholdSteps);
    const auto slope = scopePages.segments("triggerDownControl", {"rising", "falling"});
    o.triggerDownControl = slope.group;
    o.triggerSyncMasterPopup = PopoverPageBuilder::named(new QComboBox, "triggerSyncMasterPopup");
    // QComboBox sends activated only when the user picks an item, so refilling the pop-up in
    // showSyncMaster does not end up here.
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

QWidget *OscilloscopeMeterPopoverController::makeSourcePage()
{
    // These three controls are bound through LevelTraceControls in bindControls.
    Outlets &o = outlets_;
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceCombinePopup = scopePages.namesPopup(nullptr, "combine_", ScopeTrace::Names::combines);
    o.traceGainText = new QLineEdit;
    return scopePages.form(
        {{"bundle", o.traceBundlePopup}, {"combine", o.traceCombinePopup}, {"gain", o.traceGainText}});
}

QWidget *OscilloscopeMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    // At 10 steps per unit a width of 1.5 is position 15; the binding uses the same constant.
    o.traceLineWidthSlider =
        PopoverPageBuilder::slider("traceLineWidthSlider", 0, ScopeTrace::maximumLineWidth, lineWidthSteps);
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return scopePages.form(
        {{"traceName", o.traceNameText}, {"lineWidth", o.traceLineWidthSlider}, {"color", o.traceColorWell}});
}

// Run whenever the meter, the view or the trace list changes.
void OscilloscopeMeterPopoverController::followSyncMaster()
{
    // Without this, traces that have left the meter would still be observed and those that stayed
    // would report each change twice.
    syncMasterObservations_.clear();
    // The callback only refills the pop-up. Calling followSyncMaster from it would clear the
    // observations from inside one of their own callbacks. Names are observed as well because they
    // are the items' texts.
    if (OscilloscopeMeter *scope = oscilloscope())
        for (const auto &trace : scope->traces())
            syncMasterObservations_.observe(*trace, {ScopeTrace::Key::triggerSyncMaster, MeterTrace::Key::name},
                                            [this](const ZEPObservedChange &) { showSyncMaster(); });
    // Also run with no meter or no traces, so that old items do not stay in the pop-up.
    showSyncMaster();
}

void OscilloscopeMeterPopoverController::showSyncMaster()
{
    // Null until makeMeterSection has run, and again once the widget is destroyed.
    QComboBox *popup = outlets_.triggerSyncMasterPopup;
    if (!popup)
        return;
    // Clearing and adding items move the current index; the blocker keeps the pop-up's signals
    // about that quiet until the method returns.
    const QSignalBlocker silence(popup);
    popup->clear();
    // Items carry their position: 0 for none, then each trace's place + 1.
    popup->addItem(scopePages.text("noSyncMaster"), 0);
    // The first item added to an empty QComboBox becomes the current one, so "none" is already
    // chosen if there is no meter or no master.
    OscilloscopeMeter *scope = oscilloscope();
    if (!scope)
        return;
    const auto master = scope->triggerSyncMaster();
    for (const auto &trace : scope->traces()) {
        // The count is read before the item is added, so the first trace gets 1. With three traces
        // and the second as master, the items carry 0 to 3 and index 2 becomes current.
        popup->addItem(trace->name(), popup->count());
        if (trace == master)
            popup->setCurrentIndex(popup->count() - 1);
    }
}

// Relies on the items being in the order of the meter's traces, which the rebuild after each
// change keeps up.
void OscilloscopeMeterPopoverController::syncMasterChosen(int index)
{
    OscilloscopeMeter *scope = oscilloscope();
    if (!scope)
        return;
    // Index 0 is "none" and gives null; index 3 gives the trace at place 2. The shared pointer
    // keeps the trace alive during the call below.
    const auto trace = index > 0 ? scope->objectInTracesAtIndex(quint64(index - 1)) : nullptr;
    // Casting a null pointer gives null again, so "none" reaches the meter as a null master.
    scope->setTriggerSyncMaster(dynamic_cast<const OscilloscopeMeterTrace *>(trace.get()));
}
