#pragma once

#include "files/ZEPAudioFileAudioGeneratorPlaybackBuffer.h"
#include "files/ZEPDiskThread.h"
#include "graph/ZEPAudioGenerator.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class ZEPAudioFileReader;
class ZEPConductorAudioProcessor;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileAudioGeneratorError, ChannelCountMismatch = 1)

/*
    Plays an audio file into the graph. The render never touches the disk
    and never waits: it plays from three prefetched buffers holding
    consecutive stretches of the file (1 s each on a local volume, 10 s on
    a network volume), whose roles "previous", "current" and "next" rotate
    as the play position moves, while the one shared disk thread
    (ZEPAudioFileAudioGeneratorDiskThread) loads the stretch that comes
    next. A block whose stretch is not loaded yet plays silence.

    The render takes the transport's position (the render info's sample
    time) as the file frame, honours its running, real-time and reverse
    flags, can follow the forward jump landmarks of an attached conductor
    while that conductor drives the render, and can fade the first block
    after a start and the last block after a stop. Offline (not real time)
    it reads the file directly.

        generator->setAudioFile(std::move(reader));    // graph uninitialised
        stream->initialize(&error); stream->start(&error);
        generator->prepareForPlaybackFromLocation(12.5);
        conductor->start();

    Threads: `setAudioFile`, initialisation and `prepareForPlayback...`
    on the controlling thread; `prepareForPlayback...` may be called while
    the graph runs (the render plays silence for the blocks that find it
    laying the buffers out). The render takes no lock but tries the layout
    lock; it allocates nothing.
*/
class ZEPAudioFileAudioGenerator : public ZEPAudioGenerator, public ZEPDiskThreadClient
{
    ZEP_PROCESSOR_CLASS(ZEPAudioFileAudioGenerator)

public:
    using PlaybackBuffer = ZEPAudioFileAudioGeneratorPlaybackBuffer;
    using Role = PlaybackBuffer::Role;
    static constexpr quint64 numberOfPlaybackBuffers = 3;

    ZEPAudioFileAudioGenerator();
    ~ZEPAudioFileAudioGenerator() override;

    // The file played, or none. A new file takes effect at the next
    // initialisation, as does the buffer length its volume gives (1 s on a
    // local volume, else 10 s, also without a file).
    void setAudioFile(std::shared_ptr<ZEPAudioFileReader> audioFile);
    const std::shared_ptr<ZEPAudioFileReader> &audioFile() const noexcept { return audioFile_; }
    double playbackBufferLength() const noexcept { return playbackBufferLength_; }

    // Without a file (or with one of no channels) succeeds and renders
    // silence. A file whose channels are not the output connection's
    // fails with ChannelCountMismatch.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Silence in every buffer and ranges (0, 0). Always true.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    // Releases the buffers. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // The buffer by index (null before initialisation), by role and by the
    // file frame it holds (the first in index order; null when none).
    PlaybackBuffer *playbackBufferAtIndex(quint64 index) const noexcept;
    PlaybackBuffer *playbackBufferForRole(Role role) const noexcept;
    PlaybackBuffer *playbackBufferForFrame(quint64 frame) const noexcept;

    // Lays the buffers out around the position, loads the current one on
    // the calling thread and queues the others for the disk thread.
    // Seconds at the output's rate, rounded; a position before 0 is 0.
    void prepareForPlaybackFromLocation(double seconds);
    void prepareForPlaybackFromFrame(quint64 frame);

    // Optional transport whose forward jump landmarks the prefetch follows
    // while it drives the render; not owned.
    ZEPConductorAudioProcessor *conductor() const noexcept { return conductor_.load(std::memory_order_acquire); }
    void setConductor(ZEPConductorAudioProcessor *conductor) noexcept
    {
        conductor_.store(conductor, std::memory_order_release);
    }
    bool antiClickOnStart() const noexcept { return antiClickOnStart_.load(std::memory_order_relaxed); }
    void setAntiClickOnStart(bool fade) noexcept { antiClickOnStart_.store(fade, std::memory_order_relaxed); }
    bool antiClickOnStop() const noexcept { return antiClickOnStop_.load(std::memory_order_relaxed); }
    void setAntiClickOnStop(bool fade) noexcept { antiClickOnStop_.store(fade, std::memory_order_relaxed); }

    // For the disk thread: each playback buffer is a job slot, loaded when
    // queued.
    quint64 numberOfDiskJobSlots() const noexcept override { return numberOfPlaybackBuffers; }
    quint64 queuedTicketOfDiskJobSlot(quint64 index) const noexcept override;
    void runQueuedDiskJobSlot(quint64 index) override;

private:
    void releasePlaybackBuffers();
    // Layout side (render, or the controlling thread under the layout lock).
    void layOutAround(quint64 frame) noexcept;
    void rotateForward(PlaybackBuffer &entered, const ZEPAudioStreamRenderInfo &info) noexcept;
    void rotateBackward(PlaybackBuffer &entered) noexcept;
    void queueLoad(PlaybackBuffer *buffer) noexcept;
    void loadNow(PlaybackBuffer &buffer);
    void renderRealtime(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info) noexcept;
    void renderOffline(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info);
    double outputSampleRate() const noexcept;

    std::mutex audioFileLock_;
    std::shared_ptr<ZEPAudioFileReader> audioFile_;
    double playbackBufferLength_ = 10.0;
    std::array<std::unique_ptr<PlaybackBuffer>, numberOfPlaybackBuffers> playbackBuffers_;
    // Set at initialisation for the render: frames per buffer and the file's length.
    quint64 bufferFrames_ = 0;
    quint64 fileFrames_ = 0;
    std::mutex layoutLock_;
    bool lastRunningState_ = false;
    std::atomic<ZEPConductorAudioProcessor *> conductor_{nullptr};
    std::atomic<bool> antiClickOnStart_{false};
    std::atomic<bool> antiClickOnStop_{false};
};
