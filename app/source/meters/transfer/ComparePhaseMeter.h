#pragma once

#include "meters/transfer/TransferMeter.h"

/*
    The phase difference meter: ComparePhaseMeterTraces drawn from -pi
    (bottom) to pi (top) over the transfer meters' frequency axis. Main
    thread.
*/
class ComparePhaseMeter : public TransferMeter
{
    METER_CLASS(ComparePhaseMeter)

public:
    ComparePhaseMeter() = default;
};
