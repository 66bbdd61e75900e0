/*
 * The constructor does the whole scan, sliding one probe chunk along the file and reading each
 * header through its bounded reads. A header that passes the checks gives a size held to the file,
 * and from it either a new chunk bound to the reader or a skip. The probe is never listed; only
 * the chunks made for the list outlive the scan.
 */
#include "files/bytes/ZEPCAFChunkList.h"

#include "files/bytes/ZEPFileReader.h"
#include "foundation/data/ZEPFourCharCode.h"

ZEPCAFChunkList::ZEPCAFChunkList(ZEPFileReader &reader, Lookups lookups) : ZEPAudioFileChunkList(std::move(lookups))
{
    constexpr quint32 uuidChunkType = ZEPFourCharCode("uuid");
    constexpr quint32 dataChunkType = ZEPFourCharCode("data");
    constexpr quint64 uuidLength = 16;
    const quint64 fileLength = reader.length();
    ZEPAudioFileChunk header;
    header.setFile(&reader);
    header.setByteOrder(ZEPAudioFileChunk::BigEndian);
    header.setDataLength(HeaderLength + uuidLength);
    quint64 offset = FileHeaderLength;
    // The length test comes first because the subtraction is unsigned and would wrap for a file
    // under 12 bytes.
    for (quint64 count = 0; count < maximumChunks && fileLength >= HeaderLength && offset < fileLength - HeaderLength;
         ++count) {
        header.setDataLocation(offset);
        const quint32 type = header.fourCharCodeAtPosition(0);
        if (!isChunkTypeValid(type))
            return;
        const qint64 sizeField = header.longLongValueAtPosition(4);
        const bool runsToEnd = type == dataChunkType && sizeField == -1;
        if (sizeField < 0 && !runsToEnd)
            return;
        // In a file of 100 bytes, a chunk at offset 20 has room for 100 - 20 - 12 = 68 bytes; a
        // size field of 80 is cut to 68 and ends the scan.
        const quint64 room = fileLength - offset - HeaderLength;
        const bool cutAtEnd = runsToEnd || quint64(sizeField) > room;
        const quint64 size = cutAtEnd ? room : quint64(sizeField);
        const bool isUUID = type == uuidChunkType;
        // Tested on the cut size, so that taking the 16 UUID bytes off below cannot wrap.
        if (isUUID && size < uuidLength)
            return;
        const std::optional<QByteArray> uuidBytes =
            isUUID ? header.dataAtPosition(HeaderLength, uuidLength) : std::nullopt;
        const QUuid uuid = uuidBytes ? QUuid::fromRfc4122(*uuidBytes) : QUuid();
        if (type != ZEPFourCharCode("free") && type != ZEPFourCharCode("JUNK") && keeps(type, uuid)) {
            auto chunk = std::make_shared<ZEPAudioFileChunk>();
            chunk->setFile(&reader);
            chunk->setByteOrder(ZEPAudioFileChunk::BigEndian);
            chunk->setUsesLongLongSizes(true);
            chunk->setType(type);
            chunk->setLocation(offset);
            chunk->setUUID(uuid);
            const quint64 skipped = isUUID ? uuidLength : 0;
            chunk->setDataLocation(offset + HeaderLength + skipped);
            chunk->setDataLength(size - skipped);
            append(std::move(chunk));
        }
        if (cutAtEnd)
            return;
        // size <= room, so this neither wraps nor passes the end.
        offset += HeaderLength + size;
    }
}

ZEPCAFChunkList::Chunk ZEPCAFChunkList::chunkWithUUID(const QUuid &uuid) const
{
    for (const Chunk &chunk : list())
        if (chunk->type() == ZEPFourCharCode("uuid") && chunk->uuid() == uuid)
            return chunk;
    return nullptr;
}
