/*
 * Each band has a running double sum, and the mean shown is that sum times one over the number of
 * spectra in it. `create` settles the slot count and returns null when there is nothing to
 * average. `add` then either grows the sums endlessly or swaps the oldest spectrum in the ring for
 * the new one. `stored_` picks both the slot and the divisor, so it is reset together with the
 * ring and the sums.
 */
#include "meters/measure/SpectrumAveraging.h"

#include <algorithm>
#include <cmath>
#include <cstring>

quint64 SpectrumAveraging::slotCount(double seconds, double sampleRate, quint64 fftLength, quint64 bands) noexcept
{
    if (bands == 0 || fftLength == 0)
        return 0;
    // Tested before the rate, since an endless average keeps no ring and so needs no rate.
    if (std::isinf(seconds) && seconds > 0)
        return 1;
    if (!(seconds > 0) || !(sampleRate > 0))
        return 0;
    // The rounding comes before the product: 48000 / 4096 = 11.72 counts as 12, so 0.5 s gives 6
    // slots. An N above twice the rate rounds to 0 and gives no averaging.
    const double analysesPerSecond = std::round(sampleRate / double(fftLength));
    const double wanted = std::trunc(seconds * analysesPerSecond);
    const quint64 room = maximumStoredValues / bands;
    return quint64(std::clamp(wanted, 0.0, double(room)));
}

std::unique_ptr<SpectrumAveraging> SpectrumAveraging::create(double seconds, double sampleRate, quint64 fftLength,
                                                             quint64 bands, bool signedValues)
{
    const quint64 ringSlots = slotCount(seconds, sampleRate, fftLength, bands);
    if (ringSlots == 0)
        return nullptr;
    return std::unique_ptr<SpectrumAveraging>(
        new SpectrumAveraging(ringSlots, bands, std::isinf(seconds), signedValues));
}

// The endless form leaves the ring empty, because no spectrum ever leaves its sums.
SpectrumAveraging::SpectrumAveraging(quint64 ringSlots, quint64 bands, bool infinite, bool signedValues)
    : ringSlots_(ringSlots),
      bands_(bands),
      infinite_(infinite),
      signed_(signedValues),
      ring_(infinite ? 0 : ringSlots * bands),
      sums_(bands)
{
}

// The ring must be zeroed along with the sums: `add` subtracts whatever a slot holds, even on its
// first use after a reset.
void SpectrumAveraging::clear() noexcept
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(sums_.begin(), sums_.end(), 0.0);
    stored_ = 0;
}

void SpectrumAveraging::add(const float *values, float *mean, quint64 bands) noexcept
{
    const quint64 count = std::min(bands, bands_);
    quint64 i = 0;
    if (infinite_) {
        ++stored_;
        // One division per analysis; each band takes a product.
        const double share = 1.0 / double(stored_);
        if (!signed_)
            for (; i + 2 <= count; i += 2)
                addEndlessPowers(values + i, mean + i, i, share);
        for (; i < count; ++i) {
            sums_[i] += kept(values[i]);
            mean[i] = shown(sums_[i] * share);
        }
        return;
    }
    // Taken before the count goes up. With 3 slots the fourth spectrum finds `stored_` at 3 and
    // lands in slot 0, over the first one.
    float *slot = ring_.data() + (stored_ % ringSlots_) * bands_;
    ++stored_;
    // With 3 slots the shares run 1, 1/2, 1/3, 1/3, so slots still at zero do not pull the mean
    // down.
    const double share = 1.0 / double(std::min(stored_, ringSlots_));
    if (!signed_)
        for (; i + 2 <= count; i += 2)
            addMovingPowers(values + i, slot + i, mean + i, i, share);
    for (; i < count; ++i) {
        // What enters is what later leaves, so the sum returns to 0 exactly.
        const auto entering = float(kept(values[i]));
        sums_[i] += double(entering) - double(slot[i]);
        slot[i] = entering;
        mean[i] = shown(sums_[i] * share);
    }
}

// The scalar steps of `add` for two amplitudes at once: the same
// operations in the same order, so the same results.
inline void SpectrumAveraging::addEndlessPowers(const float *values, float *mean, quint64 band, double share) noexcept
{
    using namespace ZEPVector;
    const Pair value = loadFloatPair(values);
    const Pair sum = loadPair(sums_.data() + band) + value * value;
    storePair(sums_.data() + band, sum);
    storeFloatPair(mean, rootOfMean(sum, share));
}

inline void SpectrumAveraging::addMovingPowers(const float *values, float *slot, float *mean, quint64 band,
                                               double share) noexcept
{
    using namespace ZEPVector;
    const Pair value = loadFloatPair(values);
    float entering[2];
    // Squares are rounded to float before they enter the sum, so the amount added is the one the
    // slot later gives back.
    storeFloatPair(entering, value * value);
    const Pair sum = loadPair(sums_.data() + band) + (loadFloatPair(entering) - loadFloatPair(slot));
    std::memcpy(slot, entering, sizeof entering);
    storePair(sums_.data() + band, sum);
    storeFloatPair(mean, rootOfMean(sum, share));
}

inline ZEPVector::Pair SpectrumAveraging::rootOfMean(ZEPVector::Pair sum, double share) noexcept
{
    using namespace ZEPVector;
    const Pair mean = sum * share;
    return squareRoot(select(mean < Pair{0.0, 0.0}, Pair{0.0, 0.0}, mean));
}

// The square is taken in double, where the product of two floats is exact.
double SpectrumAveraging::kept(float value) const noexcept
{
    return signed_ ? double(value) : double(value) * double(value);
}

// Amplitudes 3 and 4 are kept as 9 and 16, and their mean 12.5 shows as 3.54.
float SpectrumAveraging::shown(double mean) const noexcept
{
    // Rounding can leave a sum of zeros a hair below 0.
    return signed_ ? float(mean) : float(std::sqrt(std::max(mean, 0.0)));
}
