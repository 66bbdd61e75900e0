/*
 * Builds setting rows from a label, a control name, a model key and a getter and setter pair,
 * holding member functions rather than an object, so a row is not tied to one meter or trace.
 */
#include "meters/window/MeterRows.h"

#include "meters/model/Meter.h"
#include "meters/model/MeterTrace.h"

SettingRow MeterRows::meterName()
{
    return SettingRow::text("name", QStringLiteral("nameText"), Meter::Key::name,
                            ZEPSettingBinding::property(&Meter::name, &Meter::setName));
}

SettingRow MeterRows::traceName()
{
    return SettingRow::text("traceName", QStringLiteral("traceNameText"), MeterTrace::Key::name,
                            ZEPSettingBinding::property(&MeterTrace::name, &MeterTrace::setName));
}

SettingRow MeterRows::traceEnabled()
{
    // The key and the two accessors must stand for the same setting, here the enabled switch.
    return SettingRow::checkBox("enabled", QStringLiteral("traceEnabledButton"), MeterTrace::Key::enabled,
                                ZEPSettingBinding::property(&MeterTrace::isEnabled, &MeterTrace::setEnabled));
}

SettingRow MeterRows::traceHidden()
{
    return SettingRow::checkBox("hidden", QStringLiteral("traceHiddenButton"), MeterTrace::Key::hidden,
                                ZEPSettingBinding::property(&MeterTrace::isHidden, &MeterTrace::setHidden));
}
