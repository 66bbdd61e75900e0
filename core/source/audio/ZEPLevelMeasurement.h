#pragma once

#include <QString>
#include <QtGlobal>

class ZEPAudioBufferList;

/*
    What a level meter reads of one channel of a buffer list, by the names
    that documents and processor parameters store: "peak" the largest
    magnitude, "rms" the root mean square, "aes17" the RMS times the square
    root of 2 (a full-scale sine reads 1, as AES17 defines dBFS), "average"
    the mean magnitude and "fullScale" whether a sample lies beyond
    -0.1 dBFS. The one parser and reading of the level-meter processor and
    the application's level traces; each takes the readings it offers.

    Render thread: nothing here allocates or locks.
*/
enum class ZEPLevelMeasurement
{
    None,
    Peak,
    RMS,
    AES17,
    Average,
    FullScale
};

namespace ZEPLevelMeasurements {

// The measurement of a stored name; anything else None.
ZEPLevelMeasurement named(const QString &name) noexcept;

// The reading of the channel over the buffer's current frames; FullScale,
// which changes the samples, and None read 0 here.
float valueOfChannel(const ZEPAudioBufferList &buffer, quint64 channel, ZEPLevelMeasurement measurement) noexcept;

// 1 when a sample of the channel lies beyond -0.1 dBFS, else 0; those
// samples are clipped to -0.1 dBFS as they are counted.
float clipAndCountFullScale(ZEPAudioBufferList &buffer, quint64 channel) noexcept;

} // namespace ZEPLevelMeasurements
