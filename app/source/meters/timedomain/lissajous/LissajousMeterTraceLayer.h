#pragma once

#include "meters/layers/base/TraceGLLayer.h"
#include "meters/timedomain/lissajous/LissajousFigure.h"
#include "ui/layers/ZEPPictureKey.h"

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
    `update` (every display frame) works out the figure and marks the
    layer for drawing only when it differs from the one drawn last (a
    paused or silent meter costs no frame). Main thread only.
*/
class LissajousMeterTraceLayer : public TraceGLLayer<LissajousMeterTrace>
{
public:
    LissajousMeterTraceLayer();
    ~LissajousMeterTraceLayer() override;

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

    // Works out the current figure and marks the layer for drawing when it
    // or its colour, style or size changed.
    void update();

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    // The current figure (none without a trace or meter).
    Figure currentFigure() const;

    LissajousMeter *meter_ = nullptr;
    Figure figure_; // what `update` found for the next frame
    bool preparedForFrame_ = false;
    ZEPPictureKey key_;
    std::vector<float> c0_, c1_;
};
