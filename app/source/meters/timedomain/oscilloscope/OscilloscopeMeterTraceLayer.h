#pragma once

#include "meters/layers/base/TraceGLLayer.h"
#include "ui/layers/ZEPPictureKey.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

class DisplayChannels;
class OscilloscopeMeter;
class OscilloscopeMeterTrace;

/*
    One oscilloscope trace drawn with OpenGL: a line strip through the
    trace's window, in the trace's colour and line width, across its lane.
    A lane shows min(its width, 2048) / 4^zoomHorizontal frames from the
    window's start (so the trigger point stays at the left edge), the
    window stretched over the lane when the lane is wider than the window
    holds; a sample of 1 / 32^zoomVertical reaches the lane's top edge.
    The layer hides with its trace. `update` (every display frame) works
    out the strip and marks the layer for drawing only when it differs
    from the one drawn last (a paused or steady trace costs no frame).
    Main thread only.
*/
class OscilloscopeMeterTraceLayer : public TraceGLLayer<OscilloscopeMeterTrace>
{
public:
    OscilloscopeMeterTraceLayer();
    ~OscilloscopeMeterTraceLayer() override;

    OscilloscopeMeter *meter() const noexcept { return meter_; }
    void setMeter(OscilloscopeMeter *meter) noexcept { meter_ = meter; }

    // The strip's points in a lane of `bounds` for the window's samples;
    // never more than the window's capacity, whatever the zoom.
    static std::vector<QPointF> stripPoints(const DisplayChannels &display, const QRectF &bounds, double zoomHorizontal,
                                            double zoomVertical);

    // Works out the strip and marks the layer for drawing when it or the
    // colour or line width changed.
    void update();

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    // The strip as drawn: its heights held just beyond the plot.
    std::vector<QPointF> currentPoints() const;

    OscilloscopeMeter *meter_ = nullptr;
    std::vector<QPointF> points_; // what `update` found for the next frame
    bool preparedForFrame_ = false;
    ZEPPictureKey key_;
};
