#pragma once

#include "meters/window/MeterViewController.h"

/*
    The SpectrogramMeter's view: the base's display loop, and on every
    layout the panels' width (the whole view's, ruler strip included)
    handed to the meter, whose traces size their pictures from it. The
    panels are not drawn yet. Main thread only.
*/
class SpectrogramMeterViewController : public MeterViewController
{
    METER_VIEW_CONTROLLER_CLASS(SpectrogramMeterViewController)

public:
    void layoutSublayersOfLayer(ZEPLayer *layer) override;
};
