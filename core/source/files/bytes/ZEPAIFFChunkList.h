#pragma once

#include "files/bytes/ZEPAudioFileChunkList.h"

/*
    The chunks of an IFF file (AIFF, AIFC; big-endian sizes), scanned as
    ZEPWAVEChunkList scans RIFF files, except that empty chunks are kept.
    "APPL" chunks are kept too: the AIFF reader finds its region records
    in them.
*/
class ZEPAIFFChunkList : public ZEPAudioFileChunkList
{
public:
    explicit ZEPAIFFChunkList(ZEPFileReader &reader);
};
