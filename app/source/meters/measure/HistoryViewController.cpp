/*
 * Builds and lays out the layers of a scrolling history: a grid with one layer per trace above it
 * in the meter layer, and two rulers beside them in the root layer. The axis layers must be made
 * before the trace layers, which take their scale from the grid and their stacking position from
 * its place at the bottom. Later arrivals and departures of traces come in as observed changes and
 * end in a redraw of the axis and a new layout. Layout derives every frame from the ruler
 * thickness and the subclass's choices, then reports the resulting trace width to the subclass.
 */
#include "meters/measure/HistoryViewController.h"

#include "foundation/observation/ZEPObservable.h"
#include "foundation/text/ZEPFormat.h"
#include "meters/layers/history/HistoryGridLayer.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/layers/history/HistoryTraceLayer.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/model/Meter.h"
#include "ui/layers/ZEPLayerView.h"

#include <cmath>

HistoryViewController::HistoryViewController() = default;

HistoryViewController::~HistoryViewController()
{
    // Started here because, once this destructor has finished, a virtual call can no longer reach
    // this class's destroyFamilyLayers and the layer members are gone.
    destroyLayers();
}

void HistoryViewController::observeMeter(Meter &meter, ZEPObservations &observations)
{
    // The subclass names the keys; whichever of them changes, the response is the same full redraw
    // of the axis with a new layout.
    observations.observe(meter, displayKeys(), [this](const ZEPObservedChange &) { redrawAxis(); });
}

void HistoryViewController::createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer)
{
    const double scale = view()->devicePixelRatioF();
    gridLayer_ = std::make_shared<HistoryGridLayer>(*this);
    gridLayer_->setGridContentsScale(scale);
    // Added before any trace layer, so the grid takes the bottom place that addTraceLayer counts
    // from when it inserts at 1 and up.
    meterLayer.addSublayer(gridLayer_);
    levelRuler_ = std::make_shared<HistoryRulerLayer>(*this, HistoryRulerLayer::Edge::Level);
    timeRuler_ = std::make_shared<HistoryRulerLayer>(*this, HistoryRulerLayer::Edge::Time);
    // The origin is handed over only here, so showsMarkers() and firstTimeLabel() must already
    // give their final answers when the layers are made.
    timeRuler_->setTimeOrigin(showsMarkers() ? markerWidth : 0, firstTimeLabel());
    for (const auto &ruler : {levelRuler_, timeRuler_}) {
        ruler->setContentsScale(scale);
        root.addSublayer(ruler);
    }
}

void HistoryViewController::createTraceLayers(ZEPLayer &)
{
    // Covers the traces the meter already has; those added later arrive through tracesDidChange.
    if (meter())
        for (const auto &trace : meter()->traces())
            addTraceLayer(trace);
    const double scale = view()->devicePixelRatioF();
    if (labelsLayer())
        labelsLayer()->setContentsScale(scale);
    crosshairsLayer()->setContentsScale(scale);
    // The frames given so far are provisional; the layout pass sets the final ones.
    view()->layer()->setNeedsLayout();
}

QString HistoryViewController::stringForXPosition(double x) const
{
    return ZEPStringWithFormat(QStringLiteral("%.2f"), timeForPosition(x));
}

QString HistoryViewController::stringForYPosition(double y) const
{
    return ZEPStringWithFormat(QStringLiteral("%+.1f"), double(levelForPosition(y)));
}

QString HistoryViewController::stringForDeltaX1Position(double x1, double x2) const
{
    // Both positions are converted before subtracting, so the difference holds even where the axis
    // is not linear, and its sign is dropped.
    return ZEPStringWithFormat(QStringLiteral("%.2f"), std::abs(timeForPosition(x2) - timeForPosition(x1)));
}

QString HistoryViewController::stringForDeltaY1Position(double y1, double y2) const
{
    return ZEPStringWithFormat(QStringLiteral("Δ %.1f"), double(std::abs(levelForPosition(y2) - levelForPosition(y1))));
}

void HistoryViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    // Layout can be asked for before the layers exist, and everything below relies on them.
    if (!layer || !meterLayer())
        return;
    const QRectF area = layer->bounds();
    const double ruler = rulerThickness();
    const double levelRuler = showsLevelRuler() ? ruler : 0.0;
    const double markers = showsMarkers() ? markerWidth : 0.0;
    // In a 400 x 300 area with rulers of 30 and markers of 20, the traces get x 30, width 350 and
    // height 270. The lower limit of 0 keeps a very small window from giving negative sizes.
    const QRectF traces(levelRuler, 0, std::max(0.0, area.width() - levelRuler - markers),
                        std::max(0.0, area.height() - ruler));
    meterLayer()->setFrame(traces);
    const QRectF bounds = meterLayer()->bounds();
    gridLayer_->setFrame(bounds);
    // Frames are computed again for every index, because a subclass may divide the area by the
    // number of traces.
    for (std::size_t index = 0; index < traceLayers_.size(); ++index)
        traceLayers_[index]->setFrame(traceLayerFrame(index, bounds));
    placeOverlays(bounds);
    // The level ruler can be hidden alone, when the subclass has none; a thickness of 0 hides
    // both.
    levelRuler_->setHidden(levelRuler <= 0);
    timeRuler_->setHidden(ruler <= 0);
    levelRuler_->setFrame({0, 0, levelRuler, area.height()});
    // The ruler's frame runs the full height, including the corner beside the time ruler, so it
    // has to be told separately how much of that height carries levels.
    levelRuler_->setTraceAreaHeight(traces.height());
    // Spans the markers' room as well as the traces: in the example above it starts at x 30, y 270
    // and is 370 wide, 20 more than the traces.
    timeRuler_->setFrame({levelRuler, area.height() - ruler, std::max(0.0, area.width() - levelRuler), ruler});
    traceAreaWidthDidChange(traces.width());
}

void HistoryViewController::updateWithDuration(double)
{
    for (const auto &traceLayer : traceLayers_)
        traceLayer->update();
}

void HistoryViewController::updateContentsScale()
{
    // Without a view there is no device to ask, so the scale falls back to 1.
    const double scale = view() ? view()->devicePixelRatioF() : 1.0;
    for (ZEPLayer *layer : axisLayers())
        if (layer)
            layer->setContentsScale(scale);
    // The grid takes the scale through a setter of its own in addition to the general one used in
    // the loop.
    if (gridLayer_)
        gridLayer_->setGridContentsScale(scale);
    if (crosshairsLayer())
        crosshairsLayer()->setContentsScale(scale);
    if (labelsLayer())
        labelsLayer()->setContentsScale(scale);
    for (const auto &traceLayer : traceLayers_)
        traceLayer->setContentsScale(scale);
}

void HistoryViewController::destroyFamilyLayers()
{
    for (const auto &traceLayer : traceLayers_) {
        // Letting go of the trace first means a layer still held elsewhere no longer refers to it.
        traceLayer->setTrace(nullptr);
        traceLayer->removeFromSuperlayer();
    }
    traceLayers_.clear();
    // The rulers sit in the root layer, not in the meter layer, so they are taken out one by one;
    // either may be null if the layers were never made.
    for (ZEPLayer *ruler : {static_cast<ZEPLayer *>(levelRuler_.get()), static_cast<ZEPLayer *>(timeRuler_.get())})
        if (ruler)
            ruler->removeFromSuperlayer();
    gridLayer_.reset();
    levelRuler_.reset();
    timeRuler_.reset();
}

std::array<ZEPLayer *, 3> HistoryViewController::axisLayers() const noexcept
{
    return {gridLayer_.get(), levelRuler_.get(), timeRuler_.get()};
}

void HistoryViewController::tracesDidChange(const ZEPObservedChange &change)
{
    // Other kinds of change add or remove no layer here and lead only to the redraw below.
    if (change.kind == ZEPObservedChange::Kind::Insertion) {
        for (const QVariant &value : change.newValues)
            addTraceLayer(value.value<std::shared_ptr<MeterTrace>>());
    } else if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues)
            removeTraceLayers(value.value<std::shared_ptr<MeterTrace>>().get());
    }
    // Lanes and the grid may follow the number of traces.
    redrawAxis();
}

std::shared_ptr<HistoryTraceLayer> HistoryViewController::makeTraceLayer()
{
    return std::make_shared<HistoryTraceLayer>(*this);
}

QRectF HistoryViewController::traceLayerFrame(std::size_t, const QRectF &area) const
{
    return area;
}

void HistoryViewController::addTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    if (!meterLayer() || !trace)
        return;
    // One layer per trace: a trace reported again, for instance after createTraceLayers has
    // already covered it, is ignored.
    for (const auto &traceLayer : traceLayers_)
        if (traceLayer->trace() == trace)
            return;
    std::shared_ptr<HistoryTraceLayer> traceLayer = makeTraceLayer();
    traceLayer->setTrace(trace);
    traceLayer->setContentsScale(gridLayer_->contentsScale());
    // The count before the push is the index the new layer is about to get, so this matches what
    // the layout pass will ask for.
    traceLayer->setFrame(traceLayerFrame(traceLayers_.size(), meterLayer()->bounds()));
    // Under the labels and the crosshairs, over the grid and the traces before it.
    meterLayer()->insertSublayer(traceLayer, qsizetype(1 + traceLayers_.size()));
    traceLayers_.push_back(traceLayer);
}

void HistoryViewController::removeTraceLayers(const MeterTrace *trace)
{
    // Compared by address, which stays valid because the caller's change still holds the trace.
    // Layers after a removed one move down an index, and the layout that follows gives them their
    // new frames.
    std::erase_if(traceLayers_, [trace](const std::shared_ptr<HistoryTraceLayer> &traceLayer) {
        if (traceLayer->trace().get() != trace)
            return false;
        traceLayer->removeFromSuperlayer();
        traceLayer->setTrace(nullptr);
        return true;
    });
}

void HistoryViewController::redrawAxis()
{
    for (ZEPLayer *layer : axisLayers())
        if (layer)
            layer->setNeedsDisplay();
    // Marking the layers redraws their contents only; a changed ruler size or lane also needs the
    // frames computed again.
    if (view())
        view()->layer()->setNeedsLayout();
}
