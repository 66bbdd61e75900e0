#pragma once

#include "devices/ZEPAudioHardwareTypes.h"

#include <array>
#include <atomic>

/*
    The I/O procedures registered with one device, run by the device's I/O
    threads without a lock: each slot's state is an atomic, and a slot's
    procedure is only replaced while no I/O thread can be calling it.

    `stop` and `remove` return only once the procedure is no longer being
    called (they wait for the cycle in progress to finish), so its owner may
    then free what the procedure uses. Called from inside a procedure they
    do not wait.

    add/remove/start/stop: any thread but an I/O thread, serialised by the
    caller (ZEPAudioHardware holds its lock). run: the I/O threads, one per
    direction.
*/
class ZEPAudioIOProcList
{
public:
    enum Direction
    {
        Input = 0,
        Output = 1
    };

    // How many procedures one device takes.
    static constexpr int capacity = 8;

    ZEPAudioIOProcList() = default;
    ZEPAudioIOProcList(const ZEPAudioIOProcList &) = delete;
    ZEPAudioIOProcList &operator=(const ZEPAudioIOProcList &) = delete;

    // Registers a stopped procedure under `procID`, using the directions
    // of `use`; false when full.
    bool add(ZEPAudioDeviceIOProcID procID, ZEPAudioDeviceIOProc proc,
             ZEPAudioDeviceIOProcUse use = kZEPAudioDeviceIOProcUsesBoth);

    // Forgets a procedure (stopping it first); false when unknown.
    bool remove(ZEPAudioDeviceIOProcID procID);
    // Forgets every procedure, as `remove` does.
    void removeAll();

    // Start or stop one procedure. Return false for an unknown identifier;
    // `becameBusy`/`becameIdle` tell whether it was the first to run or the
    // last to stop, so the caller starts or stops the device.
    bool start(ZEPAudioDeviceIOProcID procID, bool &becameBusy);
    bool stop(ZEPAudioDeviceIOProcID procID, bool &becameIdle);

    bool contains(ZEPAudioDeviceIOProcID procID) const noexcept;
    int runningCount() const noexcept;
    // Whether a running procedure uses the direction.
    bool runningUses(Direction direction) const noexcept;

    // One block: calls every running procedure that uses the direction.
    // Real-time safe.
    void run(Direction direction, ZEPAudioObjectID device, const ZEPAudioTimeStamp &now, const AudioBufferList *input,
             AudioBufferList *output) noexcept;

private:
    enum State
    {
        Empty,
        Stopped,
        Running
    };
    struct Slot
    {
        std::atomic<int> state{Empty};
        ZEPAudioDeviceIOProcID id = 0;
        ZEPAudioDeviceIOProc proc;
        ZEPAudioDeviceIOProcUse use = kZEPAudioDeviceIOProcUsesBoth;
    };

    static bool uses(const Slot &slot, Direction direction) noexcept;
    Slot *find(ZEPAudioDeviceIOProcID procID) noexcept;
    const Slot *find(ZEPAudioDeviceIOProcID procID) const noexcept;
    void waitForCyclesInProgress() const noexcept;

    std::array<Slot, capacity> slots_;
    // Odd while a cycle of that direction runs.
    std::array<std::atomic<quint64>, 2> cycles_{};
};
