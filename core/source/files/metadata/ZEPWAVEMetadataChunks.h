#pragma once

#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/metadata/ZEPAudioLabel.h"

#include <QVariantMap>

/*
    The descriptive chunks of WAVE files, between a chunk and a content's
    metadata dictionary and labels: broadcast "bext", radio "cart" (read
    only), ACID "acid" and its slices "strc", EBU-core "axml" (the ISRC) and
    "LIST"/"INFO" texts.

    Readers take a chunk bound to a file and never read past its data: texts
    end at their field or at the chunk's end, counts are bounded by the
    records the chunk holds. Writers fill a reset chunk (type, data) and
    return whether it has anything to write; the keys they write are taken
    out of the dictionary where the format says so, so the tag writers that
    follow do not repeat them.
*/
namespace ZEPWAVEMetadataChunks {

// The broadcast keys, in the order of the chunk.
const QStringList &broadcastKeys();
// The ACID keys.
const QStringList &acidKeys();
// The INFO sub-chunk IDs and their keys, in the writer's order.
const QList<QPair<quint32, QString>> &infoItems();

void readBroadcast(const ZEPAudioFileChunk &chunk, double sampleRate, QVariantMap &metadata);
void readCart(const ZEPAudioFileChunk &chunk, quint64 bitDepth, QVariantMap &metadata);
void readAcid(const ZEPAudioFileChunk &chunk, QVariantMap &metadata);
void readSlices(const ZEPAudioFileChunk &chunk, double sampleRate, ZEPAudioLabels &labels);
void readEBUCore(const ZEPAudioFileChunk &chunk, QVariantMap &metadata);
void readInfo(const ZEPAudioFileChunk &chunk, QVariantMap &metadata);

// "bext" when any broadcast key has a value; the keys are taken out unless
// `keepKeys` (another writer, iXML, carries them too).
bool makeBroadcast(ZEPAudioFileChunk &chunk, QVariantMap &metadata, double sampleRate, bool keepKeys);
// One INFO sub-chunk (ID, size, zero-terminated lossy-ASCII text, padded)
// when the key has a value; a date is written as "yyyy-MM-dd HH:mm:ss Z".
bool appendInfoItem(ZEPAudioFileChunk &chunk, quint32 identifier, const QString &key, const QVariantMap &metadata);
// "LIST"/"INFO" with every INFO key that has a value, each taken out.
bool makeInfo(ZEPAudioFileChunk &chunk, QVariantMap &metadata);
// "axml" when "isrc" has a value.
bool makeEBUCore(ZEPAudioFileChunk &chunk, const QVariantMap &metadata);
// "acid" when any ACID key has a value or there are slices; the keys are
// taken out.
bool makeAcid(ZEPAudioFileChunk &chunk, QVariantMap &metadata, bool hasSlices);
// "strc" when there are "slice" labels.
bool makeSlices(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &labels, double sampleRate);

} // namespace ZEPWAVEMetadataChunks
