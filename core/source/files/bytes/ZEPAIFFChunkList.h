#pragma once

#include "files/bytes/ZEPAudioFileChunkList.h"

/*
    The chunks of an IFF file (AIFF, AIFC; big-endian sizes), scanned as
    ZEPWAVEChunkList scans RIFF files, except that empty chunks are kept.
    "APPL" chunks are kept too: the AIFF reader finds its region records
    in them. A sound data chunk ("SSND") that runs past the end of the
    file is kept, cut at the end, as RIFF's "data" is: a file cut short
    plays what it holds.
*/
class ZEPAIFFChunkList : public ZEPAudioFileChunkList
{
public:
    explicit ZEPAIFFChunkList(ZEPFileReader &reader);
};
