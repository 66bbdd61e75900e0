#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The goniometer's window controller: new windows are 337 by 337 points
    and keep a square figure. Main thread only.
*/
class LissajousMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(LissajousMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(337, 337); }
    QSizeF aspectRatio() const override { return QSizeF(1, 1); }
};
