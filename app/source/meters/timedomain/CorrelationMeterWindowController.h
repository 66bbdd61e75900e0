#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The correlation history's window controller: new windows are 480 by 240
    points. Main thread only.
*/
class CorrelationMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(CorrelationMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(480, 240); }
};
