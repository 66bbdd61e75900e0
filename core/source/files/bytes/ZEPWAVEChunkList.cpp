/*
 * Fills in the RIFF rules for the base class's chunk scan and finds chunks by type and leading
 * code.
 */
#include "files/bytes/ZEPWAVEChunkList.h"

#include "foundation/data/ZEPFourCharCode.h"

ZEPWAVEChunkList::ZEPWAVEChunkList(ZEPFileReader &reader)
{
    InterchangeRules rules;
    rules.byteOrder = ZEPAudioFileChunk::LittleEndian;
    rules.dropsEmptyChunks = true;
    rules.droppedType = ZEPFourCharCode("LIST");
    rules.droppedUpToSize = 3;
    rules.typeCutAtEnd = ZEPFourCharCode("data");
    scanInterchangeChunks(reader, rules);
}

ZEPAudioFileChunkList::Chunk ZEPWAVEChunkList::chunkOfType(quint32 type, quint32 subtype) const
{
    // The length is tested first, so no code is read from under 4 bytes.
    for (const Chunk &chunk : list())
        if (chunk->type() == type && chunk->dataLength() >= 4 && chunk->fourCharCodeAtPosition(0) == subtype)
            return chunk;
    return nullptr;
}
