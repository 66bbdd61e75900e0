#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class ZEPAudioFileChunk;
class ZEPFileReader;

/*
    ID3v2 tags to and from the metadata dictionary, through the key map's
    "id3v22", "id3v23" and "id3v24" frame names. MP3 files carry one at
    their start, AIFF and WAVE files in a chunk, and FLAC files may have
    one ahead of their stream.

    Reading takes versions 2.2, 2.3 and 2.4: the extended header is
    skipped, unsynchronisation undone, texts decoded in all four encodings
    (ending at their first zero character), comments and pictures taken
    apart by their fields, compressed or encrypted frames left out, and
    genre numbers turned into names (the resource "ID3Genres"). Every size
    is bounded by the tag and every frame by its own size: a damaged tag
    gives what was read before the damage.

    Writing makes a version 2.4 tag of UTF-8 text frames, comments as
    "COMM" frames (language "XXX"), and the picture as "APIC" (its MIME
    type from its first bytes); values that are empty are left out.

    Pure functions of their arguments; any thread.
*/
class ZEPID3Tag
{
public:
    static constexpr quint32 HeaderLength = 10;
    // The largest size a synchsafe field holds.
    static constexpr quint32 MaximumTagSize = (1u << 28) - 1;

    // The value of a synchsafe field whose four bytes, first byte most
    // significant, make `field`: 7 bits from each byte.
    static quint32 decodedSynchsafeValue(quint32 field) noexcept;
    // The field for a value below 2^28, first byte most significant.
    static quint32 encodedSynchsafeValue(quint32 value) noexcept;

    // A genre text of a digit number, with or without parentheses and
    // zero characters around it ("(17)", "17"), as the name the genre list
    // gives it; any other text, or a number beyond the list, unchanged.
    static QString genreStringForID3GenreNumber(const QString &text);

    // The whole length of the tag whose "ID3" header stands at `position`
    // (header, frames and footer); 0 when none stands there.
    [[nodiscard]] static quint64 tagLengthAtPosition(ZEPFileReader &reader, quint64 position);

    // Reads the tag at `position` into `metadata`; nothing when there is
    // no tag of a known version there.
    static void parseID3Tag(ZEPFileReader &reader, quint64 position, QVariantMap &metadata);
    // The same for a whole tag in memory, header first.
    static void parseID3TagData(const QByteArray &tag, QVariantMap &metadata);
    // The same for the tag an "ID3 " or "id3 " chunk holds.
    static void parseID3Chunk(const ZEPAudioFileChunk &chunk, QVariantMap &metadata);

    // Whether the metadata holds a value the writer writes.
    static bool hasID3Metadata(const QVariantMap &metadata);
    // The version 2.4 tag of the metadata, header first.
    static QByteArray tagData(const QVariantMap &metadata);
    // Appends that tag to a chunk being written.
    static void appendID3ToChunk(const QVariantMap &metadata, ZEPAudioFileChunk &chunk);
    // Makes `chunk` an "ID3 " chunk of that tag when the metadata has a
    // value the writer writes; false, and `chunk` untouched, otherwise.
    static bool makeID3Chunk(const QVariantMap &metadata, ZEPAudioFileChunk &chunk);

    // "image/png" for PNG bytes, else "image/jpeg".
    static QByteArray imageMIMEType(const QByteArray &image);
    // The type the bytes' signature shows: "image/png", "image/jpeg", or
    // empty for bytes that are neither.
    static QByteArray recognizedImageMIMEType(const QByteArray &image);
};
