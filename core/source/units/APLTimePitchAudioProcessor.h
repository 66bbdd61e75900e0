#pragma once

#include "units/APLAudioUnitAudioProcessor.h"

/*
    The time-pitch unit in the graph: playbackRate changes the speed, cents
    the pitch, independently. Upstream time restarts at every render-side
    initialisation from the downstream time x playbackRate, then counts the
    frames pulled. APLNewTimePitchAudioProcessor hosts the newer variant of
    the unit. Set-up on the main thread; `renderCallback` on the render
    thread.
*/
class APLTimePitchAudioProcessor : public APLAudioUnitAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLTimePitchAudioProcessor)

public:
    bool init(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    void renderCallback(ZEPAudioBufferList &buffer) override;

    float playbackRate() const noexcept { return globalValue(0); }
    void setPlaybackRate(float value) noexcept { setGlobalValue(0, value); }
    float cents() const noexcept { return globalValue(1); }
    void setCents(float value) noexcept { setGlobalValue(1, value); }
    float quality() const { return APLAudioUnitAudioProcessor::quality(); }
    void setQuality(float quality) { APLAudioUnitAudioProcessor::setQuality(quality); }

protected:
    // The subtype of the hosted unit.
    virtual quint32 subType() const noexcept { return ZEPFourCharCode("tmpt"); }

private:
    UpstreamClock clock_;
};

class APLNewTimePitchAudioProcessor : public APLTimePitchAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLNewTimePitchAudioProcessor)

protected:
    quint32 subType() const noexcept override { return ZEPFourCharCode("nutp"); }
};
