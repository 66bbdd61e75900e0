/*
 * Gives a new high-end meter its starting values and adds the minimum frequency to the zoom
 * meters' stored range. The plot width is kept here for the traces to follow.
 */
#include "meters/spectrum/highend/HighEndMeter.h"

#include "meters/window/MeterWindowController.h"

REGISTER_METER(HighEndMeter)
REGISTER_METER_WINDOW_SIZE(HighEndMeter, QSize(640, 320))

bool HighEndMeter::init(ZEPErrorRef *error)
{
    if (!Meter::init(error))
        return false;
    setMinimumFrequency(6000);
    setMaximumFrequency(24000);
    setMinimumAmplitude(-96);
    setMaximumAmplitude(0);
    setShowGrid(true);
    setLabelSize(Names::sizes.first());
    setRulerSize(Names::sizes.first());
    return true;
}

void HighEndMeter::setWidth(double width)
{
    // The comparison is also false for NaN, so that becomes 0 as well.
    setAndAnnounce(width_, width > 0 ? width : 0.0, Key::width);
}

void HighEndMeter::addRangeProperties(QVariantMap &properties) const
{
    properties.insert(Key::minimumFrequency, minimumFrequency_);
    ZoomSpectrumMeter::addRangeProperties(properties);
}

void HighEndMeter::readRangeProperties(const QVariantMap &properties)
{
    // The minimum is applied before the maximum, so a restore can briefly pair the new minimum
    // with the old maximum.
    readNumber(properties, Key::minimumFrequency, Key::legacyMinimumFrequency,
               [this](double value) { setMinimumFrequency(value); });
    ZoomSpectrumMeter::readRangeProperties(properties);
}
