#pragma once

#include "foundation/system/ZEPError.h"

/*
    What a sample-rate converter in the graph offers its owner (the player
    sets the rate of the file it is about to play). Found with dynamic_cast
    on a processor.
*/
class ZEPConverterAudioProcessor
{
public:
    virtual ~ZEPConverterAudioProcessor() = default;
    // The upstream rate (Hz); 0 means the output's rate.
    virtual double inSampleRate() const noexcept = 0;
    // False, without an error, while the processor is initialised.
    [[nodiscard]] virtual bool setInSampleRate(double sampleRate, ZEPErrorRef *error = nullptr) = 0;
    // 0..1.
    virtual float quality() const = 0;
    virtual void setQuality(float quality) = 0;
};
