/*
 * Moves the cursor of the fixed sample-time stack and counts the pushes that find it full.
 */
#include "audio/ZEPAudioStreamRenderInfo.h"

#include "foundation/text/ZEPFormat.h"

void ZEPAudioStreamRenderInfo::pushSampleTime(qint64 sampleTime) noexcept
{
    if (sampleTimeCursor_ + 1 >= sampleTimeDepth) {
        ++ignoredPushes_;
        return;
    }
    sampleTime_[++sampleTimeCursor_] = sampleTime;
}

void ZEPAudioStreamRenderInfo::popSampleTime() noexcept
{
    // Pushes ignored on a full stack were the latest, so their pops come first.
    if (ignoredPushes_ > 0)
        --ignoredPushes_;
    else if (sampleTimeCursor_ > 0)
        --sampleTimeCursor_;
}

QString ZEPAudioStreamRenderInfo::description() const
{
    return ZEPStringWithFormat(QStringLiteral("sampleTime: %qi"), sampleTime());
}
