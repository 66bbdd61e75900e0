#pragma once

#include "files/metadata/ZEPAudioLabel.h"

class ZEPAudioFileChunk;

/*
    What the chunked formats share in turning label records into labels
    and back: finding the one label a record's identifier names, the
    "regn" region records (WAVE and AIFF alike, in the chunk's byte order),
    and a time as a 32-bit frame position.
*/
namespace ZEPAudioLabelRecords {

// The label whose "id" is `identifier`: the one, or null when none or
// several have it.
std::shared_ptr<ZEPAudioLabel> onlyLabelWithID(const ZEPAudioLabels &labels, quint32 identifier);

// The regions of a "regn" chunk: a 64-bit count, then 88-byte records
// (start frame at 20, end frame at 28, a Pascal name at 60). Only records
// whose frames lie inside the chunk are read, and at most `maximumCount`.
void readRegions(const ZEPAudioFileChunk &chunk, double sampleRate, quint64 maximumCount, ZEPAudioLabels &labels);

// A time in seconds as a sample position, rounded; clamped to what a
// 32-bit field holds.
quint32 framePosition(double seconds, double sampleRate);

} // namespace ZEPAudioLabelRecords
