#pragma once

#include "meters/layers/base/TraceLayerList.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTraceLayer.h"
#include "meters/window/PlotViewController.h"

#include <QRectF>

#include <memory>
#include <vector>

class OscilloscopeMeter;
class OscilloscopeMeterGridLayer;
class OscilloscopeMeterRulerLayer;
class OscilloscopeMeterTrace;
class ZEPLayer;

/*
    The oscilloscope's view: a ruler strip at the top (as high as the
    ruler size's points, none for "none") over the meter layer, which
    holds the grid, the trace labels, the crosshairs and one trace layer
    per trace, all traces overlaid or each in a lane of its own (the first
    trace on top). The meter's width follows the meter layer's width, one
    frame per point at zoom 0. Every display frame redraws the traces; the
    crosshairs read times ("ms", or "Hz" with the frequency grid) and
    levels in dB within a lane. Main thread only.
*/
class OscilloscopeMeterViewController : public PlotViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(OscilloscopeMeterViewController)

public:
    OscilloscopeMeterViewController();
    ~OscilloscopeMeterViewController() override;

    void updateWithDuration(double duration) override;
    void updateContentsScale() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;

    // The lane of the trace at `index` of `count` in a meter layer of
    // `bounds` (the whole bounds when not separate).
    static QRectF laneFrame(const QRectF &bounds, quint64 index, quint64 count, bool separate) noexcept;

    // Readouts of the crosshairs (positions in the meter layer's points).
    double timeForPosition(double x) const noexcept;
    double decibelsForPosition(double y) const noexcept;
    QString stringForXUnits() const override;
    QString stringForYUnits() const override;
    QString stringForXPosition(double x) const override;
    QString stringForYPosition(double y) const override;
    QString stringForDeltaX1Position(double x1, double x2) const override;
    QString stringForDeltaY1Position(double y1, double y2) const override;

    OscilloscopeMeterRulerLayer *rulerLayer() const noexcept { return rulerLayer_.get(); }
    const std::vector<std::shared_ptr<OscilloscopeMeterTraceLayer>> &traceLayers() const noexcept
    {
        return traceLayers_.layers();
    }

protected:
    void observeMeter(Meter &meter, ZEPObservations &observations) override;
    void tracesDidChange(const ZEPObservedChange &change) override;
    void createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer) override;
    void createTraceLayers(ZEPLayer &meterLayer) override;
    void destroyFamilyLayers() override;

private:
    OscilloscopeMeter *oscilloscope() const noexcept;
    void relayout();
    bool isFrequencyGrid() const noexcept;

    std::shared_ptr<OscilloscopeMeterGridLayer> gridLayer_;
    std::shared_ptr<OscilloscopeMeterRulerLayer> rulerLayer_;
    TraceLayerList<OscilloscopeMeterTraceLayer, OscilloscopeMeterTrace, OscilloscopeMeter> traceLayers_;
};
