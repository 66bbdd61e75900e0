#pragma once

#include "files/bytes/ZEPAudioFileChunkList.h"

#include <QUuid>

/*
    The chunks of a CAF file: from offset 8 (after "caff", version and
    flags), each a four-character type, a 64-bit big-endian size and that
    many bytes; a "uuid" chunk's data begins with its 16-byte UUID, which
    the size counts. An audio data chunk ("data") whose size is all ones
    runs to the end of the file (its writer never came back).

    "free" and "JUNK" chunks are skipped. The scan ends at a header no CAF
    file holds: a type that is not printable, a negative size other than the
    audio data chunk's all ones, a "uuid" chunk too short for its UUID; after
    a chunk whose size runs past the end of the file (that chunk is kept, cut
    at the end), so no size can make it wrap or stand still; and after
    `maximumChunks` headers.
*/
class ZEPCAFChunkList : public ZEPAudioFileChunkList
{
public:
    static constexpr quint64 FileHeaderLength = 8;
    static constexpr quint64 HeaderLength = 12;

    explicit ZEPCAFChunkList(ZEPFileReader &reader, Lookups lookups = {});

    // The first "uuid" chunk with this UUID; null when none.
    Chunk chunkWithUUID(const QUuid &uuid) const;
};
