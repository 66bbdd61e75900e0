/*
 * Runs the shared interchange scan with big-endian numbers, naming SSND as the type that may be
 * cut at the file's end.
 */
#include "files/bytes/ZEPAIFFChunkList.h"

#include "foundation/data/ZEPFourCharCode.h"

ZEPAIFFChunkList::ZEPAIFFChunkList(ZEPFileReader &reader)
{
    InterchangeRules rules;
    rules.byteOrder = ZEPAudioFileChunk::BigEndian;
    rules.typeCutAtEnd = ZEPFourCharCode("SSND");
    scanInterchangeChunks(reader, rules);
}
