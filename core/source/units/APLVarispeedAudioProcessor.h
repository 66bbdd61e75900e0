#pragma once

#include "units/APLAudioUnitAudioProcessor.h"

/*
    The varispeed unit in the graph: plays its upstream faster or slower.
    Upstream time restarts at every render-side initialisation from the
    downstream time x playbackRate, then counts the frames pulled.
    Set-up on the main thread; `renderCallback` on the render thread.
*/
class APLVarispeedAudioProcessor : public APLAudioUnitAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLVarispeedAudioProcessor)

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

private:
    UpstreamClock clock_;
};
