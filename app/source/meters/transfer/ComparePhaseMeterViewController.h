#pragma once

#include "meters/transfer/TransferMeterViewController.h"

/*
    The phase difference meter's view: phases from -pi (bottom) to pi
    (top), the ruler labelled in signed degrees, 0 in the middle, the
    crosshairs reading the size of the phase in degrees.
    Main thread only.
*/
class ComparePhaseMeterViewController : public TransferMeterViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(ComparePhaseMeterViewController)

public:
    QString stringForYUnits() const override { return QStringLiteral("\u00b0"); }
    QString stringForYPosition(double y) const override;
    QString stringForDeltaY1Position(double y1, double y2) const override;

protected:
    // Degrees for the crosshairs, radians for the traces.
    std::pair<double, double> amplitudeRange() const override { return {-180.0, 180.0}; }
    std::optional<std::pair<double, double>> traceAxis() const override;
    void prepareValueAxis(FrequencyGridLayer &grid, AmplitudeRulerLayer &ruler) override;
};
