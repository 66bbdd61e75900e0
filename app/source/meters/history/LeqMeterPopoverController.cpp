/*
 * Supplies the parts of the shared history popover that are particular to the Leq meter. The extra
 * rows are bound straight to LeqMeter's getters and setters, and the source page's rows are bound
 * through the trace list's bindings, so this class holds no setting values of its own.
 */
#include "meters/history/LeqMeterPopoverController.h"

#include "meters/history/LeqMeter.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"

#include "ui/settings/ZEPSettingFieldControls.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <QLineEdit>

REGISTER_METER_POPOVER_CONTROLLER(LeqMeterPopoverController)

LeqMeterPopoverController::LeqMeterPopoverController() = default;

std::vector<SettingRow> LeqMeterPopoverController::extraMeterRows()
{
    using M = LeqMeter;
    // The analysis length is shown and typed in milliseconds.
    return {SettingRow::number("calibration", QStringLiteral("calibrationText"), M::Key::calibration,
                               ZEPSettingBinding::property(&M::calibration, &M::setCalibration)),
            SettingRow::number(
                "analysisLength", QStringLiteral("analysisLengthText"), M::Key::analysisLength,
                ZEPSettingBinding::conversion<M>([](const M &meter) { return QVariant(meter.analysisLength() * 1000); },
                                                 [](M &meter, const QVariant &value) {
                                                     // The inverse of the getter above: the meter keeps
                                                     // seconds, so 400 typed here is set as 0.4 and read
                                                     // back as 400. Change both factors together.
                                                     meter.setAnalysisLength(value.toDouble() / 1000);
                                                     return true;
                                                 }))};
}

QWidget *LeqMeterPopoverController::makeSourcePage()
{
    // Combine, measurement and ballistic get no rows, because LeqMeterTrace removes those keys
    // from its properties.
    const LevelTraceControls trace;
    return pages().form(traceList().bindings(), {trace.bundleRow(), trace.gainRow()});
}
