#pragma once

#include "meters/loudness/LUScale.h"
#include "meters/measure/HistoryViewController.h"

#include <optional>

class LUHistoryMeter;

/*
    The loudness history's display: the shared scrolling history on a
    linear LU axis (an entry e stands at 20 log10 e LU; zero entries, no
    measurement yet, are left out), ten points a second with a time line
    and label every 5 s, a level line every 3 LU ("plus9") or 6 LU
    ("plus18") and ruler labels "%+.0f" between them ("0" at the target).
    Line and fill take the gradient's colour at the LU value, the marker
    at the entry.
    Main thread only.
*/
class LUHistoryMeterViewController : public HistoryViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(LUHistoryMeterViewController)

public:
    static constexpr double entriesPerSecond = 10;

    double positionForEntry(float entry) const override;
    float gradientLevelForEntry(float entry) const override;
    float markerLevelForEntry(float entry) const override { return entry; }
    double pointsPerSecond() const override { return entriesPerSecond; }
    double secondsPerTimeStep() const override { return 5; }
    std::vector<double> gridPositions() const override;
    std::vector<Label> rulerLabels() const override;
    bool showsGrid() const override;

    // The readouts under a pointer in a trace area of the size given: the
    // age of the entry at x (seconds) and the LU value at y; 0 without a
    // scale or height.
    static double timeForPosition(double x, double areaWidth);
    float decibelsForPosition(double y, double areaHeight) const;
    // The same in the trace area shown.
    double timeForPosition(double x) const override;
    float levelForPosition(double y) const override;
    QString stringForYUnits() const override { return QStringLiteral("dB"); }

protected:
    double rulerThickness() const override;
    QStringList displayKeys() const override;
    void traceAreaWidthDidChange(double width) override;

private:
    const LUHistoryMeter *historyMeter() const;
    std::optional<LUScale::Range> range() const;
};
