/*
 * Does the sample work between the merged buffer and a trace's own buffers. The first half
 * combines a bundle's channels into channel 0 of an analysis buffer, scales it and measures it.
 * The second half keeps samples in a ring addressed by absolute frame: ringPosition turns a frame
 * number into a place in the ring, and forEachRingStretch splits a run of frames at the ring's
 * end.
 */
#include "meters/model/TraceBuffers.h"

#include "audio/ZEPVector.h"
#include "meters/settings/Bundle.h"

#include <algorithm>
#include <cmath>
#include <math.h>

namespace {

// The ring position of an absolute frame: the non-negative remainder.
quint64 ringPosition(qint64 frame, quint64 ringFrames) noexcept
{
    // Signed arithmetic, because % keeps the sign of the frame: in a ring of 100, frame -1 gives
    // -1 and then 99 once the length is added, while frame 250 gives 50 and the second % takes the
    // added length off again. A length of 0 would divide by zero, so the callers rule out an empty
    // ring first.
    const auto length = static_cast<qint64>(ringFrames);
    return static_cast<quint64>(((frame % length) + length) % length);
}

// The linear factor of a gain in dB, in single precision.
float factorForDecibels(double decibels) noexcept
{
    // Amplitude, hence the 20: -20 dB gives 0.1 and 6 dB about 2.
    return powf(10.0f, float(decibels / 20.0));
}

} // namespace

namespace TraceBuffer {

CombineMethod combineMethodNamed(const QString &name) noexcept
{
    if (name == QLatin1String("sum"))
        return CombineMethod::Sum;
    if (name == QLatin1String("average"))
        return CombineMethod::Average;
    if (name == QLatin1String("difference"))
        return CombineMethod::Difference;
    if (name == QLatin1String("averageDifference"))
        return CombineMethod::AverageDifference;
    return CombineMethod::None;
}

bool combineChannelsOfAudioBufferList(ZEPAudioBufferList &receiver, const ZEPAudioBufferList &source,
                                      const Bundle *bundle, CombineMethod method, ZEPErrorRef *) noexcept
{
    float *output = receiver.channel(0);
    const bool combines = bundle && bundle->isAvailable() && output;
    // Only the frames both buffers hold are combined; the rest stays silent.
    const quint64 frames = combines ? std::min(receiver.frames(), source.frames()) : 0;
    // The first channel read is written over a one-channel receiver that
    // it fills (0 + x, as added to silence) rather than added to zeros.
    const bool overwrites =
        combines && method != CombineMethod::None && receiver.numberOfChannels() == 1 && receiver.frames() == frames;
    // Without this, frames past the source's end and the receiver's other channels would keep
    // their old samples.
    if (!overwrites)
        receiver.clear();
    if (!combines)
        return true;
    const bool differences = method == CombineMethod::Difference || method == CombineMethod::AverageDifference;
    // True while the output still holds old samples that nothing may be added to. A receiver
    // cleared above starts with false, and its channels are added one by one.
    bool silent = overwrites;
    float count = 0;
    // Over a silent receiver the first channel waits for the second, so
    // that the two are summed in one pass.
    const float *waiting = nullptr;
    float waitingSign = 1;
    auto channels = bundle->readChannelIndexes();
    // With channels 0 and 1 and an overwritten receiver, channel 0 waits and channel 1 is joined
    // to it in one assignment: x0 + x1, or x0 - x1 for a difference. A third channel is then added
    // to or subtracted from that.
    for (quint64 index : channels.value()) {
        const float *input = source.channel(index);
        if (!input)
            continue;
        // Counted after the null test, so a channel the source lacks does not lower an average:
        // channels 0 and 9 of a stereo source count as 1, and nothing is divided.
        count += 1;
        if (method == CombineMethod::None)
            continue;
        // The sign follows the channel's index in the source, not its place in the bundle:
        // channels 2 and 3 give x2 - x3, channels 1 and 3 give -x1 - x3.
        const float sign = differences && (index % 2) == 1 ? -1.0f : 1.0f;
        if (silent && !waiting) {
            waiting = input;
            waitingSign = sign;
        } else if (silent) {
            ZEPVector::assignSignedSum(0.0f, waiting, waitingSign, input, sign, output, frames);
            waiting = nullptr;
            silent = false;
        } else if (sign < 0) {
            ZEPVector::subtract(input, output, frames);
        } else {
            ZEPVector::add(input, output, frames);
        }
    }
    // A channel still waiting here had no second one to join, so it is written alone.
    if (waiting && waitingSign < 0)
        ZEPVector::assignDifference(0.0f, waiting, output, frames);
    else if (waiting)
        ZEPVector::assignSum(0.0f, waiting, output, frames);
    // No channel of the bundle was found in the source, so nothing has replaced the old samples;
    // the clearing left out above is done now.
    if (silent && !waiting)
        receiver.clear();
    const bool averages = method == CombineMethod::Average || method == CombineMethod::AverageDifference;
    if (count > 1 && averages)
        ZEPVector::divide(output, count, frames);
    return true;
}

bool combineChannelsOfAudioBufferList(ZEPAudioBufferList &receiver, const ZEPAudioBufferList &source,
                                      const Bundle *bundle, const QString &method, ZEPErrorRef *error) noexcept
{
    return combineChannelsOfAudioBufferList(receiver, source, bundle, combineMethodNamed(method), error);
}

void gain(ZEPAudioBufferList &receiver, double decibels) noexcept
{
    if (decibels == 0)
        return;
    receiver.scale(factorForDecibels(decibels), 0);
}

void gainEveryChannel(ZEPAudioBufferList &receiver, double decibels) noexcept
{
    if (decibels == 0)
        return;
    receiver.scale(factorForDecibels(decibels));
}

float valueForMeasurement(ZEPAudioBufferList &receiver, Measurement measurement) noexcept
{
    if (measurement == Measurement::FullScale)
        return ZEPLevelMeasurements::clipAndCountFullScale(receiver, 0);
    return ZEPLevelMeasurements::valueOfChannel(receiver, 0, measurement);
}

float valueForMeasurement(ZEPAudioBufferList &receiver, const QString &measurement) noexcept
{
    return valueForMeasurement(receiver, ZEPLevelMeasurements::named(measurement));
}

} // namespace TraceBuffer

namespace TraceRing {

namespace {

// Calls `stretch(done, position, n)` for each run of the frames from the
// ring position of the frame on, wrapping at the ring's end.
template <class Stretch>
void forEachRingStretch(quint64 ringFrames, qint64 frame, quint64 frames, Stretch stretch)
{
    // In a ring of 100, 30 frames from frame 190 on start at position 90: first 10 frames at 90,
    // then 20 at 0. No caller passes more frames than the ring holds, so there are at most two
    // stretches.
    quint64 position = ringPosition(frame, ringFrames);
    quint64 done = 0;
    while (done < frames) {
        const quint64 n = std::min(frames - done, ringFrames - position);
        stretch(done, position, n);
        done += n;
        position += n;
        if (position == ringFrames)
            position = 0;
    }
}

} // namespace

void storeBuffer(ZEPAudioRingBufferList &ring, const ZEPAudioBufferList &source, const Bundle *bundle,
                 qint64 frame) noexcept
{
    if (!bundle)
        return;
    auto channels = bundle->readChannelIndexes();
    const quint64 ringFrames = ring.frames();
    const quint64 sourceFrames = source.frames();
    // A source longer than the ring would wrap round onto its own first frames, so it is left out
    // as a whole.
    if (channels.value().size() != 1 || sourceFrames > ringFrames || ringFrames == 0)
        return;
    const quint64 channel = channels.value().front();
    if (!bundle->isAvailable() || channel >= source.numberOfChannels()) {
        // Silence is written rather than nothing, else these positions would still hold samples
        // from an earlier turn of the ring.
        clearFrames(ring, frame, sourceFrames);
        return;
    }
    forEachRingStretch(ringFrames, frame, sourceFrames, [&](quint64 done, quint64 position, quint64 n) {
        (void)ring.copyFrames(_NSLongRange{done, n}, channel, source, position, 0); // bounds checked above
    });
}

void clearFrames(ZEPAudioRingBufferList &ring, qint64 frame, quint64 frames) noexcept
{
    const quint64 ringFrames = ring.frames();
    if (frames > ringFrames || ringFrames == 0)
        return;
    forEachRingStretch(ringFrames, frame, frames, [&ring](quint64, quint64 position, quint64 n) {
        ring.clearRange(_NSLongRange{position, n});
    });
}

float valueForFrame(const ZEPAudioRingBufferList &ring, qint64 frame, quint64 channel) noexcept
{
    if (ring.frames() == 0)
        return 0;
    return ring.valueAtFrame(ringPosition(frame, ring.frames()), channel);
}

void setValue(ZEPAudioRingBufferList &ring, float value, qint64 frame, quint64 channel) noexcept
{
    if (ring.frames() == 0)
        return;
    ring.setValue(value, ringPosition(frame, ring.frames()), channel);
}

} // namespace TraceRing
