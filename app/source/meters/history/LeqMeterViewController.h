#pragma once

#include "meters/history/LevelHistoryMeterViewController.h"

/*
    The Leq meter's display: the level history's, on the Leq meter's entry
    period, with entries that are power ratios relative to the calibration
    level. An entry v stands where its amplitude sqrt v stands on the
    level law (1 at the top, 0.01, -20 dB, at mid-height) and takes the
    gradient's colour at sqrt v; the level readout is 10 log10 v.
    Main thread only.
*/
class LeqMeterViewController : public LevelHistoryMeterViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(LeqMeterViewController)

public:
    double positionForEntry(float entry) const override;
    float gradientLevelForEntry(float entry) const override;
};
