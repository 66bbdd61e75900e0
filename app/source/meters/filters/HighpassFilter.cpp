/*
 * Designs the high-pass from the trace's current settings and publishes it; without parameters
 * nothing is published.
 */
#include "meters/filters/HighpassFilter.h"

#include "meters/filters/MeterTraceFilter.h"

REGISTER_FILTER(HighpassFilter)

void HighpassFilter::updateCoefficients()
{
    if (const MeterTraceFilter *trace = parameters())
        publish(design(Shape::Highpass, trace->sampleRate(), trace->filterFrequency(), trace->filterBandwidth()));
}
