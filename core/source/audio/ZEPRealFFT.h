#pragma once

#include "foundation/system/ZEPError.h"

#include <QtGlobal>

#include <memory>

// Why a transform could not be made; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPRealFFTError, LengthOutOfRange = 1, NoPlan = 2)

struct fftwf_plan_s;

/*
    A forward real FFT of N = 2^log2Length samples (FFTW, single precision),
    with its own aligned input and output arrays.

        auto fft = ZEPRealFFT::create(13);            // main thread: plans
        std::copy(samples, samples + 8192, fft->input());
        fft->forward();                               // render thread
        fft->magnitudes(bins);                        // bins[0 .. N/2 - 1]

    The result is packed as split-complex values the way the meters read
    spectra: for 1 <= k < N/2, realp[k] + i imagp[k] = 2 Y[k], where
    Y[k] = sum of x[n] e^(-2 pi i k n / N); realp[0] = 2 Y[0] (the DC term)
    and imagp[0] = 2 Y[N/2] (the Nyquist term), both real.

    A transform made with `createWithInverse` also runs the other way:
    `inverse` takes a spectrum packed as `forward` gives it and returns the
    samples, so that inverse after forward gives the input back.

    Making and destroying a transform plans with FFTW, whose planner is
    not thread-safe: both take one lock shared by every transform
    (`ZEPFFTWisdom::plannerLock`) and must never run on the render
    thread. A length whose measured plan the wisdom holds is planned from
    it; any other is estimated, and measured for later transforms while a
    `ZEPFFTWisdom` lives. `forward`, `inverse` and
    `magnitudes` take no lock and allocate nothing. One transform is used by one thread at
    a time.
*/
class ZEPRealFFT
{
public:
    static constexpr unsigned minimumLog2Length = 1;
    static constexpr unsigned maximumLog2Length = 17;

    // Null, with LengthOutOfRange for a length outside 2^1 .. 2^17, or
    // NoPlan when FFTW makes no plan (no memory).
    [[nodiscard]] static std::unique_ptr<ZEPRealFFT> create(unsigned log2Length, ZEPErrorRef *error = nullptr);
    // As `create`, planning the inverse transform too.
    [[nodiscard]] static std::unique_ptr<ZEPRealFFT> createWithInverse(unsigned log2Length,
                                                                       ZEPErrorRef *error = nullptr);
    ~ZEPRealFFT();
    ZEPRealFFT(const ZEPRealFFT &) = delete;
    ZEPRealFFT &operator=(const ZEPRealFFT &) = delete;

    unsigned log2Length() const noexcept { return log2Length_; }
    quint64 length() const noexcept { return quint64(1) << log2Length_; }

    // The N samples to transform; `forward` leaves them as they are.
    float *input() noexcept { return input_; }
    // Transforms the input into realp and imagp (N/2 values each).
    void forward() noexcept;
    // As forward(), then magnitudes(magnitudes), in one pass over the
    // result: what an analyser that reads both takes.
    void forward(float *magnitudes) noexcept;
    // As forward(magnitudes) for an analyser that reads only those: the
    // packed halves are not written (realp and imagp keep an earlier
    // transform's), and element 0 is the DC term's alone, |realp[0]|.
    void forwardMagnitudes(float *magnitudes) noexcept;
    const float *realp() const noexcept { return realp_; }
    const float *imagp() const noexcept { return imagp_; }
    // magnitudes[k] = sqrt(realp[k]^2 + imagp[k]^2) for k = 0 .. N/2 - 1
    // (element 0 mixes the DC and Nyquist terms, as packed).
    void magnitudes(float *magnitudes) const noexcept;
    // The N samples whose packed spectrum is realp, imagp (N/2 values
    // each, as `forward` packs them). Only for a transform made with
    // `createWithInverse`.
    void inverse(const float *realp, const float *imagp, float *samples) noexcept;

private:
    explicit ZEPRealFFT(unsigned log2Length) noexcept : log2Length_(log2Length) {}
    [[nodiscard]] static std::unique_ptr<ZEPRealFFT> make(unsigned log2Length, bool withInverse, ZEPErrorRef *error);
    [[nodiscard]] bool plan() noexcept;
    [[nodiscard]] bool planInverse() noexcept;

    unsigned log2Length_;
    fftwf_plan_s *plan_ = nullptr;
    float *input_ = nullptr;
    // N/2 + 1 interleaved complex values, FFTW's own output.
    float *output_ = nullptr;
    float *realp_ = nullptr;
    float *imagp_ = nullptr;
    fftwf_plan_s *inversePlan_ = nullptr;
    // The inverse's N/2 + 1 interleaved complex values and its N samples.
    float *inverseInput_ = nullptr;
    float *inverseOutput_ = nullptr;
};
