#pragma once

#include "files/playback/ZEPDiskThread.h"

/*
    The disk threads of the process that load the prefetching generators'
    buffers (file and arrangement playback), shared by every generator,
    made on first use and never ended.
    A generator joins while its buffers exist; each buffer is a job slot,
    queued when it should be loaded, and the buffers of one file (of every
    initialisation with it) are one lane, its volume the file's.
*/
class ZEPAudioFileAudioGeneratorDiskThread : public ZEPDiskThread
{
public:
    static ZEPAudioFileAudioGeneratorDiskThread &shared();

private:
    ZEPAudioFileAudioGeneratorDiskThread() : ZEPDiskThread("zep.filedisk") {}
};
