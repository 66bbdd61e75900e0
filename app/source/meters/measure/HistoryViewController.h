#pragma once

#include "foundation/ZEPObservations.h"
#include "meters/layers/HistoryAxis.h"
#include "meters/window/MeterViewController.h"
#include "ui/ZEPLayerView.h"

#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class HistoryGridLayer;
class HistoryRulerLayer;
class HistoryTraceLayer;
class MeterTrace;
struct ZEPObservedChange;

/*
    The view controller of a scrolling history display, which the history
    families share: the trace area (right of the level ruler, below the
    time ruler, 20 points short of the right edge for the markers) with
    its grid and one HistoryTraceLayer per trace, and the two rulers,
    each as thick as the meter's ruler size ("none" hides both).

    A family says what its axis is (HistoryAxis), what its ruler size is,
    which of its meter's keys change the grid, the rulers or the layout,
    and takes the trace area's width in points (the entries its traces
    show). Main thread only.
*/
class HistoryViewController : public MeterViewController, public HistoryAxis
{
    Q_OBJECT

public:
    static constexpr double markerWidth = 20;

    HistoryViewController();
    ~HistoryViewController() override;

    // Follows the new meter's traces and display keys.
    void setMeter(Meter *meter) override;
    void createLayers() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;
    void updateWithDuration(double duration) override;
    void updateContentsScale() override;
    void destroyLayers() override;

    const std::shared_ptr<ZEPLayer> &meterLayer() const noexcept { return meterLayer_; }
    const std::vector<std::shared_ptr<HistoryTraceLayer>> &traceLayers() const noexcept { return traceLayers_; }
    const std::shared_ptr<HistoryGridLayer> &gridLayer() const noexcept { return gridLayer_; }
    const std::shared_ptr<HistoryRulerLayer> &levelRulerLayer() const noexcept { return levelRuler_; }
    const std::shared_ptr<HistoryRulerLayer> &timeRulerLayer() const noexcept { return timeRuler_; }

protected:
    // The ruler thickness in points (0 for none).
    virtual double rulerThickness() const = 0;
    // The meter keys whose change redraws the grid and rulers and lays out.
    virtual QStringList displayKeys() const = 0;
    // The width of the trace area changed (points).
    virtual void traceAreaWidthDidChange(double width) = 0;

private:
    void tracesDidChange(const ZEPObservedChange &change);
    void addTraceLayer(const std::shared_ptr<MeterTrace> &trace);
    void removeTraceLayers(const MeterTrace *trace);
    void redrawAxis();
    // The grid and the two rulers (null before the layers are made).
    std::array<ZEPLayer *, 3> axisLayers() const noexcept;

    std::shared_ptr<ZEPLayer> meterLayer_;
    std::vector<std::shared_ptr<HistoryTraceLayer>> traceLayers_;
    std::shared_ptr<HistoryGridLayer> gridLayer_;
    std::shared_ptr<HistoryRulerLayer> levelRuler_;
    std::shared_ptr<HistoryRulerLayer> timeRuler_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
