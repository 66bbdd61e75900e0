#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The CompareSpectraMeter's window controller: new windows are 640 by 320
    points and keep no fixed aspect ratio. Main thread only.
*/
class CompareSpectraMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(CompareSpectraMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(640, 320); }
};
