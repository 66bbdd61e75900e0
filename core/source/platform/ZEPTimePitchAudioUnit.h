#pragma once

#include "platform/ZEPAudioComponentInstance.h"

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
    The stretcher is made at initialisation.
*/
class ZEPTimePitchAudioUnit : public ZEPAudioComponentInstance
{
public:
    enum : ZEPAudioUnitParameterID { PlaybackRate = 0, Cents = 1 };
    explicit ZEPTimePitchAudioUnit(const ZEPAudioComponent &component);
    ~ZEPTimePitchAudioUnit() override;

protected:
    ZEPAudioUnitStatus willInitialize() override;
    void didUninitialize() override;
    void resetState() noexcept override;
    double latencySeconds() const noexcept override;
    ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags, const ZEPAudioTimeStamp &timeStamp,
                                    quint32 frames, AudioBufferList &data) noexcept override;

private:
    void updateRatios() noexcept;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
    ZEPAudioBufferListRecord inputRecord_;
    std::vector<float> inputSamples_;
    std::vector<const float *> inputChannels_;
    std::vector<float *> outputChannels_;
    float rate_ = 1;
    float cents_ = 0;
};
