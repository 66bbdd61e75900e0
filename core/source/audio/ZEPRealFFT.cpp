#include "audio/ZEPRealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// FFTW's planner (planning and destroying plans) is not thread-safe.
std::mutex &plannerLock()
{
    static std::mutex lock;
    return lock;
}

float *allocateFloats(quint64 count) noexcept
{
    return static_cast<float *>(fftwf_malloc(sizeof(float) * count));
}

} // namespace

std::unique_ptr<ZEPRealFFT> ZEPRealFFT::create(unsigned log2Length, ZEPErrorRef *error)
{
    if (log2Length < minimumLog2Length || log2Length > maximumLog2Length) {
        ZEPRealFFTError::report(error, ZEPRealFFTError::LengthOutOfRange, "ZEPRealFFT_action_create");
        return nullptr;
    }
    std::unique_ptr<ZEPRealFFT> fft(new ZEPRealFFT(log2Length));
    if (!fft->plan()) {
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
    std::fill(input_, input_ + n, 0.0f);
    std::fill(realp_, realp_ + n / 2, 0.0f);
    std::fill(imagp_, imagp_ + n / 2, 0.0f);
    std::lock_guard lock(plannerLock());
    // Estimating plans at once; measuring could take seconds at 2^17.
    plan_ = fftwf_plan_dft_r2c_1d(int(n), input_, reinterpret_cast<fftwf_complex *>(output_),
                                  FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    return plan_ != nullptr;
}

ZEPRealFFT::~ZEPRealFFT()
{
    if (plan_) {
        std::lock_guard lock(plannerLock());
        fftwf_destroy_plan(plan_);
    }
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
    realp_[0] = 2.0f * output_[0];
    imagp_[0] = 2.0f * output_[2 * half];
    for (quint64 k = 1; k < half; ++k) {
        realp_[k] = 2.0f * output_[2 * k];
        imagp_[k] = 2.0f * output_[2 * k + 1];
    }
}

void ZEPRealFFT::magnitudes(float *magnitudes) const noexcept
{
    const quint64 half = length() / 2;
    for (quint64 k = 0; k < half; ++k)
        magnitudes[k] = std::sqrt(realp_[k] * realp_[k] + imagp_[k] * imagp_[k]);
}
