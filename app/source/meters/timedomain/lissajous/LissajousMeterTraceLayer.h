#pragma once

#include "meters/layers/base/TraceGLLayer.h"
#include "meters/timedomain/lissajous/LissajousFigure.h"
#include "meters/timedomain/lissajous/LissajousPixelCoverage.h"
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
    layer for drawing only when what it shows differs from the one drawn
    last: the device pixels its lines and dots pass through
    (LissajousPixelCoverage), whichever samples of the block draw them. So
    a paused or silent meter costs no frame, and neither does a steady
    tone, whose new block retraces the same figure from another phase or
    between other points of it. Main thread only.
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

    // Works out the current figure and marks the layer for drawing when the
    // device pixels it covers (at `pixelRatio` pixels a point), its colour,
    // style or size changed.
    void update(double pixelRatio);

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    // The current figure (none without a trace or meter).
    Figure currentFigure() const;

    LissajousMeter *meter_ = nullptr;
    Figure figure_; // what `update` found for the next frame
    LissajousPixelCoverage coverage_; // the figure's pixels, kept between frames
    bool preparedForFrame_ = false;
    ZEPPictureKey key_;
    std::vector<float> c0_, c1_;
};
