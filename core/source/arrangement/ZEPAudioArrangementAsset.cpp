#include "arrangement/ZEPAudioArrangementAsset.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames beyond this are no position any file holds; a time that rounds
// past it (or is not a number) reads nothing.
constexpr double largestFrame = 4.0e18;

// round(seconds * rate), halves away from zero; none when out of range.
bool roundedFrame(double seconds, double sampleRate, qint64 &frame) noexcept
{
    const double value = std::round(seconds * sampleRate);
    if (!(std::abs(value) < largestFrame))
        return false;
    frame = qint64(value);
    return true;
}

} // namespace

ZEPAudioArrangementAsset::~ZEPAudioArrangementAsset() = default;

ZEPAudioArrangementAsset::Placement ZEPAudioArrangementAsset::placement(_NSDoubleRange range, double sampleRate,
                                                                        quint64 frames, quint64 bufferFrames) noexcept
{
    Placement placed;
    qint64 first = 0;
    qint64 count = 0;
    if (!roundedFrame(range.location, sampleRate, first) || !roundedFrame(range.length, sampleRate, count))
        return placed;
    // Never more frames than the caller's buffer holds.
    count = std::clamp<qint64>(count, 0, qint64(std::min<quint64>(bufferFrames, quint64(largestFrame))));
    if (first > 0 && quint64(first) > frames) {
        placed.afterEnd = true;
        placed.zeros = quint64(count);
        return placed;
    }
    const qint64 lead = first < 0 ? -first : 0;
    const quint64 start = quint64(std::max<qint64>(first, 0));
    if (lead >= count || start >= frames)
        return placed;
    placed.lead = quint64(lead);
    placed.start = start;
    placed.count = std::min(frames - start, quint64(count - lead));
    return placed;
}
