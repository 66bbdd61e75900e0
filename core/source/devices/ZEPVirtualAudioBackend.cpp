/*
 * Simulates audio devices in software: a started device runs its input procedures and then its
 * output procedures once per block, paced by a clock thread of its own or, with the manual clock,
 * by calls to tick. What an output played goes into a ring that loopback inputs read. Devices are
 * shared pointers, so a call or a clock thread can finish with one already taken out of the table.
 * The backend's lock guards the table, the host and the running flags, and is not held while
 * procedures run or a thread is joined. Where a device's `control` is needed as well, it is taken
 * first.
 */
#include "devices/ZEPVirtualAudioBackend.h"

#include "devices/ZEPAudioIOBlock.h"
#include "devices/ZEPAudioIOProcList.h"
#include "devices/ZEPAudioThread.h"
#include "devices/ZEPVirtualClockSchedule.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr quint32 maximumChannels = 64;
using Kind = ZEPVirtualAudioSignal::Kind;

// Both ends of a range count as available. A NaN rate fails the first comparison, and an empty
// list of ranges refuses every rate.
bool rateIsAvailable(const QList<ZEPAudioValueRange> &ranges, double rate) noexcept
{
    return rate > 0.0 && std::any_of(ranges.begin(), ranges.end(), [rate](const ZEPAudioValueRange &range) {
               return rate >= range.mMinimum && rate <= range.mMaximum;
           });
}

bool bufferFramesAreAvailable(quint32 frames) noexcept
{
    return frames >= ZEPVirtualAudioBackend::minimumBufferFrames
           && frames <= ZEPVirtualAudioBackend::maximumBufferFrames;
}

} // namespace

// What a virtual output played, for loopback inputs: one writer (the
// output's I/O thread), any number of readers that each keep their own
// position. A reader lapped by the writer skips ahead to the newest block.
class ZEPVirtualAudioBackend::LoopbackRing
{
public:
    // Frames kept per channel. A reader is moved once it lags by more than half of this, so a
    // reader left in place has at least 8192 newly written frames to go before its next frame is
    // overwritten.
    static constexpr quint32 capacity = 16384;

    explicit LoopbackRing(quint32 channels) : channels_(channels), samples_(std::size_t(channels) * capacity) {}

    // Counts all frames written so far and does not wrap with the ring; only the sample index is
    // taken modulo the capacity.
    quint64 position() const noexcept { return written_.load(std::memory_order_acquire); }

    void write(ZEPAudioIOBlock &block) noexcept
    {
        // Relaxed is enough here because the writing thread is the only one that stores this
        // counter.
        const quint64 start = written_.load(std::memory_order_relaxed);
        const quint32 channels = std::min(channels_, block.channels());
        for (quint32 channel = 0; channel < channels; ++channel) {
            const float *source = block.channel(channel);
            float *ring = samples_.data() + std::size_t(channel) * capacity;
            for (quint32 frame = 0; frame < block.frames(); ++frame)
                ring[(start + frame) % capacity] = source[frame];
        }
        // Published after the samples: a reader that sees the new count through its acquire load
        // also sees the frames it covers.
        written_.store(start + block.frames(), std::memory_order_release);
    }

    void read(quint64 &position, ZEPAudioIOBlock &block) noexcept
    {
        const quint64 written = written_.load(std::memory_order_acquire);
        const quint32 frames = block.frames();
        // With 20000 frames written, a reader at 10000 lags by more than 8192, so for a block of
        // 512 it continues at 19488.
        if (written - position > capacity / 2)
            position = written >= frames ? written - frames : 0;
        // If only 200 of 512 frames are there, the other 312 are filled with silence and the
        // position moves on by 200, so the frames that come later are still read in order.
        const quint32 available = quint32(std::min<quint64>(written - position, frames));
        for (quint32 channel = 0; channel < block.channels(); ++channel) {
            float *target = block.channel(channel);
            const float *ring = channel < channels_ ? samples_.data() + std::size_t(channel) * capacity : nullptr;
            for (quint32 frame = 0; frame < frames; ++frame)
                target[frame] = ring && frame < available ? ring[(position + frame) % capacity] : 0.0f;
        }
        position += available;
    }

private:
    quint32 channels_;
    std::vector<float> samples_;
    std::atomic<quint64> written_{0};
};

// One virtual device: its live settings, its run state and the blocks it hands to the procedures.
// The settings are atomics that the block code loads afresh, so a change made on another thread
// reaches a running device without a lock or a restart. The block state at the end of the class
// has no lock: starting a run touches it only after the previous clock thread has been joined.
class ZEPVirtualAudioBackend::Device
{
public:
    Device(ZEPAudioObjectID objectID, const Configuration &made)
        : id(objectID), configuration(made), rate(made.sampleRate), frames(made.bufferFrames), signal(int(made.signal))
    {
        // Prepared for the largest size setBufferFrameSize accepts, so a size chosen later stays
        // within what was prepared.
        input_.prepare(made.inputChannels, maximumBufferFrames);
        output_.prepare(made.outputChannels, maximumBufferFrames);
        // Only devices with outputs have a ring, and loopbackSource goes by that to find one.
        if (made.outputChannels > 0)
            ring = std::make_shared<LoopbackRing>(made.outputChannels);
    }

    const ZEPAudioObjectID id;
    const Configuration configuration; // rate and frames below are the live values
    std::atomic<double> rate;
    std::atomic<quint32> frames;
    std::atomic<int> signal;
    std::atomic<double> firstSineFrequency{ZEPVirtualAudioSignal::sineFrequency};
    std::atomic<double> otherSineFrequency{ZEPVirtualAudioSignal::sineFrequency};
    const std::shared_ptr<ZEPAudioIOProcList> procs = std::make_shared<ZEPAudioIOProcList>();
    // Shared with the inputs that loop it back, so it outlives an output that is removed while
    // they run.
    std::shared_ptr<LoopbackRing> ring;

    // The clock thread holds a reference to its device, so this destructor can run on that very
    // thread, which cannot join itself. Destroying a std::thread that is still joinable would end
    // the program, hence the detach.
    ~Device()
    {
        // Only a clock thread that stopped its own device and then let go
        // of the device's last reference is left here: it is ending.
        if (clock.joinable())
            clock.detach();
    }

    // Guarded by the backend's lock.
    bool running = false;
    // Taken by whoever starts or stops the device, and held while waiting
    // for the clock thread to end: not the backend's lock, which a
    // procedure on the clock thread may need to finish its block.
    std::mutex control;
    // Guarded by `control`.
    std::thread clock;
    std::atomic<bool> stopRequested{false};
    // The clock thread's own identifier while it runs, so a procedure that
    // stops its own device is known.
    std::atomic<std::thread::id> clockThreadID{};

    // Waits for a clock thread that was asked to stop; `control` is held.
    void joinClock()
    {
        // Does nothing for a device that never had a clock thread or whose thread was joined
        // before, so starts and stops can call it without asking.
        if (clock.joinable())
            clock.join();
        // The system may give an ended thread's identifier to a new thread, which startIO and
        // stopDevice would then take for this device's clock.
        clockThreadID.store(std::thread::id());
    }

    // Before the first block of a run.
    void prepareRun(std::shared_ptr<LoopbackRing> source) noexcept
    {
        // Needs the previous clock thread to be joined, since these fields belong to whichever
        // thread runs the blocks.
        generator_.reset();
        sampleTime_ = 0.0;
        loopSource_ = std::move(source);
        // Starts at the ring's present position, so a new run does not replay what the output
        // played before it.
        loopPosition_ = loopSource_ ? loopSource_->position() : 0;
    }

    void runInput(quint64 hostTime) noexcept
    {
        if (input_.channels() == 0)
            return;
        input_.setFrames(frames.load(std::memory_order_relaxed));
        const auto kind = Kind(signal.load(std::memory_order_relaxed));
        // Without an output to listen to, loopback falls through to the generator. While another
        // signal plays, loopPosition_ stands still; switching to loopback after more than 8192
        // frames makes the first read jump to the newest block.
        if (kind == Kind::Loopback && loopSource_)
            loopSource_->read(loopPosition_, input_);
        else {
            generator_.setSineFrequencies(firstSineFrequency.load(std::memory_order_relaxed),
                                          otherSineFrequency.load(std::memory_order_relaxed));
            generator_.render(kind, rate.load(std::memory_order_relaxed), input_);
        }
        procs->run(ZEPAudioIOProcList::Input, id, ZEPAudioTimeStampAt(sampleTime_, hostTime), input_.list(), nullptr);
    }

    void runOutput(quint64 hostTime) noexcept
    {
        if (output_.channels() == 0)
            return;
        output_.setFrames(frames.load(std::memory_order_relaxed));
        // Procedures may add onto the block, as the hardware head does, so it has to start as
        // silence. The ring then receives the sum, or silence when nothing played, and its
        // position keeps moving either way.
        output_.clear();
        procs->run(ZEPAudioIOProcList::Output, id, ZEPAudioTimeStampAt(sampleTime_, hostTime), nullptr, output_.list());
        if (ring)
            ring->write(output_);
    }

    // Both directions' blocks have run.
    void advance() noexcept { sampleTime_ += frames.load(std::memory_order_relaxed); }

    // The clock thread: one block per period, on absolute deadlines (see
    // ZEPVirtualClockSchedule: a clock far behind skips to the present).
    void runClock() noexcept
    {
        // Stored before any block runs, so that a procedure which starts or stops its own device
        // is recognised from the first block on.
        clockThreadID.store(std::this_thread::get_id());
        ZEPAudioThreadBecomeIOThread("virtual-clock");
        ZEPVirtualClockSchedule schedule(ZEPAudioHostTimeNow(), rate.load());
        while (!stopRequested.load(std::memory_order_acquire)) {
            schedule.setRate(rate.load(std::memory_order_relaxed));
            ZEPAudioSleepUntil(schedule.deadline());
            // Asked again after the sleep, so a stop that arrived meanwhile does not cost another
            // block.
            if (stopRequested.load(std::memory_order_acquire))
                break;
            const quint32 blockFrames = frames.load(std::memory_order_relaxed);
            schedule.wake(ZEPAudioHostTimeNow(), blockFrames);
            // On this path the sample time comes from the schedule; advance() serves tick, which
            // has none.
            sampleTime_ = schedule.sampleTime();
            // Both directions get the deadline as host time rather than the moment the thread
            // woke, so a late wake-up does not show in the timestamps.
            runInput(schedule.deadline());
            runOutput(schedule.deadline());
            schedule.advance(blockFrames);
        }
    }

private:
    // Owned by whichever thread runs the device's blocks.
    ZEPAudioIOBlock input_;
    ZEPAudioIOBlock output_;
    ZEPVirtualAudioSignal generator_;
    std::shared_ptr<LoopbackRing> loopSource_;
    quint64 loopPosition_ = 0;
    double sampleTime_ = 0.0;
};

ZEPVirtualAudioBackend::Configuration ZEPVirtualAudioBackend::defaultOutput()
{
    Configuration configuration;
    configuration.name = QStringLiteral("Virtual Output");
    configuration.uid = QStringLiteral("virtual:output");
    configuration.outputChannels = 2;
    return configuration;
}

ZEPVirtualAudioBackend::Configuration ZEPVirtualAudioBackend::defaultInput()
{
    Configuration configuration;
    configuration.name = QStringLiteral("Virtual Input");
    configuration.uid = QStringLiteral("virtual:input");
    configuration.inputChannels = 2;
    return configuration;
}

ZEPVirtualAudioBackend::ZEPVirtualAudioBackend()
{
    addDevice(defaultOutput());
    addDevice(defaultInput());
}

// Ends the clock threads while the backend's members still exist, because a procedure running on
// one may call back into the backend.
ZEPVirtualAudioBackend::~ZEPVirtualAudioBackend()
{
    detach();
}

// Returns the new device's number, or kZEPAudioObjectUnknown when the configuration is unusable,
// its uid is taken or the numbers have run out. The uid is compared under the same lock as the
// insertion, so two calls with one uid cannot both succeed.
ZEPAudioObjectID ZEPVirtualAudioBackend::addDevice(const Configuration &configuration)
{
    const bool usable = (configuration.inputChannels > 0 || configuration.outputChannels > 0)
                        && configuration.inputChannels <= maximumChannels
                        && configuration.outputChannels <= maximumChannels
                        && rateIsAvailable(configuration.sampleRates, configuration.sampleRate)
                        && bufferFramesAreAvailable(configuration.bufferFrames) && !configuration.uid.isEmpty();
    if (!usable)
        return kZEPAudioObjectUnknown;
    ZEPAudioObjectID id = kZEPAudioObjectUnknown;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[existingID, device] : devices_) {
            if (device->configuration.uid == configuration.uid)
                return kZEPAudioObjectUnknown;
        }
        if (nextID_ >= kZEPAudioBackendHashedIDBase)
            return kZEPAudioObjectUnknown;
        // Only counts up, so the number of a removed device is not given to a later one.
        id = nextID_++;
        devices_.emplace(id, std::make_shared<Device>(id, configuration));
    }
    // Called after the lock is released, since announce takes it itself.
    announce(kZEPAudioObjectSystemObject, kZEPAudioHardwarePropertyDevices);
    return id;
}

// Takes the device out of the table before stopping it, so no later startIO can find it. A startIO
// already under way either notices the removal or finishes first and is stopped here. The
// announcements come last, when lookups already fail.
bool ZEPVirtualAudioBackend::removeDevice(ZEPAudioObjectID id)
{
    std::shared_ptr<Device> removed;
    {
        std::lock_guard lock(mutex_);
        const auto found = devices_.find(id);
        if (found == devices_.end())
            return false;
        removed = found->second;
        devices_.erase(found);
    }
    stopDevice(*removed);
    announce(id, kZEPAudioDevicePropertyDeviceIsAlive);
    announce(kZEPAudioObjectSystemObject, kZEPAudioHardwarePropertyDevices);
    return true;
}

bool ZEPVirtualAudioBackend::setSignal(ZEPAudioObjectID id, ZEPVirtualAudioSignal::Kind signal)
{
    const std::shared_ptr<Device> device = find(id);
    if (!device)
        return false;
    device->signal.store(int(signal));
    return true;
}

bool ZEPVirtualAudioBackend::setSineFrequencies(ZEPAudioObjectID id, double firstChannel, double otherChannels)
{
    const auto usable = [](double frequency) { return std::isfinite(frequency) && frequency > 0.0; };
    const std::shared_ptr<Device> device = find(id);
    // Both values are checked before either is stored, so a refused call changes nothing.
    if (!device || !usable(firstChannel) || !usable(otherChannels))
        return false;
    device->firstSineFrequency.store(firstChannel);
    device->otherSineFrequency.store(otherChannels);
    return true;
}

bool ZEPVirtualAudioBackend::setManualClock(bool manual)
{
    std::lock_guard lock(mutex_);
    const bool anyRunning =
        std::any_of(devices_.begin(), devices_.end(), [](const auto &entry) { return entry.second->running; });
    // A running device's driver, thread or tick, was picked when it started, so the mode cannot
    // change under it. Asking for the mode already set still succeeds.
    if (anyRunning)
        return manualClock_ == manual;
    manualClock_ = manual;
    return true;
}

void ZEPVirtualAudioBackend::tick()
{
    // Blocks run outside the lock: a procedure may call back into the layer.
    std::vector<std::shared_ptr<Device>> running;
    {
        std::lock_guard lock(mutex_);
        if (!manualClock_)
            return;
        for (const auto &[id, device] : devices_) {
            if (device->running)
                running.push_back(device);
        }
    }
    // One host time for all devices of this tick. All inputs run before any output, so a loopback
    // input hears the previous tick: with both started before the first tick, that tick gives it
    // silence and the second the block the output played in the first.
    const quint64 now = ZEPAudioHostTimeNow();
    for (const auto &device : running)
        device->runInput(now);
    for (const auto &device : running)
        device->runOutput(now);
    for (const auto &device : running)
        device->advance();
}

void ZEPVirtualAudioBackend::attach(ZEPAudioHardwareBackendHost *host)
{
    std::lock_guard lock(mutex_);
    host_ = host;
}

// Copies the devices first because stopDevice takes the backend's lock itself. The host is dropped
// last, so changes made by procedures that are finishing their block can still be announced.
void ZEPVirtualAudioBackend::detach()
{
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[id, device] : devices_)
            devices.push_back(device);
    }
    for (const auto &device : devices)
        stopDevice(*device);
    std::lock_guard lock(mutex_);
    host_ = nullptr;
}

QList<ZEPAudioObjectID> ZEPVirtualAudioBackend::deviceIDs() const
{
    std::lock_guard lock(mutex_);
    QList<ZEPAudioObjectID> ids;
    for (const auto &[id, device] : devices_)
        ids.append(id);
    return ids;
}

// Any scope other than input is answered as output. The first device in the table's order with
// channels in that direction is the default.
ZEPAudioObjectID ZEPVirtualAudioBackend::defaultDevice(ZEPAudioObjectPropertyScope scope) const
{
    std::lock_guard lock(mutex_);
    for (const auto &[id, device] : devices_) {
        const quint32 channels = scope == kZEPAudioObjectPropertyScopeInput ? device->configuration.inputChannels
                                                                            : device->configuration.outputChannels;
        if (channels > 0)
            return id;
    }
    return kZEPAudioObjectUnknown;
}

ZEPAudioStatus ZEPVirtualAudioBackend::describe(ZEPAudioObjectID id, ZEPAudioDeviceDescription &description) const
{
    const std::shared_ptr<Device> device = find(id);
    if (!device)
        return kZEPAudioHardwareBadDeviceError;
    const Configuration &configuration = device->configuration;
    description.name = configuration.name;
    description.uid = configuration.uid;
    description.inputChannels = configuration.inputChannels;
    description.outputChannels = configuration.outputChannels;
    description.sampleRates = configuration.sampleRates;
    // Rate and buffer size are read live; the configuration holds only the values the device was
    // made with.
    description.nominalSampleRate = device->rate.load();
    description.inputBufferFrames = description.outputBufferFrames = device->frames.load();
    description.bufferFrameRange = {double(minimumBufferFrames), double(maximumBufferFrames)};
    description.inputSafetyOffset = description.outputSafetyOffset = safetyOffsetFrames;
    // Cleared so that a description the caller uses again does not keep another device's channel
    // names.
    description.inputChannelNames.clear();
    description.outputChannelNames.clear();
    return kZEPAudioHardwareNoError;
}

ZEPAudioStatus ZEPVirtualAudioBackend::setNominalSampleRate(ZEPAudioObjectID id, double rate)
{
    const std::shared_ptr<Device> device = find(id);
    if (!device)
        return kZEPAudioHardwareBadDeviceError;
    if (!rateIsAvailable(device->configuration.sampleRates, rate))
        return kZEPAudioDeviceUnsupportedFormatError;
    // The exchange yields the former rate, so setting the same rate again announces nothing. A
    // running clock thread picks up the new rate at its next turn.
    if (device->rate.exchange(rate) != rate)
        announce(id, kZEPAudioDevicePropertyNominalSampleRate);
    return kZEPAudioHardwareNoError;
}

// The scope is ignored because one size serves both directions. A running device loads the size
// afresh for its blocks, so it need not be restarted.
ZEPAudioStatus ZEPVirtualAudioBackend::setBufferFrameSize(ZEPAudioObjectID id, ZEPAudioObjectPropertyScope,
                                                          quint32 frames)
{
    const std::shared_ptr<Device> device = find(id);
    if (!device)
        return kZEPAudioHardwareBadDeviceError;
    if (!bufferFramesAreAvailable(frames))
        return kZEPAudioHardwareIllegalOperationError;
    device->frames.store(frames);
    return kZEPAudioHardwareNoError;
}

std::shared_ptr<ZEPAudioIOProcList> ZEPVirtualAudioBackend::ioProcs(ZEPAudioObjectID id) const
{
    const std::shared_ptr<Device> device = find(id);
    return device ? device->procs : nullptr;
}

ZEPAudioStatus ZEPVirtualAudioBackend::startIO(ZEPAudioObjectID id)
{
    // Chosen once per run: an output added later is heard only after the input is started again.
    const std::shared_ptr<LoopbackRing> source = loopbackSource();
    const std::shared_ptr<Device> device = find(id);
    if (!device)
        return kZEPAudioHardwareBadDeviceError;
    // A procedure cannot start its own device again once it stopped it: its
    // thread is ending, and a stop elsewhere may be waiting for it.
    if (device->clockThreadID.load() == std::this_thread::get_id()) {
        std::lock_guard lock(mutex_);
        return device->running ? kZEPAudioHardwareNoError : kZEPAudioHardwareIllegalOperationError;
    }
    std::lock_guard control(device->control);
    bool manual = false;
    {
        std::lock_guard lock(mutex_);
        // The device was looked up before `control` was taken, so removeDevice may have erased it
        // in between; starting it now would leave a clock running that the table no longer knows.
        if (devices_.count(id) == 0)
            return kZEPAudioHardwareBadDeviceError; // removed meanwhile
        if (device->running)
            return kZEPAudioHardwareNoError;
        manual = manualClock_;
    }
    // A clock thread that stopped its own device may still finish its
    // last block: the new run starts after it, never beside it.
    device->joinClock();
    device->prepareRun(source);
    {
        std::lock_guard lock(mutex_);
        // Set before the thread exists. Set afterwards, it could overwrite the false stored by a
        // procedure that stops the device in its first block.
        device->running = true;
    }
    if (!manual) {
        // Has to come before the thread is made: a request left from the last stop would end the
        // new clock at once.
        device->stopRequested.store(false);
        // The captured pointer keeps the device alive until its thread has ended, even if it is
        // removed from the table.
        device->clock = std::thread([device] { device->runClock(); });
    }
    return kZEPAudioHardwareNoError;
}

void ZEPVirtualAudioBackend::stopIO(ZEPAudioObjectID id)
{
    if (const std::shared_ptr<Device> device = find(id))
        stopDevice(*device);
}

void ZEPVirtualAudioBackend::stopDevice(Device &device)
{
    // A procedure that stops its own device cannot wait for its own
    // thread, nor for `control`, which a stop elsewhere may hold while it
    // waits for this thread: the thread ends after this block, and the
    // next start or stop waits for it.
    if (device.clockThreadID.load() == std::this_thread::get_id()) {
        device.stopRequested.store(true, std::memory_order_release);
        std::lock_guard lock(mutex_);
        device.running = false;
        return;
    }
    std::lock_guard control(device.control);
    // Nothing here cuts the clock's sleep short, so the join below can wait for the next deadline,
    // at 512 frames and 48000 Hz up to about 10.7 ms.
    device.stopRequested.store(true, std::memory_order_release);
    {
        std::lock_guard lock(mutex_);
        device.running = false;
    }
    // Outside the backend's lock: the block in progress may call into the
    // layer (a procedure asking for a device's name or stopping itself).
    device.joinClock();
}

// Hands out a shared copy, so the device stays usable after the lock is released; null for an
// unknown number.
std::shared_ptr<ZEPVirtualAudioBackend::Device> ZEPVirtualAudioBackend::find(ZEPAudioObjectID id) const
{
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(id);
    return found == devices_.end() ? nullptr : found->second;
}

std::shared_ptr<ZEPVirtualAudioBackend::LoopbackRing> ZEPVirtualAudioBackend::loopbackSource() const
{
    std::lock_guard lock(mutex_);
    for (const auto &[id, device] : devices_) {
        if (device->ring)
            return device->ring;
    }
    return nullptr;
}

void ZEPVirtualAudioBackend::announce(ZEPAudioObjectID object, ZEPAudioObjectPropertySelector selector) const
{
    ZEPAudioHardwareBackendHost *host = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock but called outside it, so the host can query the backend while it
        // handles the change.
        host = host_;
    }
    if (host)
        host->propertiesChanged(object, {selector});
}
