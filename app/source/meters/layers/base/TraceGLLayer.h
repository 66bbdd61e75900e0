#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/model/MeterTrace.h"
#include "ui/layers/ZEPOpenGLLayer.h"

#include <memory>

class QColor;

/*
    The base of the layers that draw one trace with OpenGL in the trace's
    colour: `beginTraceDrawing` sets up the blended, smoothed drawing in
    that colour, the same for every such layer.
*/
class TraceGLLayerBase : public ZEPOpenGLLayer
{
protected:
    // Blending and line smoothing on, the colour current; gives the
    // functions to draw with. Inside drawGL only.
    QOpenGLFunctions_2_1 *beginTraceDrawing(const QColor &color);
};

/*
    A trace layer that keeps its trace and hides with it: `setTrace`
    follows the trace's "hidden" (null detaches). Main thread only.
*/
template <class Trace>
class TraceGLLayer : public TraceGLLayerBase
{
public:
    const std::shared_ptr<Trace> &trace() const noexcept { return trace_; }

    void setTrace(const std::shared_ptr<Trace> &trace)
    {
        observations_.clear();
        trace_ = trace;
        if (!trace_)
            return;
        setHidden(trace_->isHidden());
        observations_.observe(*trace_, MeterTrace::Key::hidden,
                              [this](const ZEPObservedChange &) { setHidden(trace_ && trace_->isHidden()); });
    }

private:
    std::shared_ptr<Trace> trace_;
    ZEPObservations observations_; // last: ends before the trace goes
};
