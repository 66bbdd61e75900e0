#pragma once

#include "meters/level/needle/NeedleMeterTrace.h"

/*
    The trace of the BBC/EBU meter: peak with the "BBCEBU" ballistic by
    default; every trace is a needle trace (a stored "type" is ignored).
    Main thread except `analyze`.
*/
class BBCMeterTrace : public NeedleMeterTrace
{
    METER_TRACE_CLASS(BBCMeterTrace)

public:
    BBCMeterTrace();
};
