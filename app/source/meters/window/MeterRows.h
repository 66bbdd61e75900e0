#pragma once

#include "meters/window/SettingRow.h"

/*
    The rows of the settings every meter and every trace has, the same in
    every popover: the meter's name ("nameText", labelled "name"), bound
    over the meter, and the trace's name ("traceNameText", labelled
    "traceName") and its enabled and hidden switches
    ("traceEnabledButton", "traceHiddenButton"), bound over the current
    trace. Main thread only.
*/
namespace MeterRows {

SettingRow meterName();
SettingRow traceName();
SettingRow traceEnabled();
SettingRow traceHidden();

} // namespace MeterRows
