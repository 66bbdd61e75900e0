#pragma once

#include "meters/filters/BiquadFilter.h"

// The biquad as a high-pass with the trace's corner frequency and bandwidth (octaves).
class HighpassFilter : public BiquadFilter
{
    FILTER_CLASS(HighpassFilter)

public:
    void updateCoefficients() override;
};
