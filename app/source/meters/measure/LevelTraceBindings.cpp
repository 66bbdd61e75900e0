/*
 * Connects the controls of a trace's settings panel to the trace's properties. Each binding joins
 * a widget, wrapped in a control kind that suits it, with a settings key and a getter and setter
 * pair. A family fills in the controls it has, may take some from the shared trace pages, and then
 * calls bind; controls left null are passed over. The pages therefore have to be taken before
 * binding, since bind reads the pointers as they are at that moment.
 */
#include "meters/measure/LevelTraceBindings.h"

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/settings/ListPopUpSettingControls.h"
#include "meters/window/TracePagesPopoverController.h"
#include "ui/ZEPSettingBindings.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

using Kind = ZEPNumberFieldSettingControl::Kind;
using P = LevelPipelineTrace;
using F = FilteredMeterTrace;

// A bound control carries the object name of its role behind a prefix
// ("traceGainText"), the same in every family.
void bindIfPresent(ZEPSettingBindings &bindings, QObject *control, std::unique_ptr<ZEPSettingControl> kind,
                   const QString &key, ZEPSettingBinding::Conversion conversion, const QString &name)
{
    // A null control means the panel does not offer this setting. Nothing is bound, and the
    // control kind already built for it is destroyed on return.
    if (!control)
        return;
    control->setObjectName(name);
    // The bindings take over ownership of the kind and the conversion, so neither can be used here
    // afterwards.
    bindings.add(std::move(kind), key, std::move(conversion));
}

std::unique_ptr<ZEPSettingControl> popUp(QComboBox *popup)
{
    return std::make_unique<ZEPPopUpSettingControl>(popup);
}

std::unique_ptr<ZEPSettingControl> number(QLineEdit *field)
{
    // Kind::Real is used for gain, filter frequency and bandwidth alike, so all three number
    // fields share one way of reading their text.
    return std::make_unique<ZEPNumberFieldSettingControl>(field, Kind::Real);
}

std::unique_ptr<ZEPSettingControl> checkBox(QCheckBox *box)
{
    return std::make_unique<ZEPCheckBoxSettingControl>(box);
}

} // namespace

void LevelTraceControls::bind(ZEPSettingBindings &bindings, const QString &namePrefix) const
{
    // Holds the prefix by reference, which is fine because it is used only during this call. With
    // the prefix "trace", the suffix "GainText" gives "traceGainText".
    const auto role = [&namePrefix](const char *suffix) { return namePrefix + QLatin1String(suffix); };
    // The arguments are evaluated before bindIfPresent tests for null, so every control kind made
    // in this function must accept a null widget when it is constructed.
    bindIfPresent(bindings, bundle, ListPopUpSettingControls::bundles(bundle), P::Key::bundle,
                  ZEPSettingBinding::property(&P::bundle, &P::setBundle), role("BundlePopup"));
    bindIfPresent(bindings, combine, popUp(combine), P::Key::combine,
                  ZEPSettingBinding::property(&P::combine, &P::setCombine), role("CombinePopup"));
    bindIfPresent(bindings, gain, number(gain), P::Key::gain, ZEPSettingBinding::property(&P::gain, &P::setGain),
                  role("GainText"));
    bindIfPresent(bindings, measurement, popUp(measurement), P::Key::measurement,
                  ZEPSettingBinding::property(&P::measurement, &P::setMeasurement), role("MeasurementPopup"));
    // Ballistics, like bundles and gradients, are bound as shared objects, hence the list helpers
    // in place of the plain pop-up control used for text choices.
    bindIfPresent(bindings, ballistic, ListPopUpSettingControls::ballistics(ballistic), P::Key::ballistic,
                  ZEPSettingBinding::property(&P::ballistic, &P::setBallistic), role("BallisticPopup"));
    // The four filter settings use the keys and accessors of FilteredMeterTrace, so they can be
    // bound for traces that filter without being level traces themselves.
    bindIfPresent(bindings, filterEnabled, checkBox(filterEnabled), F::Key::filterEnabled,
                  ZEPSettingBinding::property(&F::isFilterEnabled, &F::setFilterEnabled), role("FilterEnabledButton"));
    bindIfPresent(bindings, filterClassName, popUp(filterClassName), F::Key::filterClassName,
                  ZEPSettingBinding::property(&F::filterClassName, &F::setFilterClassName), role("FilterTypePopup"));
    bindIfPresent(bindings, filterFrequency, number(filterFrequency), F::Key::filterFrequency,
                  ZEPSettingBinding::property(&F::filterFrequency, &F::setFilterFrequency),
                  role("FilterFrequencyText"));
    bindIfPresent(bindings, filterBandwidth, number(filterBandwidth), F::Key::filterBandwidth,
                  ZEPSettingBinding::property(&F::filterBandwidth, &F::setFilterBandwidth),
                  role("FilterBandwidthText"));
    // The name, enabled and hidden settings are bound through MeterTrace, the most general type
    // used here.
    bindIfPresent(bindings, name, std::make_unique<ZEPTextFieldSettingControl>(name), MeterTrace::Key::name,
                  ZEPSettingBinding::property(&MeterTrace::name, &MeterTrace::setName), role("NameText"));
    bindIfPresent(bindings, gradient, ListPopUpSettingControls::gradients(gradient), P::Key::gradient,
                  ZEPSettingBinding::property(&P::gradient, &P::setGradient), role("GradientPopup"));
    bindIfPresent(bindings, enabled, checkBox(enabled), MeterTrace::Key::enabled,
                  ZEPSettingBinding::property(&MeterTrace::isEnabled, &MeterTrace::setEnabled), role("EnabledButton"));
    bindIfPresent(bindings, hidden, checkBox(hidden), MeterTrace::Key::hidden,
                  ZEPSettingBinding::property(&MeterTrace::isHidden, &MeterTrace::setHidden), role("HiddenButton"));
}

void LevelTraceControls::takeTracePages(const TracePageOutlets &outlets)
{
    // Replaces seven pointers and leaves bundle, combine, gain, measurement, ballistic and
    // gradient alone, so those can be set before or after this call. An outlet that is null
    // overwrites too, and bind then skips that setting.
    filterEnabled = outlets.traceFilterEnabledButton;
    filterClassName = outlets.traceFilterTypePopup;
    filterFrequency = outlets.traceFilterFrequencyText;
    filterBandwidth = outlets.traceFilterBandwidthText;
    name = outlets.traceNameText;
    enabled = outlets.traceEnabledButton;
    hidden = outlets.traceHiddenButton;
}
