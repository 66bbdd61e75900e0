#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <limits>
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

    // The angle the needle was last turned to (not a number before), kept
    // by the dial to tell whether a new value moves it far enough to see.
    double drawnRadians() const noexcept { return drawnRadians_; }
    void setDrawnRadians(double radians) noexcept { drawnRadians_ = radians; }

private:
    std::shared_ptr<MeterTrace> trace_;
    bool isShadow_ = false;
    double drawnRadians_ = std::numeric_limits<double>::quiet_NaN();
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
