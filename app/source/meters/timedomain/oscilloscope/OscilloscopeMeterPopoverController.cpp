/*
 * Builds the oscilloscope's settings popover: one form for the meter and two pages for its traces.
 * Most rows bind a control to a getter, a setter and an observed key. The sync master is handled
 * by hand, because its value is spread over the traces' flags: followSyncMaster watches the
 * traces, showSyncMaster refills the combo box from them, and syncMasterChosen writes a choice
 * back. All three rely on item 0 meaning none and item n meaning the trace at place n - 1.
 */
#include "meters/timedomain/oscilloscope/OscilloscopeMeterPopoverController.h"

#include "meters/measure/LevelTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTrace.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"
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
    // A change in the trace list can shift the traces' places, which the combo box items stand
    // for, so each handled event renews the observations and refills the box.
    traceList().setListener({[this](const ZEPIndexes &) { followSyncMaster(); },
                             [this](const ZEPIndexes &) { followSyncMaster(); },
                             [this](quint64) { followSyncMaster(); }, nullptr});
}

OscilloscopeMeterPopoverController::~OscilloscopeMeterPopoverController()
{
    // Detaches while this class's members still exist. The call runs this class's setMeter, which
    // also clears the observations whose callbacks hold `this`.
    setMeter(nullptr);
}

OscilloscopeMeter *OscilloscopeMeterPopoverController::oscilloscope() const noexcept
{
    // Null both without a meter and for a meter of another class; callers check for it.
    return dynamic_cast<OscilloscopeMeter *>(meter());
}

std::shared_ptr<OscilloscopeMeterTrace> OscilloscopeMeterPopoverController::currentTrace() const
{
    return traceList().current<OscilloscopeMeterTrace>();
}

void OscilloscopeMeterPopoverController::setMeter(Meter *meter)
{
    // The base goes first, because followSyncMaster reaches the new meter through meter().
    MeterPopoverController::setMeter(meter);
    followSyncMaster();
}

void OscilloscopeMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    // Fills the combo box when the view arrives after the meter. Without a combo box this only
    // renews the observations.
    followSyncMaster();
}

QList<QWidget *> OscilloscopeMeterPopoverController::makeMeterSections()
{
    return {makeMeterSection()};
}

TracePagesPopoverController::TracePages OscilloscopeMeterPopoverController::tracePages()
{
    return {outlets_, scopePages, LevelTraceControls().filterRows(ScopeTrace::Names::filterClasses),
            [this] { return makeSourcePage(); }, [this] { return makeDisplayPage(); }};
}

QWidget *OscilloscopeMeterPopoverController::makeMeterSection()
{
    auto *syncMaster = PopoverPageBuilder::named(new QComboBox, "triggerSyncMasterPopup");
    // `activated` is sent for a user's choice only, not when code changes the current item, so
    // refilling the box can't write a sync master back to the meter.
    connect(syncMaster, &QComboBox::activated, this, [this](int index) { syncMasterChosen(index); });
    // Kept so that showSyncMaster can find the box later; until then that method returns early.
    outlets_.triggerSyncMasterPopup = syncMaster;
    // The zoom sliders take their limits from the constants the setters clamp to, and the
    // threshold slider's -1 ... 1 matches setTriggerThreshold. Change a slider's range together
    // with its setter, or part of its travel will have no effect.
    return scopePages.form(
        meterBindings(),
        {MeterRows::meterName(),
         SettingRow::names("grid", QStringLiteral("gridTypePopup"), "gridType_", Scope::Names::gridTypes,
                           Scope::Key::gridType, ZEPSettingBinding::property(&Scope::gridType, &Scope::setGridType)),
         SettingRow::names("labels", QStringLiteral("labelsPopup"), "size_", Scope::Names::sizes, Scope::Key::labelSize,
                           ZEPSettingBinding::property(&Scope::labelSize, &Scope::setLabelSize)),
         SettingRow::names("rulers", QStringLiteral("rulersPopup"), "size_", Scope::Names::sizes, Scope::Key::rulerSize,
                           ZEPSettingBinding::property(&Scope::rulerSize, &Scope::setRulerSize)),
         SettingRow::segments("display", QStringLiteral("displayControl"), {"overlaid", "separate"},
                              Scope::Key::displaySeparate,
                              ZEPSettingBinding::segmentFlag(&Scope::isDisplaySeparate, &Scope::setDisplaySeparate)),
         SettingRow::slider("zoomHorizontal", QStringLiteral("zoomHorizontalSlider"), Scope::minimumZoomHorizontal,
                            Scope::maximumZoomHorizontal, zoomSteps, Scope::Key::zoomHorizontal,
                            ZEPSettingBinding::property(&Scope::zoomHorizontal, &Scope::setZoomHorizontal)),
         SettingRow::slider("zoomVertical", QStringLiteral("zoomVerticalSlider"), Scope::minimumZoomVertical,
                            Scope::maximumZoomVertical, zoomSteps, Scope::Key::zoomVertical,
                            ZEPSettingBinding::property(&Scope::zoomVertical, &Scope::setZoomVertical)),
         SettingRow::checkBox("triggerEnabled", QStringLiteral("triggerEnabledButton"), Scope::Key::triggerEnabled,
                              ZEPSettingBinding::property(&Scope::isTriggerEnabled, &Scope::setTriggerEnabled)),
         SettingRow::slider("triggerThreshold", QStringLiteral("triggerThresholdSlider"), -1, 1, thresholdSteps,
                            Scope::Key::triggerThreshold,
                            ZEPSettingBinding::property(&Scope::triggerThreshold, &Scope::setTriggerThreshold)),
         SettingRow::segments("triggerSlope", QStringLiteral("triggerDownControl"), {"rising", "falling"},
                              Scope::Key::triggerDown,
                              ZEPSettingBinding::segmentFlag(&Scope::isTriggerDown, &Scope::setTriggerDown)),
         SettingRow::control("triggerSyncMaster", syncMaster)});
}

QWidget *OscilloscopeMeterPopoverController::makeSourcePage()
{
    const LevelTraceControls trace;
    // Bound through the trace list, not through meterBindings(), as these rows edit a trace and
    // not the meter.
    return scopePages.form(traceList().bindings(),
                           {trace.bundleRow(), trace.combineRow(ScopeTrace::Names::combines), trace.gainRow()});
}

QWidget *OscilloscopeMeterPopoverController::makeDisplayPage()
{
    return scopePages.form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow::slider("lineWidth", QStringLiteral("traceLineWidthSlider"), 0, ScopeTrace::maximumLineWidth,
                            lineWidthSteps, ScopeTrace::Key::lineWidth,
                            ZEPSettingBinding::property(&ScopeTrace::lineWidth, &ScopeTrace::setLineWidth)),
         SettingRow::colorWell("color", QStringLiteral("traceColorWell"), ScopeTrace::Key::color,
                               ZEPSettingBinding::property(&ScopeTrace::color, &ScopeTrace::setColor))});
}

void OscilloscopeMeterPopoverController::followSyncMaster()
{
    // Clearing first keeps repeated calls from stacking up observations and lets go of traces that
    // have left the meter. Names are watched along with the flags because the items show them.
    syncMasterObservations_.clear();
    if (OscilloscopeMeter *scope = oscilloscope())
        for (const auto &trace : scope->traces())
            syncMasterObservations_.observe(*trace, {ScopeTrace::Key::triggerSyncMaster, MeterTrace::Key::name},
                                            [this](const ZEPObservedChange &) { showSyncMaster(); });
    // Also runs without an oscilloscope, so that the names of a former meter's traces vanish from
    // the box.
    showSyncMaster();
}

void OscilloscopeMeterPopoverController::showSyncMaster()
{
    QComboBox *popup = outlets_.triggerSyncMasterPopup;
    if (!popup)
        return;
    // Clearing and filling move the current item several times; the blocker keeps those steps from
    // being signalled.
    const QSignalBlocker silence(popup);
    popup->clear();
    // Items carry their position: 0 for none, then each trace's place + 1.
    popup->addItem(scopePages.text("noSyncMaster"), 0);
    OscilloscopeMeter *scope = oscilloscope();
    // The box then offers just the item for none.
    if (!scope)
        return;
    // Fetched once before the loop. It is null when no trace is flagged and then matches no entry,
    // which leaves the first item current, as a combo box selects the first item added to it when
    // empty.
    const auto master = scope->triggerSyncMaster();
    for (const auto &trace : scope->traces()) {
        // The count is read before the item is added, so it equals the new item's own position:
        // with two traces, none has 0 and the traces get 1 and 2.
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
    // Item 2 means the trace at place 1. Item 0 gives null, which unflags every trace.
    const auto trace = index > 0 ? scope->objectInTracesAtIndex(quint64(index - 1)) : nullptr;
    // A trace of another class also turns into null here. The flag changes return through the
    // observations made in followSyncMaster, which refill the box from the traces' actual state.
    scope->setTriggerSyncMaster(dynamic_cast<const OscilloscopeMeterTrace *>(trace.get()));
}
