/*
 * Builds the settings rows that loudness popovers share, each binding a pop-up to a getter and
 * setter of LoudnessTrace.
 */
#include "meters/loudness/LoudnessTraceControls.h"

#include "meters/loudness/LoudnessTrace.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"

namespace {

using T = LoudnessTrace;

} // namespace

SettingRow LoudnessTraceControls::bundleRow()
{
    return SettingRow::bundles("bundle", QStringLiteral("traceBundlePopup"), T::Key::bundle,
                               ZEPSettingBinding::property(&T::bundle, &T::setBundle))
        .notedAsMeterSource()
        .readied([](QWidget *popup) {
            // The cast is unchecked: it relies on a bundles row handing over a BundlesPopUpButton.
            static_cast<BundlesPopUpButton *>(popup)->setAllowedChannels(QList<quint64>{2, 6});
        });
}

SettingRow LoudnessTraceControls::measurementRow()
{
    // Writes through `chooseMeasurement`, not `setMeasurement`, so that a trace name that only
    // followed the measurement changes with it.
    return SettingRow::names("measurement", QStringLiteral("traceMeasurementPopup"), "measurement_",
                             T::Names::measurements, T::Key::measurement,
                             ZEPSettingBinding::property(&T::measurement, &T::chooseMeasurement));
}

SettingRow LoudnessTraceControls::gradientRow()
{
    return SettingRow::gradients("gradient", QStringLiteral("traceGradientPopup"), T::Key::gradient,
                                 ZEPSettingBinding::property(&T::gradient, &T::setGradient));
}
