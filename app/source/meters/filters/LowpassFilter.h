#pragma once

#include "meters/filters/BiquadFilter.h"

// The biquad as a low-pass with the trace's corner frequency and bandwidth (octaves).
class LowpassFilter : public BiquadFilter
{
    FILTER_CLASS(LowpassFilter)

public:
    void updateCoefficients() override;
};
