#pragma once

#include <QString>

#include <atomic>
#include <mutex>

class ZEPAudioBufferList;
class ZEPAudioInputBus;
class ZEPAudioOutputBus;
class ZEPAudioStreamRenderInfo;

/*
    A link from one processor's output bus to another's input bus, with the
    format of the audio that may cross it. Audio enters the connection at
    its "input" (an output bus, `outputBus`) and leaves at its "output" (an
    input bus, `inputBus`).

    A buffer crosses only when it has exactly `numberOfChannels` channels
    and at most `maxFrames` frames; otherwise it is left untouched (not
    cleared), which initialisation normally rules out. An inactive
    connection clears what is pulled through it and passes nothing pushed.

    The active lock is held for the whole time a cycle passes through, so
    `setActive` returns only after a cycle in progress has finished; never
    call it from inside a cycle through the same connection. The format is
    set while the graph initialises and zeroed by `clear`.
*/
class ZEPAudioConnection
{
public:
    ZEPAudioConnection() = default;
    // Leaves no bus pointing at a connection that is gone.
    ~ZEPAudioConnection();
    ZEPAudioConnection(const ZEPAudioConnection &) = delete;
    ZEPAudioConnection &operator=(const ZEPAudioConnection &) = delete;

    const QString &identifier() const noexcept { return identifier_; }
    void setIdentifier(const QString &identifier) { identifier_ = identifier; }

    double sampleRate() const noexcept { return sampleRate_; }
    void setSampleRate(double sampleRate) noexcept { sampleRate_ = sampleRate; }
    quint64 numberOfChannels() const noexcept { return numberOfChannels_; }
    void setNumberOfChannels(quint64 channels) noexcept { numberOfChannels_ = channels; }
    quint64 maxFrames() const noexcept { return maxFrames_; }
    void setMaxFrames(quint64 frames) noexcept { maxFrames_ = frames; }

    ZEPAudioInputBus *inputBus() const noexcept { return inputBus_; }
    void setInputBus(ZEPAudioInputBus *bus) noexcept { inputBus_ = bus; }
    ZEPAudioOutputBus *outputBus() const noexcept { return outputBus_; }
    void setOutputBus(ZEPAudioOutputBus *bus) noexcept { outputBus_ = bus; }
    // The connection's own words: its input is an output bus, its output an
    // input bus.
    void setInput(ZEPAudioOutputBus *bus) noexcept { outputBus_ = bus; }
    void setOutput(ZEPAudioInputBus *bus) noexcept { inputBus_ = bus; }

    bool active() const noexcept { return active_.load(std::memory_order_relaxed); }
    // Waits for a cycle in progress through this connection to finish.
    void setActive(bool active);

    // Zeroes the format.
    void clear() noexcept;
    // Copies the other connection's format (zeros for none).
    void conformToConnection(const ZEPAudioConnection *other) noexcept;

    // Render thread: pulls the buffer from the upstream end.
    void render(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info);
    // Input thread: pushes the buffer to the downstream end.
    void input(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info);

private:
    bool fits(const ZEPAudioBufferList &buffer) const noexcept;

    QString identifier_;
    double sampleRate_ = 0;
    quint64 numberOfChannels_ = 0;
    quint64 maxFrames_ = 0;
    ZEPAudioInputBus *inputBus_ = nullptr;
    ZEPAudioOutputBus *outputBus_ = nullptr;
    std::atomic<bool> active_{true};
    std::mutex activeLock_;
};
