#pragma once

#include "foundation/data/ZEPRange.h"
#include "foundation/system/ZEPError.h"

#include <QString>

#include <cstddef>
#include <span>

// Why an asset read failed; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioArrangementAssetError, NoConverter = 1)

/*
    The audio an arrangement's edits play: one mono stream of 32-bit float
    samples at one sample rate, addressed in seconds. The asset controller
    makes assets, keeps them by key and forwards reads to them; edits name
    assets by key and never hold one.

    A read of range r stands for the frames from round(r.location * rate)
    on, round(r.length * rate) of them, written into the buffer from its
    start. Frames before the asset's start and after its end are left as
    they were (callers clear their buffers first), a request wholly after
    the asset writes zeros, and nothing is ever written beyond the buffer
    it is given: a request at another rate than the caller's cannot
    overflow it.

    Threads: reads may come from several threads at once; each asset
    serialises its own file access. `renderAudio` is the render thread's
    read: it allocates nothing and never waits for another reader.
*/
class ZEPAudioArrangementAsset
{
public:
    // The most bytes one frame takes in any asset (a 64-bit float).
    static constexpr quint64 MaximumBytesPerFrame = 8;

    virtual ~ZEPAudioArrangementAsset();

    virtual QString key() const = 0;
    // Frames per second.
    virtual double sampleRate() const = 0;
    // Whole frames, in seconds; 0 while the rate is not positive.
    virtual double length() const = 0;

    [[nodiscard]] virtual bool getAudio(std::span<float> buffer, _NSDoubleRange range,
                                        ZEPErrorRef *error = nullptr) = 0;
    // As `getAudio`, with `scratch` (at least MaximumBytesPerFrame bytes
    // per buffer frame) for the stored bytes; false without writing when
    // another thread is reading the asset at that moment.
    [[nodiscard]] virtual bool renderAudio(std::span<float> buffer, _NSDoubleRange range,
                                           std::span<std::byte> scratch) noexcept = 0;

protected:
    // The part of a request that lies inside an asset of `frames` frames.
    struct Placement
    {
        bool afterEnd = false; // wholly after the asset: `zeros` zeros from the buffer's start
        quint64 zeros = 0;
        quint64 lead = 0; // buffer frames before the asset's first frame
        quint64 start = 0; // first asset frame read
        quint64 count = 0; // frames read (0: nothing to do)
    };
    static Placement placement(_NSDoubleRange range, double sampleRate, quint64 frames, quint64 bufferFrames) noexcept;
};
