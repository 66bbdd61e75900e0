#pragma once

#include <QString>
#include <QVariantMap>

/*
    Stored meter settings come from documents and the settings file, so a
    field may hold the wrong type. Each such field of a meter's own
    settings is replaced by the value of the meter class's factory preset
    ("<Class> Presets/default.plist"), so a damaged field gives the meter
    that field's default instead of leaving it without bars or traces. A
    list whose preset holds dictionaries (bars, traces) counts as wrong
    when none of its entries is a dictionary; an empty list stays empty.
    Keys the preset does not hold (older forms) are left to the readers'
    checked accessors.

    A stored meter brings at most `maximumStoredEntries` traces and bars
    (current and older keys); the rest are dropped, as each costs a
    display and the traces an analysis buffer each. Main thread (the
    presets are read once).
*/
class MeterSettingsDefaults
{
public:
    static constexpr qsizetype maximumStoredEntries = 256;

    static QVariantMap withDefaultsForWrongTypes(const QString &meterClassName, const QVariantMap &stored);

private:
    static const QVariantMap &factorySettings(const QString &meterClassName);
    static bool isOfTheSameKind(const QVariant &stored, const QVariant &preset);
};
