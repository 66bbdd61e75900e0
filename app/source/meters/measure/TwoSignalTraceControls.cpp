/*
 * Describes the input settings of a two-signal trace as rows, each joining a label, a control
 * name, a stored key and a conversion between the trace and its control. The two source rows
 * differ in key and accessors and share one helper. The delay row and the unit row meet in the
 * user default: the unit row writes it, and the delay row reads it at each conversion to get from
 * seconds to the shown unit and back.
 */
#include "meters/measure/TwoSignalTraceControls.h"

#include "foundation/observation/ZEPObservableUserDefaults.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/measure/TwoSignalTrace.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/settings/ListPopUpSettingControls.h"
#include "ui/settings/ZEPSettingBindings.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>

namespace DelayUnits {

// Multiplying seconds by the factor gives the shown number and dividing gives the seconds back:
// 0.5 s is 500 ms, 558.2185 ft or 170.145 m. Names are compared with case, so "MS" has no factor.
std::optional<double> factor(const QString &unit) noexcept
{
    if (unit == QLatin1String("ms"))
        return 1000.0;
    if (unit == QLatin1String("ft"))
        return 1116.437;
    if (unit == QLatin1String("m"))
        return 340.29;
    return std::nullopt;
}

} // namespace DelayUnits

namespace {

using T = TwoSignalTrace;

// Only a missing default falls back to "ms"; an unknown stored name stays without a factor, which
// the delay row has to handle in both directions.
std::optional<double> currentDelayFactor()
{
    return DelayUnits::factor(
        ZEPUserDefaults::standardUserDefaults().stringForKey(DefaultsKey::delayUnits).value_or(QStringLiteral("ms")));
}

// The flag is captured by value because the callback may run after this function has returned. The
// static cast relies on the row's pop-up being a BundlesPopUpButton, so this helper must not be
// given another kind of row.
SettingRow sourceRow(const char *label, const char *name, const QString &key, ZEPSettingBinding::Conversion conversion,
                     bool oneChannel)
{
    return SettingRow::bundles(label, QLatin1String(name), key, std::move(conversion))
        .readied([oneChannel](QWidget *popup) {
            // A trace that takes one-channel sources treats a wider bundle as silent, so such
            // bundles are not offered. Without the flag the pop-up keeps its own choice of
            // channels.
            if (oneChannel)
                static_cast<BundlesPopUpButton *>(popup)->setAllowedChannels(QList<quint64>{1});
        });
}

} // namespace

SettingRow TwoSignalTraceControls::sourceXRow(bool oneChannel)
{
    return sourceRow("sourceX", "traceSourceXPopup", T::Key::channelXBundle,
                     ZEPSettingBinding::property(&T::channelXBundle, &T::setChannelXBundle), oneChannel);
}

SettingRow TwoSignalTraceControls::sourceYRow(bool oneChannel)
{
    // The note under the pair says that both set the selected trace.
    return sourceRow("sourceY", "traceSourceYPopup", T::Key::channelYBundle,
                     ZEPSettingBinding::property(&T::channelYBundle, &T::setChannelYBundle), oneChannel)
        .notedAsSelectedTraceSource();
}

SettingRow TwoSignalTraceControls::delayTimeRow()
{
    return SettingRow::number("delay", QStringLiteral("traceDelayTimeText"), T::Key::delayTime,
                              ZEPSettingBinding::conversion<T>(
                                  [](const T &trace) {
                                      const auto factor = currentDelayFactor();
                                      return factor ? QVariant(trace.delayTime() * *factor) : QVariant();
                                  },
                                  [](T &trace, const QVariant &value) {
                                      const auto factor = currentDelayFactor();
                                      // Returning before the setter leaves the delay unchanged
                                      // when the unit is unknown.
                                      if (!factor)
                                          return false;
                                      // With "ft" stored, 279.10925 becomes 0.25 s; the setter
                                      // then keeps the seconds within its range.
                                      trace.setDelayTime(value.toDouble() / *factor);
                                      return true;
                                  }));
}

SettingRow TwoSignalTraceControls::delayUnitsRow()
{
    return SettingRow::names(nullptr, QStringLiteral("traceDelayTimeUnitsPopup"), "delayUnit_", DelayUnits::names,
                             DefaultsKey::delayUnits, ZEPSettingBinding::userDefault<QString>(DefaultsKey::delayUnits));
}

SettingRow TwoSignalTraceControls::delayChannelRow()
{
    // The order of the two segment names has to agree with the numbers in the conversions, where 0
    // stands for X; swapping one without the other would delay the wrong source.
    return SettingRow::segments(
        "delayChannel", QStringLiteral("traceDelayChannelControl"), {"delayX", "delayY"}, T::Key::delayChannelX,
        ZEPSettingBinding::conversion<T>([](const T &trace) { return QVariant(trace.isDelayChannelX() ? 0 : 1); },
                                         [](T &trace, const QVariant &segment) {
                                             trace.setDelayChannelX(segment.toInt() == 0);
                                             return true;
                                         }));
}
