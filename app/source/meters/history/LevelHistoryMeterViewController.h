#pragma once

#include "meters/measure/HistoryViewController.h"

class HistoryMeter;

/*
    The display of the level history (and, through its axis rule, of the
    other histories on a dB axis): the shared scrolling history on the
    level law (HistoryLevelLaw: square root below -20 dB, linear in dB
    above), the meter's sample rate / T points per second with a time line
    and label every second, level lines every 6 dB, trace-name labels at
    the top left. Line, fill and marker take the gradient's colour at the
    entry. Crosshairs read the age of the entry and its level in dB.
    Main thread only.
*/
class LevelHistoryMeterViewController : public HistoryViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(LevelHistoryMeterViewController)

public:
    double positionForEntry(float entry) const override;
    float gradientLevelForEntry(float entry) const override { return entry; }
    double pointsPerSecond() const override;
    double secondsPerTimeStep() const override { return 1; }
    std::vector<double> gridPositions() const override;
    std::vector<Label> rulerLabels() const override;
    bool crowdsTowardsBottom() const override { return true; }
    bool showsGrid() const override;

    double timeForPosition(double x) const override;
    float levelForPosition(double y) const override;
    QString stringForYUnits() const override { return QStringLiteral("dB"); }

protected:
    double rulerThickness() const override;
    QStringList displayKeys() const override;
    void traceAreaWidthDidChange(double width) override;
    bool showsLabels() const override { return true; }

    const HistoryMeter *historyMeter() const;
};
