/*
 * Builds the dial's settings page as one form, with rows bound to the meter and then rows bound
 * through the trace list. The trace rows come from LoudnessTraceControls, which the loudness
 * history's page uses too, so a change there reaches both popovers.
 */
#include "meters/loudness/LUMeterPopoverController.h"

#include "meters/loudness/LUMeter.h"
#include "meters/loudness/LoudnessTrace.h"
#include "meters/loudness/LoudnessTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"

#include <QComboBox>
#include <QLineEdit>

#include <QFormLayout>

REGISTER_METER_POPOVER_CONTROLLER(LUMeterPopoverController)

namespace {
const PopoverPageBuilder loudnessDialPage(QStringLiteral("LUMeterPopoverController_"));
} // namespace

LUMeterPopoverController::~LUMeterPopoverController()
{
    // Lets go of the meter while this object is still whole.
    setMeter(nullptr);
}

// The meter's rows, then its trace's.
QWidget *LUMeterPopoverController::makeControls()
{
    auto *page = new QWidget;
    // Given the page as parent, the layout is installed on it and deleted with it.
    auto *form = new QFormLayout(page);
    loudnessDialPage.addRows(
        form, meterBindings(),
        {MeterRows::meterName(),
         SettingRow::names("scale", QStringLiteral("scalePopup"), "scale_", LUMeter::Names::scales, LUMeter::Key::scale,
                           ZEPSettingBinding::property(&LUMeter::scale, &LUMeter::setScale))});
    loudnessDialPage.addRows(form, traceList().bindings(),
                             {LoudnessTraceControls::bundleRow(), LoudnessTraceControls::measurementRow(),
                              LoudnessTraceControls::gradientRow()});
    return page;
}
