/*
 * Takes the level difference of two magnitude spectra in dB per bin, then its mean over each band,
 * then the average over time. The values buffer carries the differences from analyzeBins() to
 * bandValue().
 */
#include "meters/transfer/CompareSpectraMeterTrace.h"

#include "meters/measure/SpectrumBinSpan.h"
#include "meters/measure/SpectrumTransform.h"

#include <cmath>

REGISTER_METER_TRACE(CompareSpectraMeterTrace)

CompareSpectraMeterTrace::CompareSpectraMeterTrace() : TransferMeterTrace(1), mean_(bandCapacity) {}

void CompareSpectraMeterTrace::analyzeBins(const SpectrumTransform &x, const SpectrumTransform &y, float *values,
                                           quint64 bins) noexcept
{
    const float *mx = x.magnitudes();
    const float *my = y.magnitudes();
    for (quint64 k = 0; k < bins; ++k) {
        // log10(0) is minus infinity and would swamp the band's mean and the average after it.
        const float lx = mx[k] != 0.0f ? std::log10(mx[k]) : 0.0f;
        const float ly = my[k] != 0.0f ? std::log10(my[k]) : 0.0f;
        // Magnitudes of 10 for X and 1 for Y give (1 - 0) x 20 = +20 dB.
        values[k] = (lx - ly) * 20.0f;
    }
}

float CompareSpectraMeterTrace::bandValue(const SpectrumBinSpan &span, const float *values) const noexcept
{
    return span.weightedMean(values);
}

void CompareSpectraMeterTrace::showBands(const float *bands, quint64 count) noexcept
{
    average(0, bands, mean_.data(), count);
    show(mean_.data(), count);
}
