#pragma once

#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPAudioThread.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "devices/ZEPVirtualClockSchedule.h"

#include <atomic>
#include <thread>

/*
    The virtual devices' blocks run by a clock that never skips a block,
    for tests and benchmarks that play the virtual input in real time and
    need its feed without a gap (meters that must settle on a steady tone,
    drawing measured on it): on the backend's manual clock, a real-time
    thread of this object's wakes on absolute deadlines one block apart
    (the virtual output's rate and block length) and runs every block it
    owes, however late it woke, one input block of every running device
    and then one output block, as the devices' own clocks do.

    Why: the devices' own clocks run as a sound card's, each on a thread of
    its own, and a machine that holds a real-time thread for long loses
    input as a sound card would: a clock more than eight blocks late skips
    them, and an input thread held while the output's runs leaves the
    playthrough short. A busy virtual machine whose host takes a virtual
    CPU away holds every thread on it, real-time ones included, for up to
    a tenth of a second at a time, many times a run, and the program
    then loses input, which the meters show as a gap. Here input and output
    run in the same tick, so the reader is never short, and a late clock
    catches up. The work of every block is the same, on a thread of the
    process. The device clocks themselves are tested on their own clocks.

    Made before any virtual device runs (the manual clock is refused while
    one runs); `isRunning` is false when it could not be set.
*/
class GaplessVirtualClock
{
public:
    GaplessVirtualClock() : backend_(ZEPAudioHardware::shared().virtualBackend())
    {
        if (backend_ && backend_->setManualClock(true))
            thread_ = std::thread([this] { run(); });
    }
    ~GaplessVirtualClock()
    {
        if (!thread_.joinable())
            return;
        stop_.store(true);
        thread_.join();
        backend_->setManualClock(false);
    }
    GaplessVirtualClock(const GaplessVirtualClock &) = delete;
    GaplessVirtualClock &operator=(const GaplessVirtualClock &) = delete;

    bool isRunning() const noexcept { return thread_.joinable(); }

    // The longest the clock woke after a block was due since the last
    // call, in milliseconds: how long the machine held the feed.
    double takeLongestLateMilliseconds() noexcept { return double(longestLate_.exchange(0)) * 1e-6; }

private:
    // The virtual output's rate and block length, as the program set them.
    bool block(double &rate, quint32 &frames) const
    {
        ZEPAudioDeviceDescription description;
        const ZEPAudioObjectID output = backend_->defaultDevice(kZEPAudioObjectPropertyScopeOutput);
        if (backend_->describe(output, description) != kZEPAudioHardwareNoError)
            return false;
        rate = description.nominalSampleRate;
        frames = description.outputBufferFrames;
        return rate > 0 && frames > 0;
    }

    void run()
    {
        ZEPAudioThreadBecomeIOThread("gapless-clock");
        double rate = ZEPVirtualAudioBackend::defaultOutput().sampleRate;
        quint32 frames = ZEPVirtualAudioBackend::defaultOutput().bufferFrames;
        ZEPVirtualClockSchedule schedule(ZEPAudioHostTimeNow(), rate);
        while (!stop_.load()) {
            (void)block(rate, frames);
            schedule.setRate(rate);
            ZEPAudioSleepUntil(schedule.deadline());
            const quint64 now = ZEPAudioHostTimeNow();
            const quint64 late = now > schedule.deadline() ? now - schedule.deadline() : 0;
            quint64 longest = longestLate_.load();
            while (late > longest && !longestLate_.compare_exchange_weak(longest, late)) {}
            // Never `wake`, which would skip the blocks owed.
            backend_->tick();
            schedule.advance(frames);
        }
    }

    ZEPVirtualAudioBackend *backend_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<quint64> longestLate_{0};
};
