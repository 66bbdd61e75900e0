#pragma once

#include "meters/layers/history/HistoryAxis.h"
#include "meters/window/PlotViewController.h"
#include "ui/layers/ZEPLayerView.h"

#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class HistoryGridLayer;
class HistoryRulerLayer;
class HistoryTraceLayer;
class MeterTrace;

/*
    The view controller of a scrolling history display, which the history
    families share: the trace area (right of the level ruler, below the
    time ruler, 20 points short of the right edge for the markers) with
    its grid and one HistoryTraceLayer per trace, and the two rulers,
    each as thick as the meter's ruler size ("none" hides both).

    Crosshairs over the trace area follow the mouse while its button is
    down (the view's mouse and modifier events go to them) and read out
    the age of the entry under the pointer ("s", "%.2f") and the level
    ("%+.1f" in the family's unit, differences "Δ %.1f").

    A family says what its axis is (HistoryAxis), what its ruler size is,
    which of its meter's keys change the grid, the rulers or the layout,
    how positions in the trace area read as time and level, and takes the
    trace area's width in points (the entries its traces show), and
    whether the trace names show as labels at the top left of the trace
    area (sized by the meter's label size). A family may also do without
    the level ruler and the markers' room (the trace area then runs to
    the right edge and the time ruler's labels count from its right end),
    start the time labels at a later second, draw its traces with layers
    of its own and give each trace layer a lane of the trace area; the
    traces' layout is redone whenever traces come or go. Main thread only.
*/
class HistoryViewController : public PlotViewController, public HistoryAxis
{
    Q_OBJECT

public:
    static constexpr double markerWidth = 20;

    HistoryViewController();
    ~HistoryViewController() override;

    void layoutSublayersOfLayer(ZEPLayer *layer) override;
    void updateWithDuration(double duration) override;
    void updateContentsScale() override;

    const std::vector<std::shared_ptr<HistoryTraceLayer>> &traceLayers() const noexcept { return traceLayers_; }
    const std::shared_ptr<HistoryGridLayer> &gridLayer() const noexcept { return gridLayer_; }
    const std::shared_ptr<HistoryRulerLayer> &levelRulerLayer() const noexcept { return levelRuler_; }
    const std::shared_ptr<HistoryRulerLayer> &timeRulerLayer() const noexcept { return timeRuler_; }

    // The readouts under a pointer at x or y of the trace area: the age of
    // the entry (seconds) and the level in the axis's unit.
    virtual double timeForPosition(double x) const = 0;
    virtual float levelForPosition(double y) const = 0;

    // The crosshairs' texts.
    QString stringForXUnits() const override { return QStringLiteral("s"); }
    QString stringForXPosition(double x) const override;
    QString stringForYPosition(double y) const override;
    QString stringForDeltaX1Position(double x1, double x2) const override;
    QString stringForDeltaY1Position(double y1, double y2) const override;

protected:
    // The ruler thickness in points (0 for none).
    virtual double rulerThickness() const = 0;
    // The meter keys whose change redraws the grid and rulers and lays out.
    virtual QStringList displayKeys() const = 0;
    // The width of the trace area changed (points).
    virtual void traceAreaWidthDidChange(double width) = 0;
    // No trace labels unless the family shows them.
    bool showsLabels() const override { return false; }
    // Whether there is a level ruler and room for the markers at the right.
    virtual bool showsLevelRuler() const { return true; }
    virtual bool showsMarkers() const { return true; }
    // The second the time ruler's labels start with.
    virtual int firstTimeLabel() const { return 0; }
    // A layer for a trace (the shared line, fill and marker by default).
    virtual std::shared_ptr<HistoryTraceLayer> makeTraceLayer();
    // The frame of the trace layer at the index (in the order the traces
    // came) within the trace area's bounds: all of them by default.
    virtual QRectF traceLayerFrame(std::size_t index, const QRectF &area) const;

    void observeMeter(Meter &meter, ZEPObservations &observations) override;
    void tracesDidChange(const ZEPObservedChange &change) override;
    void createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer) override;
    void createTraceLayers(ZEPLayer &meterLayer) override;
    void destroyFamilyLayers() override;

private:
    void addTraceLayer(const std::shared_ptr<MeterTrace> &trace);
    void removeTraceLayers(const MeterTrace *trace);
    void redrawAxis();
    // The grid and the two rulers (null before the layers are made).
    std::array<ZEPLayer *, 3> axisLayers() const noexcept;

    std::vector<std::shared_ptr<HistoryTraceLayer>> traceLayers_;
    std::shared_ptr<HistoryGridLayer> gridLayer_;
    std::shared_ptr<HistoryRulerLayer> levelRuler_;
    std::shared_ptr<HistoryRulerLayer> timeRuler_;
};
