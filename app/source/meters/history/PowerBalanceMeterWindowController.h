#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The power balance's window: a new window's content is 480 by 240
    points, of any shape. Main thread only.
*/
class PowerBalanceMeterWindowController : public MeterWindowController
{
    Q_OBJECT
    METER_WINDOW_CONTROLLER_CLASS(PowerBalanceMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(480, 240); }
};
