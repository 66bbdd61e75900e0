/*
 * Builds the needle meters' settings from rows bound to model properties, and points the lamp
 * section at the current LED trace. Every change that can alter which trace that is ends in
 * showLEDTrace: a new meter, a new view, or a report from the trace list. Subclasses decide
 * through virtual methods whether there is a lamp section and which trace it edits.
 */
#include "meters/level/needle/NeedleMeterPopoverController.h"

#include "foundation/observation/ZEPObservable.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/level/needle/NeedleMeter.h"
#include "meters/level/needle/NeedleMeterTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/model/Meter.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

namespace {

const PopoverPageBuilder needlePages(QStringLiteral("NeedleMeterPopoverController_"));

} // namespace

NeedleMeterPopoverController::NeedleMeterPopoverController()
{
    MeterTraceList &traces = traceList();
    // The virtual isLEDTrace and preferredTrace are called from lambdas because during this
    // constructor they would still resolve to this class's versions, not the subclass's.
    traces.setListed([this](const MeterTrace &trace) { return !isLEDTrace(trace); });
    traces.setPreferred([this] { return std::shared_ptr<MeterTrace>(preferredTrace()); });
    // The lamp section edits whichever trace is the LED trace now.
    traces.setListener({[this](const ZEPIndexes &) { showLEDTrace(); }, [this](const ZEPIndexes &) { showLEDTrace(); },
                        nullptr, nullptr});
}

NeedleMeterPopoverController::~NeedleMeterPopoverController()
{
    // In a destructor the call stays with this class's setMeter and LEDTrace, so the lamp bindings
    // get a null model before they are destroyed.
    setMeter(nullptr);
}

void NeedleMeterPopoverController::setMeter(Meter *meter)
{
    // The base takes the meter first, since the LED trace is looked up for the new one.
    MeterPopoverController::setMeter(meter);
    showLEDTrace();
}

void NeedleMeterPopoverController::showLEDTrace()
{
    // The bindings get a plain pointer, null when there is no LED trace; the shared pointer
    // returned here lasts only for this statement.
    LEDBindings_.setModel(LEDTrace().get());
}

void NeedleMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    // Set again after the base has the view, because makeMeterSections empties the lamp bindings
    // and adds their rows anew.
    showLEDTrace();
}

std::shared_ptr<NeedleMeterTrace> NeedleMeterPopoverController::currentTrace() const
{
    return traceList().current<NeedleMeterTrace>();
}

std::shared_ptr<NeedleMeterTrace> NeedleMeterPopoverController::preferredTrace() const
{
    // Index 0 counts in the meter's whole list, not in the filtered one set up by the constructor.
    // A first trace of another type gives null.
    return meter() ? std::dynamic_pointer_cast<NeedleMeterTrace>(meter()->objectInTracesAtIndex(0)) : nullptr;
}

// Building the controls

QList<QWidget *> NeedleMeterPopoverController::makeMeterSections()
{
    // Rows of an earlier build go first; otherwise makeLEDSection would add a second set beside
    // them.
    LEDBindings_.clear();
    QList<QWidget *> sections{makeMeterSection()};
    if (hasLEDSection())
        sections.append(makeLEDSection());
    return sections;
}

TracePagesPopoverController::TracePages NeedleMeterPopoverController::tracePages()
{
    // The source and display pages are passed as functions, so their widgets are made only when
    // the base calls them.
    return {outlets_, needlePages, LevelTraceControls().filterRows(NeedleMeterTrace::Names::filterClasses),
            [this] { return makeSourcePage(); }, [this] { return makeDisplayPage(); }};
}

QWidget *NeedleMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    // The fields write through the meter's own setters, so an entered calibration meets the same
    // finite check as a stored one.
    return needlePages.form(
        meterBindings(),
        {MeterRows::meterName().keep(o.nameText),
         SettingRow::number("calibration", QStringLiteral("calibrationText"), NeedleMeter::Key::calibration,
                            ZEPSettingBinding::property(&NeedleMeter::calibration, &NeedleMeter::setCalibration))
             .keep(o.calibrationText),
         SettingRow::names("labels", QStringLiteral("labelsPopup"), "labelSize_", NeedleMeter::Names::labelSizes,
                           NeedleMeter::Key::labelSize,
                           ZEPSettingBinding::property(&NeedleMeter::labelSize, &NeedleMeter::setLabelSize))
             .keep(o.labelsPopup)});
}

// The lamp section edits the LED trace in a table of its own.
QWidget *NeedleMeterPopoverController::makeLEDSection()
{
    const LevelTraceControls lamp(QStringLiteral("LED"));
    auto *group = new QGroupBox(needlePages.text("lamp"));
    // These rows go into LEDBindings_ and not into the trace list's bindings, so an edit reaches
    // the LED trace whichever trace the pages show.
    needlePages.addRows(new QFormLayout(group), LEDBindings_,
                        {lamp.bundleRow(), lamp.ballisticRow(), lamp.gradientRow().keep(outlets_.LEDGradientPopup)});
    return group;
}

QWidget *NeedleMeterPopoverController::makeSourcePage()
{
    const LevelTraceControls trace;
    // Bound to the trace list's bindings, the rows need no rebuilding when another trace is
    // chosen.
    return needlePages.form(traceList().bindings(),
                            {trace.bundleRow(), trace.combineRow(NeedleMeterTrace::Names::combines), trace.gainRow(),
                             trace.measurementRow(NeedleMeterTrace::Names::measurements), trace.ballisticRow()});
}

QWidget *NeedleMeterPopoverController::makeDisplayPage()
{
    // Uses the same bindings as the source page, so both edit one trace; its gradient button has
    // an outlet apart from the lamp's.
    return needlePages.form(traceList().bindings(), {MeterRows::traceName(), LevelTraceControls().gradientRow().keep(
                                                                                 outlets_.traceGradientPopup)});
}
