#pragma once

#include "foundation/ZEPObservations.h"
#include "meters/timedomain/LissajousFigure.h"
#include "ui/ZEPOpenGLLayer.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

class DisplayChannels;
class LissajousMeter;
class LissajousMeterTrace;

/*
    One goniometer figure drawn with OpenGL over the whole square: the
    trace's newest block as points or lines (a strip for "xy" and
    "vector", spokes for the stereographs) in the trace's colour, scaled
    by the meter's zoom or fitted to the block (LissajousFigure). A silent
    block under autozoom draws nothing. The layer hides with its trace.
    Main thread only.
*/
class LissajousMeterTraceLayer : public ZEPOpenGLLayer
{
public:
    LissajousMeterTraceLayer();
    ~LissajousMeterTraceLayer() override;

    const std::shared_ptr<LissajousMeterTrace> &trace() const noexcept { return trace_; }
    void setTrace(const std::shared_ptr<LissajousMeterTrace> &trace);
    LissajousMeter *meter() const noexcept { return meter_; }
    void setMeter(LissajousMeter *meter) noexcept { meter_ = meter; }

    // What one drawing of the figure is made of, in the -1 ... 1 square.
    struct Figure
    {
        std::vector<QPointF> points; // the strip or the dots
        std::vector<QLineF> spokes; // the stereographs' lines
    };
    static Figure figure(const DisplayChannels &display, LissajousFigure::Mode mode, bool lines, double zoom,
                         bool autozoom);

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    std::shared_ptr<LissajousMeterTrace> trace_;
    LissajousMeter *meter_ = nullptr;
    std::vector<float> c0_, c1_;
    ZEPObservations observations_; // last: ends before the rest goes
};
