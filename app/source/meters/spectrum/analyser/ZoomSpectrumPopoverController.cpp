/*
 * Builds the zoom meters' settings page as a list of rows, in the order they are added. The rows
 * made here tie a stored key to a getter and setter of the meter, so the page keeps no values of
 * its own. The subclass's hasMinimumFrequency() decides whether the lower frequency bound gets a
 * row.
 */
#include "meters/spectrum/analyser/ZoomSpectrumPopoverController.h"

#include "meters/spectrum/analyser/ZoomSpectrumMeter.h"
#include "meters/spectrum/highend/HighEndMeter.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingButtonControls.h"

#include <QCheckBox>
#include <QLineEdit>

// One form: its rows stand evenly, with the labels in one column.
std::vector<SettingRow> ZoomSpectrumPopoverController::meterRows()
{
    using Zoom = ZoomSpectrumMeter;
    std::vector<SettingRow> rows{MeterRows::meterName(),
                                 SettingRow::checkBox("showGrid", QStringLiteral("showGridButton"), Zoom::Key::showGrid,
                                                      ZEPSettingBinding::property(&Zoom::showGrid, &Zoom::setShowGrid)),
                                 labelsRow(), rulersRow()};
    // ZoomSpectrumMeter has no minimum frequency, so this binding names HighEndMeter's accessors:
    // a subclass may answer true only if its meter is a HighEndMeter. Added at this point, the row
    // stands directly before the maximum.
    if (hasMinimumFrequency())
        rows.push_back(SettingRow::number(
            "minimumFrequency", QStringLiteral("minimumFrequencyText"), HighEndMeter::Key::minimumFrequency,
            ZEPSettingBinding::property(&HighEndMeter::minimumFrequency, &HighEndMeter::setMinimumFrequency)));
    rows.push_back(
        SettingRow::number("maximumFrequency", QStringLiteral("maximumFrequencyText"), Zoom::Key::maximumFrequency,
                           ZEPSettingBinding::property(&Zoom::maximumFrequency, &Zoom::setMaximumFrequency)));
    rows.push_back(
        SettingRow::number("minimumAmplitude", QStringLiteral("minimumAmplitudeText"), Zoom::Key::minimumAmplitude,
                           ZEPSettingBinding::property(&Zoom::minimumAmplitude, &Zoom::setMinimumAmplitude)));
    rows.push_back(
        SettingRow::number("maximumAmplitude", QStringLiteral("maximumAmplitudeText"), Zoom::Key::maximumAmplitude,
                           ZEPSettingBinding::property(&Zoom::maximumAmplitude, &Zoom::setMaximumAmplitude)));
    return rows;
}
