#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The scrolling waveform's window controller: new windows are 480 by 240
    points. Main thread only.
*/
class WaveformMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(WaveformMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(480, 240); }
};
