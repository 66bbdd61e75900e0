#pragma once

#include "meters/transfer/TransferMeterTrace.h"

#include <vector>

/*
    The magnitude-squared coherence of X and Y per band, from 0 (no
    linear relation) to 1 (Y follows X by a fixed gain and phase):
    |sum conj(X) Y|^2 / (sum |X|^2 x sum |Y|^2) over every analysis since
    the sums last restarted and over the band's bins, each bin weighted by
    the part of it inside the band (SpectrumBinSpan), so a tone in one
    signal only dips the band that holds it wherever it falls.

    A single pair of spectra is always fully coherent, so the trace shows
    0 until at least two analyses are summed; a band where either signal
    has been silent throughout reads 0 too. The sums (in double precision)
    restart with the rings and whenever the sources, the delay, its side,
    the grid or the rate change, so that a corrected delay shows at once.
*/
class CoherenceMeterTrace : public TransferMeterTrace
{
    METER_TRACE_CLASS(CoherenceMeterTrace)

public:
    CoherenceMeterTrace();

    // Analyses summed since the last restart.
    quint64 summedAnalyses() const noexcept { return analyses_; }

protected:
    void analyzeBins(const SpectrumTransform &x, const SpectrumTransform &y, float *values,
                     quint64 bins) noexcept override;
    float bandValue(const SpectrumBinSpan &span, const float *values) const noexcept override;
    void showBands(const float *bands, quint64 count) noexcept override;
    void restartSums() noexcept override;
    void inputDidChange() override;

private:
    // Per bin: sum |X|^2, sum |Y|^2 and sum conj(X) Y (real, imaginary).
    std::vector<double> powersX_;
    std::vector<double> powersY_;
    std::vector<double> crossReal_;
    std::vector<double> crossImaginary_;
    quint64 analyses_ = 0;
};
