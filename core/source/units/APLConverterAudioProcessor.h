#pragma once

#include "graph/ZEPConverterAudioProcessor.h"
#include "units/APLAudioUnitAudioProcessor.h"

#include <limits>

/*
    The sample-rate converter unit in the graph (render side only): its
    upstream runs at `inSampleRate`, its output at the output connection's
    rate. It sizes its input connection for the ratio (x 1.1) and hands
    upstream the sample time translated to the upstream rate. While the
    downstream blocks follow one another the upstream time only counts the
    frames pulled (the converter pulls ahead of its output, sometimes twice
    in a block, sometimes not at all); a block that does not follow the
    last one sets it afresh.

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
    // Notes whether the block follows the last one, then renders.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void renderCallback(ZEPAudioBufferList &buffer) override;

    qint64 nextConvertedSampleTime() const noexcept { return nextConvertedSampleTime_; }

protected:
    // The unit drops what it holds of the upstream at a block that does
    // not follow the last one.
    ZEPAudioUnitRenderActionFlags renderActionFlags() const noexcept override;

private:
    double inSampleRate_ = 0;
    qint64 nextConvertedSampleTime_ = std::numeric_limits<qint64>::max();
    // The downstream time the next block has when playing on; any other
    // time (a start, a seek) sets the upstream time afresh.
    qint64 expectedSampleTime_ = std::numeric_limits<qint64>::max();
    bool resynchronize_ = true;
    bool wasRunning_ = false;
    // This block starts, stops or jumps: what the unit holds is of another
    // place.
    bool discardHeld_ = false;
};
