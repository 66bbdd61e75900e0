/*
 * Stores whether a VU trace drives a needle or the lamp, and reads that choice back from current
 * and older documents.
 */
#include "meters/level/needle/VUMeterTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/settings/MeterSettingsProvider.h"

REGISTER_METER_TRACE(VUMeterTrace)

VUMeterTrace::VUMeterTrace() : NeedleMeterTrace(QStringLiteral("rms"), QStringLiteral("VU")) {}

void VUMeterTrace::setType(const QString &type)
{
    setAndAnnounce(type_, type, Key::type);
}

QVariantMap VUMeterTrace::properties() const
{
    QVariantMap properties = NeedleMeterTrace::properties();
    properties.insert(Key::type, type_);
    return properties;
}

void VUMeterTrace::setProperties(const QVariantMap &properties)
{
    readType(properties);
    NeedleMeterTrace::setProperties(properties);
}

void VUMeterTrace::readType(const QVariantMap &properties)
{
    // The string is taken as it stands; a name other than "needle" or "led" makes isNeedle() and
    // isLED() both false.
    if (auto type = ZEPPlist::string(properties, {Key::type})) {
        setType(*type);
        return;
    }
    // Without an integer the optional is empty and equals neither 0 nor 1, so type and gradient
    // stay as they were; a 2 has the same result.
    const auto legacy = ZEPPlist::integer(properties, {Key::type});
    if (legacy == 0) {
        setType(QStringLiteral("needle"));
    } else if (legacy == 1) {
        setType(QStringLiteral("led"));
        const MeterSettingsProvider *lookup = MeterSettingsProvider::shared();
        setGradient(lookup ? lookup->gradientForIdentifier(QStringLiteral("optoPeakTight")) : nullptr);
    }
}
