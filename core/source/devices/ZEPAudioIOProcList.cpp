#include "devices/ZEPAudioIOProcList.h"

#include "foundation/dispatch/ZEPThreadRules.h"

#include <algorithm>
#include <thread>

namespace {

// Set while this thread runs procedures, so a procedure that stops itself
// does not wait for its own cycle to end.
thread_local bool insideCycle = false;

quint32 useOf(ZEPAudioIOProcList::Direction direction) noexcept
{
    return direction == ZEPAudioIOProcList::Input ? kZEPAudioDeviceIOProcUsesInput : kZEPAudioDeviceIOProcUsesOutput;
}

} // namespace

bool ZEPAudioIOProcList::add(ZEPAudioDeviceIOProcID procID, ZEPAudioDeviceIOProc proc, ZEPAudioDeviceIOProcUse use)
{
    for (Slot &slot : slots_) {
        if (slot.state.load(std::memory_order_acquire) != Empty)
            continue;
        // No I/O thread reads an empty slot, so it may be written plainly.
        slot.id = procID;
        slot.proc = std::move(proc);
        slot.use = use;
        slot.state.store(Stopped, std::memory_order_release);
        return true;
    }
    return false;
}

bool ZEPAudioIOProcList::remove(ZEPAudioDeviceIOProcID procID)
{
    Slot *slot = find(procID);
    if (!slot)
        return false;
    slot->state.store(Stopped, std::memory_order_seq_cst);
    waitForCyclesInProgress();
    slot->proc = nullptr;
    slot->id = 0;
    slot->state.store(Empty, std::memory_order_release);
    return true;
}

void ZEPAudioIOProcList::removeAll()
{
    for (Slot &slot : slots_)
        if (slot.state.load(std::memory_order_acquire) != Empty)
            remove(slot.id);
}

bool ZEPAudioIOProcList::start(ZEPAudioDeviceIOProcID procID, bool &becameBusy)
{
    becameBusy = false;
    Slot *slot = find(procID);
    if (!slot)
        return false;
    if (slot->state.load(std::memory_order_acquire) != Running) {
        becameBusy = runningCount() == 0;
        slot->state.store(Running, std::memory_order_release);
    }
    return true;
}

bool ZEPAudioIOProcList::stop(ZEPAudioDeviceIOProcID procID, bool &becameIdle)
{
    becameIdle = false;
    Slot *slot = find(procID);
    if (!slot)
        return false;
    if (slot->state.load(std::memory_order_acquire) == Running) {
        slot->state.store(Stopped, std::memory_order_seq_cst);
        waitForCyclesInProgress();
        becameIdle = runningCount() == 0;
    }
    return true;
}

bool ZEPAudioIOProcList::contains(ZEPAudioDeviceIOProcID procID) const noexcept
{
    return find(procID) != nullptr;
}

int ZEPAudioIOProcList::runningCount() const noexcept
{
    int count = 0;
    for (const Slot &slot : slots_)
        count += slot.state.load(std::memory_order_acquire) == Running ? 1 : 0;
    return count;
}

bool ZEPAudioIOProcList::runningUses(Direction direction) const noexcept
{
    return std::any_of(slots_.begin(), slots_.end(), [direction](const Slot &slot) {
        return slot.state.load(std::memory_order_acquire) == Running && uses(slot, direction);
    });
}

void ZEPAudioIOProcList::run(Direction direction, ZEPAudioObjectID device, const ZEPAudioTimeStamp &now,
                             const AudioBufferList *input, AudioBufferList *output) noexcept
{
    std::atomic<quint64> &cycle = cycles_[direction];
    // The cycle's start and the state read are sequentially consistent,
    // as are a stop's state write and its read of the cycle (below):
    // with acquire and release alone each side could read the other's old
    // value (the processor may read before its own write is seen), and a
    // procedure being removed would still be called.
    cycle.fetch_add(1, std::memory_order_seq_cst);
    insideCycle = true;
    const ZEPThreadRules::RenderScope renderScope;
    for (Slot &slot : slots_) {
        if (slot.state.load(std::memory_order_seq_cst) == Running && uses(slot, direction))
            slot.proc(device, now, input, output);
    }
    insideCycle = false;
    cycle.fetch_add(1, std::memory_order_acq_rel);
}

bool ZEPAudioIOProcList::uses(const Slot &slot, Direction direction) noexcept
{
    return (slot.use & useOf(direction)) != 0;
}

ZEPAudioIOProcList::Slot *ZEPAudioIOProcList::find(ZEPAudioDeviceIOProcID procID) noexcept
{
    return const_cast<Slot *>(std::as_const(*this).find(procID));
}

const ZEPAudioIOProcList::Slot *ZEPAudioIOProcList::find(ZEPAudioDeviceIOProcID procID) const noexcept
{
    if (procID == 0)
        return nullptr;
    for (const Slot &slot : slots_) {
        if (slot.state.load(std::memory_order_acquire) != Empty && slot.id == procID)
            return &slot;
    }
    return nullptr;
}

void ZEPAudioIOProcList::waitForCyclesInProgress() const noexcept
{
    if (insideCycle)
        return;
    for (const std::atomic<quint64> &cycle : cycles_) {
        const quint64 seen = cycle.load(std::memory_order_seq_cst);
        if (seen % 2 == 0)
            continue;
        while (cycle.load(std::memory_order_acquire) == seen)
            std::this_thread::yield();
    }
}
