#pragma once

#include "files/playback/ZEPAudioFileAudioGeneratorPlaybackBuffer.h"
#include "files/playback/ZEPDiskThread.h"
#include "graph/ZEPAudioGenerator.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ZEPConductorAudioProcessor;

/*
    A source that plays a long stretch of audio (a file, an arrangement)
    from three prefetched buffers holding consecutive stretches of it,
    whose roles "previous", "current" and "next" rotate as the play
    position moves, while the shared disk threads
    (ZEPAudioFileAudioGeneratorDiskThread) fill the stretch that comes
    next. A block whose stretch is not loaded yet plays silence.

    The render takes the transport's position (the render info's sample
    time) as the frame, honours its running, real-time and reverse flags,
    follows the forward jump landmarks of the conductor a subclass names,
    and can fade the first block after a start and the last block after a
    stop. Offline (not real time) the subclass renders directly.

    A subclass fills a buffer with its audio: on a disk thread, either
    through a loader it gives for the buffers of one initialisation
    (`playbackLoader`), which holds its own share of all it reads, or in
    place (`loadPlaybackBuffer`, on the generator's own state);
    `loadPlaybackBufferWithoutDisk` on the preparing thread when what it
    holds in memory can, without waiting. It names the end of its audio
    for the render (`endFrame`, lock-free) and renders offline. It makes
    the buffers at initialisation (`makePlaybackBuffers`) and releases
    them (`releasePlaybackBuffers`) in its own destructor, before its
    loads' state is gone.

    A load through a loader holds its buffer and the loader, never the
    generator: releasing the buffers (uninitialising, a new file, the
    generator's end) waits for no such load, and the load lets go of what
    it held when it ends, on its disk thread, whichever side ends last.
    What it loads then counts for nothing: the buffers it fills are no
    longer played, and it stops at its next piece. The loads of one lane
    (`playbackLane`: what the subclass reads, shared by its
    initialisations; else the initialisation's own) run one at a time on
    the disk threads, those of another beside them, so a volume that does
    not answer holds one disk thread and the loads of its own file, never
    another file's, nor another volume's (`playbackVolume`). A load in
    place is waited for by the release.

    Threads: initialisation and `prepareForPlayback...` on the controlling
    thread; `prepareForPlayback...` may be called while the graph runs
    (the render plays silence for the blocks that find it laying the
    buffers out) and reads nothing there, nor waits for a load: the render
    plays silence until the buffer at the new position is in, never the
    audio of the range it held before. A newer preparation overtakes one
    whose loads are still running: their results no longer count (each
    new range is a new generation of its buffer), and a load under way
    stops at its next piece. The loads run ahead of the place played: the
    current buffer first, then the next, then the previous.

    Where the audio runs out while the transport runs (the render finds
    the buffer at the position not loaded yet: a volume slower than the
    song), the render plays silence and notes the first frame it missed
    (`underrunLocation`), so that whoever drives the transport can stop
    it, put it back there and start it once that place is in
    (`isLoadedAtLocation`). Set to wait there
    (`setWaitsWhereTheAudioRunsOut`), the render then plays nothing more
    until the note is cleared, so nothing after the place plays before
    it. The render takes no lock but tries the layout
    lock; it allocates nothing.
*/
class ZEPPrefetchingAudioGenerator : public ZEPAudioGenerator, public ZEPDiskThreadClient
{
public:
    using PlaybackBuffer = ZEPAudioFileAudioGeneratorPlaybackBuffer;
    using Role = PlaybackBuffer::Role;
    static constexpr quint64 numberOfPlaybackBuffers = 3;

    ~ZEPPrefetchingAudioGenerator() override;

    // Silence in every buffer and ranges (0, 0). Always true.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    // Releases the buffers. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // The buffer by index (null before initialisation), by role and by the
    // frame it holds (the first in index order; null when none).
    PlaybackBuffer *playbackBufferAtIndex(quint64 index) const noexcept;
    PlaybackBuffer *playbackBufferForRole(Role role) const noexcept;
    PlaybackBuffer *playbackBufferForFrame(quint64 frame) const noexcept;

    // Lays the buffers out around the frame and queues their loads for the
    // disk thread, the current one first, then the next; the calling
    // thread fills the
    // current one only from what the subclass holds in memory
    // (`loadPlaybackBufferWithoutDisk`). Never reads the disk or waits for
    // a load.
    void prepareForPlaybackFromFrame(quint64 frame);
    // Whether the audio at the position (seconds at the output's rate) is
    // in, as the render would play it now: a buffer holds it, loaded (true
    // without buffers: nothing will be read). Controlling thread; after a
    // preparation, while the transport stands, it turns true once the
    // disk thread has read the place, so a caller can start the transport
    // then.
    bool isLoadedAtLocation(double seconds) const noexcept;
    // Whether a buffer's range holds the position, loaded or not: a
    // transport put back there starts once its load is in.
    bool holdsLocation(double seconds) const noexcept;
    // Where (seconds at the output's rate) the render, with the transport
    // running, first found the audio not loaded since the last
    // preparation or `clearUnderrun`; none while every block found its
    // audio. Any thread.
    std::optional<double> underrunLocation() const noexcept;
    void clearUnderrun() noexcept { underrunFrame_.store(noUnderrun, std::memory_order_relaxed); }
    // Whether the render, once it noted where the audio ran out, plays
    // silence until the note is cleared; no by default (the render plays
    // on wherever the audio is in).
    void setWaitsWhereTheAudioRunsOut(bool waits) noexcept
    {
        waitsWhereTheAudioRunsOut_.store(waits, std::memory_order_relaxed);
    }

    bool antiClickOnStart() const noexcept { return antiClickOnStart_.load(std::memory_order_relaxed); }
    void setAntiClickOnStart(bool fade) noexcept { antiClickOnStart_.store(fade, std::memory_order_relaxed); }
    bool antiClickOnStop() const noexcept { return antiClickOnStop_.load(std::memory_order_relaxed); }
    void setAntiClickOnStop(bool fade) noexcept { antiClickOnStop_.store(fade, std::memory_order_relaxed); }

    // For the disk threads: each playback buffer is a job slot, loaded
    // when queued; the buffers are one lane (`playbackLane`, else the
    // initialisation's) on the loader's volume (`playbackVolume`).
    quint64 numberOfDiskJobSlots() const noexcept override { return numberOfPlaybackBuffers; }
    quint64 queuedTicketOfDiskJobSlot(quint64 index) const noexcept override;
    const void *diskJobLane(quint64 index) const noexcept override;
    quint64 diskJobVolume(quint64 index) const noexcept override;
    void runQueuedDiskJobSlot(quint64 index) override;
    ZEPDiskJob takeQueuedDiskJob(quint64 index) override;

protected:
    ZEPPrefetchingAudioGenerator();

    // What fills a buffer for its range (PlaybackBuffer::load) on a disk
    // thread, holding its own share of all it reads; asked at each
    // initialisation. None here: the loads run in place.
    using PlaybackLoader = std::function<void(PlaybackBuffer &buffer)>;
    virtual PlaybackLoader playbackLoader() { return {}; }
    // What the loader's loads of every initialisation share, so that they
    // run one at a time (kept alive while one runs); none: each
    // initialisation's loads are their own lane. Asked with the loader.
    virtual std::shared_ptr<const void> playbackLane() const { return {}; }
    // The device number of the volume the loader reads; 0 when unknown.
    virtual quint64 playbackVolume() const noexcept { return 0; }
    // Fills the buffer for its range in place; disk thread. Nothing here.
    virtual void loadPlaybackBuffer(PlaybackBuffer &) {}
    // Fills the buffer on the preparing thread, under the layout lock (its
    // range stays), when what is held in memory covers its range, touching
    // no disk and waiting for no load; false (nothing done) otherwise, the
    // disk thread then loads it. None here.
    virtual bool loadPlaybackBufferWithoutDisk(PlaybackBuffer &) { return false; }
    // The frame where the audio ends; read by the render, so lock-free.
    virtual quint64 endFrame() const noexcept = 0;
    virtual void renderOffline(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info) = 0;
    // The conductor whose jump landmarks the prefetch follows while it
    // drives this render; none here.
    virtual ZEPConductorAudioProcessor *jumpConductor(const ZEPAudioStreamRenderInfo &info) const noexcept;
    // Whether the block in which the render lays the buffers out again (a
    // jump), and the first block after a preparation or a reset, fade in
    // when `antiClickOnStart` is set; no here.
    virtual bool fadesInAfterRelayout() const noexcept { return false; }

    // Three buffers of `frames` frames joined to the disk thread; false
    // (and none) when they cannot be made.
    [[nodiscard]] bool makePlaybackBuffers(quint64 channels, quint64 frames, ZEPErrorRef *error);
    void releasePlaybackBuffers();
    quint64 bufferFrames() const noexcept { return bufferFrames_; }
    double outputSampleRate() const noexcept;
    void setLastRunningState(bool running) noexcept { lastRunningState_ = running; }

private:
    // Layout side (render, or the controlling thread under the layout lock).
    void layOutAround(quint64 frame) noexcept;
    void rotateForward(PlaybackBuffer &entered, const ZEPAudioStreamRenderInfo &info) noexcept;
    void rotateBackward(PlaybackBuffer &entered) noexcept;
    void queueLoad(PlaybackBuffer *buffer) noexcept;
    void noteUnderrun(quint64 frame) noexcept;
    void queueLoadsInPlayOrder(bool withCurrent) noexcept;
    // True when it laid the buffers out again.
    bool renderRealtime(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info) noexcept;

    // The buffers of one initialisation and their loader, shared with the
    // loads handed out.
    struct Loads
    {
        std::array<std::shared_ptr<PlaybackBuffer>, numberOfPlaybackBuffers> buffers;
        PlaybackLoader loader;
        std::shared_ptr<const void> lane;
        quint64 volume = 0;
    };
    static constexpr quint64 noUnderrun = ~quint64(0);

    std::array<std::shared_ptr<PlaybackBuffer>, numberOfPlaybackBuffers> playbackBuffers_;
    // Changed only while the generator is not a client of the disk threads.
    std::shared_ptr<const Loads> loads_;
    // Set at initialisation for the render: frames per buffer.
    quint64 bufferFrames_ = 0;
    std::mutex layoutLock_;
    bool lastRunningState_ = false;
    // Set by a preparation or a reset for the render's next block.
    std::atomic<bool> fadeInNextBlock_{false};
    std::atomic<bool> antiClickOnStart_{false};
    std::atomic<bool> antiClickOnStop_{false};
    std::atomic<quint64> underrunFrame_{noUnderrun};
    std::atomic<bool> waitsWhereTheAudioRunsOut_{false};
};
