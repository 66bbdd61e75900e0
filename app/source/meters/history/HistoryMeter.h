#pragma once

#include "meters/measure/ScrollingHistoryMeter.h"

/*
    A meter of the history family (the level history, Leq, power
    balance): a scrolling history with a speed and trace-name labels,
    which the family's traces and popovers look for. A member that takes
    other speeds than the histories' names its range and frames per entry.
*/
class HistoryMeter : public ScrollingHistoryMeter
{
protected:
    HistoryMeter() = default;
};
