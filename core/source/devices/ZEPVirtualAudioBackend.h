#pragma once

#include "devices/ZEPAudioHardwareBackend.h"
#include "devices/ZEPVirtualAudioSignal.h"

#include <map>
#include <memory>
#include <mutex>

/*
    Software devices that are always present, so the program runs without
    a sound card: "Virtual Output" (UID "virtual:output"), a sink, and
    "Virtual Input" (UID "virtual:input"), which plays a test signal (see
    ZEPVirtualAudioSignal: silence, a 1 kHz sine at -20 dBFS, pink noise)
    or loops back what the virtual output played.

    Defaults: 48000 Hz (any rate from 8000 to 192000 Hz may be set), 2
    channels, 512-frame blocks (32 to 4096), safety offsets of 16 frames
    in each direction (the margin a software clock needs, kept small so the
    playthrough latency stays about one block), input signal "sine".

    A running device has its own clock thread that wakes on absolute
    deadlines (CLOCK_MONOTONIC) once per block and runs the device's
    procedures: first an input block, then an output block. A clock woken
    late catches up on the blocks it owes; one more than eight blocks late
    skips them, so its sample time keeps following the host clock and two
    devices keep their distance (ZEPVirtualClockSchedule). Loopback: each
    output device writes what its procedures produced into a ring; a
    loopback input reads the ring of the first output device (by
    identifier) that existed when it started, one block behind; frames not
    yet written read as silence.

    Tests use the manual clock (`setManualClock`): no threads; `tick` runs
    one input block of every running device, then one output block, on the
    calling thread. The test hooks `addDevice`, `removeDevice` and the
    rate setter announce their changes to the layer's listeners like a
    real device would.

    Stopping or removing a device waits for its block in progress without
    holding the backend's lock, so the block may call into the layer
    meanwhile. A procedure may stop its own device (its clock thread then
    ends after the block, and the next start waits for it), but not start
    it again.

    Identifiers count up from 16 and are never reused in a process.
    Thread-safe, except that `tick` must not run concurrently with itself.
*/
class ZEPVirtualAudioBackend : public ZEPAudioHardwareBackend
{
public:
    struct Configuration
    {
        QString name;
        QString uid;
        quint32 inputChannels = 0;
        quint32 outputChannels = 0;
        double sampleRate = 48000.0;
        quint32 bufferFrames = 512;
        QList<ZEPAudioValueRange> sampleRates{{8000.0, 192000.0}};
        ZEPVirtualAudioSignal::Kind signal = ZEPVirtualAudioSignal::Kind::Sine;
    };

    static constexpr quint32 minimumBufferFrames = 32;
    static constexpr quint32 maximumBufferFrames = 4096;
    static constexpr quint32 safetyOffsetFrames = 16;

    // The default output and input described above.
    static Configuration defaultOutput();
    static Configuration defaultInput();

    // A backend with the two default devices.
    ZEPVirtualAudioBackend();
    ~ZEPVirtualAudioBackend() override;

    // Test hooks. `addDevice` returns the new identifier, or 0 when the
    // configuration is unusable (no channels, more than 64 per direction,
    // a rate or block size out of range, or a UID in use).
    ZEPAudioObjectID addDevice(const Configuration &configuration);
    // Stops the device and forgets it; false for an unknown identifier.
    bool removeDevice(ZEPAudioObjectID device);
    // Chooses what an input device plays from its next block on.
    bool setSignal(ZEPAudioObjectID device, ZEPVirtualAudioSignal::Kind signal);
    // The frequencies of an input device's sine, on its first channel and
    // on the others, from its next block on; false for an unknown device
    // or a frequency that is not above 0 or not finite.
    bool setSineFrequencies(ZEPAudioObjectID device, double firstChannel, double otherChannels);

    // Manual clock on or off; refused (false) while a device runs.
    bool setManualClock(bool manual);
    // With the manual clock: one input block of every running device, then
    // one output block. Does nothing otherwise.
    void tick();

    // ZEPAudioHardwareBackend
    void attach(ZEPAudioHardwareBackendHost *host) override;
    void detach() override;
    QList<ZEPAudioObjectID> deviceIDs() const override;
    ZEPAudioObjectID defaultDevice(ZEPAudioObjectPropertyScope scope) const override;
    [[nodiscard]] ZEPAudioStatus describe(ZEPAudioObjectID device,
                                          ZEPAudioDeviceDescription &description) const override;
    [[nodiscard]] ZEPAudioStatus setNominalSampleRate(ZEPAudioObjectID device, double rate) override;
    [[nodiscard]] ZEPAudioStatus setBufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                    quint32 frames) override;
    std::shared_ptr<ZEPAudioIOProcList> ioProcs(ZEPAudioObjectID device) const override;
    [[nodiscard]] ZEPAudioStatus startIO(ZEPAudioObjectID device) override;
    void stopIO(ZEPAudioObjectID device) override;

private:
    class Device;
    class LoopbackRing;

    std::shared_ptr<Device> find(ZEPAudioObjectID device) const;
    std::shared_ptr<LoopbackRing> loopbackSource() const;
    void announce(ZEPAudioObjectID object, ZEPAudioObjectPropertySelector selector) const;
    void stopDevice(Device &device);

    mutable std::mutex mutex_;
    std::map<ZEPAudioObjectID, std::shared_ptr<Device>> devices_;
    ZEPAudioObjectID nextID_ = 16;
    bool manualClock_ = false;
    ZEPAudioHardwareBackendHost *host_ = nullptr;
};
