/*
 * Builds the waveform popover's widgets and connects them to the meter and to the chosen trace.
 * The make functions fill outlets_ and return finished forms; bindControls then reads outlets_ to
 * fill two tables, one over the meter and one over the current trace. The pages therefore have to
 * exist before bindControls runs, since an outlet is null until its page is made. The outlets are
 * shared by all these steps but do not own the widgets.
 */
#include "meters/timedomain/WaveformMeterPopoverController.h"

#include "meters/measure/LevelTraceControls.h"
#include "meters/model/HistoryEntries.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/timedomain/WaveformMeter.h"
#include "meters/timedomain/WaveformMeterTrace.h"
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
#include <QSlider>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(WaveformMeterPopoverController)

namespace {

using Wave = WaveformMeter;
using WaveTrace = WaveformMeterTrace;

// Has static storage, so it outlives every controller that hands it to the base through
// tracePages.
const PopoverPageBuilder wavePages(QStringLiteral("TimeDomainMeterPopover_"));

} // namespace

WaveformMeterPopoverController::WaveformMeterPopoverController() = default;

WaveformMeterPopoverController::~WaveformMeterPopoverController()
{
    // The meter is let go while outlets_ and this class's overrides still exist; by the time the
    // base destructor runs, both are gone.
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
    // The two page makers capture this, so they may be called only while the controller lives.
    return {outlets_, wavePages, WaveTrace::Names::filterClasses, [this] { return makeSourcePage(); },
            [this] { return makeDisplayPage(); }};
}

void WaveformMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    // Emptied first so that binding again does not leave a second entry for the same control.
    meterBindings.clear();
    o.meter.bind(meterBindings);
    // The three segment rows stand for booleans. In each, makeMeterSection lists the segment for
    // false first and the one for true second: rectified, logarithmic, separate. Changing the
    // order there would turn the setting's meaning round.
    meterBindings.add(std::make_unique<ZEPButtonGroupSettingControl>(o.styleControl), Wave::Key::rectified,
                      ZEPSettingBinding::segmentFlag(&Wave::isRectified, &Wave::setRectified));
    meterBindings.add(std::make_unique<ZEPButtonGroupSettingControl>(o.scaleControl), Wave::Key::logarithmic,
                      ZEPSettingBinding::segmentFlag(&Wave::isLogarithmic, &Wave::setLogarithmic));
    meterBindings.add(std::make_unique<ZEPButtonGroupSettingControl>(o.displayControl), Wave::Key::displaySeparate,
                      ZEPSettingBinding::segmentFlag(&Wave::isDisplaySeparate, &Wave::setDisplaySeparate));
    // Must use the same zoomSteps as the slider made in makeMeterSection. At 100 steps per unit
    // one step is 0.01 of zoom, about 3.5 % more magnification (32^0.01).
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(o.zoomSlider, zoomSteps), Wave::Key::zoom,
                      ZEPSettingBinding::property(&Wave::zoom, &Wave::setZoom));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.clear();
    // A local carrier for the level traces' common controls. Its fields have to be filled, by hand
    // and by takeTracePages for the controls on the base's pages, before bind reads them.
    LevelTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.combine = o.traceCombinePopup;
    trace.gain = o.traceGainText;
    trace.takeTracePages(o);
    trace.bind(traceBindings);
    // Measurement and colour are bound here separately, as they are not among the controls handed
    // to LevelTraceControls by hand above.
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceMeasurementPopup), WaveTrace::Key::measurement,
                      ZEPSettingBinding::property(&WaveTrace::measurement, &WaveTrace::setMeasurement));
    traceBindings.add(std::make_unique<ColorWellSettingControl>(o.traceColorWell), WaveTrace::Key::color,
                      ZEPSettingBinding::property(&WaveTrace::color, &WaveTrace::setColor));
}

// Makes the shared controls first, because the form below places them between the waveform's own.
// Each segments call returns two things: the group, kept in outlets_ for binding, and the row,
// needed only to lay out the form.
QWidget *WaveformMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    o.meter.make(wavePages);
    const auto style = wavePages.segments("styleControl", {"waveform", "rectified"});
    o.styleControl = style.group;
    const auto scale = wavePages.segments("scaleControl", {"linear", "logarithmic"});
    o.scaleControl = scale.group;
    const auto display = wavePages.segments("displayControl", {"overlaid", "separate"});
    o.displayControl = display.group;
    o.zoomSlider = PopoverPageBuilder::slider("zoomSlider", Wave::minimumZoom, Wave::maximumZoom, zoomSteps);
    // The order of this list is the order of the rows. The grid's check box has a null caption key
    // because it received its own text key when it was made.
    return wavePages.form({{"name", o.meter.nameText},
                           {"labels", o.meter.labelsPopup},
                           {"rulers", o.meter.rulersPopup},
                           {nullptr, o.meter.showGridButton},
                           {"style", style.row},
                           {"scale", scale.row},
                           {"display", display.row},
                           {"speed", o.meter.speedSlider},
                           {"zoom", o.zoomSlider}});
}

// Fills the outlets that bindControls later hands to LevelTraceControls, plus the measurement
// popup it binds itself. The popup's entries come from the trace's own name lists, so the choices
// offered follow those lists.
QWidget *WaveformMeterPopoverController::makeSourcePage()
{
    Outlets &o = outlets_;
    o.traceBundlePopup = new BundlesPopUpButton;
    o.traceCombinePopup = wavePages.namesPopup(nullptr, "combine_", WaveTrace::Names::combines);
    o.traceGainText = new QLineEdit;
    o.traceMeasurementPopup =
        wavePages.namesPopup("traceMeasurementPopup", "measurement_", WaveTrace::Names::measurements);
    return wavePages.form({{"bundle", o.traceBundlePopup},
                           {"combine", o.traceCombinePopup},
                           {"gain", o.traceGainText},
                           {"measurement", o.traceMeasurementPopup}});
}

QWidget *WaveformMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    // Declared in the base's outlets but made here, so takeTracePages depends on this page having
    // been built.
    o.traceNameText = new QLineEdit;
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return wavePages.form({{"traceName", o.traceNameText}, {"color", o.traceColorWell}});
}
