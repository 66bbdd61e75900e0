/*
 * Changes playback speed and pitch independently by streaming pulled input through a RubberBand
 * stretcher, under two registered units that share one implementation. Initialisation builds the
 * stretcher and its planar buffers, then primes it with silence; rendering before that returns
 * `Uninitialized`. Each render first applies changed parameters, then feeds input until a block of
 * output is ready, and pads any shortage with zeros. `rate_` and `cents_` remember what the
 * stretcher was last given, so code that changes its ratios elsewhere must invalidate them.
 */
#include "units/ZEPTimePitchAudioUnit.h"

#include "units/ZEPAudioComponent.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

// One implementation serves the unit and its newer variant.
class ZEPNewTimePitchAudioUnit : public ZEPTimePitchAudioUnit
{
public:
    using ZEPTimePitchAudioUnit::ZEPTimePitchAudioUnit;
};

ZEP_REGISTER_AUDIO_COMPONENT(ZEPTimePitchAudioUnit, "aufc", "tmpt", "appl", "Time Pitch")
ZEP_REGISTER_AUDIO_COMPONENT(ZEPNewTimePitchAudioUnit, "aufc", "nutp", "appl", "New Time Pitch")

using namespace ZEPAudioUnit;
using RubberBand::RubberBandStretcher;

ZEPTimePitchAudioUnit::ZEPTimePitchAudioUnit(const ZEPAudioComponent &component) : ZEPAudioComponentInstance(component)
{
    declareParameters(
        {{PlaybackRate, "playbackRate", UnitRate, 1.0f / 32, 32, 1}, {Cents, "cents", UnitCents, -2400, 2400, 0}});
}

// Defined here because the header only forward-declares the stretcher, and `unique_ptr` needs the
// complete type to delete it.
ZEPTimePitchAudioUnit::~ZEPTimePitchAudioUnit() = default;

ZEPAudioUnitStatus ZEPTimePitchAudioUnit::willInitialize()
{
    const quint32 frames = maximumFramesPerSlice();
    stretcher_ = std::make_unique<RubberBandStretcher>(size_t(sampleRate()), channels(),
                                                       RubberBandStretcher::OptionProcessRealTime
                                                           | RubberBandStretcher::OptionEngineFiner
                                                           | RubberBandStretcher::OptionPitchHighConsistency);
    // Sets the limit that later `process` calls must keep: priming feeds exactly this many frames,
    // rendering clamps to it.
    stretcher_->setMaxProcessSize(frames);
    inputSamples_.assign(std::size_t(frames) * channels(), 0.0f);
    inputRecord_ = ZEPMakeAudioBufferList(channels());
    if (!inputRecord_)
        return FailedInitialization;
    inputChannels_.resize(channels());
    outputChannels_.resize(channels());
    scratchSamples_.assign(std::size_t(frames) * channels(), 0.0f);
    scratchChannels_.resize(channels());
    for (quint32 c = 0; c < channels(); ++c) {
        float *samples = inputSamples_.data() + std::size_t(c) * frames;
        // The record and `inputChannels_` point at the same samples, so pulled input is read by
        // the stretcher in place. Resizing `inputSamples_` later would leave both dangling.
        inputRecord_->mBuffers[c] = {1, frames * quint32(sizeof(float)), samples};
        inputChannels_[c] = samples;
        scratchChannels_[c] = scratchSamples_.data() + std::size_t(c) * frames;
    }
    prime();
    return NoError;
}

void ZEPTimePitchAudioUnit::prime() noexcept
{
    // The stretcher's resampler makes its tables for a pitch scale the
    // first time it meets it; running it over silence at the extreme
    // scales makes room for all of them now. Time-ratio changes need no
    // room.
    std::fill(inputSamples_.begin(), inputSamples_.end(), 0.0f);
    const quint32 frames = maximumFramesPerSlice();
    // Steps of 150 cents over the declared range: -16 gives 2^-2 = 0.25 (-2400 cents), 16 gives 4
    // (+2400 cents).
    for (int step = -16; step <= 16; ++step) {
        stretcher_->setPitchScale(std::exp2(step / 8.0));
        for (int block = 0; block < 2; ++block) {
            stretcher_->process(inputChannels_.data(), frames, false);
            while (stretcher_->available() > 0)
                stretcher_->retrieve(scratchChannels_.data(),
                                     std::min<size_t>(frames, size_t(stretcher_->available())));
        }
    }
    stretcher_->reset();
    // The loop leaves the pitch scale at 4. Zero lies outside the declared rates, so the
    // comparison in `updateRatios` fails and both ratios are set.
    rate_ = 0; // forces the ratios on the first block
}

void ZEPTimePitchAudioUnit::didUninitialize()
{
    stretcher_.reset();
    inputRecord_.reset();
}

void ZEPTimePitchAudioUnit::resetState() noexcept
{
    // RubberBand keeps its time and pitch ratios across a reset, so the remembered values still
    // hold.
    if (stretcher_)
        stretcher_->reset();
}

double ZEPTimePitchAudioUnit::latencySeconds() const noexcept
{
    return stretcher_ && sampleRate() > 0 ? double(stretcher_->getStartDelay()) / sampleRate() : 0.0;
}

void ZEPTimePitchAudioUnit::updateRatios() noexcept
{
    const float rate = parameter(PlaybackRate), cents = parameter(Cents);
    if (rate == rate_ && cents == cents_)
        return;
    rate_ = rate;
    cents_ = cents;
    // The time ratio is output length over input length, hence the inverse: rate 2 gives 0.5. For
    // pitch, 1200 cents give a scale of 2.
    stretcher_->setTimeRatio(1.0 / double(rate));
    stretcher_->setPitchScale(std::exp2(double(cents) / 1200));
}

ZEPAudioUnitStatus ZEPTimePitchAudioUnit::renderFrames(ZEPAudioUnitRenderActionFlags *,
                                                       const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                       AudioBufferList &data) noexcept
{
    if (!stretcher_)
        return Uninitialized;
    if (data.mNumberBuffers != channels())
        return ParameterError;
    updateRatios();
    const quint32 pull = maximumFramesPerSlice();
    // Bounded: at the slowest rate a block needs a few pulls, never more.
    for (int pulls = 0; stretcher_->available() < int(frames) && pulls < 64; ++pulls) {
        // At least one frame is fed even if the stretcher asks for none, so each pass makes
        // progress; the upper bound is the room per channel.
        const quint32 wanted = quint32(std::clamp<size_t>(stretcher_->getSamplesRequired(), 1, pull));
        // A failed pull is replaced by silence, which also keeps stale samples from being
        // stretched again.
        if (pullInput(timeStamp, wanted, *inputRecord_) != NoError)
            for (quint32 c = 0; c < channels(); ++c)
                std::fill_n(inputSamples_.data() + std::size_t(c) * pull, wanted, 0.0f);
        stretcher_->process(inputChannels_.data(), wanted, false);
    }
    for (quint32 c = 0; c < channels(); ++c)
        outputChannels_[c] = static_cast<float *>(data.mBuffers[c].mData);
    // The count is floored at zero before the cast, since a negative `available` would become a
    // huge `size_t`.
    const size_t done = stretcher_->retrieve(outputChannels_.data(),
                                             std::min<size_t>(frames, size_t(std::max(0, stretcher_->available()))));
    // With 300 of 512 frames retrieved, the last 212 are zeroed.
    for (float *channel : outputChannels_)
        std::fill(channel + done, channel + frames, 0.0f);
    return NoError;
}
