#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The SpectrogramMeter's window controller: new windows are 640 by 320
    points and keep no fixed aspect ratio. Main thread only.
*/
class SpectrogramMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(SpectrogramMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(640, 320); }
};
