#pragma once

#include "audio/ZEPRealFFT.h"
#include "foundation/system/ZEPError.h"

#include <QString>

#include <memory>
#include <vector>

/*
    The FFT step every spectrum trace takes: window N = 2^resolution
    samples, transform them, and keep the N/2 bin magnitudes.

    Magnitudes are in the packed form's scale (2 |Y[k]|), so a sine of
    amplitude A centred on bin k gives A times the window's sum there.
    The DC bin is halved and keeps no share of the Nyquist term, so a
    constant d gives d times the window's sum too: every bin, 0
    included, reads an amplitude once divided by `coherentGain`. A band
    that sums several bins by energy divides by `energyGain` instead,
    which gives a sine its amplitude wherever it falls between bins.

    Made on the main thread (it plans the FFT and allocates); `transform`
    runs on the render thread, allocates nothing and takes no lock.
*/
class SpectrumTransform
{
public:
    // Null with the FFT's error for a resolution outside the FFT's range.
    [[nodiscard]] static std::unique_ptr<SpectrumTransform> create(unsigned resolution, const QString &windowType,
                                                                   ZEPErrorRef *error = nullptr);

    unsigned resolution() const noexcept { return fft_->log2Length(); }
    quint64 length() const noexcept { return fft_->length(); }
    const QString &windowType() const noexcept { return windowType_; }

    // Windows samples[0 .. N-1] (left as they are) and transforms them,
    // keeping the packed spectrum too.
    void transform(const float *samples) noexcept;
    // Windows `count` samples that stand at `position` of the N into the
    // transform's input (what lies beyond N is left out), so that samples
    // gathered a block at a time are windowed while they are at hand.
    void gather(quint64 position, const float *samples, quint64 count) noexcept;
    // Transforms the N samples gathered: `transform` without the window,
    // and only the magnitudes (`fft` keeps an earlier packed spectrum).
    void transformGathered() noexcept;
    // N/2 magnitudes of the last transform.
    const float *magnitudes() const noexcept { return magnitudes_.data(); }
    // The packed spectrum of the last transform (for cross spectra).
    const ZEPRealFFT &fft() const noexcept { return *fft_; }

    // The window's sum: a bin's magnitude over it is the amplitude of a
    // sine centred on the bin.
    float coherentGain() const noexcept { return coherentGain_; }
    // sqrt(N times the sum of the squared window): the root of the summed
    // squared magnitudes of a sine over it is the sine's amplitude.
    float energyGain() const noexcept { return energyGain_; }

private:
    SpectrumTransform(std::unique_ptr<ZEPRealFFT> fft, const QString &windowType);

    std::unique_ptr<ZEPRealFFT> fft_;
    QString windowType_;
    std::vector<float> window_;
    std::vector<float> magnitudes_;
    float coherentGain_ = 1;
    float energyGain_ = 1;
};
