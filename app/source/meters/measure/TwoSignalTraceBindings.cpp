/*
 * Makes the input controls of a two-signal trace and ties them to it. The page builder creates the
 * widgets and keeps them in the struct; binding skips a control that is still null, so the page
 * has to be made, or the pointers set, beforehand. Settings of the trace go into one set of
 * bindings, while the unit pop-up goes into another because it edits a user default. The trace
 * holds seconds, and the delay field converts both ways with the factor of the unit stored at that
 * moment.
 */
#include "meters/measure/TwoSignalTraceBindings.h"

#include "foundation/ZEPObservableUserDefaults.h"
#include "foundation/ZEPUserDefaults.h"
#include "meters/measure/TwoSignalTrace.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/settings/ListPopUpSettingControls.h"
#include "meters/window/MeterTraceList.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingBindings.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include <cmath>

namespace DelayUnits {

// The match is exact, including case, so a unit added to the list of names needs a branch here
// too. A delay of 0.01 s gives 10 ms, 11.16437 ft or 3.4029 m.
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

// Looks the unit up on each call instead of caching it, so a changed default counts from the next
// read or write. A default that is not set counts as "ms", but a stored name that is unknown gives
// no factor.
std::optional<double> currentDelayFactor()
{
    return DelayUnits::factor(
        ZEPUserDefaults::standardUserDefaults().stringForKey(DefaultsKey::delayUnits).value_or(QStringLiteral("ms")));
}

void nameRole(QObject *control, const char *name)
{
    if (control)
        control->setObjectName(QLatin1String(name));
}

} // namespace

void TwoSignalTraceControls::bind(ZEPSettingBindings &traceBindings, ZEPSettingBindings &unitBindings) const
{
    if (sourceX) {
        nameRole(sourceX, "traceSourceXPopup");
        traceBindings.add(ListPopUpSettingControls::bundles(sourceX), T::Key::channelXBundle,
                          ZEPSettingBinding::property(&T::channelXBundle, &T::setChannelXBundle));
    }
    if (sourceY) {
        nameRole(sourceY, "traceSourceYPopup");
        traceBindings.add(ListPopUpSettingControls::bundles(sourceY), T::Key::channelYBundle,
                          ZEPSettingBinding::property(&T::channelYBundle, &T::setChannelYBundle));
    }
    if (delayTime) {
        nameRole(delayTime, "traceDelayTimeText");
        traceBindings.add(
            std::make_unique<ZEPNumberFieldSettingControl>(delayTime, ZEPNumberFieldSettingControl::Kind::Real),
            T::Key::delayTime,
            ZEPSettingBinding::conversion<T>(
                [](const T &trace) {
                    const auto factor = currentDelayFactor();
                    return factor ? QVariant(trace.delayTime() * *factor) : QVariant();
                },
                [](T &trace, const QVariant &value) {
                    const auto factor = currentDelayFactor();
                    // Without a factor there are no seconds to derive, so the value is refused and
                    // the trace keeps its delay.
                    if (!factor)
                        return false;
                    // The setter limits the result: 1500 entered as ms becomes 1.5 s and is kept
                    // to 1 s.
                    trace.setDelayTime(value.toDouble() / *factor);
                    return true;
                }));
    }
    if (delayChannel)
        traceBindings.add(
            std::make_unique<ZEPButtonGroupSettingControl>(delayChannel), T::Key::delayChannelX,
            ZEPSettingBinding::conversion<T>([](const T &trace) { return QVariant(trace.isDelayChannelX() ? 0 : 1); },
                                             [](T &trace, const QVariant &segment) {
                                                 // A number other than 0 delays Y, so the button ids
                                                 // have to follow the order X, Y.
                                                 trace.setDelayChannelX(segment.toInt() == 0);
                                                 return true;
                                             }));
    if (delayUnits) {
        nameRole(delayUnits, "traceDelayTimeUnitsPopup");
        unitBindings.add(std::make_unique<ZEPPopUpSettingControl>(delayUnits), DefaultsKey::delayUnits,
                         ZEPSettingBinding::userDefault<QString>(DefaultsKey::delayUnits));
    }
}

// Overwrites the pointers with new widgets, so a call after binding would leave the bindings on
// the former ones.
QWidget *TwoSignalTraceControls::makeSourcePage(const PopoverPageBuilder &strings, MeterTraceList &traces)
{
    sourceX = new BundlesPopUpButton;
    sourceY = new BundlesPopUpButton;
    // Each source is one channel.
    sourceX->setAllowedChannels(QList<quint64>{1});
    sourceY->setAllowedChannels(QList<quint64>{1});
    delayTime = new QLineEdit;
    delayUnits = strings.namesPopup(nullptr, "delayUnit_", DelayUnits::names);
    const auto delayed = strings.segments("traceDelayChannelControl", {"delayX", "delayY"});
    delayChannel = delayed.group;
    // The field and its unit share one form row: the layout makes both children of this widget,
    // and the stretch of 1 gives the field the spare width.
    auto *delay = new QWidget;
    auto *row = new QHBoxLayout(delay);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(delayTime, 1);
    row->addWidget(delayUnits);
    traces.addControl(delayed.row);
    return strings.form({{"sourceX", sourceX}, {"sourceY", sourceY}, {"delay", delay}, {"delayChannel", delayed.row}});
}
