#pragma once

class ZEPConductorAudioProcessor;

/*
    Told when a conductor's transport stops inside a render: at a stop
    landmark, or because it could not advance.

    `conductorDidStop` runs on the render thread while the conductor holds
    its run lock. An implementer must only hand work to the main queue
    through a preallocated hand-off (a flag or a lock-free slot the main
    thread polls; ZEPMainQueue::async allocates) and return at once: it must
    not allocate, lock, log, or call the conductor's `setLocation`, `stop`
    or anything else that takes the run lock, which does not re-enter.
*/
class ZEPConductorAudioProcessorDelegate
{
public:
    virtual ~ZEPConductorAudioProcessorDelegate() = default;
    virtual void conductorDidStop(ZEPConductorAudioProcessor *conductor) noexcept = 0;
};
