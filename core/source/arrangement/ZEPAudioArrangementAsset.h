#pragma once

#include "foundation/ZEPError.h"
#include "foundation/ZEPRange.h"

#include <QString>

#include <span>

/*
    The audio an arrangement's edits play: one mono stream of 32-bit float
    samples at one sample rate, addressed in seconds. The asset controller
    makes assets, keeps them by key and forwards reads to them; edits name
    assets by key and never hold one.

    A read of range r writes frames round(r.location * rate) onwards, at
    most round(r.length * rate) of them and never more than the buffer
    holds: frames before the asset's start and after its end are left as
    they were (callers clear their buffers first), and a request wholly
    after the asset writes zeros.
*/
class ZEPAudioArrangementAsset
{
public:
    virtual ~ZEPAudioArrangementAsset();

    virtual QString key() const = 0;
    // Frames per second.
    virtual double sampleRate() const = 0;
    // Whole frames, in seconds.
    virtual double length() const = 0;

    [[nodiscard]] virtual bool getAudio(std::span<float> buffer, _NSDoubleRange range,
                                        ZEPErrorRef *error = nullptr) = 0;
};
