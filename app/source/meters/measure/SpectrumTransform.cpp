#include "meters/measure/SpectrumTransform.h"

#include "audio/ZEPVector.h"
#include "meters/model/MeterFunctions.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<SpectrumTransform> SpectrumTransform::create(unsigned resolution, const QString &windowType,
                                                             ZEPErrorRef *error)
{
    std::unique_ptr<ZEPRealFFT> fft = ZEPRealFFT::create(resolution, error);
    if (!fft)
        return nullptr;
    return std::unique_ptr<SpectrumTransform>(new SpectrumTransform(std::move(fft), windowType));
}

SpectrumTransform::SpectrumTransform(std::unique_ptr<ZEPRealFFT> fft, const QString &windowType)
    : fft_(std::move(fft)), windowType_(windowType), window_(fft_->length()), magnitudes_(fft_->length() / 2)
{
    fillWindowFunction(window_.data(), windowType_, window_.size());
    double sum = 0;
    double squares = 0;
    for (float w : window_) {
        sum += double(w);
        squares += double(w) * double(w);
    }
    // A window of zeros (none is) would read nothing rather than divide by 0.
    coherentGain_ = sum > 0 ? float(sum) : 1.0f;
    energyGain_ = squares > 0 ? float(std::sqrt(double(window_.size()) * squares)) : 1.0f;
}

void SpectrumTransform::transform(const float *samples) noexcept
{
    gather(0, samples, window_.size());
    fft_->forward(magnitudes_.data());
    // Bin 0 as transformGathered reads it.
    magnitudes_[0] = std::fabs(fft_->realp()[0]) / 2.0f;
}

void SpectrumTransform::gather(quint64 position, const float *samples, quint64 count) noexcept
{
    const quint64 n = window_.size();
    if (position >= n)
        return;
    ZEPVector::multiply(samples, window_.data() + position, fft_->input() + position, std::min(count, n - position));
}

void SpectrumTransform::transformGathered() noexcept
{
    // The packed DC term is doubled like the others but has no mirror
    // image to stand for; the Nyquist term beside it is no part of it.
    fft_->forwardMagnitudes(magnitudes_.data());
    magnitudes_[0] /= 2.0f;
}
