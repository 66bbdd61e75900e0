/*
 * Builds the layers of one bar and keeps a trace layer for each trace that names it. setMeter
 * creates the layers for the traces already present and starts observing; after that the observers
 * create, destroy and restack them, layoutSublayers sizes them and update passes each frame on.
 * Set the bar's identifier before the meter: traces are matched when the meter is set and when a
 * change arrives, and setBarIdentifier alone rebuilds nothing.
 */
#include "meters/level/bars/LevelMeterBarLayer.h"

#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterBarLayerMask.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/level/bars/LevelMeterTraceLayer.h"

#include <algorithm>
#include <cmath>

namespace {

QColor barGrey()
{
    return QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f);
}

std::shared_ptr<ZEPLayer> makeOutline()
{
    auto layer = std::make_shared<ZEPLayer>();
    layer->setBorderWidth(1);
    layer->setBorderColor(barGrey());
    layer->setCornerRadius(2);
    return layer;
}

std::shared_ptr<ZEPLayer> makeOverSegment()
{
    auto layer = std::make_shared<ZEPLayer>();
    layer->setBackgroundColor(barGrey());
    return layer;
}

std::shared_ptr<LevelMeterTrace> levelTrace(const QVariant &value)
{
    // Null for a value without a trace and for a trace of another class; the callers skip both.
    return std::dynamic_pointer_cast<LevelMeterTrace>(value.value<std::shared_ptr<MeterTrace>>());
}

} // namespace

LevelMeterBarLayer::LevelMeterBarLayer()
    : frameLayer_(makeOutline()),
      backgroundLayer_(std::make_shared<LevelMeterBarLayerMask>()),
      tracesLayer_(std::make_shared<ZEPLayer>()),
      overFrameLayer_(makeOutline()),
      overSegment1Layer_(makeOverSegment()),
      overSegment2Layer_(makeOverSegment())
{
    backgroundLayer_->setColor(barGrey());
    overFrameLayer_->addSublayer(overSegment1Layer_);
    overFrameLayer_->addSublayer(overSegment2Layer_);
    addSublayer(frameLayer_);
    addSublayer(backgroundLayer_);
    addSublayer(overFrameLayer_);
    addSublayer(tracesLayer_);
}

LevelMeterBarLayer::~LevelMeterBarLayer()
{
    // Destroys the trace layers and ends the observations. It goes through the meter's traces, so
    // a meter that is still set must be alive here.
    setMeter(nullptr);
}

bool LevelMeterBarLayer::namesThisBar(const QString &identifier) const noexcept
{
    // Two null strings compare equal, so without the null tests a trace that names no bar would
    // appear in a bar that has no identifier.
    return !identifier.isNull() && !barIdentifier_.isNull() && identifier == barIdentifier_;
}

void LevelMeterBarLayer::endObservingMeter()
{
    if (!meter_)
        return;
    observations_.forget(*meter_);
    for (const auto &trace : meter_->traces()) {
        // Every trace is forgotten, whichever bar it names, because setMeter observes all level
        // traces.
        endObservingTrace(*trace);
        if (auto level = std::dynamic_pointer_cast<LevelMeterTrace>(trace);
            level && namesThisBar(level->barIdentifier()))
            destroyLayerForTrace(level.get());
    }
}

void LevelMeterBarLayer::setMeter(LevelMeter *meter)
{
    // Must come before meter_ changes, as it unwinds the old meter's traces through that pointer.
    // Setting the same meter again therefore rebuilds its trace layers.
    endObservingMeter();
    meter_ = meter;
    if (!meter_)
        return;
    for (const auto &trace : meter_->traces())
        if (auto level = std::dynamic_pointer_cast<LevelMeterTrace>(trace);
            level && namesThisBar(level->barIdentifier()))
            createLayerForTrace(level);
    updateLayerOrder();
    // Traces of other bars are observed too; otherwise a trace moved to this bar later would go
    // unnoticed.
    for (const auto &trace : meter_->traces())
        if (auto level = std::dynamic_pointer_cast<LevelMeterTrace>(trace))
            beginObservingTrace(level);
    observations_.observe(*meter_, LevelMeter::Key::traces,
                          [this](const ZEPObservedChange &change) { tracesDidChange(change); });
}

void LevelMeterBarLayer::tracesDidChange(const ZEPObservedChange &change)
{
    if (change.kind == ZEPObservedChange::Kind::Removal) {
        for (const QVariant &value : change.oldValues) {
            if (auto trace = levelTrace(value)) {
                if (namesThisBar(trace->barIdentifier()))
                    destroyLayerForTrace(trace.get());
                endObservingTrace(*trace);
            }
        }
    } else if (change.kind == ZEPObservedChange::Kind::Insertion) {
        for (const QVariant &value : change.newValues) {
            if (auto trace = levelTrace(value)) {
                beginObservingTrace(trace);
                if (namesThisBar(trace->barIdentifier()))
                    createLayerForTrace(trace);
            }
        }
        // New trace layers are only in traceLayers_ until this call adds them to tracesLayer_.
        updateLayerOrder();
    }
}

void LevelMeterBarLayer::beginObservingTrace(const std::shared_ptr<LevelMeterTrace> &trace)
{
    // The callback holds the trace weakly, since a shared pointer stored with the observation
    // would keep a removed trace alive.
    const std::weak_ptr<LevelMeterTrace> observed = trace;
    observations_.observe(*trace, LevelMeterTrace::Key::barIdentifier,
                          [this, observed](const ZEPObservedChange &change) {
                              if (auto alive = observed.lock())
                                  barIdentifierDidChange(alive, change);
                          });
    observations_.observe(*trace, LevelMeterTrace::Key::style,
                          [this](const ZEPObservedChange &) { updateLayerOrder(); });
}

void LevelMeterBarLayer::endObservingTrace(MeterTrace &trace)
{
    observations_.forget(trace);
}

void LevelMeterBarLayer::barIdentifierDidChange(const std::shared_ptr<LevelMeterTrace> &trace,
                                                const ZEPObservedChange &change)
{
    // Each bar layer judges the change for itself: when a trace goes from bar A to bar B, A's
    // layer destroys, B's creates and the others do nothing. A missing value reads as a null
    // string, which names no bar.
    const bool wasHere = namesThisBar(change.oldValue.toString());
    const bool isHere = namesThisBar(change.newValue.toString());
    if (wasHere && !isHere) {
        destroyLayerForTrace(trace.get());
        setNeedsLayout();
    } else if (!wasHere && isHere) {
        createLayerForTrace(trace);
        updateLayerOrder();
        setNeedsLayout();
    }
}

void LevelMeterBarLayer::createLayerForTrace(const std::shared_ptr<LevelMeterTrace> &trace)
{
    auto layer = std::make_shared<LevelMeterTraceLayer>();
    // Takes the current size at once; layoutSublayers renews it whenever the bar is laid out.
    layer->setFrame(tracesLayer_->bounds());
    layer->setMeter(meter_);
    layer->setTrace(trace);
    traceLayers_.push_back(layer);
}

void LevelMeterBarLayer::destroyLayerForTrace(const LevelMeterTrace *trace)
{
    const auto ofTrace = [trace](const auto &layer) { return layer->trace().get() == trace; };
    for (const auto &layer : traceLayers_) {
        if (!ofTrace(layer))
            continue;
        layer->removeFromSuperlayer();
        // Clearing the trace also marks the layer: the erase after the loop drops the layers that
        // have none, so the vector isn't changed while it is being walked.
        layer->setTrace(nullptr);
        layer->setMeter(nullptr);
    }
    std::erase_if(traceLayers_, [](const auto &layer) { return !layer->trace(); });
}

void LevelMeterBarLayer::updateLayerOrder()
{
    // All layers are taken out first, so the two passes below decide the whole order. Layers
    // created as fill 1, triangle, fill 2 end up as fill 1, fill 2, triangle.
    for (const auto &layer : traceLayers_)
        layer->removeFromSuperlayer();
    const auto isTriangle = [](const auto &layer) {
        return layer->trace() && layer->trace()->style() == QLatin1String("triangle");
    };
    for (const auto &layer : traceLayers_)
        if (!isTriangle(layer))
            tracesLayer_->addSublayer(layer);
    for (const auto &layer : traceLayers_)
        if (isTriangle(layer))
            tracesLayer_->addSublayer(layer);
    setNeedsLayout();
}

void LevelMeterBarLayer::update()
{
    for (const auto &layer : traceLayers_)
        layer->update();
}

void LevelMeterBarLayer::layoutSublayers()
{
    const qreal width = bounds().width();
    const qreal height = bounds().height();
    // The frame's width 2 * half + 1 is always odd, and so is the inside, 4 less, so the segment
    // columns begin and end on its edges. A width of 201 gives half = 94, a frame of 189 and an
    // inside of 185, with columns at 0, 2 ... 184.
    const qreal half = std::floor(float(width - 12) / 2.0f);
    const QRectF frame(0, 0, 2 * half + 1, height);
    frameLayer_->setFrame(frame);
    const QRectF inside = frame.adjusted(2, 2, -2, -2);
    backgroundLayer_->setFrame(inside);
    tracesLayer_->setFrame(inside);
    // Follows the frame after a gap of 3: with the frame 189 wide it spans 192 to 201.
    overFrameLayer_->setFrame({frame.right() + 3, 0, 9, height});
    // Relative to the over frame: across its 9 points lie border 1, gap 1, segment 2, gap 1,
    // segment 2, gap 1, border 1.
    overSegment1Layer_->setFrame({2, 2, 2, height - 4});
    overSegment2Layer_->setFrame({5, 2, 2, height - 4});
    // Needs the frame given to tracesLayer_ above, whose bounds are read here.
    for (const auto &layer : traceLayers_)
        layer->setFrame(tracesLayer_->bounds());
}
