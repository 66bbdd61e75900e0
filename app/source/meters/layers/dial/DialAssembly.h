#pragma once

#include "foundation/observation/ZEPObservations.h"

#include <QString>

#include <memory>
#include <vector>

class ArcLayer;
class LabelsLayer;
class Meter;
class MeterTrace;
class NeedleLayer;
class ZEPLayer;
class ZEPTextLayer;
struct ZEPObservedChange;

/*
    What a needle meter's view controller tells the dial assembly: the
    layout resource, the dial law, how a trace's value reads on the dial,
    which traces get needles, the title, and any layers of its own.
*/
class DialAssemblyDelegate
{
public:
    virtual ~DialAssemblyDelegate() = default;

    // The name of the dial layout resource (without ".plist").
    virtual QString dialLayoutName() const = 0;
    // The dial law: the needle angle for a value in the dial's units.
    virtual double radiansForValue(double value) const = 0;
    // The dial value of a trace whose current value is `traceValue`.
    virtual double dialValueForTraceValue(const MeterTrace &trace, float traceValue) const = 0;
    // Whether an inserted trace gets a needle pair (all do by default).
    virtual bool traceGetsNeedle(const MeterTrace &) const { return true; }
    virtual QString dialTitle() const = 0;

    // The meter's own layers: made after the arcs, laid out after the
    // ticks, updated after the needles on every frame.
    virtual void createExtraLayers(ZEPLayer & /*root*/, double /*contentsScale*/) {}
    virtual void layoutExtraLayers(ZEPLayer & /*root*/, double /*dialWidth*/) {}
    virtual void updateExtraLayers() {}
};

/*
    The dial of a needle meter, built on the view's root layer: the arcs
    and ticks of the delegate's layout resource, the meter's extra layers,
    the title, the trace labels and one needle pair (shadow, then needle)
    per trace inserted after `setMeter`. Every size is a fraction of the
    root's width W, so resizing scales the whole dial; the centre lies
    0.22 W below the bottom edge. Inner labels (the ticks' subtitles) that
    would run together along the arc are hidden, RulerLabelChoice keeping
    the round ones. The arcs, ticks and title stand in one layer, the
    scale, drawn once into an image that every frame composes (the scale
    stands still while the needles move), under the extra layers, the
    labels and the needles.

    A view controller calls, in this order: `setMeter`, `createLayers`,
    `layoutSublayersOfLayer` whenever the root's size changed,
    `updateWithDuration` on every display frame, `destroyLayers` at the
    end (and `setMeter(nullptr)` before it lets the meter go). Traces'
    values are read without a lock (the render thread writes them
    atomically); a frame in which nothing moved changes no layer and
    allocates nothing. Main thread only.
*/
class DialAssembly
{
public:
    explicit DialAssembly(DialAssemblyDelegate &delegate);
    ~DialAssembly();
    DialAssembly(const DialAssembly &) = delete;
    DialAssembly &operator=(const DialAssembly &) = delete;

    Meter *meter() const noexcept { return meter_; }
    // Stops following the current meter's "traces" and follows the new
    // one's (not owned; null for none).
    void setMeter(Meter *meter);

    // Builds the dial on `root` (held, not owned) at `contentsScale`.
    void createLayers(const std::shared_ptr<ZEPLayer> &root, double contentsScale);
    // Places arcs, ticks, extra layers, title and labels for the root's width.
    void layoutSublayersOfLayer(ZEPLayer &root);
    // Turns and colours the needles, then updates the extra layers.
    void updateWithDuration(double duration);
    // Unbinds the labels and needles and removes every layer of the root.
    void destroyLayers();
    // Builds the arcs and ticks again from the delegate's layout (a dial
    // whose scale changed), keeping the needles above them.
    void rebuildArcs();

    const std::vector<std::shared_ptr<ArcLayer>> &arcs() const noexcept { return arcs_; }
    const std::vector<std::shared_ptr<NeedleLayer>> &needles() const noexcept { return needles_; }
    const std::shared_ptr<ZEPTextLayer> &titleLayer() const noexcept { return titleLayer_; }
    // The layer that holds the arcs, ticks and title.
    const std::shared_ptr<ZEPLayer> &scaleLayer() const noexcept { return scaleLayer_; }
    const std::shared_ptr<LabelsLayer> &labelsLayer() const noexcept { return labelsLayer_; }

private:
    // Adds the arcs and their ticks to `scale`.
    void buildArcs(ZEPLayer &scale, double contentsScale);
    void thinSublabels(qreal width);
    void tracesDidChange(const ZEPObservedChange &change);
    void addNeedlePair(const std::shared_ptr<MeterTrace> &trace);
    void removeNeedles(const MeterTrace *trace);
    void turnNeedle(NeedleLayer &needle, double dialWidth, double middleX);

    DialAssemblyDelegate &delegate_;
    Meter *meter_ = nullptr;
    std::weak_ptr<ZEPLayer> root_;
    double contentsScale_ = 1;
    // The arcs, ticks and title: the scale, which stands still, drawn into
    // one image that the frames compose.
    std::shared_ptr<ZEPLayer> scaleLayer_;
    std::vector<std::shared_ptr<ArcLayer>> arcs_;
    std::vector<std::shared_ptr<NeedleLayer>> needles_;
    std::shared_ptr<ZEPTextLayer> titleLayer_;
    std::shared_ptr<LabelsLayer> labelsLayer_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
