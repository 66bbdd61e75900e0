#include "units/ZEPResamplingAudioUnit.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

using namespace ZEPAudioUnit;

namespace {

// Priming: libsoxr's FIFOs grow (never shrink) until they hold what the
// most demanding rendering needs. Runs at the largest and the smallest
// ratio in turn, with requests four times the largest block, until every
// FIFO has cycled (16384 frames) several times. Measured with libsoxr
// 0.1.3: half of this already leaves nothing to allocate at any recipe,
// ratio pattern or block size.
constexpr int primingRounds = 4;
constexpr quint32 primingRequestBlocks = 4;
constexpr quint64 primingFramesPerPhase = 16384;
constexpr quint64 minimumPrimingBlocks = 16;
// Input frames a resampler may take without giving any output before the
// unit gives up on the block (its filter delay is far below this).
constexpr quint64 barrenInputLimit = quint64(1) << 18;

} // namespace

ZEPResamplingAudioUnit::~ZEPResamplingAudioUnit()
{
    soxr_delete(resampler_);
}

unsigned long ZEPResamplingAudioUnit::recipe() const noexcept
{
    const quint32 quality = renderQuality();
    return quality >= 96 ? SOXR_VHQ : quality >= 64 ? SOXR_HQ : quality >= 32 ? SOXR_MQ : SOXR_LQ;
}

ZEPAudioUnitStatus ZEPResamplingAudioUnit::checkFormats() const noexcept
{
    return inputFormat().mChannelsPerFrame == outputFormat().mChannelsPerFrame ? NoError : FormatNotSupported;
}

ZEPAudioUnitStatus ZEPResamplingAudioUnit::willInitialize()
{
    const double bound = variableRatioBound();
    const double ratio = bound > 0 ? bound : inputFormat().mSampleRate / sampleRate();
    // A fixed-ratio converter's input side is sized for the ratio; a
    // variable one pulls blocks no larger than its output's.
    pullFrames_ =
        bound > 0 ? maximumFramesPerSlice() : std::max<quint32>(1, quint32(ratio * maximumFramesPerSlice() * 1.1));
    inputRecord_ = ZEPMakeAudioBufferList(channels());
    if (!inputRecord_)
        return FailedInitialization;
    inputSamples_.assign(std::size_t(pullFrames_) * channels(), 0.0f);
    inputChannels_.resize(channels());
    const std::size_t scratchFrames = std::size_t(primingRequestBlocks) * maximumFramesPerSlice();
    scratchSamples_.assign(scratchFrames * channels(), 0.0f);
    scratchChannels_.resize(channels());
    outputChannels_.resize(channels());
    cursorChannels_.resize(channels());
    for (quint32 c = 0; c < channels(); ++c) {
        inputChannels_[c] = inputSamples_.data() + std::size_t(c) * pullFrames_;
        scratchChannels_[c] = scratchSamples_.data() + c * scratchFrames;
    }
    if (!makeResampler())
        return FailedInitialization;
    prime();
    return NoError;
}

void ZEPResamplingAudioUnit::didUninitialize()
{
    soxr_delete(resampler_);
    resampler_ = nullptr;
    inputRecord_.reset();
}

void ZEPResamplingAudioUnit::resetState() noexcept
{
    // soxr_clear frees the resampler's state for the next render to
    // rebuild; a new, primed resampler keeps that off the render thread.
    if (resampler_ && makeResampler())
        prime();
}

bool ZEPResamplingAudioUnit::makeResampler() noexcept
{
    const double bound = variableRatioBound();
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe(), bound > 0 ? SOXR_VR : 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_delete(resampler_);
    resampler_ =
        bound > 0 ? soxr_create(bound, 1, channels(), &error, &io, &quality, &runtime)
                  : soxr_create(inputFormat().mSampleRate, sampleRate(), channels(), &error, &io, &quality, &runtime);
    if (error) {
        soxr_delete(resampler_);
        resampler_ = nullptr;
    }
    return resampler_ != nullptr;
}

void ZEPResamplingAudioUnit::prime() noexcept
{
    std::fill(inputSamples_.begin(), inputSamples_.end(), 0.0f);
    const double bound = variableRatioBound();
    const quint32 request = primingRequestBlocks * maximumFramesPerSlice();
    const quint64 blocks = std::max<quint64>(minimumPrimingBlocks, (primingFramesPerPhase + request - 1) / request);
    for (int round = 0; round < primingRounds; ++round)
        for (const double ratio : {bound, 1 / bound}) {
            if (bound > 0)
                soxr_set_io_ratio(resampler_, ratio, 0);
            for (quint64 b = 0; b < blocks; ++b)
                produce(scratchChannels_.data(), request, 0, false);
        }
    if (bound > 0)
        soxr_set_io_ratio(resampler_, 1, 0);
    leadingFrames_ = quint32(std::llround(std::max(0.0, soxr_delay(resampler_))));
}

quint32 ZEPResamplingAudioUnit::pullChunk() noexcept
{
    for (quint32 c = 0; c < channels(); ++c)
        inputRecord_->mBuffers[c] = {1, pullFrames_ * quint32(sizeof(float)), const_cast<float *>(inputChannels_[c])};
    // A missing input plays as silence, so the resampler never sees an end.
    if (pullInput(*timeStamp_, pullFrames_, *inputRecord_) != NoError)
        std::fill(inputSamples_.begin(), inputSamples_.end(), 0.0f);
    return pullFrames_;
}

bool ZEPResamplingAudioUnit::produce(float *const *outputs, quint32 frames, quint32 feed, bool pulling) noexcept
{
    quint32 produced = 0;
    quint64 barren = 0;
    for (;;) {
        for (quint32 c = 0; c < channels(); ++c)
            cursorChannels_[c] = outputs[c] + produced;
        size_t done = 0;
        // No idone: soxr takes the whole chunk, so no input is ever held
        // twice and its FIFOs stay within what priming grew them to.
        if (soxr_process(resampler_, inputChannels_.data(), feed, nullptr, cursorChannels_.data(), frames - produced,
                         &done))
            break;
        produced += quint32(done);
        if (produced >= frames)
            return true;
        barren = done ? 0 : barren + feed;
        if (barren > barrenInputLimit)
            break;
        feed = pulling ? pullChunk() : pullFrames_;
    }
    for (quint32 c = 0; c < channels(); ++c)
        std::fill(outputs[c] + produced, outputs[c] + frames, 0.0f);
    return false;
}

void ZEPResamplingAudioUnit::discardLeadingFrames() noexcept
{
    while (leadingFrames_ > 0) {
        const quint32 frames = std::min(leadingFrames_, maximumFramesPerSlice());
        leadingFrames_ = produce(scratchChannels_.data(), frames, 0, true) ? leadingFrames_ - frames : 0;
    }
}

// The held input's output, and the filter's ring after it (the delay again
// at most), comes out over silence, within the sizes priming grew; then the
// silence still in flight goes as after priming, so the output stays in
// step with what is pulled.
void ZEPResamplingAudioUnit::discardHeldInput() noexcept
{
    std::fill(inputSamples_.begin(), inputSamples_.end(), 0.0f);
    auto frames = quint64(std::llround(2.0 * std::max(0.0, soxr_delay(resampler_))));
    while (frames > 0) {
        const quint32 chunk = quint32(std::min<quint64>(frames, maximumFramesPerSlice()));
        if (!produce(scratchChannels_.data(), chunk, 0, false))
            break;
        frames -= chunk;
    }
    leadingFrames_ = quint32(std::llround(std::max(0.0, soxr_delay(resampler_))));
}

ZEPAudioUnitStatus ZEPResamplingAudioUnit::renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                        const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                        AudioBufferList &data) noexcept
{
    if (!resampler_)
        return Uninitialized;
    if (data.mNumberBuffers != channels())
        return ParameterError;
    if (*actionFlags & DiscardHeldInputFlag)
        discardHeldInput();
    timeStamp_ = &timeStamp;
    willRenderBlock(resampler_);
    discardLeadingFrames();
    for (quint32 c = 0; c < channels(); ++c)
        outputChannels_[c] = static_cast<float *>(data.mBuffers[c].mData);
    produce(outputChannels_.data(), frames, 0, true);
    timeStamp_ = nullptr;
    return NoError;
}
