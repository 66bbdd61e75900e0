#pragma once

#include "meters/history/HistoryMeter.h"

/*
    The level history: the level of each trace's channels
    (LevelHistoryMeterTrace) over the last seconds, scrolling from right
    to left. An entry stands for 512 / 2^speed frames above speed 0,
    512 x 4^-speed at and below it; speeds run from -1 (2048 frames) to
    9 (1 frame). Main thread.
*/
class LevelHistoryMeter : public HistoryMeter
{
    METER_CLASS(LevelHistoryMeter)

public:
    LevelHistoryMeter() = default;
};
