#include "files/bytes/ZEPCAFChunkList.h"

#include "files/bytes/ZEPFileReader.h"
#include "foundation/data/ZEPFourCharCode.h"

ZEPCAFChunkList::ZEPCAFChunkList(ZEPFileReader &reader)
{
    constexpr quint32 uuidChunkType = ZEPFourCharCode("uuid");
    constexpr quint64 uuidLength = 16;
    const quint64 fileLength = reader.length();
    ZEPAudioFileChunk header;
    header.setFile(&reader);
    header.setByteOrder(ZEPAudioFileChunk::BigEndian);
    header.setDataLength(HeaderLength + uuidLength);
    for (quint64 offset = FileHeaderLength; fileLength >= HeaderLength && offset < fileLength - HeaderLength;) {
        header.setDataLocation(offset);
        const quint32 type = header.fourCharCodeAtPosition(0);
        if (!isChunkTypeValid(type))
            return;
        const quint64 room = fileLength - offset - HeaderLength;
        const quint64 sizeField = quint64(header.longLongValueAtPosition(4));
        const bool cutAtEnd = sizeField > room;
        const quint64 size = cutAtEnd ? room : sizeField;
        const bool isUUID = type == uuidChunkType;
        if (isUUID && size < uuidLength)
            return;
        if (type != ZEPFourCharCode("free") && type != ZEPFourCharCode("JUNK")) {
            auto chunk = std::make_shared<ZEPAudioFileChunk>();
            chunk->setFile(&reader);
            chunk->setByteOrder(ZEPAudioFileChunk::BigEndian);
            chunk->setUsesLongLongSizes(true);
            chunk->setType(type);
            chunk->setLocation(offset);
            if (isUUID) {
                if (const auto bytes = header.dataAtPosition(HeaderLength, uuidLength))
                    chunk->setUUID(QUuid::fromRfc4122(*bytes));
            }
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
