#pragma once

#include "meters/transfer/TransferMeterTrace.h"

#include <vector>

/*
    The spectrum difference: per band, how much louder X is than Y in dB
    (positive where X is louder). Per bin 20 (log10 |X| - log10 |Y|), a
    magnitude of exactly 0 taken as 1; a band takes the mean of its bins,
    each weighted by the share of it the band covers. The averaging is of
    the dB values.
*/
class CompareSpectraMeterTrace : public TransferMeterTrace
{
    METER_TRACE_CLASS(CompareSpectraMeterTrace)

public:
    CompareSpectraMeterTrace();

protected:
    void analyzeBins(const SpectrumTransform &x, const SpectrumTransform &y, float *values,
                     quint64 bins) noexcept override;
    float bandValue(const SpectrumBinSpan &span, const float *values) const noexcept override;
    void showBands(const float *bands, quint64 count) noexcept override;

private:
    std::vector<float> mean_;
};
