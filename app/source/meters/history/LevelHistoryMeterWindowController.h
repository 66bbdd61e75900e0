#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The level history's window: a new window's content is 540 by 320
    points, of any shape. Main thread only.
*/
class LevelHistoryMeterWindowController : public MeterWindowController
{
    Q_OBJECT
    METER_WINDOW_CONTROLLER_CLASS(LevelHistoryMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(540, 320); }
};
