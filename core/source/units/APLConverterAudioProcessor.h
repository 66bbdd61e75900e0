#pragma once

#include "graph/ZEPConverterAudioProcessor.h"
#include "units/APLAudioUnitAudioProcessor.h"

#include <limits>

/*
    The sample-rate converter unit in the graph (render side only): its
    upstream runs at `inSampleRate`, its output at the output connection's
    rate. It sizes its input connection for the ratio (x 1.1) and hands
    upstream the sample time translated to the upstream rate, resynchronising
    only when the downstream time jumps by more than a frame.

        converter->setInSampleRate(44100);   // while uninitialised

    `complexity` takes the unit's converter codes ('line', 'norm', 'bats').
    Set-up on the main thread; `renderCallback` on the render thread.
*/
class APLConverterAudioProcessor : public APLAudioUnitAudioProcessor, public ZEPConverterAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLConverterAudioProcessor)

public:
    bool init(ZEPErrorRef *error = nullptr) override;

    double inSampleRate() const noexcept override { return inSampleRate_; }
    [[nodiscard]] bool setInSampleRate(double sampleRate, ZEPErrorRef *error = nullptr) override;
    float quality() const override { return APLAudioUnitAudioProcessor::quality(); }
    void setQuality(float quality) override { APLAudioUnitAudioProcessor::setQuality(quality); }
    quint32 complexity() const;
    void setComplexity(quint32 complexity);

    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Always fails (code 6): the converter works on the render side only.
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    void renderCallback(ZEPAudioBufferList &buffer) override;

    qint64 nextConvertedSampleTime() const noexcept { return nextConvertedSampleTime_; }

private:
    double inSampleRate_ = 0;
    qint64 nextConvertedSampleTime_ = std::numeric_limits<qint64>::max();
};
