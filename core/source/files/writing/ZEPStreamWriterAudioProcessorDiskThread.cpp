#include "files/writing/ZEPStreamWriterAudioProcessorDiskThread.h"

ZEPStreamWriterAudioProcessorDiskThread &ZEPStreamWriterAudioProcessorDiskThread::shared()
{
    // Never destroyed: the thread runs until the process ends and must not
    // find its state gone while static objects are destroyed at exit.
    static auto *thread = new ZEPStreamWriterAudioProcessorDiskThread; // lives as long as the process
    return *thread;
}
