#pragma once

#include "meters/filters/WeightingFilter.h"

// C weighting: no further corner.
class CWeightingFilter : public WeightingFilter<0>
{
    FILTER_CLASS(CWeightingFilter)

public:
    CWeightingFilter() : WeightingFilter({}, 1.007) {}
};
