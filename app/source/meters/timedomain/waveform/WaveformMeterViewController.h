#pragma once

#include "meters/layers/base/TraceLayerList.h"
#include "meters/layers/history/HistoryAxis.h"
#include "meters/timedomain/waveform/WaveformMeterTraceLayer.h"
#include "meters/window/PlotViewController.h"

#include <memory>
#include <vector>

class HistoryGridLayer;
class HistoryRulerLayer;
class WaveformMeter;
class WaveformMeterTrace;
class ZEPLayer;

/*
    The scrolling waveform's view: a seconds ruler at the top (as high as
    the ruler size's points; "1s" one second left of the right edge, then
    every second) over the meter layer, which holds the grid (a line every
    second back from the right edge, a zero line at each lane's centre, or
    its bottom when rectified), the trace labels, the crosshairs and one
    trace layer per trace, overlaid or each in a lane of its own (the first
    on top). The meter's width follows the meter layer's width, one entry
    per point. Every display frame redraws the traces; the crosshairs read
    the age of the column ("s") and the level in its lane ("dB").
    Main thread only.
*/
class WaveformMeterViewController : public PlotViewController, public HistoryAxis
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(WaveformMeterViewController)

public:
    WaveformMeterViewController();
    ~WaveformMeterViewController() override;

    void updateWithDuration(double duration) override;
    void updateContentsScale() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;

    // The grid and the ruler's axis (no level ruler; entries are not
    // placed through it).
    double positionForEntry(float entry) const override { return double(entry); }
    float gradientLevelForEntry(float entry) const override { return entry; }
    double pointsPerSecond() const override;
    double secondsPerTimeStep() const override { return 1; }
    std::vector<double> gridPositions() const override;
    std::vector<Label> rulerLabels() const override { return {}; }
    bool showsGrid() const override;

    // Readouts of the crosshairs (positions in the meter layer's points).
    double timeForPosition(double x) const noexcept;
    float decibelsForPosition(double y) const noexcept;
    QString stringForXUnits() const override { return QStringLiteral("s"); }
    QString stringForYUnits() const override { return QStringLiteral("dB"); }
    QString stringForXPosition(double x) const override;
    QString stringForYPosition(double y) const override;
    QString stringForDeltaX1Position(double x1, double x2) const override;
    QString stringForDeltaY1Position(double y1, double y2) const override;

    HistoryRulerLayer *rulerLayer() const noexcept { return rulerLayer_.get(); }
    const std::vector<std::shared_ptr<WaveformMeterTraceLayer>> &traceLayers() const noexcept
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
    WaveformMeter *waveform() const noexcept;
    void relayout();

    std::shared_ptr<HistoryGridLayer> gridLayer_;
    std::shared_ptr<HistoryRulerLayer> rulerLayer_;
    TraceLayerList<WaveformMeterTraceLayer, WaveformMeterTrace, WaveformMeter> traceLayers_;
};
