#pragma once

#include "midi/ZEPMIDISystem.h"

#include <map>
#include <mutex>
#include <thread>

/*
    The read callbacks of a MIDI system's ports and virtual destinations,
    with the one guarantee endpoints rely on: once `remove` (or `clear`)
    returns, that callback is not running and never runs again, so an
    endpoint can dispose of its port and be destroyed. The system's MIDI
    thread calls `call`; a removal made on that thread (from inside a
    callback) does not wait for itself. Systems keep their set-up call
    under the reference 0 (`SetupTarget`), which no port has.
*/
class ZEPMIDIReadCallbacks
{
public:
    static constexpr ZEPMIDIObjectRef SetupTarget = 0;

    void add(ZEPMIDIObjectRef target, ZEPMIDISystem::ReadCallback read);
    // True when the target had a callback.
    bool remove(ZEPMIDIObjectRef target);
    void clear();
    bool contains(ZEPMIDIObjectRef target) const;
    // Runs the target's callback, if any, on the calling (MIDI) thread.
    void call(ZEPMIDIObjectRef target, const ZEPMIDIPacketList &packets);

private:
    void waitForCallbacks(std::unique_lock<std::mutex> &tableLock);

    mutable std::mutex tableMutex_;
    std::map<ZEPMIDIObjectRef, ZEPMIDISystem::ReadCallback> callbacks_;
    // Held while a callback runs.
    std::mutex callingMutex_;
    std::thread::id callingThread_;
};
