#pragma once

#include "meters/level/needle/NeedleDialViewController.h"

/*
    The BBC/EBU meter's dial: the "BBCMeterArcLayouts" layout, the PPM law,
    a needle pair for every trace and the title "BBC". Main thread only.
*/
class BBCMeterViewController : public NeedleDialViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(BBCMeterViewController)

public:
    BBCMeterViewController() = default;

    QString dialLayoutName() const override { return QStringLiteral("BBCMeterArcLayouts"); }
    // The PPM law: mark 1 (-32 dB) at 127.5 degrees, mark 4 (-18 dB) almost
    // upright, mark 7 (-6 dB) at 54.6 degrees; values beyond -34 and -3.3
    // stay at the ends, and a value that is not a number stands at the high end.
    double radiansForValue(double value) const override;
    QString dialTitle() const override { return QStringLiteral("BBC"); }
};
