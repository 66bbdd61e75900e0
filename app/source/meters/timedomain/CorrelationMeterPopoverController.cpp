/*
 * Builds the popover's controls for a correlation meter and its traces, and ties them to
 * properties. makeMeterSection and makeDisplayPage create the widgets and leave their pointers in
 * outlets_; bindControls then hands those pointers to the setting controls, so the pages must
 * exist before it runs. Meter settings and trace settings go into separate sets of bindings. The
 * rest of the popover comes from the base for meters with two signals.
 */
#include "meters/timedomain/CorrelationMeterPopoverController.h"

#include "meters/layers/HistoryTrace.h"
#include "meters/model/HistoryEntries.h"
#include "meters/timedomain/CorrelationMeter.h"
#include "meters/timedomain/CorrelationMeterTrace.h"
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

REGISTER_METER_POPOVER_CONTROLLER(CorrelationMeterPopoverController)

namespace {

using Correlation = CorrelationMeter;
using CorrelationTrace = CorrelationMeterTrace;

// Shared by the base constructor and the page methods below. It is set up during static
// initialisation, so no controller may be constructed from another unit's static initialisers.
const PopoverPageBuilder correlationPages(QStringLiteral("TimeDomainMeterPopover_"));

} // namespace

CorrelationMeterPopoverController::CorrelationMeterPopoverController()
    : TimeDomainTwoSignalPopoverController(correlationPages, CorrelationTrace::Names::filterClasses)
{
}

CorrelationMeterPopoverController::~CorrelationMeterPopoverController()
{
    // Lets go of the meter while this class's part of the object still exists; from the base
    // destructor, virtual calls would no longer reach the overrides here.
    setMeter(nullptr);
}

std::shared_ptr<CorrelationMeterTrace> CorrelationMeterPopoverController::currentTrace() const
{
    return traceList().current<CorrelationMeterTrace>();
}

void CorrelationMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    // Cleared before anything is added, so that binding again does not pile a second set of
    // controls on the first.
    meterBindings.clear();
    o.meter.bind(meterBindings);
    meterBindings.add(std::make_unique<ZEPButtonGroupSettingControl>(o.orientationControl), Correlation::Key::vertical,
                      ZEPSettingBinding::segmentFlag(&Correlation::isVertical, &Correlation::setVertical));

    ZEPSettingBindings &traceBindings = bindTraceSection();
    // lineWidthSteps has to be the same number that makeDisplayPage gives the slider, or slider
    // positions and line widths would no longer correspond.
    traceBindings.add(std::make_unique<ZEPSettingSliderControl>(o.traceLineWidthSlider, lineWidthSteps),
                      CorrelationTrace::Key::lineWidth,
                      ZEPSettingBinding::property(&CorrelationTrace::lineWidth, &CorrelationTrace::setLineWidth));
    traceBindings.add(std::make_unique<ColorWellSettingControl>(o.traceColorWell), CorrelationTrace::Key::color,
                      ZEPSettingBinding::property(&CorrelationTrace::color, &CorrelationTrace::setColor));
}

QWidget *CorrelationMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    o.meter.make(correlationPages);
    // The order matters: bindControls passes on only the button group and binds it to the
    // isVertical flag, so horizontal has to stay first, for false, and vertical second, for true.
    const auto orientation = correlationPages.segments("orientationControl", {"horizontal", "vertical"});
    o.orientationControl = orientation.group;
    return correlationPages.form({{"name", o.meter.nameText},
                                  {"labels", o.meter.labelsPopup},
                                  {"rulers", o.meter.rulersPopup},
                                  {nullptr, o.meter.showGridButton},
                                  {"orientation", orientation.row},
                                  {"speed", o.meter.speedSlider}});
}

QWidget *CorrelationMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    // The upper end is taken from HistoryTrace, so the slider offers widths from 0 up to the
    // widest line declared there.
    o.traceLineWidthSlider =
        PopoverPageBuilder::slider("traceLineWidthSlider", 0, HistoryTrace::widestLine, lineWidthSteps);
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return correlationPages.form(
        {{"traceName", o.traceNameText}, {"lineWidth", o.traceLineWidthSlider}, {"color", o.traceColorWell}});
}
