#pragma once

#include "meters/transfer/TransferMeterTrace.h"

#include <vector>

/*
    The phase difference: per band, the phase of Y relative to X in
    radians, within -pi .. pi (a Y that lags X by t seconds reads
    -2 pi f t, wrapped). A band reads the angle of conj(X) Y summed over
    its bins, each weighted by the part of it inside the band
    (SpectrumBinSpan). The averaging is of the unit phasors (their cosines and
    sines, in two averaging channels), and the display shows the angle of
    the mean phasor, so values on both sides of the +-pi seam average to
    pi, not to 0.
*/
class ComparePhaseMeterTrace : public TransferMeterTrace
{
    METER_TRACE_CLASS(ComparePhaseMeterTrace)

public:
    ComparePhaseMeterTrace();

protected:
    void analyzeBins(const SpectrumTransform &x, const SpectrumTransform &y, float *values,
                     quint64 bins) noexcept override;
    float bandValue(const SpectrumBinSpan &span, const float *values) const noexcept override;
    void showBands(const float *bands, quint64 count) noexcept override;

private:
    // Per bin, conj(X) Y of the latest analysis.
    std::vector<float> crossReal_;
    std::vector<float> crossImaginary_;
    std::vector<float> cosines_;
    std::vector<float> sines_;
    std::vector<float> meanCosines_;
    std::vector<float> meanSines_;
    std::vector<float> angles_;
};
