#pragma once

#include "meters/window/SettingRow.h"

#include <QString>
#include <QStringList>

#include <optional>

/*
    The units a popover shows a delay in, chosen by the user default
    "delayUnits" and shared by every popover that shows one: "ms"
    (seconds x 1000), "ft" (x 1116.437) and "m" (x 340.29), the distances
    sound travels in that time.
*/
namespace DelayUnits {

inline const QStringList names{QStringLiteral("ms"), QStringLiteral("ft"), QStringLiteral("m")};
// The factor from seconds to the unit; none for another name.
std::optional<double> factor(const QString &unit) noexcept;

} // namespace DelayUnits

/*
    The rows of the input settings of every trace of two signals
    (TwoSignalTrace), alike in each family's popover: the X and Y sources
    (pop-ups of bundles, "traceSourceXPopup", "traceSourceYPopup"), the
    delay in the unit of "delayUnits" ("traceDelayTimeText": a field that
    shows nothing and takes nothing for an unknown unit), the unit pop-up
    itself ("traceDelayTimeUnitsPopup", bound over the observable user
    defaults that follow "delayUnits") and which source is delayed
    ("traceDelayChannelControl": segment 0 X, segment 1 Y). The filter,
    name and switches are the level and meter rows. Main thread only.
*/
namespace TwoSignalTraceControls {

// The sources offer one-channel bundles only when `oneChannel`.
SettingRow sourceXRow(bool oneChannel);
SettingRow sourceYRow(bool oneChannel);
SettingRow delayTimeRow();
SettingRow delayUnitsRow();
SettingRow delayChannelRow();

} // namespace TwoSignalTraceControls
