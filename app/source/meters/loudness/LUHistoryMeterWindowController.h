#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The loudness history's window: a new window's content is 540 by 320
    points, of any shape. Main thread only.
*/
class LUHistoryMeterWindowController : public MeterWindowController
{
    Q_OBJECT
    METER_WINDOW_CONTROLLER_CLASS(LUHistoryMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(540, 320); }
};
