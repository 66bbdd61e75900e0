/*
 * Designs the band-pass from the trace's current values and publishes it; without parameters,
 * nothing is published.
 */
#include "meters/filters/BandpassFilter.h"

#include "meters/filters/MeterTraceFilter.h"

REGISTER_FILTER(BandpassFilter)

void BandpassFilter::updateCoefficients()
{
    if (const MeterTraceFilter *trace = parameters())
        publish(design(Shape::Bandpass, trace->sampleRate(), trace->filterFrequency(), trace->filterBandwidth()));
}
