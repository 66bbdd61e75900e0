#pragma once

#include "meters/filters/BiquadFilter.h"

// The biquad as a band-pass around the trace's centre frequency, the trace's bandwidth wide (octaves).
class BandpassFilter : public BiquadFilter
{
    FILTER_CLASS(BandpassFilter)

public:
    void updateCoefficients() override;
};
