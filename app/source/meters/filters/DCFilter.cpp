/*
 * Passes on differences between samples with a slowly leaking sum, so a constant input decays to
 * zero; at 48 kHz the factor is 1 - 126 / 48000 = 0.997375.
 */
#include "meters/filters/DCFilter.h"

REGISTER_FILTER(DCFilter)

void DCFilter::updateCoefficients()
{
    if (parameters())
        exchange_.publish({float(1.0 - 126.0 / traceSampleRate())});
}

void DCFilter::process(float *samples, quint64 frames) noexcept
{
    if (frames == 0)
        return;
    exchange_.tryRead(active_);
    if (!isFilterEnabled()) {
        // Equal histories let a later enable start near the last unfiltered sample.
        x_ = y_ = samples[frames - 1];
        return;
    }
    const float c0 = active_[0];
    for (quint64 i = 0; i < frames; ++i) {
        const float in = samples[i];
        y_ = c0 * y_ + (in - x_);
        x_ = in;
        samples[i] = y_;
    }
}

void DCFilter::reset() noexcept
{
    x_ = y_ = 0;
}
