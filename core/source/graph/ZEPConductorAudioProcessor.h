#pragma once

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "foundation/observation/ZEPObservable.h"
#include "graph/ZEPAudioProcessor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ZEPConductorAudioProcessorDelegate;
class ZEPConductorLandmark;

/*
    The transport of a graph, placed downstream of the sources that play a
    time line. It owns the position (frames at `currentSampleRate`), the
    running state and the direction, and renders its upstream with a render
    info of its own whose sample time is the transport's and whose
    `conductor` is this processor. Downstream it renders at device time.

    Running, each block is rendered upstream in pieces split at landmarks:
    forward or backward (a backward piece is rendered with the reverse flag
    and the sample time of its lowest frame, then its frames are reversed),
    stopping, jumping or turning round where a landmark says so. A stopped
    transport still renders its upstream, with the running flag off. When a
    render reaches a stop landmark the transport stops, the rest of the
    block is silent and the delegate is told (see its header for the rules).

    Observable keys: "running" (bool) and "location" (double, seconds) are
    announced on the thread that calls start, stop, setRunning or
    setLocation. Changes a render makes (a moving position, a stop at a
    landmark) are never announced on the render thread: while running, a
    main-queue poll (30 times a second, held only by a weak reference)
    announces them, and `announceChanges` does the same on demand.
    "landmarks" is a to-many key whose values hold
    std::shared_ptr<ZEPConductorLandmark>.

    Locks: the run lock is held over every render, by setLocation and by
    stop (they wait at most one block); the landmarks lock is held by list
    edits and while a render scans the list, always inside the run lock.
    start, setRunning and setReverse take no lock. Render-side only: input
    initialisation fails as the base's does. The render allocates nothing.
*/
class ZEPConductorAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPConductorAudioProcessor)

public:
    struct Key : ZEPAudioProcessor::Key
    {
        static inline const QString running = QStringLiteral("running");
        static inline const QString location = QStringLiteral("location");
        static inline const QString landmarks = QStringLiteral("landmarks");
    };

    ZEPConductorAudioProcessor();
    ~ZEPConductorAudioProcessor() override;

    // The base's set-up, an empty landmark list, stopped at 0 at 44.1 kHz.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    // The frame of a time at a rate, rounded and held inside the signed
    // 64-bit range (0 for a time that is not a number).
    static qint64 framesForSeconds(double seconds, double rate) noexcept;

    // The position in seconds; 0 when the rate is 0.
    double location() const noexcept;
    // Moves the position (rounded to a frame); waits for a render in
    // progress. Never from the delegate callback.
    void setLocation(double seconds);
    qint64 currentSampleFrame() const noexcept { return currentSampleFrame_.load(std::memory_order_relaxed); }
    double currentSampleRate() const noexcept { return currentSampleRate_.load(std::memory_order_relaxed); }

    // Runs the transport (the upstream sees it running from the next block).
    void start();
    // Stops a running transport; waits for a render in progress. Never
    // from the delegate callback.
    void stop();
    bool isRunning() const noexcept { return running_.load(std::memory_order_relaxed); }
    // Plain property: leaves the upstream's running flag alone.
    void setRunning(bool running);
    bool isReverse() const noexcept { return reverse_.load(std::memory_order_relaxed); }
    void setReverse(bool reverse) noexcept { reverse_.store(reverse, std::memory_order_relaxed); }

    // Told when a render stops the transport; not owned, may be null.
    ZEPConductorAudioProcessorDelegate *delegate() const noexcept { return delegate_.load(std::memory_order_acquire); }
    void setDelegate(ZEPConductorAudioProcessorDelegate *delegate) noexcept
    {
        delegate_.store(delegate, std::memory_order_release);
    }

    // The landmark list. Reads take no lock and belong to the thread that
    // edits (the main thread); edits take the landmarks lock and are
    // announced under "landmarks" after it is released.
    quint64 countOfLandmarks() const noexcept { return landmarks_.count(); }
    std::shared_ptr<ZEPConductorLandmark> objectInLandmarksAtIndex(quint64 index) const;
    qint64 indexOfObjectInLandmarks(const ZEPConductorLandmark *landmark) const noexcept;
    std::vector<std::shared_ptr<ZEPConductorLandmark>> landmarks() const { return landmarks_.elements(); }
    // An index beyond the end appends; null landmarks are skipped.
    void insertObjectInLandmarksAtIndex(const std::shared_ptr<ZEPConductorLandmark> &landmark, quint64 index);
    // Indexes are ascending positions in the list after insertion, one for
    // each landmark (none null); anything else inserts nothing.
    void insertLandmarks(const std::vector<std::shared_ptr<ZEPConductorLandmark>> &landmarks,
                         const QList<quint64> &indexes);
    // Indexes beyond the end are ignored.
    void removeObjectFromLandmarksAtIndex(quint64 index);
    void removeLandmarksAtIndexes(const QList<quint64> &indexes);

    // The landmarks in list order, for a processor this conductor renders:
    // only while it renders its upstream, which it does holding the
    // landmarks lock, so the list cannot change meanwhile.
    const std::vector<std::shared_ptr<ZEPConductorLandmark>> &landmarksWhileRendering() const noexcept
    {
        return landmarks_.elements();
    }

    // Announces "running" and "location" if they changed since the last
    // announcement. Any thread but the render thread.
    void announceChanges();

    // The render info handed upstream (render thread only while rendering).
    const ZEPAudioStreamRenderInfo &conductorInfo() const noexcept { return conductorInfo_; }

    // Keeps the position in seconds across a new sample rate, conforms the
    // input connection and makes the render buffer. Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Releases the render buffer. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Render thread; see the class comment. Without a render buffer big
    // enough for the block, a running transport renders silence.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

private:
    struct Piece;

    void renderRunning(ZEPAudioBufferList &buffer, double rate) noexcept;
    // Renders up to the next landmark that ends a piece; returns the frames
    // rendered, 0 when the transport stopped.
    quint64 renderPiece(ZEPAudioBufferList &buffer, quint64 done, quint64 remaining, double rate) noexcept;
    void renderUpstream(ZEPAudioBufferList &buffer, quint64 position, qint64 sampleTime, quint64 count,
                        bool backward) noexcept;
    void stopFromRender() noexcept;
    void moveTo(double seconds) noexcept;
    void schedulePoll();
    void poll();

    std::atomic<ZEPConductorAudioProcessorDelegate *> delegate_{nullptr};
    std::atomic<bool> running_{false};
    // start() hands the upstream's running flag to the next render here,
    // so that it takes no lock.
    std::atomic<bool> infoRunning_{false};
    std::atomic<bool> reverse_{false};
    std::atomic<qint64> currentSampleFrame_{0};
    std::atomic<double> currentSampleRate_{44100.0};
    std::mutex runLock_;
    std::mutex landmarksLock_;
    ZEPObservableList<ZEPConductorLandmark> landmarks_{*this, Key::landmarks};
    ZEPAudioStreamRenderInfo conductorInfo_;
    std::shared_ptr<ZEPAudioBufferList> renderBuffer_;

    // Last announced values, guarded by the announce lock.
    std::mutex announceLock_;
    bool announcedRunning_ = false;
    double announcedLocation_ = 0.0;
    std::atomic<bool> polling_{false};
};
