/*
 * Registers the spectrum difference meter and adds its amplitude range to the shared construction,
 * storing and restoring of settings.
 */
#include "meters/transfer/CompareSpectraMeter.h"

#include "meters/window/MeterWindowController.h"

REGISTER_METER(CompareSpectraMeter)
REGISTER_METER_WINDOW_SIZE(CompareSpectraMeter, QSize(640, 320))

bool CompareSpectraMeter::init(ZEPErrorRef *error)
{
    if (!TransferMeter::init(error))
        return false;
    // The member starts at 0, which gives no usable axis, so construction has to set a range.
    setAmplitudeRange(24);
    return true;
}

void CompareSpectraMeter::addKindProperties(QVariantMap &properties) const
{
    properties.insert(Key::amplitudeRange, amplitudeRange_);
}

void CompareSpectraMeter::setKindProperties(const QVariantMap &properties)
{
    // Without a stored number the current range stays.
    if (auto range = storedNumber(properties, Key::amplitudeRange, Key::amplitudeRange))
        setAmplitudeRange(*range);
}
