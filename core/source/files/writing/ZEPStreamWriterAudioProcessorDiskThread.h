#pragma once

#include "files/playback/ZEPDiskThread.h"

/*
    The one thread of the process that writes the stream recorders'
    buffers, shared by every recorder, made on first use and never ended.
    A recorder joins while it records; each of its two accumulate buffers
    is a job slot, queued when it is full (or when a stop flushes it).
*/
class ZEPStreamWriterAudioProcessorDiskThread : public ZEPDiskThread
{
public:
    static ZEPStreamWriterAudioProcessorDiskThread &shared();

private:
    ZEPStreamWriterAudioProcessorDiskThread() : ZEPDiskThread("zep.recorddisk") {}
};
