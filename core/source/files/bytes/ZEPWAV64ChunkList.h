#pragma once

#include "files/bytes/ZEPAudioFileChunkList.h"

/*
    The chunks of a Wave64 file: from offset 40, each a 16-byte GUID (whose
    first four bytes are the chunk's type), a 64-bit little-endian size
    that counts the 24-byte header, the body, and zero bytes to the next
    multiple of 8. Chunks whose type is 0 or "JUNK" are skipped. The scan
    ends at a chunk whose size is smaller than its header (the zeros a
    recorder that stopped mid-file leaves end it at once) or whose body does
    not lie inside the file, so it always moves forward and ends, and after
    `maximumChunks` headers. The audio data chunk alone is kept when its
    body runs past the end, cut at the end, and ends the scan: a file cut
    short plays what it holds.

    The GUID's other twelve bytes are not looked at: writers name chunks by
    GUIDs of many families, so none of them marks a header no file holds.
*/
class ZEPWAV64ChunkList : public ZEPAudioFileChunkList
{
public:
    static constexpr quint64 HeaderLength = 24;
    static constexpr quint64 FileHeaderLength = 40;

    explicit ZEPWAV64ChunkList(ZEPFileReader &reader, Lookups lookups = {});
};
