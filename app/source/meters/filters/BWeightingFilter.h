#pragma once

#include "meters/filters/WeightingFilter.h"

// B weighting: a further corner at 158.502 Hz.
class BWeightingFilter : public WeightingFilter<1>
{
    FILTER_CLASS(BWeightingFilter)

public:
    BWeightingFilter() : WeightingFilter({158.502}, 1.015) {}
};
