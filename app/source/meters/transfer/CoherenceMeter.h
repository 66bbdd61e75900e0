#pragma once

#include "meters/transfer/TransferMeter.h"

/*
    The coherence meter: CoherenceMeterTraces drawn from 0 (bottom) to 1
    (top) over the transfer meters' frequency axis. Main thread.
*/
class CoherenceMeter : public TransferMeter
{
    METER_CLASS(CoherenceMeter)

public:
    CoherenceMeter() = default;
};
