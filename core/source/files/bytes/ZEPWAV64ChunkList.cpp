/*
 * Walks the chunk headers of a Wave64 file once, in the constructor, and appends the chunks worth
 * keeping to the base class's list. One reused header object reads each type and size, while each
 * kept chunk gets its own shared object, set to the location and length of its body.
 */
#include "files/bytes/ZEPWAV64ChunkList.h"

#include "files/bytes/ZEPFileReader.h"
#include "foundation/data/ZEPFourCharCode.h"

ZEPWAV64ChunkList::ZEPWAV64ChunkList(ZEPFileReader &reader, Lookups lookups) : ZEPAudioFileChunkList(std::move(lookups))
{
    const quint64 fileLength = reader.length();
    ZEPAudioFileChunk header;
    header.setFile(&reader);
    header.setByteOrder(ZEPAudioFileChunk::LittleEndian);
    header.setDataLength(HeaderLength);
    quint64 offset = FileHeaderLength;
    for (quint64 count = 0; count < maximumChunks && offset + HeaderLength <= fileLength; ++count) {
        header.setDataLocation(offset);
        const quint32 type = header.fourCharCodeAtPosition(0);
        const quint64 declared = quint64(header.longLongValueAtPosition(16));
        if (declared < HeaderLength)
            return;
        // The loop condition left room for a whole header, so this cannot wrap. Comparing the body
        // with the room avoids adding a huge declared size to the offset.
        const quint64 room = fileLength - offset - HeaderLength;
        const bool cutAtEnd = declared - HeaderLength > room;
        if (cutAtEnd && type != ZEPFourCharCode("data"))
            return;
        const quint64 size = cutAtEnd ? room + HeaderLength : declared;
        if (type != 0 && type != ZEPFourCharCode("JUNK") && keeps(type)) {
            auto chunk = std::make_shared<ZEPAudioFileChunk>();
            chunk->setFile(&reader);
            chunk->setByteOrder(ZEPAudioFileChunk::LittleEndian);
            chunk->setUsesLongLongSizes(true);
            chunk->setSizeIncludesNameAndSize(true);
            chunk->setByteCountMultiple(8);
            chunk->setType(type);
            chunk->setLocation(offset);
            chunk->setDataLocation(offset + HeaderLength);
            chunk->setDataLength(size - HeaderLength);
            append(std::move(chunk));
        }
        if (cutAtEnd)
            return;
        // size <= fileLength - offset, so this neither wraps nor stands still.
        offset += size;
        // A 30-byte chunk at 40 ends at 70, so the next header is looked for at 72.
        offset += (8 - offset % 8) % 8;
    }
}
