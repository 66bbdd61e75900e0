#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <QString>

#include <memory>
#include <vector>

class LevelMeter;
class LevelMeterBarLayerMask;
class LevelMeterTrace;
class LevelMeterTraceLayer;
class MeterTrace;

/*
    One bar of the bar level meter: a grey frame with a segmented
    background, the over indicator (a small frame with two segments) right
    of it, and one LevelMeterTraceLayer for every trace of the meter that
    names this bar by its identifier. Triangle pointers lie above the other
    traces' fills.

    The layer follows the meter's "traces" and each trace's "barIdentifier"
    and "style": trace layers come and go as traces join, leave or move
    between bars. A missing identifier on either side names no bar.
    Main thread only.
*/
class LevelMeterBarLayer : public ZEPLayer
{
public:
    LevelMeterBarLayer();
    ~LevelMeterBarLayer() override;

    // The meter (not owned); setting it rebuilds the trace layers.
    LevelMeter *meter() const noexcept { return meter_; }
    void setMeter(LevelMeter *meter);
    // The identifier of the bar drawn.
    const QString &barIdentifier() const noexcept { return barIdentifier_; }
    void setBarIdentifier(const QString &identifier) { barIdentifier_ = identifier; }

    // Appends a trace layer for the trace (shown by the next restacking).
    void createLayerForTrace(const std::shared_ptr<LevelMeterTrace> &trace);
    // Removes every trace layer of the trace.
    void destroyLayerForTrace(const LevelMeterTrace *trace);
    // Restacks the trace layers: fills first, then triangle pointers, each
    // group in creation order.
    void updateLayerOrder();
    // Updates every trace layer for its trace's value; once per frame.
    void update();

    const std::vector<std::shared_ptr<LevelMeterTraceLayer>> &traceLayers() const noexcept { return traceLayers_; }
    const std::shared_ptr<ZEPLayer> &frameLayer() const noexcept { return frameLayer_; }
    const std::shared_ptr<ZEPLayer> &tracesLayer() const noexcept { return tracesLayer_; }
    const std::shared_ptr<ZEPLayer> &overFrameLayer() const noexcept { return overFrameLayer_; }

protected:
    void layoutSublayers() override;

private:
    bool namesThisBar(const QString &identifier) const noexcept;
    void beginObservingTrace(const std::shared_ptr<LevelMeterTrace> &trace);
    void endObservingTrace(MeterTrace &trace);
    void endObservingMeter();
    void tracesDidChange(const ZEPObservedChange &change);
    void barIdentifierDidChange(const std::shared_ptr<LevelMeterTrace> &trace, const ZEPObservedChange &change);

    LevelMeter *meter_ = nullptr;
    QString barIdentifier_;
    std::shared_ptr<ZEPLayer> frameLayer_;
    std::shared_ptr<LevelMeterBarLayerMask> backgroundLayer_;
    std::shared_ptr<ZEPLayer> tracesLayer_;
    std::shared_ptr<ZEPLayer> overFrameLayer_;
    std::shared_ptr<ZEPLayer> overSegment1Layer_;
    std::shared_ptr<ZEPLayer> overSegment2Layer_;
    std::vector<std::shared_ptr<LevelMeterTraceLayer>> traceLayers_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
