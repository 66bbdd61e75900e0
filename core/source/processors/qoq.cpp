/*
 * Filters a sample stream with a symmetric FIR designed from requested gains per frequency bin.
 * Design calls turn the gains into an impulse response, window it to the current length, restore
 * its energy and park it as pending; the filtering side takes it over when it can do so without
 * waiting. Short filters run as a dot product over a ring of past input, long ones through a
 * partitioned convolver. That choice and the delay follow from the longest length allowed, so a
 * later change of length does not shift the output in time.
 */
#include "processors/qoq.h"

#include "audio/ZEPRealFFT.h"
#include "audio/ZEPVector.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace {

// Filters longer than two partitions of 2^8 run through the convolver.
constexpr unsigned qoqLog2Partition = 8;

double qoqEnergy(const std::vector<float> &values) noexcept
{
    double sum = 0;
    for (float value : values)
        sum += double(value) * double(value);
    return sum;
}

// Whether a filter of `taps` taps runs as a dot product per sample.
bool qoqFiltersDirectly(quint32 taps) noexcept
{
    // The limit is 2 * 2^8 = 512; tap counts are odd, so 511 is the longest direct filter and 513
    // the shortest convolved one.
    return taps <= quint32(2) << qoqLog2Partition;
}

} // namespace

std::unique_ptr<qoq> qoq::create(unsigned resolution, quint32 samplesPerOutput, float maxFidelity)
{
    if (resolution < minimumResolution || resolution > maximumResolution) {
        qWarning("qoq -- init -- resolution %u is out of range", resolution);
        return nullptr;
    }
    if (samplesPerOutput == 0) {
        qWarning("qoq -- init -- samples per output is 0");
        return nullptr;
    }
    std::unique_ptr<qoq> engine;
    try {
        engine.reset(new qoq(resolution, samplesPerOutput, maxFidelity));
    } catch (const std::bad_alloc &) {
        qWarning("qoq -- init -- malloc() failed");
        return nullptr;
    }
    engine->fft_ = ZEPRealFFT::createWithInverse(resolution);
    if (!engine->fft_) {
        qWarning("qoq -- init -- couldn't create fft_setup");
        return nullptr;
    }
    if (!engine->makeConvolver()) {
        qWarning("qoq -- init -- couldn't create the convolver");
        return nullptr;
    }
    return engine;
}

// Members initialise in the order the class declares them: points_ and maxFidelity_ must come
// before latency_, which is computed from both, and latency_ before the members copied from it.
qoq::qoq(unsigned resolution, quint32 samplesPerOutput, float maxFidelity)
    : resolution_(resolution),
      samplesPerOutput_(samplesPerOutput),
      maxFidelity_(maxFidelity > 0 ? std::min(maxFidelity, 1.0f) : 0.0f),
      points_(quint32(1) << resolution),
      latency_(halfLengthForFidelity(maxFidelity_)),
      fidelity_(maxFidelity_),
      halfLength_(latency_),
      window_(points_),
      requested_(points_),
      designed_(points_),
      scratch_(points_),
      pendingHalfLength_(latency_),
      activeHalfLength_(latency_),
      output_(samplesPerOutput)
{
    // Flat: a unit impulse at the centre, which every window keeps whole.
    const quint32 centre = points_ / 2;
    requested_[centre] = 1.0f;
    designed_[centre] = 1.0f;
    // Only a filter applied directly needs the taps and the ring of past
    // input here; a long one lives in the convolver.
    if (qoqFiltersDirectly(2 * latency_ + 1)) {
        pending_.assign(points_, 0.0f);
        active_.assign(points_, 0.0f);
        ring_.assign(points_, 0.0f);
        pending_[centre] = 1.0f;
        active_[centre] = 1.0f;
    }
    designResultant(halfLength_);
}

qoq::~qoq() = default;

bool qoq::makeConvolver()
{
    // The same longest tap count as the constructor tests, so an engine has either the ring or the
    // convolver.
    const quint32 taps = 2 * latency_ + 1;
    if (qoqFiltersDirectly(taps))
        return true;
    try {
        convolver_ = ZEPPartitionedConvolver::create(taps, qoqLog2Partition);
        if (!convolver_)
            return false;
        stagingTaps_ = convolver_->makeTaps();
        pendingTaps_ = convolver_->makeTaps();
    } catch (const std::bad_alloc &) {
        return false;
    }
    convolver_->transform(designed_.data() + points_ / 2 - latency_, stagingTaps_);
    convolver_->exchange(stagingTaps_);
    return true;
}

// 1024 points at fidelity 0.5 give 512, a half length of 255 and 511 taps. Fidelity 0 still leaves
// one tap. At 1 the result is points_ / 2 - 1, which leaves the window room for its leading zero.
quint32 qoq::halfLengthForFidelity(float fidelity) const noexcept
{
    return quint32(std::floor((std::max(float(points_) * fidelity, 1.0f) - 1.0f) * 0.5f));
}

float qoq::fidelity() const
{
    std::lock_guard lock(designLock_);
    return fidelity_;
}

quint32 qoq::length() const
{
    std::lock_guard lock(designLock_);
    return 2 * halfLength_ + 1;
}

void qoq::setFidelity(float fidelity)
{
    // Taps beyond the latency would read input N samples old, not future
    // input: the fidelity stays within the maximum.
    const float clamped = fidelity > 0 ? std::min(fidelity, maxFidelity_) : 0.0f;
    std::lock_guard lock(designLock_);
    fidelity_ = clamped;
    halfLength_ = halfLengthForFidelity(clamped);
    designResultant(halfLength_);
    handOver(halfLength_);
}

// Reads points_ / 2 + 1 gains, DC to Nyquist. The zero imaginary parts make the impulse response
// symmetric, which the dot product in filterNext() relies on.
void qoq::setRequestedScalars(const float *scalars)
{
    std::lock_guard lock(designLock_);
    const quint32 half = points_ / 2;
    // Packed as the transform packs spectra: doubled, the Nyquist bin
    // beside the DC bin.
    float *realp = scratch_.data();
    float *imagp = scratch_.data() + half;
    for (quint32 k = 0; k < half; ++k) {
        realp[k] = 2.0f * scalars[k];
        imagp[k] = 0.0f;
    }
    imagp[0] = 2.0f * scalars[half];
    float *impulse = fft_->input();
    fft_->inverse(realp, imagp, impulse);
    // Zero phase centred at N/2.
    for (quint32 i = 0; i < points_; ++i)
        requested_[i] = impulse[(i + half) & (points_ - 1)];
    requestedEnergy_ = qoqEnergy(requested_);
    designResultant(halfLength_);
    handOver(halfLength_);
}

// Outside construction, call it with designLock_ held.
void qoq::designResultant(quint32 halfLength)
{
    const quint32 centre = points_ / 2;
    if (windowHalfLength_ != halfLength) {
        // Entry 0 of the window is zero, so 2h + 1 taps remain and the value 1 falls on the
        // centre: for h = 1 the entries are 0, 0.5, 1, 0.5.
        const quint32 windowLength = 2 * halfLength + 2;
        std::fill(window_.begin(), window_.end(), 0.0f);
        for (quint32 n = 0; n < windowLength; ++n)
            window_[centre - halfLength - 1 + n] =
                float(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(n) / double(windowLength))));
        windowHalfLength_ = halfLength;
    }
    for (quint32 i = 0; i < points_; ++i)
        designed_[i] = window_[i] * requested_[i];
    const double windowedEnergy = qoqEnergy(designed_);
    // Gains that are all zero or not finite leave nothing to scale by; the filter then becomes all
    // zeros and the output silent.
    const bool usable = std::isfinite(requestedEnergy_) && std::isfinite(windowedEnergy) && windowedEnergy > 0;
    if (!usable) {
        std::fill(designed_.begin(), designed_.end(), 0.0f);
        return;
    }
    // If the window leaves a quarter of the energy, the taps are doubled.
    const float factor = float(std::sqrt(requestedEnergy_ / windowedEnergy));
    for (float &tap : designed_)
        tap *= factor;
}

// Call with designLock_ held, as it guards the staging taps. The transform runs before
// handOverLock_ is taken, so that lock covers only a swap or a copy. A pending design not yet
// taken over is replaced.
void qoq::handOver(quint32 halfLength)
{
    // The whole filter, centred on the latency: taps beyond the current
    // length are zero.
    if (convolver_)
        convolver_->transform(designed_.data() + points_ / 2 - latency_, stagingTaps_);
    std::lock_guard lock(handOverLock_);
    if (convolver_) {
        pendingTaps_.headReversed.swap(stagingTaps_.headReversed);
        pendingTaps_.spectra.swap(stagingTaps_.spectra);
    } else {
        std::copy(designed_.begin(), designed_.end(), pending_.begin());
    }
    pendingHalfLength_ = halfLength;
    pendingReady_.store(true, std::memory_order_release);
}

void qoq::getResultantScalars(float *scalars)
{
    std::lock_guard lock(designLock_);
    const quint32 half = points_ / 2;
    float *input = fft_->input();
    // Moves the centre tap to index 0, undoing the shift made in setRequestedScalars().
    for (quint32 i = 0; i < points_; ++i)
        input[i] = designed_[(i + half) & (points_ - 1)];
    fft_->forward();
    // The filter is even about its centre, so its spectrum is real; the
    // packing doubles it.
    for (quint32 k = 0; k < half; ++k)
        scalars[k] = 0.5f * fft_->realp()[k];
    scalars[half] = 0.5f * fft_->imagp()[0];
}

// Tries the lock instead of waiting, so a design being handed over cannot stall filtering; the
// flag stays set until a take-over succeeds.
void qoq::takeOverPending() noexcept
{
    if (!pendingReady_.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(handOverLock_, std::try_to_lock);
    if (!lock.owns_lock())
        return; // a design is being handed over; the next call takes it
    if (convolver_)
        convolver_->exchange(pendingTaps_);
    else
        active_.swap(pending_);
    activeHalfLength_ = pendingHalfLength_;
    pendingReady_.store(false, std::memory_order_relaxed);
}

float qoq::filterNext(float sample) noexcept
{
    if (convolver_) {
        // Counted here too, because the delegate's stamp is derived from counter_.
        ++counter_;
        if (convolver_->atBlockStart())
            takeOverPending();
        return convolver_->filter(sample);
    }
    const quint32 mask = points_ - 1;
    ring_[counter_ & mask] = sample;
    ++counter_;
    const quint32 halfLength = activeHalfLength_;
    // With latency 255, half length 100 and counter_ at 1000, the newest sample is 999 and start
    // is 644; the centre tap meets 744 = 999 - 255. The last tap meets 844, and cannot pass the
    // newest while the half length stays within the latency.
    const quint32 length = 2 * halfLength + 1;
    // The centre tap meets the sample `latency_` before the newest.
    const quint32 start = (counter_ - (halfLength + latency_ + 1)) & mask;
    const float *taps = active_.data() + points_ / 2 - halfLength;
    // Splits the span at the ring's end: with 1024 points, start 900 and length 201 it reads 124
    // samples, then 77 from the front.
    const quint32 first = std::min(length, points_ - start);
    return ZEPVector::dotProduct(taps, ring_.data() + start, first)
           + ZEPVector::dotProduct(taps + first, ring_.data(), length - first);
}

// Output gathers across calls: with 512 per output and calls of 300, the delegate is first called
// during the second call and 88 samples stay over.
void qoq::process(const float *samples, quint32 count) noexcept
{
    if (!convolver_)
        takeOverPending();
    for (quint32 i = 0; i < count; ++i) {
        output_[outputCount_++] = filterNext(samples[i]);
        if (outputCount_ < samplesPerOutput_)
            continue;
        outputCount_ = 0;
        // Held during the callback, so once setDelegate() returns the previous delegate is no
        // longer called.
        std::lock_guard lock(delegateLock_);
        if (delegate_)
            delegate_->samplesDidProcess(*this, output_.data(), samplesPerOutput_,
                                         counter_ - samplesPerOutput_ - (latency_ + 1));
    }
}

// Bypasses the delegate but shares filter history and counter_ with process().
void qoq::processInPlace(float *samples, quint32 count) noexcept
{
    if (!convolver_)
        takeOverPending();
    for (quint32 i = 0; i < count; ++i)
        samples[i] = filterNext(samples[i]);
}

void qoq::setDelegate(qoqDelegate *delegate)
{
    std::lock_guard lock(delegateLock_);
    delegate_ = delegate;
}
