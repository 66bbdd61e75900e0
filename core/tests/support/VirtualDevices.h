#pragma once

#include "audio/ZEPBufferList.h"
#include "devices/ZEPAudioDevice.h"
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPVirtualAudioBackend.h"

#include <vector>

/*
    Helpers for tests that run heads on the process's virtual devices.

    ScopedVirtualAudioDevice adds a device for a scope's lifetime;
    ManualClockScope puts the virtual devices on the manual clock (no
    threads: `tick` runs one input and one output block of every running
    device on the calling thread); PlatformBuffers is a block as a device
    hands it to an I/O procedure, with any interleaving.
*/
inline ZEPVirtualAudioBackend &sharedVirtualDevices()
{
    return *ZEPAudioHardware::shared().virtualBackend();
}

inline ZEPVirtualAudioBackend::Configuration virtualDeviceConfiguration(const char *uid, quint32 inputs,
                                                                        quint32 outputs, quint32 bufferFrames = 512)
{
    ZEPVirtualAudioBackend::Configuration configuration;
    configuration.name = QString::fromLatin1(uid);
    configuration.uid = QString::fromLatin1(uid);
    configuration.inputChannels = inputs;
    configuration.outputChannels = outputs;
    configuration.bufferFrames = bufferFrames;
    return configuration;
}

class ScopedVirtualAudioDevice
{
public:
    explicit ScopedVirtualAudioDevice(const ZEPVirtualAudioBackend::Configuration &configuration)
        : id_(sharedVirtualDevices().addDevice(configuration))
    {
    }
    ~ScopedVirtualAudioDevice() { sharedVirtualDevices().removeDevice(id_); }
    ScopedVirtualAudioDevice(const ScopedVirtualAudioDevice &) = delete;
    ScopedVirtualAudioDevice &operator=(const ScopedVirtualAudioDevice &) = delete;

    ZEPAudioObjectID id() const noexcept { return id_; }
    ZEPAudioDeviceRef device() const { return ZEPAudioDevice::deviceWithID(id_); }

private:
    ZEPAudioObjectID id_;
};

class ManualClockScope
{
public:
    ManualClockScope() { manual_ = sharedVirtualDevices().setManualClock(true); }
    ~ManualClockScope() { sharedVirtualDevices().setManualClock(false); }
    ManualClockScope(const ManualClockScope &) = delete;
    ManualClockScope &operator=(const ManualClockScope &) = delete;

    // False when a device was running, so the clock could not change.
    bool isManual() const noexcept { return manual_; }
    void tick(int blocks = 1) const
    {
        for (int block = 0; block < blocks; ++block)
            sharedVirtualDevices().tick();
    }

private:
    bool manual_ = false;
};

class PlatformBuffers
{
public:
    // One buffer per entry, interleaving that many channels over `frames`.
    PlatformBuffers(const std::vector<quint32> &channelsPerBuffer, quint32 frames, float fill = 0.0f)
        : record_(ZEPMakeAudioBufferList(quint32(channelsPerBuffer.size())))
    {
        for (const quint32 channels : channelsPerBuffer)
            storage_.emplace_back(std::size_t(channels) * frames, fill);
        quint32 index = 0;
        for (const quint32 channels : channelsPerBuffer) {
            AudioBuffer &buffer = record_->mBuffers[index];
            buffer.mNumberChannels = channels;
            buffer.mDataByteSize = quint32(storage_[index].size() * sizeof(float));
            buffer.mData = storage_[index].data();
            ++index;
        }
    }

    AudioBufferList *list() noexcept { return record_.get(); }
    // The interleaved samples of one buffer.
    std::vector<float> &samples(std::size_t buffer) noexcept { return storage_[buffer]; }

private:
    ZEPAudioBufferListRecord record_;
    std::vector<std::vector<float>> storage_;
};
