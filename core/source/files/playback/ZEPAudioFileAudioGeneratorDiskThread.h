#pragma once

#include "files/playback/ZEPDiskThread.h"

/*
    The disk threads of the process that load the prefetching generators'
    buffers (file and arrangement playback), shared by every generator,
    made on first use and never ended.
    A generator joins while its buffers exist; each buffer is a job slot,
    queued when it should be loaded, and the buffers of one
    initialisation are one lane.
*/
class ZEPAudioFileAudioGeneratorDiskThread : public ZEPDiskThread
{
public:
    static ZEPAudioFileAudioGeneratorDiskThread &shared();

private:
    ZEPAudioFileAudioGeneratorDiskThread() : ZEPDiskThread("zep.filedisk") {}
};
