/*
 * Publishes the fixed RLB high-pass designed for the trace's sample rate.
 */
#include "meters/filters/LeqRLBFilter.h"

REGISTER_FILTER(LeqRLBFilter)

void LeqRLBFilter::updateCoefficients()
{
    if (parameters())
        publish(coefficientsForSampleRate(traceSampleRate()));
}
