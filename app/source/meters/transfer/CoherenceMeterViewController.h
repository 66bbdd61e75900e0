#pragma once

#include "meters/transfer/TransferMeterViewController.h"

/*
    The coherence meter's view: coherence from 0 (bottom) to 1 (top),
    rows and ruler labels at the quarters, the crosshairs reading the
    coherence with two decimals and no unit. A trace at 1 or 0 is drawn
    just inside the plot, in sight. Main thread only.
*/
class CoherenceMeterViewController : public TransferMeterViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(CoherenceMeterViewController)

public:
    // The coherence at y points up the plot.
    float coherenceForPosition(double y) const { return amplitudeForPosition(y); }
    QString stringForYUnits() const override { return {}; }
    QString stringForYPosition(double y) const override;
    QString stringForDeltaY1Position(double y1, double y2) const override;

protected:
    std::pair<double, double> amplitudeRange() const override { return {0.0, 1.0}; }
    std::optional<std::pair<double, double>> traceAxis() const override { return std::pair{0.0, 1.0}; }
    // Identical channels give 1 everywhere, unrelated ones 0.
    bool valuesReachAxisEnds() const override { return true; }
    void prepareValueAxis(FrequencyGridLayer &grid, AmplitudeRulerLayer &ruler) override;
};
