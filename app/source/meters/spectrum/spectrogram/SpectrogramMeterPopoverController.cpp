/*
 * Builds the settings popover of the spectrogram: one form of rows for the meter, and page makers
 * for the trace chosen in the list. Each row ties a control to a key and to a binding that reads
 * and writes the setting, so entries go through the same setters as other changes. The meter's
 * rows use the meter bindings and the trace's rows use the trace list's bindings.
 */
#include "meters/spectrum/spectrogram/SpectrogramMeterPopoverController.h"

#include "meters/settings/GradientsPopUpButton.h"
#include "meters/settings/ListPopUpSettingControls.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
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

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(SpectrogramMeterPopoverController)

namespace {

using Spectrogram = SpectrogramMeter;
using SpectrogramTrace = SpectrogramMeterTrace;

// One builder makes both the meter's form and the trace pages, so they all share its name prefix.
const PopoverPageBuilder spectrogramPages(QStringLiteral("SpectrumMeterPopover_"));

// A frequency bound that keeps the range increasing: an entry at or past
// the other bound is refused.
ZEPSettingBinding::Conversion spectrogramFrequencyBound(bool minimum)
{
    return ZEPSettingBinding::conversion<Spectrogram>(
        [minimum](const Spectrogram &meter) {
            return QVariant(minimum ? meter.minimumFrequency() : meter.maximumFrequency());
        },
        [minimum](Spectrogram &meter, const QVariant &value) {
            const double frequency = value.toDouble();
            if (minimum ? !(frequency < meter.maximumFrequency()) : !(frequency > meter.minimumFrequency()))
                return false;
            if (minimum)
                meter.setMinimumFrequency(frequency);
            else
                meter.setMaximumFrequency(frequency);
            return true;
        });
}

} // namespace

SpectrogramMeterPopoverController::~SpectrogramMeterPopoverController()
{
    // The meter is let go while this class's members still exist. By the time the base destructor
    // runs, outlets_ is gone and overrides made here are no longer reached.
    setMeter(nullptr);
}

std::shared_ptr<SpectrogramMeterTrace> SpectrogramMeterPopoverController::currentTrace() const
{
    // The list's current trace as a spectrogram trace.
    return traceList().current<SpectrogramMeterTrace>();
}

QList<QWidget *> SpectrogramMeterPopoverController::makeMeterSections()
{
    using S = Spectrogram;
    // The speed slider spans -4 to 9 at ten steps per unit, which makes 130 steps.
    return {spectrogramPages.form(
        meterBindings(),
        {MeterRows::meterName(),
         SettingRow::number("minimumFrequency", QStringLiteral("minimumFrequencyText"), S::Key::minimumFrequency,
                            spectrogramFrequencyBound(true)),
         SettingRow::number("maximumFrequency", QStringLiteral("maximumFrequencyText"), S::Key::maximumFrequency,
                            spectrogramFrequencyBound(false)),
         SettingRow::checkBox("showGrid", QStringLiteral("showGridButton"), S::Key::showGrid,
                              ZEPSettingBinding::property(&S::showGrid, &S::setShowGrid)),
         SettingRow::slider("speed", QStringLiteral("speedSlider"), S::minimumSpeed, S::maximumSpeed, speedSteps,
                            S::Key::speed, ZEPSettingBinding::property(&S::speed, &S::setSpeed)),
         SettingRow::names("labels", QStringLiteral("labelsPopup"), "size_", S::Names::sizes, S::Key::labelSize,
                           ZEPSettingBinding::property(&S::labelSize, &S::setLabelSize)),
         SettingRow::names("rulers", QStringLiteral("rulersPopup"), "size_", S::Names::sizes, S::Key::rulerSize,
                           ZEPSettingBinding::property(&S::rulerSize, &S::setRulerSize))})};
}

TracePagesPopoverController::TracePages SpectrogramMeterPopoverController::tracePages()
{
    // The page makers refer to the trace list's own bindings object and not to a copy, so that
    // object has to outlive them.
    ZEPSettingBindings &traceBindings = traceList().bindings();
    return {outlets_,
            spectrogramPages,
            {},
            [&traceBindings] { return spectrogramPages.form(traceBindings, SpectrumTraceControls::sourceRows()); },
            [this] { return makeDisplayPage(); },
            [&traceBindings] {
                // The trace's constructor passes the same largestResolution to its base, so the
                // rows and the trace work with one limit.
                return spectrogramPages.form(
                    traceBindings,
                    SpectrumTraceControls::analysisRows(SpectrogramTrace::largestResolution,
                                                        SpectrumTraceControls::bandGridRow<SpectrogramTrace>()));
            }};
}

// The rows go on the trace list's bindings and not the meter's, because name and gradient belong
// to the chosen trace.
QWidget *SpectrogramMeterPopoverController::makeDisplayPage()
{
    using T = SpectrogramTrace;
    return spectrogramPages.form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow::gradients("gradient", QStringLiteral("traceGradientPopup"), T::Key::gradient,
                               ZEPSettingBinding::property(&T::gradient, &T::setGradient))});
}
