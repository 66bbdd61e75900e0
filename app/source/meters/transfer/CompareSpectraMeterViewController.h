#pragma once

#include "meters/transfer/TransferMeterViewController.h"

/*
    The spectrum difference meter's view: differences from -amplitudeRange
    (bottom) to +amplitudeRange dB (top), the ruler labelled with the
    signed difference, 0 dB in the middle, the crosshairs reading the size of the
    difference and the louder signal ("12 [X]"; "Y" also where both are
    equal). Main thread only.
*/
class CompareSpectraMeterViewController : public TransferMeterViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(CompareSpectraMeterViewController)

public:
    QString stringForXPosition(double x) const override;
    QString stringForYPosition(double y) const override;
    QString stringForDeltaY1Position(double y1, double y2) const override;

protected:
    QStringList axisKeys() const override;
    std::pair<double, double> amplitudeRange() const override;
    std::optional<std::pair<double, double>> traceAxis() const override;
    void prepareValueAxis(FrequencyGridLayer &grid, AmplitudeRulerLayer &ruler) override;
};
