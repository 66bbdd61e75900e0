/*
 * Builds the forms of the waveform's settings popover by listing rows and tying them to getters
 * and setters. Rows for the meter are bound through meterBindings(), rows for a trace through the
 * trace list's bindings, so the trace pages work on the current trace. tracePages() gives the base
 * the outlets, the page builder, the filter rows and two callbacks that make the source and
 * display pages.
 */
#include "meters/timedomain/waveform/WaveformMeterPopoverController.h"

#include "meters/measure/LevelTraceControls.h"
#include "meters/measure/ScrollingHistoryRows.h"
#include "meters/model/HistoryEntries.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/timedomain/waveform/WaveformMeter.h"
#include "meters/timedomain/waveform/WaveformMeterTrace.h"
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

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(WaveformMeterPopoverController)

namespace {

using Wave = WaveformMeter;
using WaveTrace = WaveformMeterTrace;

const PopoverPageBuilder wavePages(QStringLiteral("TimeDomainMeterPopover_"));

} // namespace

WaveformMeterPopoverController::WaveformMeterPopoverController() = default;

WaveformMeterPopoverController::~WaveformMeterPopoverController()
{
    // Lets go of the meter while outlets_ and the rest of this class still exist; in the base
    // destructor they would already be gone.
    setMeter(nullptr);
}

std::shared_ptr<WaveformMeterTrace> WaveformMeterPopoverController::currentTrace() const
{
    return traceList().current<WaveformMeterTrace>();
}

QList<QWidget *> WaveformMeterPopoverController::makeMeterSections()
{
    return {makeMeterSection()};
}

TracePagesPopoverController::TracePages WaveformMeterPopoverController::tracePages()
{
    // The lambdas capture this, so they must not be called once the controller is gone.
    return {outlets_, wavePages, LevelTraceControls().filterRows(WaveTrace::Names::filterClasses),
            [this] { return makeSourcePage(); }, [this] { return makeDisplayPage(); }};
}

QWidget *WaveformMeterPopoverController::makeMeterSection()
{
    // In the style, scale and display rows the first name stands for a false flag and the second
    // for true, so swapping the names would invert the setting. The zoom slider covers 0 to 2 in
    // 100 steps of 0.02; as the magnification is 32^zoom, one step multiplies it by about 1.07.
    return wavePages.form(
        meterBindings(),
        {MeterRows::meterName(), ScrollingHistoryRows::labels(), ScrollingHistoryRows::rulers(),
         ScrollingHistoryRows::showGrid(),
         SettingRow::segments("style", QStringLiteral("styleControl"), {"waveform", "rectified"}, Wave::Key::rectified,
                              ZEPSettingBinding::segmentFlag(&Wave::isRectified, &Wave::setRectified)),
         SettingRow::segments("scale", QStringLiteral("scaleControl"), {"linear", "logarithmic"},
                              Wave::Key::logarithmic,
                              ZEPSettingBinding::segmentFlag(&Wave::isLogarithmic, &Wave::setLogarithmic)),
         SettingRow::segments("display", QStringLiteral("displayControl"), {"overlaid", "separate"},
                              Wave::Key::displaySeparate,
                              ZEPSettingBinding::segmentFlag(&Wave::isDisplaySeparate, &Wave::setDisplaySeparate)),
         ScrollingHistoryRows::speed(HistoryEntries::slowestSpeed, HistoryEntries::fastestSpeed),
         SettingRow::slider("zoom", QStringLiteral("zoomSlider"), Wave::minimumZoom, Wave::maximumZoom, zoomSteps,
                            Wave::Key::zoom, ZEPSettingBinding::property(&Wave::zoom, &Wave::setZoom))});
}

QWidget *WaveformMeterPopoverController::makeSourcePage()
{
    const LevelTraceControls trace;
    // The measurement menu uses the same list that turns an older document's number into a name,
    // so reordering it changes what those numbers mean.
    return wavePages.form(
        traceList().bindings(),
        {trace.bundleRow(), trace.combineRow(WaveTrace::Names::combines), trace.gainRow(),
         SettingRow::names("measurement", QStringLiteral("traceMeasurementPopup"), "measurement_",
                           WaveTrace::Names::measurements, WaveTrace::Key::measurement,
                           ZEPSettingBinding::property(&WaveTrace::measurement, &WaveTrace::setMeasurement))});
}

QWidget *WaveformMeterPopoverController::makeDisplayPage()
{
    // The well only has to call setColor: the trace's layer includes the colour in its picture key
    // and redraws when it differs.
    return wavePages.form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow::colorWell("color", QStringLiteral("traceColorWell"), WaveTrace::Key::color,
                               ZEPSettingBinding::property(&WaveTrace::color, &WaveTrace::setColor))});
}
