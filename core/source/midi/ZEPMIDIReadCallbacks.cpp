/*
 * Keeps callbacks by target and runs them one at a time. tableMutex_ guards the table and
 * callingThread_, while callingMutex_ is held for the whole of a callback. call() locks
 * callingMutex_ first and tableMutex_ inside it; a removal erases under the table lock and then
 * waits for callingMutex_.
 */
#include "midi/ZEPMIDIReadCallbacks.h"

void ZEPMIDIReadCallbacks::add(ZEPMIDIObjectRef target, ZEPMIDISystem::ReadCallback read)
{
    std::lock_guard lock(tableMutex_);
    callbacks_.insert_or_assign(target, std::move(read));
}

bool ZEPMIDIReadCallbacks::remove(ZEPMIDIObjectRef target)
{
    std::unique_lock lock(tableMutex_);
    const bool found = callbacks_.erase(target) != 0;
    waitForCallbacks(lock);
    return found;
}

void ZEPMIDIReadCallbacks::clear()
{
    std::unique_lock lock(tableMutex_);
    callbacks_.clear();
    waitForCallbacks(lock);
}

bool ZEPMIDIReadCallbacks::contains(ZEPMIDIObjectRef target) const
{
    std::lock_guard lock(tableMutex_);
    return callbacks_.count(target) != 0;
}

void ZEPMIDIReadCallbacks::waitForCallbacks(std::unique_lock<std::mutex> &tableLock)
{
    const bool onCallingThread = callingThread_ == std::this_thread::get_id();
    // Released before the wait: call() needs tableMutex_ to finish, so waiting with it held would
    // deadlock.
    tableLock.unlock();
    // A callback that removes its own target is finishing anyway.
    if (!onCallingThread)
        std::lock_guard waitForCallback(callingMutex_);
}

void ZEPMIDIReadCallbacks::call(ZEPMIDIObjectRef target, const ZEPMIDIPacketList &packets)
{
    std::lock_guard calling(callingMutex_);
    ZEPMIDISystem::ReadCallback read;
    {
        std::lock_guard lock(tableMutex_);
        const auto found = callbacks_.find(target);
        if (found == callbacks_.end())
            return;
        // A copy runs, so a callback that removes its own target does not destroy the function it
        // is in.
        read = found->second;
        callingThread_ = std::this_thread::get_id();
    }
    read(packets);
    std::lock_guard lock(tableMutex_);
    callingThread_ = {};
}
