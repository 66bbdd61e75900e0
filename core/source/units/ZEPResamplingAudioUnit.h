#pragma once

#include "units/ZEPAudioComponentInstance.h"

#include <vector>

struct soxr;

/*
    The base of the units that resample with libsoxr. The unit drives
    soxr_process itself: whenever the resampler runs short of output it
    pulls one fixed chunk of `inputFramesPerPull` frames through its render
    callback (the converter: in/out rate x maximum frames x 1.1, its input
    side's maximum; the varispeed: the maximum frames) and hands it over
    whole. The converter ('conv') resamples at a fixed ratio; the
    varispeed ('vari') in soxr's variable-rate mode at a ratio that may
    change every block.

    Render quality picks the soxr recipe (96 and up very high, 64 high, 32
    medium, else low).

    Rendering allocates nothing. All buffers are made at initialisation,
    and so is libsoxr's own state: its internal FIFOs grow by realloc until
    they have held the most the resampler ever holds at once, so
    initialisation (and reset) first runs the new resampler over silence at
    its largest and smallest ratios with oversized requests, then drops the
    silence still in flight from the first rendered output. The output
    therefore starts as a fresh resampler's would (to within a fraction of
    a sample). Initialisation and reset are not render-thread operations.
    A block rendered with `DiscardHeldInputFlag` (a seek upstream) drops
    what the resampler holds instead, on the render thread: it runs it out
    over silence, so no audio pulled before plays after it.
*/
class ZEPResamplingAudioUnit : public ZEPAudioComponentInstance
{
public:
    ~ZEPResamplingAudioUnit() override;

protected:
    using ZEPAudioComponentInstance::ZEPAudioComponentInstance;

    // The soxr recipe for the current quality (and complexity).
    virtual unsigned long recipe() const noexcept;
    // The input/output ratio of the resampler: fixed (0) or variable from
    // 1/bound to bound.
    virtual double variableRatioBound() const noexcept { return 0; }
    // Called before each block; the varispeed sets its ratio here.
    virtual void willRenderBlock(soxr *) noexcept {}

    [[nodiscard]] ZEPAudioUnitStatus checkFormats() const noexcept override;
    [[nodiscard]] ZEPAudioUnitStatus willInitialize() override;
    void didUninitialize() override;
    void resetState() noexcept override;
    [[nodiscard]] ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                  const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                  AudioBufferList &data) noexcept override;

    quint32 inputFramesPerPull() const noexcept { return pullFrames_; }

private:
    bool makeResampler() noexcept;
    void prime() noexcept;
    // Resamples into `outputs` (one pointer per channel) until `frames`
    // frames are out, feeding `feed` held input frames first, then pulling
    // (or, while priming, repeating the held silence). False on a soxr
    // failure or an input that yields nothing.
    bool produce(float *const *outputs, quint32 frames, quint32 feed, bool pulling) noexcept;
    quint32 pullChunk() noexcept;
    void discardLeadingFrames() noexcept;
    void discardHeldInput() noexcept;

    soxr *resampler_ = nullptr;
    quint32 pullFrames_ = 0;
    // Output frames still owed to the priming silence; the first render
    // drops them.
    quint32 leadingFrames_ = 0;
    ZEPAudioBufferListRecord inputRecord_;
    std::vector<float> inputSamples_;
    std::vector<const float *> inputChannels_;
    std::vector<float> scratchSamples_;
    std::vector<float *> scratchChannels_;
    std::vector<float *> outputChannels_;
    std::vector<float *> cursorChannels_;
    const ZEPAudioTimeStamp *timeStamp_ = nullptr;
};
