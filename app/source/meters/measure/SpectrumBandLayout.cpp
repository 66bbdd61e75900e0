#include "meters/measure/SpectrumBandLayout.h"

#include <algorithm>

std::unique_ptr<SpectrumBandLayout> SpectrumBandLayout::bins(quint64 count, quint64 fftLength)
{
    std::vector<SpectrumBandValue::Reading> readings(count);
    const quint64 binCount = std::min(count, fftLength / 2);
    for (quint64 k = 0; k < binCount; ++k)
        readings[k] = {SpectrumBinSpan::bin(k), 0, true, false};
    return std::unique_ptr<SpectrumBandLayout>(new SpectrumBandLayout(fftLength, std::move(readings)));
}

void SpectrumBandLayout::fill(const SpectrumBandValue &values, float *bands, quint64 count) const noexcept
{
    if (values.fftLength() != fftLength_)
        return;
    const quint64 laid = std::min(count, bandCount());
    for (quint64 k = 0; k < laid; ++k)
        bands[k] = values.value(readings_[k]);
    std::fill(bands + laid, bands + count, 0.0f);
}
