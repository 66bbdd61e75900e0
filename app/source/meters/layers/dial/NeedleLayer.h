#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <memory>

class MeterTrace;

/*
    One needle, or one needle's shadow, of a dial: a thin rectangle filled
    with its background colour, which the dial assembly places, turns and
    colours every frame. It is shown exactly while its trace is not
    hidden (it follows the trace's "hidden"). It keeps its trace alive;
    give it no trace before discarding it. Main thread only.
*/
class NeedleLayer : public ZEPLayer
{
public:
    NeedleLayer() = default;
    ~NeedleLayer() override;

    const std::shared_ptr<MeterTrace> &trace() const noexcept { return trace_; }
    // Stops following the previous trace, keeps the new one (or none),
    // takes its hidden state at once and follows it.
    void setTrace(const std::shared_ptr<MeterTrace> &trace);

    bool isShadow() const noexcept { return isShadow_; }
    void setIsShadow(bool isShadow) noexcept { isShadow_ = isShadow; }

private:
    std::shared_ptr<MeterTrace> trace_;
    bool isShadow_ = false;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
