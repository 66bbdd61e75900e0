#include "files/bytes/ZEPAIFFChunkList.h"

ZEPAIFFChunkList::ZEPAIFFChunkList(ZEPFileReader &reader)
{
    InterchangeRules rules;
    rules.byteOrder = ZEPAudioFileChunk::BigEndian;
    scanInterchangeChunks(reader, rules);
}
