/*
 * Turns each pair of spectra into a cross spectrum per bin, and each band of that into an angle.
 * analyzeBins() overwrites the cross spectrum that bandValue() reads, so it has to run first; the
 * values buffer stays unused. showBands() shows the angles directly or, while averaging, by way of
 * their cosines and sines.
 */
#include "meters/transfer/ComparePhaseMeterTrace.h"

#include "audio/ZEPRealFFT.h"
#include "meters/measure/SpectrumBinSpan.h"
#include "meters/measure/SpectrumTransform.h"

#include <cmath>

REGISTER_METER_TRACE(ComparePhaseMeterTrace)

ComparePhaseMeterTrace::ComparePhaseMeterTrace()
    : TransferMeterTrace(2),
      crossReal_(bandCapacity),
      crossImaginary_(bandCapacity),
      cosines_(bandCapacity),
      sines_(bandCapacity),
      meanCosines_(bandCapacity),
      meanSines_(bandCapacity),
      angles_(bandCapacity)
{
}

void ComparePhaseMeterTrace::analyzeBins(const SpectrumTransform &x, const SpectrumTransform &y, float *values,
                                         quint64 bins) noexcept
{
    (void)values; // the angles are taken per band
    const float *xr = x.fft().realp();
    const float *xi = x.fft().imagp();
    const float *yr = y.fft().realp();
    const float *yi = y.fft().imagp();
    // Bin 0 packs the Nyquist term beside the DC term: the DC term alone.
    crossReal_[0] = xr[0] * yr[0];
    crossImaginary_[0] = 0.0f;
    for (quint64 k = 1; k < bins; ++k) {
        // X = 1 and Y = -i give a cross term of 0 - 1i, whose angle is -pi/2: Y a quarter turn
        // behind X.
        crossReal_[k] = xr[k] * yr[k] + xi[k] * yi[k];
        crossImaginary_[k] = xr[k] * yi[k] - xi[k] * yr[k];
    }
}

float ComparePhaseMeterTrace::bandValue(const SpectrumBinSpan &span, const float *values) const noexcept
{
    (void)values;
    // The angle of the band's cross spectrum, each bin weighted by the
    // part of it inside the band.
    return std::atan2(span.weightedSum(crossImaginary_.data()), span.weightedSum(crossReal_.data()));
}

void ComparePhaseMeterTrace::showBands(const float *bands, quint64 count) noexcept
{
    // Without averaging, the trip through cosine and sine would only return the same angles.
    if (!isAveragingNow()) {
        show(bands, count);
        return;
    }
    for (quint64 k = 0; k < count; ++k) {
        cosines_[k] = std::cos(bands[k]);
        sines_[k] = std::sin(bands[k]);
    }
    // Cosines and sines need separate channels, or their histories would mix. Equal weights on 170
    // and -170 degrees give a mean cosine of about -0.985 and a mean sine of 0, hence 180 degrees.
    average(0, cosines_.data(), meanCosines_.data(), count);
    average(1, sines_.data(), meanSines_.data(), count);
    for (quint64 k = 0; k < count; ++k)
        angles_[k] = std::atan2(meanSines_[k], meanCosines_[k]);
    show(angles_.data(), count);
}
