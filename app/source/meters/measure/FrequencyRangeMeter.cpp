/*
 * Writes both frequency bounds to a stored form and reads them back under current or older keys.
 */
#include "meters/measure/FrequencyRangeMeter.h"

void FrequencyRangeMeter::addFrequencyRange(QVariantMap &properties) const
{
    properties.insert(Key::minimumFrequency, minimumFrequency_);
    properties.insert(Key::maximumFrequency, maximumFrequency_);
}

void FrequencyRangeMeter::readFrequencyRange(const QVariantMap &properties)
{
    // Both bounds go through their setters, so a stored value is handled exactly like one set
    // while running.
    readNumber(properties, Key::minimumFrequency, Key::legacyMinimumFrequency,
               [this](double value) { setMinimumFrequency(value); });
    readNumber(properties, Key::maximumFrequency, Key::legacyMaximumFrequency,
               [this](double value) { setMaximumFrequency(value); });
}
