#pragma once

#include "meters/loudness/LoudnessTrace.h"

/*
    The trace of the loudness dial (LUMeter): the loudness of its bundle in
    LU, published as a float number once per block; gradient "white" by
    default. Main thread except `analyze`.
*/
class LUMeterTrace : public LoudnessTrace
{
    METER_TRACE_CLASS(LUMeterTrace)

public:
    LUMeterTrace();

    // The loudness in LU as a float number.
    QVariant value() const override { return loudness(); }
};
