#pragma once

#include "units/APLAudioUnitAudioProcessor.h"

/*
    A built-in format-converter unit in the graph that plays its upstream
    at a playback rate (varispeed, time-pitch): the subclass names the
    unit's subtype. Upstream time restarts at every render-side
    initialisation from the downstream time x playbackRate, then counts
    the frames pulled. Set-up on the main thread; `renderCallback` on the
    render thread.
*/
class APLPlaybackRateAudioProcessor : public APLAudioUnitAudioProcessor
{
public:
    bool init(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    void renderCallback(ZEPAudioBufferList &buffer) override;

    float playbackRate() const noexcept { return globalValue(0); }
    void setPlaybackRate(float value) noexcept { setGlobalValue(0, value); }
    float cents() const noexcept { return globalValue(1); }
    void setCents(float value) noexcept { setGlobalValue(1, value); }
    using APLAudioUnitAudioProcessor::quality;
    using APLAudioUnitAudioProcessor::setQuality;

protected:
    // The subtype of the hosted unit.
    virtual quint32 subType() const noexcept = 0;

private:
    UpstreamClock clock_;
};
