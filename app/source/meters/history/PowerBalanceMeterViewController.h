#pragma once

#include "meters/history/LevelHistoryMeterViewController.h"

class PowerBalanceMeter;

/*
    The power balance meter's display: the shared scrolling history over
    the whole width (no level ruler, no marker), each trace drawn as bars
    around a centre line (PowerBalanceMeterTraceLayer), in a lane of its
    own from the top down or all over the full height, as the meter's
    `displaySeparate` says; a balance b stands at (1 + b x 32^zoom) / 2 of
    its lane's height. The grid has the time lines and a centre line per
    lane; the time ruler's labels start at "1s", a second left of the
    right edge. Crosshairs read the age of the entry and the level
    difference of X over Y the balance at the pointer stands for, in the
    lane under it ("%+.2f" dB: 0 at the centre). Main thread only.
*/
class PowerBalanceMeterViewController : public LevelHistoryMeterViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(PowerBalanceMeterViewController)

public:
    double positionForEntry(float entry) const override;
    std::vector<double> gridPositions() const override;
    std::vector<Label> rulerLabels() const override { return {}; }

    // The balance drawn at a height of a lane (0 bottom, 1 top).
    float balanceForLaneHeight(double height) const;
    float levelForPosition(double y) const override;
    QString stringForYPosition(double y) const override;

protected:
    QStringList displayKeys() const override;
    bool showsLevelRuler() const override { return false; }
    bool showsMarkers() const override { return false; }
    int firstTimeLabel() const override { return 1; }
    std::shared_ptr<HistoryTraceLayer> makeTraceLayer() override;
    QRectF traceLayerFrame(std::size_t index, const QRectF &area) const override;

private:
    const PowerBalanceMeter *balanceMeter() const;
    // The lanes the trace area is cut into: the number of traces when
    // they stand apart, else 1.
    std::size_t laneCount() const;
};
