#pragma once

#include "meters/layers/history/HistoryTraceLayer.h"

/*
    One power balance trace: each entry shown as a bar one point wide from
    the layer's vertical centre to where the axis places it (up for X
    stronger, down for Y stronger; beyond the layer's edges it is cut; at
    least one device pixel tall, so a balance of 0 shows on the centre), in
    the trace's colour, the newest at the right edge. No marker. It is
    shown while its trace is not hidden. Main thread only.
*/
class PowerBalanceMeterTraceLayer : public HistoryTraceLayer
{
public:
    explicit PowerBalanceMeterTraceLayer(const HistoryAxis &axis);
    ~PowerBalanceMeterTraceLayer() override;

    void update() override;

protected:
    void draw(QPainter &painter) override;
    // The balance trace's entries (it is a two-signal trace, not a
    // history trace).
    const HistoryEntries *shownEntries() const override;
};
