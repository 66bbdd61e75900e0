/*
 * Turns stored region records and identifiers into labels, and times in seconds into 32-bit frame
 * numbers. Positions pass through seconds on the way in and out, so both directions need the
 * sample rate of the same file. The readers add to or search a list that belongs to the caller.
 */
#include "files/metadata/ZEPAudioLabelRecords.h"

#include "files/bytes/ZEPAudioFileChunk.h"

#include <cmath>

namespace ZEPAudioLabelRecords {

std::shared_ptr<ZEPAudioLabel> onlyLabelWithID(const ZEPAudioLabels &labels, quint32 identifier)
{
    std::shared_ptr<ZEPAudioLabel> found;
    for (const auto &label : labels) {
        const QVariant id = label->valueForKey(ZEPAudioLabel::MetadataKey::id);
        if (!id.isValid() || id.toULongLong() != identifier)
            continue;
        // A second match makes the identifier ambiguous, so the search ends with null instead of
        // favouring the first label.
        if (found)
            return nullptr;
        found = label;
    }
    return found;
}

void readRegions(const ZEPAudioFileChunk &chunk, double sampleRate, quint64 maximumCount, ZEPAudioLabels &labels)
{
    constexpr quint64 recordLength = 88;
    const quint64 length = chunk.dataLength();
    if (length <= 7)
        return;
    const quint64 count = std::min(quint64(chunk.longLongValueAtPosition(0)), maximumCount);
    // Only regions whose frames lie inside the chunk, whatever the count says.
    for (quint64 index = 0; index < count && 36 + recordLength * index <= length; ++index) {
        // Record 1 has its start frame at 20 + 88 = 108, and the loop lets it through only when
        // the chunk holds 36 + 88 = 124 bytes.
        const quint64 record = recordLength * index;
        auto region = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::region);
        region->setStart(double(quint64(chunk.longLongValueAtPosition(20 + record))) / sampleRate);
        region->setEnd(double(quint64(chunk.longLongValueAtPosition(28 + record))) / sampleRate);
        // The loop condition covers the frames but not the name, so a name that cannot be read
        // becomes an empty one.
        region->setValueForKey(chunk.pascalStringAtPosition(60 + record).value_or(QString()),
                               ZEPAudioLabel::MetadataKey::name);
        labels.append(region);
    }
}

quint32 framePosition(double seconds, double sampleRate)
{
    const double frames = std::round(seconds * sampleRate);
    // Written as a negated test so that NaN gives 0 too, as negative times do.
    if (!(frames > 0))
        return 0;
    return frames >= 4294967295.0 ? 0xFFFFFFFFu : quint32(frames);
}

} // namespace ZEPAudioLabelRecords
