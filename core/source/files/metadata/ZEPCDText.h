#pragma once

#include "files/metadata/ZEPAudioLabel.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

#include <optional>

/*
    CD-TEXT as a disc image carries it: 18-byte packs (type, track number,
    sequence number, character position, 12 text bytes, CRC-16 most
    significant byte first) for the title, performer, songwriter,
    composer, arranger, message and code texts of the disc (metadata) and
    of each track (track labels), closed by three size-information packs.
    Only block 0 (one language, Latin-1) is written.

    A block numbers its packs with one byte, so a text set that needs more
    than 256 packs cannot be written: `fileForDisc` gives none for it.
    Reading takes only whole packs and never trusts a count.

    Pure functions; any thread.
*/
namespace ZEPCDText {

inline constexpr qsizetype PackLength = 18;
inline constexpr quint8 SizeInformationType = 15;

// The packs of one text type (0-5 the texts, 14 the codes) for the disc
// string followed by one string per track, each sealed with its CRC;
// `sequence` advances by their number. Empty when every string is empty.
QByteArray cdTextPacksForType(quint8 type, const QStringList &titles, quint32 &sequence);
// Writes the CRC of bytes 0-15 into bytes 16-17 of an 18-byte pack.
void addCRCToPack(uchar *pack);

// The whole CD-TEXT file for the disc's metadata and its track labels (in
// `location` order); none when it needs more packs than a block numbers.
std::optional<QByteArray> fileForDisc(const QVariantMap &metadata, const ZEPAudioLabels &tracks);

// Stores the texts of a CD-TEXT file: each type's first string in
// `metadata`, the following ones on the tracks (in `location` order). A
// group of packs counts when a pack of another type follows it.
void readPacks(const QByteArray &file, QVariantMap &metadata, const ZEPAudioLabels &tracks);

} // namespace ZEPCDText
