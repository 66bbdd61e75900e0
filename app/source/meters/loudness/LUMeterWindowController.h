#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The loudness dial's window: a new window's content is 320 by 132
    points and keeps that aspect ratio. Main thread only.
*/
class LUMeterWindowController : public MeterWindowController
{
    Q_OBJECT
    METER_WINDOW_CONTROLLER_CLASS(LUMeterWindowController)

public:
    QSize defaultSize() const override { return QSize(320, 132); }
    QSizeF aspectRatio() const override { return QSizeF(320, 132); }
};
