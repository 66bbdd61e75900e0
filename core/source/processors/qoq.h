#pragma once

#include "audio/ZEPPartitionedConvolver.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ZEPRealFFT;
class qoq;

// Receives the engine's finished output blocks, on the filtering thread.
class qoqDelegate
{
public:
    virtual ~qoqDelegate() = default;
    // `samples` (valid during the call only) holds `count` filtered
    // samples; `timeStamp` counts input samples since creation (wrapping),
    // moved back by the block and the latency to its first sample's input.
    virtual void samplesDidProcess(qoq &engine, const float *samples, quint32 count, quint32 timeStamp) = 0;
};

/*
    A single-channel linear-phase FIR filter designed from a magnitude
    response given per FFT bin. The response's inverse FFT, centred at
    N/2 (N = 2^resolution), is shortened by a Hann window whose length a
    fidelity from 0 to 1 sets (the share of N used), and scaled back to the
    requested filter's energy. Filters of up to 2 x 256 taps apply as a dot
    product per sample over a ring of past input, longer ones through a
    partitioned FFT convolution (audio/ZEPPartitionedConvolver.h) with the
    same output within float rounding; the output is delayed by `latency()` =
    floor((max(N x maximum fidelity, 1) - 1) / 2) samples whatever the
    fidelity, which never exceeds the maximum fidelity.

    A response with no energy left after windowing, or one that is not
    finite, designs a filter of zeros (silence), never NaN.

    Threads: designs (`setRequestedScalars`, `setFidelity`) and
    `getResultantScalars` may run on any thread but the filtering one; they
    are serialised among themselves. A finished design is handed to the
    filtering thread, which takes it over at the start of its next call
    when the hand-over is free (it never waits): every call filters with
    one whole filter (a long filter changes at the next block of 256
    samples counted from creation, within a call if need be). All memory is made at creation; filtering allocates
    nothing.
*/
class qoq
{
public:
    static constexpr unsigned minimumResolution = 1;
    static constexpr unsigned maximumResolution = 17;

    // An engine for N = 2^resolution points and output blocks of
    // `samplesPerOutput` samples, flat (a pure delay). The maximum
    // fidelity is clamped to [0, 1] (not a number counts as 0). Null, with
    // one line in the log, for a resolution out of range, blocks of no
    // samples or no memory.
    [[nodiscard]] static std::unique_ptr<qoq> create(unsigned resolution, quint32 samplesPerOutput, float maxFidelity);
    ~qoq();
    qoq(const qoq &) = delete;
    qoq &operator=(const qoq &) = delete;

    unsigned resolution() const noexcept { return resolution_; }
    quint32 points() const noexcept { return points_; }
    quint32 samplesPerOutput() const noexcept { return samplesPerOutput_; }
    float maxFidelity() const noexcept { return maxFidelity_; }
    // Samples by which the output follows the input.
    quint32 latency() const noexcept { return latency_; }
    float fidelity() const;
    // Taps of the current filter: 2b + 1.
    quint32 length() const;

    // Clamped to [0, maximum fidelity]; not a number counts as 0.
    void setFidelity(float fidelity);
    // N/2 + 1 linear gains, bins 0 (DC) to N/2 (Nyquist); copied.
    void setRequestedScalars(const float *scalars);
    // Writes the designed filter's gain in each of the N/2 + 1 bins.
    void getResultantScalars(float *scalars);

    // Filters `count` samples into the output block, handing every full
    // block to the delegate.
    void process(const float *samples, quint32 count) noexcept;
    // Filters `count` samples in place.
    void processInPlace(float *samples, quint32 count) noexcept;
    // Not owned; null for none. After it returns, the previous delegate is
    // not being called.
    void setDelegate(qoqDelegate *delegate);

private:
    qoq(unsigned resolution, quint32 samplesPerOutput, float maxFidelity);

    // The convolver for a filter too long to run directly.
    [[nodiscard]] bool makeConvolver();
    quint32 halfLengthForFidelity(float fidelity) const noexcept;
    // Design side, under designLock_.
    void designResultant(quint32 halfLength);
    void handOver(quint32 halfLength);
    // Filtering side.
    void takeOverPending() noexcept;
    float filterNext(float sample) noexcept;

    const unsigned resolution_;
    const quint32 samplesPerOutput_;
    const float maxFidelity_;
    const quint32 points_;
    const quint32 latency_;

    mutable std::mutex designLock_;
    float fidelity_;
    quint32 halfLength_;
    std::vector<float> window_;
    // The half length the window was made for: a design at the same
    // length reuses it.
    quint32 windowHalfLength_ = ~quint32(0);
    std::vector<float> requested_;
    double requestedEnergy_ = 1.0;
    std::vector<float> designed_;
    std::vector<float> scratch_;
    std::unique_ptr<ZEPRealFFT> fft_;

    // The newest design waiting for the filtering side.
    std::mutex handOverLock_;
    std::atomic<bool> pendingReady_{false};
    std::vector<float> pending_;
    quint32 pendingHalfLength_;

    // Filtering side.
    std::vector<float> active_;
    quint32 activeHalfLength_;
    std::vector<float> ring_;
    quint32 counter_ = 0;
    std::vector<float> output_;
    quint32 outputCount_ = 0;
    // Long filters: the convolver and its transformed taps, made on the
    // design side (staging) and handed over (pending) like the taps.
    std::unique_ptr<ZEPPartitionedConvolver> convolver_;
    ZEPPartitionedConvolver::Taps stagingTaps_;
    ZEPPartitionedConvolver::Taps pendingTaps_;

    std::mutex delegateLock_;
    qoqDelegate *delegate_ = nullptr;
};
