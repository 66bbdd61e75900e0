#pragma once

#include "platform/ZEPAudioComponentInstance.h"

#include <vector>

struct soxr;

/*
    The base of the units that resample with libsoxr in its pull mode: the
    resampler asks for input when it needs it, and the unit pulls that
    input through its render callback in blocks of at most
    `inputFramesPerPull` (the converter: in/out rate x maximum frames x
    1.1, its input side's maximum; the varispeed: the maximum frames). The converter ('conv') resamples at a fixed
    ratio; the varispeed ('vari') at a ratio that may change every block.

    Render quality picks the soxr recipe (96 and up very high, 64 high, 32
    medium, else low). The resampler is made at initialisation; rendering
    allocates nothing.
*/
class ZEPResamplingAudioUnit : public ZEPAudioComponentInstance
{
public:
    ~ZEPResamplingAudioUnit() override;

protected:
    using ZEPAudioComponentInstance::ZEPAudioComponentInstance;

    // The soxr recipe for the current quality (and complexity).
    virtual unsigned long recipe() const noexcept;
    // The input/output ratio of the resampler: fixed (0) or variable up
    // to that bound.
    virtual double variableRatioBound() const noexcept { return 0; }
    // Called before each block; the varispeed sets its ratio here.
    virtual void willRenderBlock(soxr *) noexcept {}

    ZEPAudioUnitStatus checkFormats() const noexcept override;
    ZEPAudioUnitStatus willInitialize() override;
    void didUninitialize() override;
    void resetState() noexcept override;
    ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags, const ZEPAudioTimeStamp &timeStamp,
                                    quint32 frames, AudioBufferList &data) noexcept override;

    quint32 inputFramesPerPull() const noexcept { return pullFrames_; }

private:
    static size_t supplyInput(void *state, const void **data, size_t requested);

    soxr *resampler_ = nullptr;
    quint32 pullFrames_ = 0;
    ZEPAudioBufferListRecord inputRecord_;
    std::vector<float> inputSamples_;
    std::vector<const float *> inputChannels_;
    // soxr writes interleaved here (its split output mode is unreliable in
    // pull mode); render then spreads it over the channels.
    std::vector<float> interleavedOutput_;
    const ZEPAudioTimeStamp *timeStamp_ = nullptr;
};
