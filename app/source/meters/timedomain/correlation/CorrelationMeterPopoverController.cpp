/*
 * Builds the correlation history's own parts of the settings popover on top of the shared
 * two-signal pages. The constructor hands the base class the page builder and the filter names;
 * the base then calls back for the meter section and the display page. Both are forms of rows tied
 * to getters and setters by key, the first over the meter and the second over the trace chosen in
 * the trace list.
 */
#include "meters/timedomain/correlation/CorrelationMeterPopoverController.h"

#include "meters/layers/history/HistoryTrace.h"
#include "meters/measure/ScrollingHistoryRows.h"
#include "meters/model/HistoryEntries.h"
#include "meters/timedomain/correlation/CorrelationMeter.h"
#include "meters/timedomain/correlation/CorrelationMeterTrace.h"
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
#include <QSlider>

REGISTER_METER_POPOVER_CONTROLLER(CorrelationMeterPopoverController)

namespace {

using Correlation = CorrelationMeter;
using CorrelationTrace = CorrelationMeterTrace;

// The base class and both forms below use this one builder, so it must be constructed before the
// first controller is made.
const PopoverPageBuilder correlationPages(QStringLiteral("TimeDomainMeterPopover_"));

} // namespace

CorrelationMeterPopoverController::CorrelationMeterPopoverController()
    : TimeDomainTwoSignalPopoverController(correlationPages, CorrelationTrace::Names::filterClasses)
{
}

CorrelationMeterPopoverController::~CorrelationMeterPopoverController()
{
    // Lets go of the meter while this class's part of the object still exists; once the base
    // destructors run, virtual calls no longer reach its overrides.
    setMeter(nullptr);
}

std::shared_ptr<CorrelationMeterTrace> CorrelationMeterPopoverController::currentTrace() const
{
    return traceList().current<CorrelationMeterTrace>();
}

QWidget *CorrelationMeterPopoverController::makeMeterSection()
{
    // The orientation row lays two segments over the single flag `isVertical`, so the order of
    // their names carries meaning.
    return correlationPages.form(
        meterBindings(),
        {MeterRows::meterName(), ScrollingHistoryRows::labels(), ScrollingHistoryRows::rulers(),
         ScrollingHistoryRows::showGrid(),
         SettingRow::segments("orientation", QStringLiteral("orientationControl"), {"horizontal", "vertical"},
                              Correlation::Key::vertical,
                              ZEPSettingBinding::segmentFlag(&Correlation::isVertical, &Correlation::setVertical)),
         ScrollingHistoryRows::speed(HistoryEntries::slowestSpeed, HistoryEntries::fastestSpeed)});
}

QWidget *CorrelationMeterPopoverController::makeDisplayPage()
{
    // The slider ends at the same limit that `setLineWidth` clamps to, so the setter leaves the
    // slider's values as they are.
    return correlationPages.form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow::slider("lineWidth", QStringLiteral("traceLineWidthSlider"), 0, HistoryTrace::widestLine,
                            lineWidthSteps, CorrelationTrace::Key::lineWidth,
                            ZEPSettingBinding::property(&CorrelationTrace::lineWidth, &CorrelationTrace::setLineWidth)),
         SettingRow::colorWell("color", QStringLiteral("traceColorWell"), CorrelationTrace::Key::color,
                               ZEPSettingBinding::property(&CorrelationTrace::color, &CorrelationTrace::setColor))});
}
