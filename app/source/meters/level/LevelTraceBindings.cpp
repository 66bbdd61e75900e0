/*
 * Connects the editing controls of a trace to the settings they change. For each control that
 * exists, an adapter for its widget type, the property key and a getter and setter pair are added
 * to the given bindings, and the control gets an object name made of a prefix and its role. Null
 * controls are passed over, so a section with three controls and one with a full set can share the
 * same bind().
 */
#include "meters/level/LevelTraceBindings.h"

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/level/LevelPipelineTrace.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/SettingBindings.h"
#include "meters/window/SettingButtonControls.h"
#include "meters/window/SettingFieldControls.h"
#include "meters/window/SettingPopUpControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

using Kind = NumberFieldSettingControl::Kind;
using P = LevelPipelineTrace;
using F = FilteredMeterTrace;

// A bound control carries the object name of its role behind a prefix
// ("traceGainText"), the same in every family.
void bindIfPresent(SettingBindings &bindings, QObject *control, std::unique_ptr<SettingControl> kind,
                   const QString &key, SettingBinding::Conversion conversion, const QString &name)
{
    // By now the caller has already built the adapter from this null pointer; it is destroyed
    // unused when the function returns. Adapters must therefore bear being constructed with null.
    if (!control)
        return;
    control->setObjectName(name);
    bindings.add(std::move(kind), key, std::move(conversion));
}

// For settings whose value is a plain name, such as the combine method. Bundles, ballistics and
// gradients are objects and use the factories of PopUpSettingControl instead.
std::unique_ptr<SettingControl> popUp(QComboBox *popup)
{
    return std::make_unique<PopUpSettingControl>(popup);
}

// Real numbers, because gain, filter frequency and filter bandwidth are all edited through this
// and need not be whole.
std::unique_ptr<SettingControl> number(QLineEdit *field)
{
    return std::make_unique<NumberFieldSettingControl>(field, Kind::Real);
}

std::unique_ptr<SettingControl> checkBox(QCheckBox *box)
{
    return std::make_unique<CheckBoxSettingControl>(box);
}

} // namespace

// Only adds bindings and never clears any, so a caller that binds again must empty the set first.
// The prefix keeps the names of two sections apart: "LED" and the bundle role give
// "LEDBundlePopup".
void LevelTraceControls::bind(SettingBindings &bindings, const QString &namePrefix) const
{
    // Holds the prefix by reference, which is fine as long as it is used only within this call.
    const auto role = [&namePrefix](const char *suffix) { return namePrefix + QLatin1String(suffix); };
    bindIfPresent(bindings, bundle, PopUpSettingControl::bundles(bundle), P::Key::bundle,
                  SettingBinding::property(&P::bundle, &P::setBundle), role("BundlePopup"));
    bindIfPresent(bindings, combine, popUp(combine), P::Key::combine,
                  SettingBinding::property(&P::combine, &P::setCombine), role("CombinePopup"));
    // The setter limits what it is given, so the gain that results can differ from the number
    // typed.
    bindIfPresent(bindings, gain, number(gain), P::Key::gain, SettingBinding::property(&P::gain, &P::setGain),
                  role("GainText"));
    bindIfPresent(bindings, measurement, popUp(measurement), P::Key::measurement,
                  SettingBinding::property(&P::measurement, &P::setMeasurement), role("MeasurementPopup"));
    bindIfPresent(bindings, ballistic, PopUpSettingControl::ballistics(ballistic), P::Key::ballistic,
                  SettingBinding::property(&P::ballistic, &P::setBallistic), role("BallisticPopup"));
    // The four filter settings belong to FilteredMeterTrace, so their keys and accessors come from
    // there and not from the level pipeline.
    bindIfPresent(bindings, filterEnabled, checkBox(filterEnabled), F::Key::filterEnabled,
                  SettingBinding::property(&F::isFilterEnabled, &F::setFilterEnabled), role("FilterEnabledButton"));
    bindIfPresent(bindings, filterClassName, popUp(filterClassName), F::Key::filterClassName,
                  SettingBinding::property(&F::filterClassName, &F::setFilterClassName), role("FilterTypePopup"));
    bindIfPresent(bindings, filterFrequency, number(filterFrequency), F::Key::filterFrequency,
                  SettingBinding::property(&F::filterFrequency, &F::setFilterFrequency), role("FilterFrequencyText"));
    bindIfPresent(bindings, filterBandwidth, number(filterBandwidth), F::Key::filterBandwidth,
                  SettingBinding::property(&F::filterBandwidth, &F::setFilterBandwidth), role("FilterBandwidthText"));
    bindIfPresent(bindings, name, std::make_unique<TextFieldSettingControl>(name), MeterTrace::Key::name,
                  SettingBinding::property(&MeterTrace::name, &MeterTrace::setName), role("NameText"));
    bindIfPresent(bindings, gradient, PopUpSettingControl::gradients(gradient), P::Key::gradient,
                  SettingBinding::property(&P::gradient, &P::setGradient), role("GradientPopup"));
    // Enabled and hidden, like the name above, are bound through MeterTrace itself and so do not
    // depend on the level pipeline.
    bindIfPresent(bindings, enabled, checkBox(enabled), MeterTrace::Key::enabled,
                  SettingBinding::property(&MeterTrace::isEnabled, &MeterTrace::setEnabled), role("EnabledButton"));
    bindIfPresent(bindings, hidden, checkBox(hidden), MeterTrace::Key::hidden,
                  SettingBinding::property(&MeterTrace::isHidden, &MeterTrace::setHidden), role("HiddenButton"));
}
