#include "audio/ZEPRealFFT.h"

#include "audio/ZEPFFTWisdom.h"
#include "audio/ZEPVector.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

float *allocateFloats(quint64 count) noexcept
{
    return static_cast<float *>(fftwf_malloc(sizeof(float) * count));
}

// Splits FFTW's interleaved Y[0] .. Y[N/2 - 1] into the packed halves,
// doubled, with their magnitudes when asked for, four bins at a time.
// Bin 0 comes out as Y[0] alone; the caller packs the Nyquist term there.
// Null realp and imagp leave the halves unwritten (magnitudes only).
template <bool withMagnitudes>
void packBins(const float *output, float *realp, float *imagp, float *magnitudes, quint64 half) noexcept
{
    using namespace ZEPVector;
    forEachLane(
        half,
        [&](quint64 k) {
            const Lanes low = load(output + 2 * k);
            const Lanes high = load(output + 2 * k + lanes);
            const Lanes re = 2.0f * __builtin_shufflevector(low, high, 0, 2, 4, 6);
            const Lanes im = 2.0f * __builtin_shufflevector(low, high, 1, 3, 5, 7);
            if (realp) {
                store(realp + k, re);
                store(imagp + k, im);
            }
            if constexpr (withMagnitudes)
                store(magnitudes + k, squareRoot(re * re + im * im));
        },
        [&](quint64 k) {
            const float re = 2.0f * output[2 * k];
            const float im = 2.0f * output[2 * k + 1];
            if (realp) {
                realp[k] = re;
                imagp[k] = im;
            }
            if constexpr (withMagnitudes)
                magnitudes[k] = std::sqrt(re * re + im * im);
        });
}

} // namespace

std::unique_ptr<ZEPRealFFT> ZEPRealFFT::create(unsigned log2Length, ZEPErrorRef *error)
{
    return make(log2Length, false, error);
}

std::unique_ptr<ZEPRealFFT> ZEPRealFFT::createWithInverse(unsigned log2Length, ZEPErrorRef *error)
{
    return make(log2Length, true, error);
}

std::unique_ptr<ZEPRealFFT> ZEPRealFFT::make(unsigned log2Length, bool withInverse, ZEPErrorRef *error)
{
    if (log2Length < minimumLog2Length || log2Length > maximumLog2Length) {
        ZEPRealFFTError::report(error, ZEPRealFFTError::LengthOutOfRange, "ZEPRealFFT_action_create");
        return nullptr;
    }
    std::unique_ptr<ZEPRealFFT> fft(new ZEPRealFFT(log2Length));
    if (!fft->plan() || (withInverse && !fft->planInverse())) {
        ZEPRealFFTError::report(error, ZEPRealFFTError::NoPlan, "ZEPRealFFT_action_create");
        return nullptr;
    }
    return fft;
}

bool ZEPRealFFT::plan() noexcept
{
    const quint64 n = length();
    input_ = allocateFloats(n);
    output_ = allocateFloats(n + 2);
    realp_ = allocateFloats(n / 2);
    imagp_ = allocateFloats(n / 2);
    if (!input_ || !output_ || !realp_ || !imagp_)
        return false;
    std::fill(realp_, realp_ + n / 2, 0.0f);
    std::fill(imagp_, imagp_ + n / 2, 0.0f);
    auto *complex = reinterpret_cast<fftwf_complex *>(output_);
    std::lock_guard lock(ZEPFFTWisdom::plannerLock());
    // The measured plan when the wisdom holds it; else an estimated one at
    // once (measuring could take seconds at 2^17), and the length is
    // measured off this thread for the transforms made later.
    plan_ = fftwf_plan_dft_r2c_1d(int(n), input_, complex,
                                  ZEPFFTWisdom::measuredFlags(ZEPFFTWisdom::Transform::Forward) | FFTW_WISDOM_ONLY);
    if (!plan_) {
        plan_ = fftwf_plan_dft_r2c_1d(int(n), input_, complex, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        ZEPFFTWisdom::measureLater(ZEPFFTWisdom::Transform::Forward, int(n));
    }
    // FFTW may write the arrays while it plans: the input starts as zeros
    // after it.
    std::fill(input_, input_ + n, 0.0f);
    return plan_ != nullptr;
}

bool ZEPRealFFT::planInverse() noexcept
{
    const quint64 n = length();
    inverseInput_ = allocateFloats(n + 2);
    inverseOutput_ = allocateFloats(n);
    if (!inverseInput_ || !inverseOutput_)
        return false;
    auto *complex = reinterpret_cast<fftwf_complex *>(inverseInput_);
    std::lock_guard lock(ZEPFFTWisdom::plannerLock());
    inversePlan_ =
        fftwf_plan_dft_c2r_1d(int(n), complex, inverseOutput_,
                              ZEPFFTWisdom::measuredFlags(ZEPFFTWisdom::Transform::Inverse) | FFTW_WISDOM_ONLY);
    if (!inversePlan_) {
        inversePlan_ = fftwf_plan_dft_c2r_1d(int(n), complex, inverseOutput_, FFTW_ESTIMATE);
        ZEPFFTWisdom::measureLater(ZEPFFTWisdom::Transform::Inverse, int(n));
    }
    return inversePlan_ != nullptr;
}

ZEPRealFFT::~ZEPRealFFT()
{
    if (plan_ || inversePlan_) {
        std::lock_guard lock(ZEPFFTWisdom::plannerLock());
        if (plan_)
            fftwf_destroy_plan(plan_);
        if (inversePlan_)
            fftwf_destroy_plan(inversePlan_);
    }
    fftwf_free(inverseInput_);
    fftwf_free(inverseOutput_);
    fftwf_free(input_);
    fftwf_free(output_);
    fftwf_free(realp_);
    fftwf_free(imagp_);
}

void ZEPRealFFT::forward() noexcept
{
    fftwf_execute(plan_);
    const quint64 half = length() / 2;
    // FFTW gives Y[0] .. Y[N/2]; the packing doubles them and keeps the
    // real Nyquist term beside the real DC term.
    packBins<false>(output_, realp_, imagp_, nullptr, half);
    imagp_[0] = 2.0f * output_[2 * half];
}

void ZEPRealFFT::forward(float *magnitudes) noexcept
{
    fftwf_execute(plan_);
    const quint64 half = length() / 2;
    packBins<true>(output_, realp_, imagp_, magnitudes, half);
    imagp_[0] = 2.0f * output_[2 * half];
    magnitudes[0] = std::sqrt(realp_[0] * realp_[0] + imagp_[0] * imagp_[0]);
}

void ZEPRealFFT::forwardMagnitudes(float *magnitudes) noexcept
{
    fftwf_execute(plan_);
    const quint64 half = length() / 2;
    packBins<true>(output_, nullptr, nullptr, magnitudes, half);
    magnitudes[0] = std::fabs(2.0f * output_[0]);
}

void ZEPRealFFT::magnitudes(float *magnitudes) const noexcept
{
    const quint64 half = length() / 2;
    for (quint64 k = 0; k < half; ++k)
        magnitudes[k] = std::sqrt(realp_[k] * realp_[k] + imagp_[k] * imagp_[k]);
}

void ZEPRealFFT::inverse(const float *realp, const float *imagp, float *samples) noexcept
{
    const quint64 n = length();
    const quint64 half = n / 2;
    // Unpacks into FFTW's Y[0] .. Y[N/2]; FFTW's inverse leaves out the
    // 1/N, and the packing's factor 2 comes off with it.
    inverseInput_[0] = realp[0];
    inverseInput_[1] = 0.0f;
    for (quint64 k = 1; k < half; ++k) {
        inverseInput_[2 * k] = realp[k];
        inverseInput_[2 * k + 1] = imagp[k];
    }
    inverseInput_[2 * half] = imagp[0];
    inverseInput_[2 * half + 1] = 0.0f;
    fftwf_execute(inversePlan_);
    const float scale = 0.5f / float(n);
    for (quint64 i = 0; i < n; ++i)
        samples[i] = inverseOutput_[i] * scale;
}
