#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPHeadAudioProcessor.h"

#include <memory>

/*
    Heads that tests drive by hand, block by block, on the calling thread:
    the graph runs offline and deterministically, without a device.

    Both take their format ("sampleRate", "numberOfChannels", "maxFrames")
    from their settings and set it on the connection they govern when the
    stream initialises them, as a device head does with its device. Each
    block carries the head's running state (started, not yet stopped) in
    its render info, as a device head's transport does.
*/
class OfflineRenderHead : public ZEPHeadAudioProcessor
{
    ZEP_PROCESSOR_CLASS(OfflineRenderHead)

public:
    bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;
    bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    bool uninitialize(ZEPErrorRef *error = nullptr) override;
    bool start(ZEPErrorRef *error = nullptr) override;
    bool stop(ZEPErrorRef *error = nullptr) override;

    // Pulls one block of `frames` frames into the head's buffer and
    // advances the sample time; returns the buffer.
    ZEPAudioBufferList &renderBlock(quint64 frames);
    ZEPAudioBufferList *buffer() const noexcept { return buffer_.get(); }

    double sampleRate = 48000;
    quint64 numberOfChannels = 2;
    quint64 maxFrames = 512;

private:
    std::shared_ptr<ZEPAudioBufferList> buffer_;
};

class OfflineInputHead : public ZEPHeadAudioProcessor
{
    ZEP_PROCESSOR_CLASS(OfflineInputHead)

public:
    bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;
    bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    bool start(ZEPErrorRef *error = nullptr) override;
    bool stop(ZEPErrorRef *error = nullptr) override;

    // Pushes a block into the graph and advances the sample time.
    void pushBlock(ZEPAudioBufferList &buffer);

    double sampleRate = 48000;
    quint64 numberOfChannels = 2;
    quint64 maxFrames = 512;
};
