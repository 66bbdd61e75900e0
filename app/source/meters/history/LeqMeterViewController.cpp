/*
 * Turns Leq entries, which are power ratios, into amplitudes for both height and colour: an entry
 * of 0.01 is drawn as amplitude 0.1.
 */
#include "meters/history/LeqMeterViewController.h"

#include "meters/history/HistoryLevelLaw.h"

#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(LeqMeterViewController)

double LeqMeterViewController::positionForEntry(float entry) const
{
    return HistoryLevelLaw::positionForAmplitude(gradientLevelForEntry(entry));
}

float LeqMeterViewController::gradientLevelForEntry(float entry) const
{
    // Zero, negative and NaN entries all give 0.
    return entry > 0 ? std::sqrt(entry) : 0.0f;
}
