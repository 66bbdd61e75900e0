/*
 * Cuts the analysed signal into entries of T frames, whatever the render size, and stores one
 * smoothed level for each. `entry_` gathers the frames across renders and `entryCursor_` marks how
 * far it is filled. A restart empties both and takes T anew from the meter, so the two must change
 * together.
 */
#include "meters/history/LevelHistoryMeterTrace.h"

#include "meters/history/HistoryMeter.h"

#include <algorithm>
#include <cstring>

REGISTER_METER_TRACE(LevelHistoryMeterTrace)

LevelHistoryMeterTrace::LevelHistoryMeterTrace()
    : HistoryPipelineTrace(QStringLiteral("digital"), QStringLiteral("green")),
      entry_(ZEPAudioBufferList::create(1, HistoryEntries::capacity))
{
    // Cuts the buffer, made at full capacity, down to T frames before the first `measure`.
    restartEntries();
}

LevelHistoryMeterTrace::~LevelHistoryMeterTrace() = default;

quint64 LevelHistoryMeterTrace::framesPerEntry() const noexcept
{
    const auto *historyMeter = dynamic_cast<const HistoryMeter *>(meter());
    const quint64 frames = historyMeter ? historyMeter->framesPerEntry() : HistoryEntries::framesPerEntry(0);
    // The upper limit keeps T within the allocated buffer; the lower one keeps the loop in
    // `measure` advancing.
    return std::clamp<quint64>(frames, 1, HistoryEntries::capacity);
}

void LevelHistoryMeterTrace::restartEntries() noexcept
{
    HistoryPipelineTrace::restartEntries();
    entryCursor_ = 0;
    if (entry_) {
        entry_->clear();
        (void)entry_->setFrames(framesPerEntry());
    }
}

void LevelHistoryMeterTrace::clearState() noexcept
{
    restartEntries();
}

void LevelHistoryMeterTrace::measure(ZEPAudioBufferList &analysis, double) noexcept
{
    ZEPAudioBufferList *entry = entry_.get();
    const double rate = sampleRate();
    // A rate of zero or NaN is turned away too, since the entry's duration is divided by it.
    if (!entry || !(rate > 0))
        return;
    const quint64 entryFrames = entry->frames();
    const quint64 frames = analysis.frames();
    const float *source = analysis.channel(0);
    float *gathered = entry->channel(0);
    bool stored = false;
    for (quint64 done = 0; done < frames;) {
        // With T at 512, a render of 1000 frames completes one entry and leaves 488 frames; the
        // next entry ends 24 frames into the following render.
        const quint64 n = std::min(frames - done, entryFrames - entryCursor_);
        std::memcpy(gathered + entryCursor_, source + done, n * sizeof(float));
        entryCursor_ += n;
        done += n;
        if (entryCursor_ < entryFrames)
            continue;
        // The ballistic moves on by the entry's duration, not the render's: 512 frames at 48000 Hz
        // are about 10.7 ms.
        const float level = smoothedSpanMeasurement(*entry, double(entryFrames) / rate);
        setValue(level);
        history_.store(level);
        stored = true;
        entryCursor_ = 0;
    }
    // Copied once per render, however many entries it completed.
    if (stored)
        history_.show(meterWidth());
}

const QStringList &LevelHistoryMeterTrace::legacyMeasurements() const
{
    // Takes "peak", "rms", "aes17" and "average" by position, so a name inserted before them would
    // change this list.
    static const QStringList numbered = Names::measurements.mid(0, 4);
    return numbered;
}
