#include "meters/loudness/LoudnessTraceControls.h"

#include "meters/loudness/LoudnessTrace.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/settings/ListPopUpSettingControls.h"
#include "ui/ZEPSettingBindings.h"
#include "ui/ZEPSettingPopUpControl.h"

#include <QComboBox>

void LoudnessTraceControls::bind(ZEPSettingBindings &bindings) const
{
    using T = LoudnessTrace;
    if (bundle) {
        bundle->setObjectName(QStringLiteral("traceBundlePopup"));
        bundle->setAllowedChannels(QList<quint64>{2, 6});
        bindings.add(ListPopUpSettingControls::bundles(bundle), T::Key::bundle,
                     ZEPSettingBinding::property(&T::bundle, &T::setBundle));
    }
    if (measurement) {
        measurement->setObjectName(QStringLiteral("traceMeasurementPopup"));
        bindings.add(std::make_unique<ZEPPopUpSettingControl>(measurement), T::Key::measurement,
                     ZEPSettingBinding::property(&T::measurement, &T::setMeasurement));
    }
    if (gradient) {
        gradient->setObjectName(QStringLiteral("traceGradientPopup"));
        bindings.add(ListPopUpSettingControls::gradients(gradient), T::Key::gradient,
                     ZEPSettingBinding::property(&T::gradient, &T::setGradient));
    }
}
