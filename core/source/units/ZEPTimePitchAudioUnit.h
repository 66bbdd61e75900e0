#pragma once

#include "units/ZEPAudioComponentInstance.h"

#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

/*
    The time-pitch units ('aufc' / 'tmpt' and 'nutp', 'appl'): change
    speed and pitch independently with librubberband in real-time mode.
    playbackRate (0, 1/32..32, default 1) is the speed, cents (1,
    -2400..2400, default 0) the pitch shift. Input is pulled in blocks of
    at most the maximum frames. The latency is the stretcher's start delay.
    The stretcher (librubberband's finer engine) is made at initialisation
    and run over silence at pitch scales across the whole range, so that
    its resampler's tables are made there.

    Known limit: librubberband (3.1) still allocates inside process() when
    the pitch scale moves to a value whose resampler tables are larger than
    any it has made (BQResampler::state_for_ratio). Measured over 300
    blocks after priming: none at a fixed pitch with the speed changing
    every block (1/32..32), none for pitch sweeps within +-600 cents, 5
    for sweeps over +-2400 cents. The faster engine allocates on most
    pitch changes (about 30 per 300 blocks), hence the finer one.
*/
class ZEPTimePitchAudioUnit : public ZEPAudioComponentInstance
{
public:
    enum : ZEPAudioUnitParameterID
    {
        PlaybackRate = 0,
        Cents = 1
    };
    explicit ZEPTimePitchAudioUnit(const ZEPAudioComponent &component);
    ~ZEPTimePitchAudioUnit() override;

protected:
    ZEPAudioUnitStatus willInitialize() override;
    void didUninitialize() override;
    void resetState() noexcept override;
    double latencySeconds() const noexcept override;
    [[nodiscard]] ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                  const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                  AudioBufferList &data) noexcept override;

private:
    void updateRatios() noexcept;
    void prime() noexcept;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
    ZEPAudioBufferListRecord inputRecord_;
    std::vector<float> inputSamples_;
    std::vector<const float *> inputChannels_;
    std::vector<float *> outputChannels_;
    std::vector<float> scratchSamples_;
    std::vector<float *> scratchChannels_;
    float rate_ = 1;
    float cents_ = 0;
};
