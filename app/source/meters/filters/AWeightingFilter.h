#pragma once

#include "meters/filters/WeightingFilter.h"

// A weighting: further corners at 107.652 and 737.862 Hz.
class AWeightingFilter : public WeightingFilter<2>
{
    FILTER_CLASS(AWeightingFilter)

public:
    AWeightingFilter() : WeightingFilter({107.652, 737.862}, 1.25) {}
};
