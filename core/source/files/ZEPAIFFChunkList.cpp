/*
 * Gives the shared interchange scan its rules: big-endian chunks, with the APPL type dropped under
 * the largest size limit there is.
 */
#include "files/ZEPAIFFChunkList.h"

#include "foundation/ZEPFourCharCode.h"

#include <limits>

ZEPAIFFChunkList::ZEPAIFFChunkList(ZEPFileReader &reader)
{
    InterchangeRules rules;
    rules.byteOrder = ZEPAudioFileChunk::BigEndian;
    rules.droppedType = ZEPFourCharCode("APPL");
    rules.droppedUpToSize = std::numeric_limits<quint64>::max();
    scanInterchangeChunks(reader, rules);
}
