#include "meters/transfer/CoherenceMeterTrace.h"

#include "audio/ZEPRealFFT.h"
#include "meters/measure/SpectrumBinSpan.h"
#include "meters/measure/SpectrumTransform.h"

#include <algorithm>

REGISTER_METER_TRACE(CoherenceMeterTrace)

CoherenceMeterTrace::CoherenceMeterTrace()
    : TransferMeterTrace(0),
      powersX_(bandCapacity),
      powersY_(bandCapacity),
      crossReal_(bandCapacity),
      crossImaginary_(bandCapacity)
{
}

void CoherenceMeterTrace::restartSums() noexcept
{
    for (std::vector<double> *sums : {&powersX_, &powersY_, &crossReal_, &crossImaginary_})
        std::fill(sums->begin(), sums->end(), 0.0);
    analyses_ = 0;
}

void CoherenceMeterTrace::inputDidChange()
{
    changeUnderTracesLock([this] { restartSums(); });
}

void CoherenceMeterTrace::analyzeBins(const SpectrumTransform &x, const SpectrumTransform &y, float *values,
                                      quint64 bins) noexcept
{
    const float *xr = x.fft().realp();
    const float *xi = x.fft().imagp();
    const float *yr = y.fft().realp();
    const float *yi = y.fft().imagp();
    ++analyses_;
    for (quint64 k = 0; k < bins; ++k) {
        // Bin 0 packs the Nyquist term beside the DC term: the DC term alone.
        const double ar = double(xr[k]);
        const double ai = k > 0 ? double(xi[k]) : 0.0;
        const double br = double(yr[k]);
        const double bi = k > 0 ? double(yi[k]) : 0.0;
        powersX_[k] += ar * ar + ai * ai;
        powersY_[k] += br * br + bi * bi;
        crossReal_[k] += ar * br + ai * bi;
        crossImaginary_[k] += ar * bi - ai * br;
        const double denominator = powersX_[k] * powersY_[k];
        const double cross = crossReal_[k] * crossReal_[k] + crossImaginary_[k] * crossImaginary_[k];
        values[k] = analyses_ >= 2 && denominator > 0 ? float(std::min(cross / denominator, 1.0)) : 0.0f;
    }
}

float CoherenceMeterTrace::bandValue(const SpectrumBinSpan &span, const float *values) const noexcept
{
    return values[span.middle()];
}

void CoherenceMeterTrace::showBands(const float *bands, quint64 count) noexcept
{
    show(bands, count);
}
