#include "meters/measure/LevelTraceControls.h"

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/settings/ListPopUpSettingControls.h"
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
    if (!control)
        return;
    control->setObjectName(name);
    bindings.add(std::move(kind), key, std::move(conversion));
}

std::unique_ptr<ZEPSettingControl> popUp(QComboBox *popup)
{
    return std::make_unique<ZEPPopUpSettingControl>(popup);
}

std::unique_ptr<ZEPSettingControl> number(QLineEdit *field)
{
    return std::make_unique<ZEPNumberFieldSettingControl>(field, Kind::Real);
}

std::unique_ptr<ZEPSettingControl> checkBox(QCheckBox *box)
{
    return std::make_unique<ZEPCheckBoxSettingControl>(box);
}

} // namespace

SettingRow LevelTraceControls::bundleRow() const
{
    return SettingRow::bundles("bundle", role("BundlePopup"), P::Key::bundle,
                               ZEPSettingBinding::property(&P::bundle, &P::setBundle));
}

SettingRow LevelTraceControls::combineRow(const QStringList &combines) const
{
    return SettingRow::names("combine", role("CombinePopup"), "combine_", combines, P::Key::combine,
                             ZEPSettingBinding::property(&P::combine, &P::setCombine));
}

SettingRow LevelTraceControls::gainRow() const
{
    return SettingRow::number("gain", role("GainText"), P::Key::gain,
                              ZEPSettingBinding::property(&P::gain, &P::setGain));
}

SettingRow LevelTraceControls::measurementRow(const QStringList &measurements) const
{
    return SettingRow::names("measurement", role("MeasurementPopup"), "measurement_", measurements, P::Key::measurement,
                             ZEPSettingBinding::property(&P::measurement, &P::setMeasurement));
}

SettingRow LevelTraceControls::ballisticRow() const
{
    return SettingRow::ballistics("ballistic", role("BallisticPopup"), P::Key::ballistic,
                                  ZEPSettingBinding::property(&P::ballistic, &P::setBallistic));
}

SettingRow LevelTraceControls::gradientRow() const
{
    return SettingRow::gradients("gradient", role("GradientPopup"), P::Key::gradient,
                                 ZEPSettingBinding::property(&P::gradient, &P::setGradient));
}

std::vector<SettingRow> LevelTraceControls::filterRows(const QStringList &filterClasses, const char *frequencyLabel,
                                                       const char *bandwidthLabel) const
{
    return {SettingRow::checkBox("filterEnabled", role("FilterEnabledButton"), F::Key::filterEnabled,
                                 ZEPSettingBinding::property(&F::isFilterEnabled, &F::setFilterEnabled)),
            SettingRow::names("filterType", role("FilterTypePopup"), "filter_", filterClasses, F::Key::filterClassName,
                              ZEPSettingBinding::property(&F::filterClassName, &F::setFilterClassName)),
            SettingRow::number(frequencyLabel, role("FilterFrequencyText"), F::Key::filterFrequency,
                               ZEPSettingBinding::property(&F::filterFrequency, &F::setFilterFrequency)),
            SettingRow::number(bandwidthLabel, role("FilterBandwidthText"), F::Key::filterBandwidth,
                               ZEPSettingBinding::property(&F::filterBandwidth, &F::setFilterBandwidth))};
}

void LevelTraceControls::bind(ZEPSettingBindings &bindings, const QString &namePrefix) const
{
    const auto roleName = [&namePrefix](const char *suffix) { return namePrefix + QLatin1String(suffix); };
    bindIfPresent(bindings, bundle, ListPopUpSettingControls::bundles(bundle), P::Key::bundle,
                  ZEPSettingBinding::property(&P::bundle, &P::setBundle), roleName("BundlePopup"));
    bindIfPresent(bindings, combine, popUp(combine), P::Key::combine,
                  ZEPSettingBinding::property(&P::combine, &P::setCombine), roleName("CombinePopup"));
    bindIfPresent(bindings, gain, number(gain), P::Key::gain, ZEPSettingBinding::property(&P::gain, &P::setGain),
                  roleName("GainText"));
    bindIfPresent(bindings, measurement, popUp(measurement), P::Key::measurement,
                  ZEPSettingBinding::property(&P::measurement, &P::setMeasurement), roleName("MeasurementPopup"));
    bindIfPresent(bindings, ballistic, ListPopUpSettingControls::ballistics(ballistic), P::Key::ballistic,
                  ZEPSettingBinding::property(&P::ballistic, &P::setBallistic), roleName("BallisticPopup"));
    bindIfPresent(bindings, filterEnabled, checkBox(filterEnabled), F::Key::filterEnabled,
                  ZEPSettingBinding::property(&F::isFilterEnabled, &F::setFilterEnabled),
                  roleName("FilterEnabledButton"));
    bindIfPresent(bindings, filterClassName, popUp(filterClassName), F::Key::filterClassName,
                  ZEPSettingBinding::property(&F::filterClassName, &F::setFilterClassName),
                  roleName("FilterTypePopup"));
    bindIfPresent(bindings, filterFrequency, number(filterFrequency), F::Key::filterFrequency,
                  ZEPSettingBinding::property(&F::filterFrequency, &F::setFilterFrequency),
                  roleName("FilterFrequencyText"));
    bindIfPresent(bindings, filterBandwidth, number(filterBandwidth), F::Key::filterBandwidth,
                  ZEPSettingBinding::property(&F::filterBandwidth, &F::setFilterBandwidth),
                  roleName("FilterBandwidthText"));
    bindIfPresent(bindings, name, std::make_unique<ZEPTextFieldSettingControl>(name), MeterTrace::Key::name,
                  ZEPSettingBinding::property(&MeterTrace::name, &MeterTrace::setName), roleName("NameText"));
    bindIfPresent(bindings, gradient, ListPopUpSettingControls::gradients(gradient), P::Key::gradient,
                  ZEPSettingBinding::property(&P::gradient, &P::setGradient), roleName("GradientPopup"));
    bindIfPresent(bindings, enabled, checkBox(enabled), MeterTrace::Key::enabled,
                  ZEPSettingBinding::property(&MeterTrace::isEnabled, &MeterTrace::setEnabled),
                  roleName("EnabledButton"));
    bindIfPresent(bindings, hidden, checkBox(hidden), MeterTrace::Key::hidden,
                  ZEPSettingBinding::property(&MeterTrace::isHidden, &MeterTrace::setHidden), roleName("HiddenButton"));
}
