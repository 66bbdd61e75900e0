#pragma once

#include "meters/window/MeterWindowController.h"

/*
    The window controllers of the needle meters: a new window's content is
    320 by 132 points and keeps that aspect ratio. Main thread only.
*/
class NeedleMeterWindowController : public MeterWindowController
{
    Q_OBJECT

public:
    QSize defaultSize() const override { return QSize(320, 132); }
    QSizeF aspectRatio() const override { return QSizeF(320, 132); }
};

class VUMeterWindowController : public NeedleMeterWindowController
{
    Q_OBJECT
    METER_WINDOW_CONTROLLER_CLASS(VUMeterWindowController)
};

class BBCMeterWindowController : public NeedleMeterWindowController
{
    Q_OBJECT
    METER_WINDOW_CONTROLLER_CLASS(BBCMeterWindowController)
};
