#include "meters/transfer/CompareSpectraMeter.h"

REGISTER_METER(CompareSpectraMeter)

bool CompareSpectraMeter::init(ZEPErrorRef *error)
{
    if (!TransferMeter::init(error))
        return false;
    setAmplitudeRange(24);
    return true;
}

void CompareSpectraMeter::addKindProperties(QVariantMap &properties) const
{
    properties.insert(Key::amplitudeRange, amplitudeRange_);
}

void CompareSpectraMeter::setKindProperties(const QVariantMap &properties)
{
    if (auto range = storedNumber(properties, Key::amplitudeRange, Key::amplitudeRange))
        setAmplitudeRange(*range);
}
