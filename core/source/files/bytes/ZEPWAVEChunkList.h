#pragma once

#include "files/bytes/ZEPAudioFileChunkList.h"

/*
    The chunks of a RIFF file (little-endian sizes): scanned from offset 12
    up to the smaller of the RIFF size and the file length less 8. A header
    is taken when its code is printable ASCII and its data ends within the
    file; a bad header after an odd-sized chunk is looked for
    once more one byte later (the pad byte). "JUNK", "free", empty chunks
    and "LIST" chunks of 3 bytes or less are not kept. A "data" chunk that
    runs past the end of the file (streamed files carry 0xFFFFFFFF) is cut
    at the end and ends the scan.
*/
class ZEPWAVEChunkList : public ZEPAudioFileChunkList
{
public:
    explicit ZEPWAVEChunkList(ZEPFileReader &reader);

    // The first chunk of the type whose data begins with `subtype` ("LIST"
    // with "adtl" or "INFO"); null when none.
    Chunk chunkOfType(quint32 type, quint32 subtype) const;
    using ZEPAudioFileChunkList::chunkOfType;
};
