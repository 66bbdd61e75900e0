/*
 * Gathers power and cross-spectrum sums per bin over successive analyses and reduces them to one
 * coherence value per band. analyzeBins() adds to the four sums and counts the analysis;
 * bandValue() reads them through the span's weights and leaves the values buffer unused.
 * showBands() passes the bands on without further averaging, as the running sums already combine
 * the analyses.
 */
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
    // Sums and count go back to zero together: with a stale count, bandValue() would accept a
    // single new analysis, whose coherence in any one bin is 1 however unrelated the signals are.
    for (std::vector<double> *sums : {&powersX_, &powersY_, &crossReal_, &crossImaginary_})
        std::fill(sums->begin(), sums->end(), 0.0);
    analyses_ = 0;
}

void CoherenceMeterTrace::inputDidChange()
{
    // restartSums() takes no lock of its own, so the restart is wrapped here.
    changeUnderTracesLock([this] { restartSums(); });
}

void CoherenceMeterTrace::analyzeBins(const SpectrumTransform &x, const SpectrumTransform &y, float *values,
                                      quint64 bins) noexcept
{
    (void)values; // the coherence is taken per band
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
        // X = 1 and Y = 2i add 1 and 4 to the powers and 2i to the cross sum: 4 / (1 x 4) = 1. If
        // the next analysis has Y = -2i, the cross sum cancels to 0 while the powers reach 2 and
        // 8, so the coherence falls to 0.
        powersX_[k] += ar * ar + ai * ai;
        powersY_[k] += br * br + bi * bi;
        crossReal_[k] += ar * br + ai * bi;
        crossImaginary_[k] += ar * bi - ai * br;
    }
}

float CoherenceMeterTrace::bandValue(const SpectrumBinSpan &span, const float *values) const noexcept
{
    (void)values;
    if (analyses_ < 2)
        return 0.0f;
    // The band's powers and cross spectrum, each bin weighted by the part
    // of it inside the band.
    const double denominator = span.weightedSum(powersX_.data()) * span.weightedSum(powersY_.data());
    const double real = span.weightedSum(crossReal_.data());
    const double imaginary = span.weightedSum(crossImaginary_.data());
    // Rounding can lift the quotient slightly above 1, hence the cap; a zero denominator is never
    // divided by.
    return denominator > 0 ? float(std::min((real * real + imaginary * imaginary) / denominator, 1.0)) : 0.0f;
}

void CoherenceMeterTrace::showBands(const float *bands, quint64 count) noexcept
{
    show(bands, count);
}
