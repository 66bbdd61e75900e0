/*
 * Gathers the bundle's channels as pointers, filters them together and stores the sum of every
 * finished hop in a ring, which readers index by running hop number.
 */
#include "meters/loudness/LoudnessHopStream.h"

#include "audio/ZEPAudioBufferList.h"
#include "meters/settings/Bundle.h"

#include <span>

LoudnessHopStream::LoudnessHopStream(std::shared_ptr<Bundle> bundle) : bundle_(std::move(bundle)) {}

LoudnessHopStream::~LoudnessHopStream() = default;

bool LoudnessHopStream::prepare(double sampleRate)
{
    sampleRate_ = sampleRate;
    return energy_.prepare(sampleRate);
}

void LoudnessHopStream::advance(const ZEPAudioBufferList &block) noexcept
{
    std::array<const float *, ZEPKWeightedEnergy::maximumPositions> positions{};
    size_t count = 0;
    if (const Bundle *bundle = bundle_.get(); bundle && bundle->isAvailable()) {
        const auto reading = bundle->readChannelIndexes();
        for (const quint64 index : reading.value()) {
            if (count == positions.size())
                break;
            if (index < block.numberOfChannels())
                positions[count++] = block.channel(index);
        }
    }
    // Set before the analysis, so a block that finishes no hop leaves it equal to `hops_` and a
    // late reader finds nothing to take.
    firstHopOfBlock_ = hops_;
    energy_.analyze(std::span<const float *const>(positions.data(), count), block.frames(), [this](double sum) {
        // Hop 70 goes to slot 6, over hop 6.
        hopSums_[hops_ % keptHops] = sum;
        ++hops_;
    });
    frames_ += block.frames();
}
