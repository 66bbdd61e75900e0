/*
 * Fills in the parts of the shared analyser popover that depend on the kind of meter. meterRows
 * describes the meter's settings as rows, pairing a property key with the getter and setter that
 * read and change it. The two other overrides answer for the traces and take what they need from
 * the trace class, so a limit changed there shows up here without an edit.
 */
#include "meters/spectrum/spectrograph/SpectrographMeterPopoverController.h"

#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingPopUpControl.h"

#include <QComboBox>
#include <QLineEdit>

REGISTER_METER_POPOVER_CONTROLLER(SpectrographMeterPopoverController)

namespace {

using Spectrograph = SpectrographMeter;
using SpectrographTrace = SpectrographMeterTrace;

} // namespace

std::vector<SettingRow> SpectrographMeterPopoverController::meterRows()
{
    using S = Spectrograph;
    // The key of a row has to be the one its setter announces, as setGridType does with
    // Key::gridType; with another key the row and the property would no longer refer to the same
    // change. The names offered for the grid are the stored names themselves.
    return {MeterRows::meterName(),
            SettingRow::names("gridType", QStringLiteral("gridTypePopup"), "gridType_", S::Names::gridTypes,
                              S::Key::gridType, ZEPSettingBinding::property(&S::gridType, &S::setGridType)),
            labelsRow(),
            rulersRow(),
            SettingRow::number("minimumFrequency", QStringLiteral("minimumFrequencyText"), S::Key::minimumFrequency,
                               ZEPSettingBinding::property(&S::minimumFrequency, &S::setMinimumFrequency)),
            SettingRow::number("maximumFrequency", QStringLiteral("maximumFrequencyText"), S::Key::maximumFrequency,
                               ZEPSettingBinding::property(&S::maximumFrequency, &S::setMaximumFrequency)),
            SettingRow::number("minimumAmplitude", QStringLiteral("minimumAmplitudeText"), S::Key::minimumAmplitude,
                               ZEPSettingBinding::property(&S::minimumAmplitude, &S::setMinimumAmplitude)),
            SettingRow::number("maximumAmplitude", QStringLiteral("maximumAmplitudeText"), S::Key::maximumAmplitude,
                               ZEPSettingBinding::property(&S::maximumAmplitude, &S::setMaximumAmplitude))};
}

unsigned SpectrographMeterPopoverController::largestResolution() const
{
    // A power of two rather than a length: 16 stands for an FFT of 2^16 = 65536 frames, as the
    // default 13 stands for 8192.
    return SpectrographTrace::largestResolution;
}

std::optional<SettingRow> SpectrographMeterPopoverController::bandGridRow() const
{
    // A filled optional is what adds the band grid row to this popover; the template argument ties
    // it to this trace class.
    return SpectrumTraceControls::bandGridRow<SpectrographTrace>();
}
