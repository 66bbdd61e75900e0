#pragma once

#include "meters/filters/ITUR468Filter.h"

// Leq(M) weighting: the BS.468 curve 5.6 dB lower, through its own gains.
class LeqMFilter : public ITUR468Filter
{
    FILTER_CLASS(LeqMFilter)

public:
    LeqMFilter();
};
