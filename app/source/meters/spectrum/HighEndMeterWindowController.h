#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The HighEndMeter's window controller: new windows are 640 by 320
    points and keep no fixed aspect ratio. Main thread only.
*/
class HighEndMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(HighEndMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(640, 320); }
};
