/*
 * Builds the settings page of the loudness history as one form filled in two passes. The first
 * pass binds its rows to the meter, the second to the bindings of the trace list. Each setting row
 * names a getter and setter pair of the model, and this class holds no settings of its own.
 */
#include "meters/loudness/LUHistoryMeterPopoverController.h"

#include "meters/loudness/LUHistoryMeter.h"
#include "meters/loudness/LUHistoryMeterTrace.h"
#include "meters/loudness/LoudnessTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <QFormLayout>

REGISTER_METER_POPOVER_CONTROLLER(LUHistoryMeterPopoverController)

namespace {
const PopoverPageBuilder loudnessHistoryPage(QStringLiteral("LUHistoryMeterPopoverController_"));
} // namespace

LUHistoryMeterPopoverController::~LUHistoryMeterPopoverController()
{
    // Lets go of the meter before this object starts to come apart; in a destructor the call
    // reaches no override of a further derived class.
    setMeter(nullptr);
}

// The meter's rows, then its trace's.
QWidget *LUHistoryMeterPopoverController::makeControls()
{
    using M = LUHistoryMeter;
    using T = LUHistoryMeterTrace;
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // A scale added to LUScale::names appears in this menu, but setScale refuses it until
    // LUScale::rangeNamed knows it too.
    loudnessHistoryPage.addRows(
        form, meterBindings(),
        {MeterRows::meterName(),
         SettingRow::names("rulers", QStringLiteral("rulersPopup"), "rulerSize_", M::Names::rulerSizes,
                           M::Key::rulerSize, ZEPSettingBinding::property(&M::rulerSize, &M::setRulerSize)),
         SettingRow::checkBox("showGrid", QStringLiteral("showGridButton"), M::Key::showGrid,
                              ZEPSettingBinding::property(&M::showGrid, &M::setShowGrid)),
         SettingRow::names("scale", QStringLiteral("scalePopup"), "scale_", M::Names::scales, M::Key::scale,
                           ZEPSettingBinding::property(&M::scale, &M::setScale))});
    // The slider ends at 0 and T::widestLine, the limits setLineWidth clamps to; 16 points at 10
    // steps each make 160 steps of 0.1 point.
    loudnessHistoryPage.addRows(
        form, traceList().bindings(),
        {LoudnessTraceControls::bundleRow(), LoudnessTraceControls::measurementRow(),
         LoudnessTraceControls::gradientRow(),
         SettingRow::names("fill", QStringLiteral("traceFillPopup"), "fill_", T::Names::fills, T::Key::fill,
                           ZEPSettingBinding::property(&T::fill, &T::setFill)),
         SettingRow::slider("lineWidth", QStringLiteral("traceLineWidthSlider"), 0, T::widestLine, lineWidthSteps,
                            T::Key::lineWidth, ZEPSettingBinding::property(&T::lineWidth, &T::setLineWidth))});
    return page;
}
