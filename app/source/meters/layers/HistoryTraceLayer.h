#pragma once

#include "foundation/ZEPObservations.h"
#include "ui/ZEPLayer.h"

#include <QColor>
#include <QString>

#include <memory>

class Gradient;
class HistoryAxis;
class HistoryEntries;
class IndicatorLayer;
class MeterTrace;

/*
    One trace of a scrolling history display: the entries shown, one per
    point with the newest at the right edge, as a line (and a fill below
    it), coloured by the trace's gradient (a trace without one: its own
    colour, else white), and a marker just right of the area at the
    newest entry's level. Entries the axis cannot place are
    left out. It is shown while its trace is not hidden.

    `update` (once per display frame) redraws and moves the marker; a
    newest entry the axis cannot place (nothing measured yet) leaves the
    marker where it is. A family that draws its entries otherwise derives
    it, without the marker, and gives its own drawing. The axis is not
    owned and outlives the layer. Main thread.
*/
class HistoryTraceLayer : public ZEPLayer
{
public:
    explicit HistoryTraceLayer(const HistoryAxis &axis);
    ~HistoryTraceLayer() override;

    const std::shared_ptr<MeterTrace> &trace() const noexcept { return trace_; }
    // Stops following the previous trace, keeps the new one (none for no
    // trace; a trace that is no history trace draws nothing) and follows
    // its hidden state.
    void setTrace(const std::shared_ptr<MeterTrace> &trace);
    // Null for a layer without the marker.
    const std::shared_ptr<IndicatorLayer> &indicator() const noexcept { return indicator_; }

    virtual void update();

protected:
    enum class Marker
    {
        Shown,
        None
    };
    HistoryTraceLayer(const HistoryAxis &axis, Marker marker);

    const HistoryAxis &axis() const noexcept { return axis_; }
    void draw(QPainter &painter) override;

private:
    // What the fill draws: the entries shown and their colours.
    struct FillColumns
    {
        const HistoryEntries &entries;
        quint64 count;
        const Gradient *gradient;
        QColor plain;
        const QString &fill;
    };
    void drawFill(QPainter &painter, const FillColumns &columns);

    const HistoryAxis &axis_;
    std::shared_ptr<MeterTrace> trace_;
    std::shared_ptr<IndicatorLayer> indicator_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
