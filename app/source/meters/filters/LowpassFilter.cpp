/*
 * Designs the low-pass from the trace's current settings and publishes it; without parameters
 * nothing is published.
 */
#include "meters/filters/LowpassFilter.h"

#include "meters/filters/MeterTraceFilter.h"

REGISTER_FILTER(LowpassFilter)

void LowpassFilter::updateCoefficients()
{
    if (const MeterTraceFilter *trace = parameters())
        publish(design(Shape::Lowpass, trace->sampleRate(), trace->filterFrequency(), trace->filterBandwidth()));
}
