#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The oscilloscope's window controller: new windows are 480 by 384
    points. Main thread only.
*/
class OscilloscopeMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(OscilloscopeMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(480, 384); }
};
