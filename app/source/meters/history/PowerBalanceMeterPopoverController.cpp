/*
 * Fits the shared history popover to the power balance meter: display mode and zoom join the
 * meter's rows, and the display page is reduced to the trace's name and colour. The source page is
 * delegated to `sourcePage_`, which gets a callback that shows the trace bindings again. That
 * callback uses this controller, so the helper must not outlive it.
 */
#include "meters/history/PowerBalanceMeterPopoverController.h"

#include "meters/history/PowerBalanceMeter.h"
#include "meters/history/PowerBalanceMeterTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(PowerBalanceMeterPopoverController)

PowerBalanceMeterPopoverController::PowerBalanceMeterPopoverController()
    : sourcePage_([this] { traceList().bindings().show(); })
{
}

PowerBalanceMeterPopoverController::~PowerBalanceMeterPopoverController()
{
    // Detaches the meter while `sourcePage_` still exists; members are destroyed before the base
    // class's destructor runs, which would be too late.
    setMeter(nullptr);
}

std::vector<SettingRow> PowerBalanceMeterPopoverController::extraMeterRows()
{
    using M = PowerBalanceMeter;
    // The segments follow the flag's order, overlaid for false and separate for true, so they
    // can't be reordered alone. The slider takes its ends from the meter's own limits, the same
    // ones `setZoom` clamps to.
    return {SettingRow::segments("display", QStringLiteral("displayControl"), {"overlaid", "separate"},
                                 M::Key::displaySeparate,
                                 ZEPSettingBinding::segmentFlag(&M::isDisplaySeparate, &M::setDisplaySeparate)),
            SettingRow::slider("zoom", QStringLiteral("zoomSlider"), M::minimumZoom, M::maximumZoom, zoomSteps,
                               M::Key::zoom, ZEPSettingBinding::property(&M::zoom, &M::setZoom))};
}

QWidget *PowerBalanceMeterPopoverController::makeSourcePage()
{
    // Every bundle is offered; one of more than one channel is silent.
    return sourcePage_.makePage(pages(), traceList().bindings(), false);
}

QWidget *PowerBalanceMeterPopoverController::makeDisplayPage()
{
    using T = PowerBalanceMeterTrace;
    // The colour is a plain property of the trace, so a colour well takes the place of a gradient
    // choice.
    return pages().form(
        traceList().bindings(),
        {MeterRows::traceName(), SettingRow::colorWell("color", QStringLiteral("traceColorWell"), T::Key::color,
                                                       ZEPSettingBinding::property(&T::color, &T::setColor))});
}
