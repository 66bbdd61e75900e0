#pragma once

#include "audio/ZEPAudioChannelOrder.h"
#include "files/playback/ZEPPrefetchingAudioGenerator.h"
#include "files/playback/ZEPPreparedAudioFile.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class ZEPAudioBufferList;
class ZEPAudioFileReader;
class ZEPConductorAudioProcessor;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileAudioGeneratorError, ChannelCountMismatch = 1)

/*
    Plays an audio file into the graph. The render never touches the disk
    and never waits: it plays from the three prefetched buffers of
    ZEPPrefetchingAudioGenerator, holding consecutive stretches of the
    file (1 s each on a local volume, 10 s on a network volume).

    The render takes the transport's position (the render info's sample
    time) as the file frame, honours its running, real-time and reverse
    flags, can follow the forward jump landmarks of an attached conductor
    while that conductor drives the render, and can fade the first block
    after a start and the last block after a stop. Offline (not real time)
    it reads the file directly.

        generator->setAudioFile(std::move(prepared));  // graph uninitialised
        stream->initialize(&error); stream->start(&error);
        generator->prepareForPlaybackFromLocation(12.5);
        conductor->start();

    A file prepared away from the controlling thread
    (ZEPPreparedAudioFile: its volume asked, its first buffer read) is
    taken without touching the disk, and the first preparation copies
    what was read, on the preparing thread (or a disk thread's load
    does), then lets it go: it serves once, also across initialisations,
    and 10 s of many channels are not kept while the file plays. The file
    replaced is handed back, for the caller to let go where closing it
    may wait.

    Threads: `setAudioFile`, initialisation and `prepareForPlayback...`
    on the controlling thread; `prepareForPlayback...` may be called while
    the graph runs (the render plays silence for the blocks that find it
    laying the buffers out) and never reads the file there: a seek shows
    silence until a disk thread has read its buffer. The loads of one
    initialisation share the file, its channel order and its first
    buffer with the generator (`playbackLoader`): none of the
    controlling thread's calls waits for a load, a new file, the
    generator's end and a release included, and a load a volume holds
    lets its file go when it ends, if it is the last to hold it. The
    file is read by one thread at a time, whichever initialisation's
    load reads it (the graph made anew while a load is held): the loads
    of every initialisation of one file are one lane of the disk
    threads, and a load of an earlier one stops at its next piece. The
    render takes no lock but tries the layout lock; it allocates nothing.

    A file whose channel mask or named speakers say 5.1 plays in the
    order the meters and the player's bundles address
    (ZEPAudioChannelOrder: LFE last).
*/
class ZEPAudioFileAudioGenerator : public ZEPPrefetchingAudioGenerator
{
    ZEP_PROCESSOR_CLASS(ZEPAudioFileAudioGenerator)

public:
    ZEPAudioFileAudioGenerator();
    ~ZEPAudioFileAudioGenerator() override;

    // The file played, or none; returns the file it replaces. A new file
    // takes effect at the next initialisation, as does the buffer length
    // its volume gave (1 s on a local volume, else 10 s, also without a
    // file).
    std::shared_ptr<ZEPAudioFileReader> setAudioFile(ZEPPreparedAudioFile audioFile);
    // The same for a file whose volume is asked here, on the calling
    // thread, and whose first buffer is read as any other.
    std::shared_ptr<ZEPAudioFileReader> setAudioFile(std::shared_ptr<ZEPAudioFileReader> audioFile);
    const std::shared_ptr<ZEPAudioFileReader> &audioFile() const noexcept { return audioFile_; }
    double playbackBufferLength() const noexcept { return playbackBufferLength_; }

    // Without a file (or with one of no channels) succeeds and renders
    // silence. A file whose channels are not the output connection's
    // fails with ChannelCountMismatch.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;

    // Seconds at the output's rate, rounded; a position before 0 is 0.
    void prepareForPlaybackFromLocation(double seconds);

    // Since when (steady clock ticks) a load of the file given at the last
    // initialisation has read nothing: its start, then its last piece (a
    // load reads a second of the file at a time); zero while none reads.
    // What tells
    // a volume that stops answering while its file plays: the loads hold
    // it too, so a load a volume holds keeps it after the generator let
    // the file go. Null before an initialisation with a file.
    using ReadingSince = std::atomic<std::chrono::steady_clock::rep>;
    std::shared_ptr<const ReadingSince> readingSince() const;

    // Optional transport whose forward jump landmarks the prefetch follows
    // while it drives the render; not owned.
    ZEPConductorAudioProcessor *conductor() const noexcept { return conductor_.load(std::memory_order_acquire); }
    void setConductor(ZEPConductorAudioProcessor *conductor) noexcept
    {
        conductor_.store(conductor, std::memory_order_release);
    }

protected:
    PlaybackLoader playbackLoader() override;
    std::shared_ptr<const void> playbackLane() const override;
    quint64 playbackVolume() const noexcept override;
    // From the first buffer, when no load reads the file.
    bool loadPlaybackBufferWithoutDisk(PlaybackBuffer &buffer) override;
    quint64 endFrame() const noexcept override { return fileFrames_.load(std::memory_order_relaxed); }
    void renderOffline(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info) override;
    ZEPConductorAudioProcessor *jumpConductor(const ZEPAudioStreamRenderInfo &info) const noexcept override;

private:
    // What the loads of every initialisation with the file share.
    struct FileShare;
    // What the loads of one initialisation read, shared with them.
    struct Source;

    std::shared_ptr<ZEPAudioFileReader> audioFile_;
    // Made with the file; null without one.
    std::shared_ptr<FileShare> fileShare_;
    // Made at initialisation while buffers exist; null otherwise.
    std::shared_ptr<Source> source_;
    double playbackBufferLength_ = 10.0;
    // Set at initialisation for the render: the file's length.
    std::atomic<quint64> fileFrames_{0};
    std::atomic<ZEPConductorAudioProcessor *> conductor_{nullptr};
};
