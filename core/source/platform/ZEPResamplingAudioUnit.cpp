#include "platform/ZEPResamplingAudioUnit.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

using namespace ZEPAudioUnit;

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
    const double inRate = inputFormat().mSampleRate, outRate = sampleRate();
    const double bound = variableRatioBound();
    const double ratio = bound > 0 ? bound : inRate / outRate;
    // A fixed-ratio converter's input side is sized for the ratio; a
    // variable one pulls blocks no larger than its output's.
    pullFrames_ = bound > 0 ? maximumFramesPerSlice()
                            : std::max<quint32>(1, quint32(ratio * maximumFramesPerSlice() * 1.1));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe(), bound > 0 ? SOXR_VR : 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_delete(resampler_);
    resampler_ = bound > 0 ? soxr_create(bound, 1, channels(), &error, &io, &quality, &runtime)
                           : soxr_create(inRate, outRate, channels(), &error, &io, &quality, &runtime);
    if (error || !resampler_ || soxr_set_input_fn(resampler_, reinterpret_cast<soxr_input_fn_t>(&supplyInput), this, pullFrames_)) {
        soxr_delete(resampler_);
        resampler_ = nullptr;
        return FailedInitialization;
    }
    inputSamples_.assign(std::size_t(pullFrames_) * channels(), 0.0f);
    inputRecord_ = ZEPMakeAudioBufferList(channels());
    if (!inputRecord_)
        return FailedInitialization;
    inputChannels_.resize(channels());
    interleavedOutput_.assign(std::size_t(maximumFramesPerSlice()) * channels(), 0.0f);
    for (quint32 c = 0; c < channels(); ++c) {
        float *samples = inputSamples_.data() + std::size_t(c) * pullFrames_;
        inputRecord_->mBuffers[c] = {1, pullFrames_ * quint32(sizeof(float)), samples};
        inputChannels_[c] = samples;
    }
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
    // Clearing also forgets the input function.
    if (resampler_ && !soxr_clear(resampler_))
        soxr_set_input_fn(resampler_, reinterpret_cast<soxr_input_fn_t>(&supplyInput), this, pullFrames_);
}

size_t ZEPResamplingAudioUnit::supplyInput(void *state, const void **data, size_t requested)
{
    auto *unit = static_cast<ZEPResamplingAudioUnit *>(state);
    const quint32 frames = quint32(std::min<size_t>(requested, unit->pullFrames_));
    // A missing input plays as silence, so the resampler never sees an end.
    if (unit->pullInput(*unit->timeStamp_, frames, *unit->inputRecord_) != NoError)
        for (quint32 c = 0; c < unit->channels(); ++c)
            std::fill_n(unit->inputSamples_.data() + std::size_t(c) * unit->pullFrames_, frames, 0.0f);
    *data = unit->inputChannels_.data();
    return frames;
}

ZEPAudioUnitStatus ZEPResamplingAudioUnit::renderFrames(ZEPAudioUnitRenderActionFlags *, const ZEPAudioTimeStamp &timeStamp,
                                                        quint32 frames, AudioBufferList &data) noexcept
{
    if (!resampler_)
        return Uninitialized;
    timeStamp_ = &timeStamp;
    willRenderBlock(resampler_);
    const size_t done = soxr_output(resampler_, interleavedOutput_.data(), frames);
    const quint32 n = data.mNumberBuffers;
    for (quint32 c = 0; c < n; ++c) {
        auto *channel = static_cast<float *>(data.mBuffers[c].mData);
        for (size_t i = 0; i < done; ++i)
            channel[i] = interleavedOutput_[i * n + c];
        std::fill(channel + done, channel + frames, 0.0f);
    }
    timeStamp_ = nullptr;
    return NoError;
}
