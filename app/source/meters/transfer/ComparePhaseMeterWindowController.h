#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The ComparePhaseMeter's window controller: new windows are 640 by 320
    points and keep no fixed aspect ratio. Main thread only.
*/
class ComparePhaseMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(ComparePhaseMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(640, 320); }
};
