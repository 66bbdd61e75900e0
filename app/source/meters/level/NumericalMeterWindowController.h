#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The numerical meter's window controller: new windows are 240 by 160
    points and keep no fixed aspect ratio. Main thread only.
*/
class NumericalMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(NumericalMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(240, 160); }
};
