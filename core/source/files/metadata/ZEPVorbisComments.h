#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantMap>

class ZEPAudioMetadataKeyMap;

/*
    Vorbis comments ("NAME=value", UTF-8), the tags of FLAC and Ogg Vorbis
    files, to and from the metadata dictionary through the key map's
    "vorbis" names. Names are matched without regard to case (the
    comment format says so); a value may itself hold "=". Pictures travel
    in blocks of their own, never as comments.
*/
namespace ZEPVorbisComments {

inline const QString keyMapFormat = QStringLiteral("vorbis");

// Stores one comment under every common key its name maps to; a comment
// without "=" stores nothing.
void storeComment(const QByteArray &comment, const ZEPAudioMetadataKeyMap &map, QVariantMap &metadata);

// The comments a writer emits for the metadata, in map order: one per
// entry with a "vorbis" name whose key holds a text or a number (an empty
// name names the comment after the common key).
QList<QByteArray> commentsToWrite(const ZEPAudioMetadataKeyMap &map, const QVariantMap &metadata);

} // namespace ZEPVorbisComments
