#pragma once

#include "foundation/ZEPObservations.h"
#include "ui/ZEPOpenGLLayer.h"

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
    The layer hides with its trace. Main thread only.
*/
class OscilloscopeMeterTraceLayer : public ZEPOpenGLLayer
{
public:
    OscilloscopeMeterTraceLayer();
    ~OscilloscopeMeterTraceLayer() override;

    const std::shared_ptr<OscilloscopeMeterTrace> &trace() const noexcept { return trace_; }
    // Keeps the trace and follows its "hidden" (null detaches).
    void setTrace(const std::shared_ptr<OscilloscopeMeterTrace> &trace);
    OscilloscopeMeter *meter() const noexcept { return meter_; }
    void setMeter(OscilloscopeMeter *meter) noexcept { meter_ = meter; }

    // The strip's points in a lane of `bounds` for the window's samples;
    // never more than the window's capacity, whatever the zoom.
    static std::vector<QPointF> stripPoints(const DisplayChannels &display, const QRectF &bounds, double zoomHorizontal,
                                            double zoomVertical);

protected:
    void drawGL(const QRectF &rectInPixels) override;

private:
    std::shared_ptr<OscilloscopeMeterTrace> trace_;
    OscilloscopeMeter *meter_ = nullptr;
    std::vector<QPointF> points_;
    ZEPObservations observations_; // last: ends before the rest goes
};
