#pragma once

#include "meters/layers/base/TraceGLLayer.h"
#include "meters/timedomain/lissajous/LissajousFigure.h"
#include "meters/timedomain/lissajous/LissajousFigureDrawing.h"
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
    trace's newest span (a period of its lowest tone) as points or lines
    (a strip for "xy" and "vector", spokes for the stereographs) in the
    trace's colour, scaled by the meter's zoom or fitted to the span
    (LissajousFigure). A silent span under autozoom draws nothing. Of the
    figure only what runs over device pixels none before it covered is
    drawn, as strips whose vertices lie about a pixel apart
    (LissajousFigureDrawing): a span retraces much of itself, so drawing
    costs about the pixels the figure covers however long the span, and
    a low tone's steps, shorter than a pixel, still join into one line.
    The layer hides with its trace.
    `update` (every display frame) works out the figure and marks the
    layer for drawing only when what it shows differs from the one drawn
    last: the device pixels its lines and dots pass through
    (LissajousPixelCoverage), whichever samples of the span draw them,
    each farther than a quarter of a pixel from the other figure's lines
    (LissajousFigureDrawing::nearness). So a paused or silent meter costs
    no frame, and neither does a steady tone at any window size, whose
    newest span retraces the same figure from another phase or between
    other points of it. Main thread only.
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
        bool lines = true; // the points are a strip, not dots
    };
    static Figure figure(const DisplayChannels &display, LissajousFigure::Mode mode, bool lines, double zoom,
                         bool autozoom);

    // Works out the current figure and marks the layer for drawing when the
    // device pixels it covers (at `pixelRatio` pixels a point) lie apart
    // from those drawn, or its colour, style or size changed.
    void update(double pixelRatio);
    // What `update` found to draw.
    const LissajousFigureDrawing &drawing() const noexcept { return drawing_; }

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    // Works out the current figure (none without a trace or meter), the
    // pixels it covers and what of it to draw.
    void prepare(double pixelRatio);

    LissajousMeter *meter_ = nullptr;
    std::vector<std::vector<float>> channels_; // the trace's frames, copied anew each frame
    bool lines_ = true; // the figure is lines, not dots
    LissajousFigureDrawing drawing_; // what of the figure is drawn, its pixels kept between frames
    double pixelRatio_ = 1;
    bool preparedForFrame_ = false;
    ZEPPictureKey key_; // the settings and size; the figure is the drawing's to compare
};
