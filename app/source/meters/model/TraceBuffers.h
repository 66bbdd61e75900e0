#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioRingBufferList.h"
#include "audio/ZEPLevelMeasurement.h"
#include "foundation/system/ZEPError.h"

#include <QString>

class Bundle;

/*
    The first steps of every trace's road, as operations on the
    framework's buffers. TraceBuffer works on a trace's analysis buffer:
    combine a Bundle's channels of the merged buffer into its one channel,
    apply a gain, measure. TraceRing works on a history trace's ring: store
    one channel at an absolute frame, clear, read and write one sample.

    The receiver of the buffer operations is a trace's analysis buffer:
    channel 0 over its current frames. Method and measurement names are
    parsed once (when a trace's setting changes) into the enums (the
    measurements by `ZEPLevelMeasurements::named`); the named forms parse
    on each call.

    Render thread, inside the meter's traces lock; nothing here allocates,
    locks or reports.
*/
namespace TraceBuffer {

enum class CombineMethod
{
    None,
    Sum,
    Average,
    Difference,
    AverageDifference
};
using Measurement = ZEPLevelMeasurement;

// "sum", "average", "difference", "averageDifference"; anything else None.
CombineMethod combineMethodNamed(const QString &name) noexcept;

// Receiver channel 0 = the bundle's channels of the source combined by the
// method (odd channels subtracted by the difference methods; the averages
// divide by the channels used). Other receiver channels are cleared. A
// missing or unavailable bundle leaves silence; channels the source lacks
// are skipped; a source shorter than the receiver adds only its frames.
// Always true; the error is never filled.
[[nodiscard]] bool combineChannelsOfAudioBufferList(ZEPAudioBufferList &receiver, const ZEPAudioBufferList &source,
                                                    const Bundle *bundle, CombineMethod method,
                                                    ZEPErrorRef *error = nullptr) noexcept;
[[nodiscard]] bool combineChannelsOfAudioBufferList(ZEPAudioBufferList &receiver, const ZEPAudioBufferList &source,
                                                    const Bundle *bundle, const QString &method,
                                                    ZEPErrorRef *error = nullptr) noexcept;

// Multiplies channel 0 by 10^(dB/20); exactly 0 dB touches nothing.
void gain(ZEPAudioBufferList &receiver, double decibels) noexcept;
// The same over every channel's current frames.
void gainEveryChannel(ZEPAudioBufferList &receiver, double decibels) noexcept;

// The level of channel 0 over its current frames (linear), as
// ZEPLevelMeasurement reads it; "fullScale" clips channel 0 to -0.1 dBFS
// while it counts. None gives 0.
float valueForMeasurement(ZEPAudioBufferList &receiver, Measurement measurement) noexcept;
float valueForMeasurement(ZEPAudioBufferList &receiver, const QString &measurement) noexcept;

} // namespace TraceBuffer

namespace TraceRing {

// Writes the one channel of a one-channel bundle of the source into ring
// channel 0 from the ring position of the frame on, wrapping; clears that
// stretch on every ring channel when the bundle is unavailable or the
// source lacks the channel. Nothing for a missing bundle, a bundle of
// other than one channel, a source longer than the ring or an empty ring.
void storeBuffer(ZEPAudioRingBufferList &ring, const ZEPAudioBufferList &source, const Bundle *bundle,
                 qint64 frame) noexcept;
// Clears `frames` frames on every ring channel from the ring position of
// the frame on, wrapping; nothing for more frames than the ring holds or
// an empty ring.
void clearFrames(ZEPAudioRingBufferList &ring, qint64 frame, quint64 frames) noexcept;

// One sample at an absolute frame (negative frames wrap from the end);
// a missing channel reads 0 and ignores writes.
float valueForFrame(const ZEPAudioRingBufferList &ring, qint64 frame, quint64 channel) noexcept;
void setValue(ZEPAudioRingBufferList &ring, float value, qint64 frame, quint64 channel) noexcept;

} // namespace TraceRing
