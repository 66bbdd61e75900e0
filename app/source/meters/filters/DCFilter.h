#pragma once

#include "audio/CoefficientExchange.h"
#include "meters/filters/Filter.h"

// A DC blocker: y = c0 y + (in - x), with its pole at 1 - 126 / fs.
// Disabled, the block passes unchanged and x and y follow its last sample.
class DCFilter : public Filter
{
    FILTER_CLASS(DCFilter)

public:
    void process(float *samples, quint64 frames) noexcept override;
    void updateCoefficients() override;
    void reset() noexcept override;

    float c0() const noexcept { return exchange_.latest()[0]; }
    float x() const noexcept { return x_; }
    float y() const noexcept { return y_; }

private:
    CoefficientExchange<1> exchange_;
    CoefficientExchange<1>::Values active_{};
    float x_ = 0;
    float y_ = 0;
};
