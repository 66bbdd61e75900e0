#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class Label;
class Meter;
class MeterTrace;
struct ZEPObservedChange;

/*
    The row of name tags over a meter's display, one Label per trace,
    filled with the trace's colour. Bind it to its meter with `setMeter`
    before the meter receives its traces: tags are made only for traces
    inserted afterwards, in insertion order. From then on it follows the
    meter's "traces" and "labelSize" and each trace's "name", "hidden",
    "color" and "gradient" by itself, and lays the tags out again when
    its own size changes.

    Tags form a row from the left edge, 2 points in and 2 points apart, at
    the bottom ("bottomLeft", the default) or the top ("topLeft") of the
    layer; hidden tags leave no gap. Label size "none" hides the layer;
    "small", "medium" and "large" scale the tags by 1, 1.5 and 2.

    The owner binds no meter before it releases the layer (the destructor
    does it too, for a meter that is still alive). Main thread only.
*/
class LabelsLayer : public ZEPLayer
{
public:
    static constexpr qreal margin = 2;

    LabelsLayer();
    ~LabelsLayer() override;

    Meter *meter() const noexcept { return meter_; }
    // Stops observing the current meter and its traces, keeps the new one
    // (not owned; null detaches) and observes it and its current traces.
    void setMeter(Meter *meter);

    // "bottomLeft" (default), "topLeft"; anything else puts tags at y 0.
    const QString &corner() const noexcept { return corner_; }
    void setCorner(const QString &corner) { corner_ = corner; }

    void beginObservingTrace(MeterTrace *trace);
    void endObservingTrace(MeterTrace *trace);

    // Shows or hides the layer by the label size and places the tags.
    void updateLayout();

    // The tag size factor of a label size: small 1, medium 1.5, large 2,
    // anything else 1.
    static qreal scalarForLabelSize(const QString &labelSize) noexcept;
    // The centre of a tag of `tagSize` whose left edge is at `x`, in a
    // layer of `bounds`, for `corner`.
    static QPointF tagCenter(const QString &corner, qreal x, QSizeF tagSize, const QRectF &bounds) noexcept;

protected:
    void layoutSublayers() override { updateLayout(); }

private:
    void tracesDidChange(const ZEPObservedChange &change);
    void traceDidChange(MeterTrace *trace, const QString &key);
    void addLabel(MeterTrace *trace);
    void removeLabels(const MeterTrace *trace);
    void colorLabels(const MeterTrace *trace);
    template <class Action>
    void forEachLabel(const MeterTrace *trace, Action action);

    Meter *meter_ = nullptr;
    QString corner_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
