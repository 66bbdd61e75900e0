/*
 * Maps stored names to level measurements and takes a reading of one channel: valueOfChannel asks
 * the buffer list and leaves it unchanged, while the full-scale reading has its own function,
 * because it rewrites samples.
 */
#include "audio/ZEPLevelMeasurement.h"

#include "audio/ZEPAudioBufferList.h"

namespace {

// Samples beyond -0.1 dBFS count as full scale.
constexpr float levelFullScaleThreshold = 0.9885531f;

} // namespace

namespace ZEPLevelMeasurements {

// The match is exact and case-sensitive: "Peak" gives None.
ZEPLevelMeasurement named(const QString &name) noexcept
{
    if (name == QLatin1String("peak"))
        return ZEPLevelMeasurement::Peak;
    if (name == QLatin1String("rms"))
        return ZEPLevelMeasurement::RMS;
    if (name == QLatin1String("aes17"))
        return ZEPLevelMeasurement::AES17;
    if (name == QLatin1String("average"))
        return ZEPLevelMeasurement::Average;
    if (name == QLatin1String("fullScale"))
        return ZEPLevelMeasurement::FullScale;
    return ZEPLevelMeasurement::None;
}

float valueOfChannel(const ZEPAudioBufferList &buffer, quint64 channel, ZEPLevelMeasurement measurement) noexcept
{
    switch (measurement) {
    case ZEPLevelMeasurement::Peak:
        return buffer.magnitudeOfChannel(channel);
    case ZEPLevelMeasurement::RMS:
        return buffer.rmsOfChannel(channel);
    case ZEPLevelMeasurement::AES17:
        return buffer.aes17OfChannel(channel);
    case ZEPLevelMeasurement::Average:
        return buffer.averageOfChannel(channel);
    case ZEPLevelMeasurement::FullScale:
    case ZEPLevelMeasurement::None:
        break;
    }
    return 0.0f;
}

float clipAndCountFullScale(ZEPAudioBufferList &buffer, quint64 channel) noexcept
{
    float *samples = buffer.channel(channel);
    // A channel without samples reads as not full scale.
    if (!samples)
        return 0.0f;
    const quint64 frames = buffer.frames();
    quint64 beyond = 0;
    for (quint64 i = 0; i < frames; ++i) {
        const float sample = samples[i];
        // Both comparisons are strict, so a sample already clipped to the threshold is not counted
        // again by a second pass; a NaN fails both and stays as it is.
        if (sample > levelFullScaleThreshold || sample < -levelFullScaleThreshold) {
            ++beyond;
            samples[i] = sample > 0 ? levelFullScaleThreshold : -levelFullScaleThreshold;
        }
    }
    // The count only decides between 0 and 1; one sample or a thousand read the same.
    return beyond > 0 ? 1.0f : 0.0f;
}

} // namespace ZEPLevelMeasurements
