/*
 * Keeps a needle's visibility in step with its trace through one observation, replaced on every
 * `setTrace`.
 */
#include "meters/layers/dial/NeedleLayer.h"

#include "meters/model/MeterTrace.h"

NeedleLayer::~NeedleLayer()
{
    setTrace(nullptr);
}

void NeedleLayer::setTrace(const std::shared_ptr<MeterTrace> &trace)
{
    // Comes first, while `trace_` still holds the observed trace.
    observations_.clear();
    trace_ = trace;
    if (!trace_)
        return;
    setHidden(trace_->isHidden());
    observations_.observe(*trace_, MeterTrace::Key::hidden, [this](const ZEPObservedChange &) {
        if (trace_)
            setHidden(trace_->isHidden());
    });
}
