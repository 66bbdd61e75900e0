/*
 * Shows or hides a needle with its trace: the trace's hidden state is copied when the trace is set
 * and again on each change.
 */
#include "meters/layers/NeedleLayer.h"

#include "meters/model/MeterTrace.h"

namespace {
const QString hiddenKey = QStringLiteral("hidden");
}

NeedleLayer::~NeedleLayer()
{
    setTrace(nullptr);
}

void NeedleLayer::setTrace(const std::shared_ptr<MeterTrace> &trace)
{
    // The old trace's observer captures this layer, so it goes before the pointer is replaced.
    if (trace_)
        trace_->removeObserver(this, hiddenKey);
    trace_ = trace;
    if (!trace_)
        return;
    setHidden(trace_->isHidden());
    trace_->addObserver(hiddenKey, this, [this](const ZEPObservedChange &) {
        if (trace_)
            setHidden(trace_->isHidden());
    });
}
