#pragma once

#include "files/playback/ZEPDiskThread.h"
#include "files/waveform/ZEPWaveformFiles.h"
#include "files/writing/ZEPAudioFileDestination.h"
#include "files/writing/ZEPAudioFileFormatSettings.h"
#include "graph/ZEPAudioProcessor.h"

#include <QStringList>
#include <QUrl>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class ZEPAudioBufferList;
class ZEPAudioFileContent;
class ZEPStreamWriterAudioProcessor;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPStreamWriterAudioProcessorError, UnknownFormat = 1)

// Told on the recorder's disk thread after each buffer has been written.
class ZEPStreamWriterAudioProcessorDelegate
{
public:
    virtual ~ZEPStreamWriterAudioProcessorDelegate() = default;
    virtual void streamWriterDidWrite(ZEPStreamWriterAudioProcessor &recorder) = 0;
};

/*
    Records the audio that passes through it (pulled or pushed, never
    changed) into a file of any registered format, and optionally into
    per-channel waveform overview files ("take.01.ZEPMinMaxWaveform").

        recorder->setBaseDirectory(folder); recorder->setBaseFilename("take");
        recorder->setFormat("WAVE File");
        recorder->startWriting(&error);   // graph initialised
        ...                               // the graph runs
        recorder->stopWriting(&error);    // resultURL(): folder/take.wav

    The render thread only copies each block into one of two accumulate
    buffers of about three seconds and never waits: it tries the
    accumulate lock, and a block that finds it held (a start or stop in
    progress), or finds the next buffer still being written because the
    disk is behind, is dropped (in part or whole) and counted in
    `droppedBlocks`. A full buffer goes to the shared disk thread
    (ZEPStreamWriterAudioProcessorDiskThread), which encodes it and appends
    its waveform entries. The format writes into a hidden file in the base
    folder, moved to its name by the stop, never over an existing file.
    Each take starts its waveform files empty.

    A failed write on the disk thread ends the recording (logged); the
    next `stopWriting` then deletes the hidden file and returns the
    failure.

    Threads: start and stop on a controlling thread; render or push on the
    graph's thread; the delegate on the disk thread.
*/
class ZEPStreamWriterAudioProcessor : public ZEPAudioProcessor,
                                      public ZEPDiskThreadClient,
                                      public ZEPAudioFileDestination,
                                      public ZEPAudioFileFormatSettings
{
    ZEP_PROCESSOR_CLASS(ZEPStreamWriterAudioProcessor)

public:
    ZEPStreamWriterAudioProcessor();
    ~ZEPStreamWriterAudioProcessor() override;

    // Frames in each accumulate buffer: three seconds, in whole waveform
    // entries of 256 frames.
    static quint64 accumulateCapacity(double sampleRate) noexcept;

    // Not owned.
    ZEPStreamWriterAudioProcessorDelegate *delegate() const noexcept
    {
        return delegate_.load(std::memory_order_acquire);
    }
    void setDelegate(ZEPStreamWriterAudioProcessorDelegate *delegate) noexcept
    {
        delegate_.store(delegate, std::memory_order_release);
    }
    const QStringList &waveformClasses() const noexcept { return waveformClasses_; }
    void setWaveformClasses(const QStringList &classNames) { waveformClasses_ = classNames; }

    bool isWriting() const noexcept { return writing_.load(std::memory_order_acquire); }
    quint64 framesWritten() const noexcept { return framesWritten_.load(std::memory_order_acquire); }
    // Blocks (or their ends) not recorded while recording; reset by a start.
    quint64 droppedBlocks() const noexcept { return droppedBlocks_.load(std::memory_order_relaxed); }
    // The recorded file, set by a successful stop.
    const QUrl &resultURL() const noexcept { return resultURL_; }

    // None when the class is not one of `waveformClasses` or the channel is
    // not one of the input's.
    QUrl waveformURLForClassName(const QString &className, quint64 channel) const;

    QVariantMap settings() const override;
    // Reads "baseDirectory" (a path or URL), "baseFilename", "format",
    // "encoding", "audioDataByteOrder", "bitDepth", "bitrate",
    // "isFloatingPoint", "quality" and "waveformClasses" where present.
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // False without an error when the base folder is missing or the base
    // name is no file name; code 1 for an unknown format; else the
    // format's or a file's error. The graph must be initialised.
    [[nodiscard]] bool startWriting(ZEPErrorRef *error = nullptr);
    // Writes what is left, finishes the file and moves it to its name. True
    // at once when not recording. The move's error when the name is taken
    // (the hidden file is kept); the disk thread's error when the
    // recording had ended by a failed write.
    [[nodiscard]] bool stopWriting(ZEPErrorRef *error = nullptr);
    // Render thread: records the block; never waits, never allocates.
    void accumulateBuffer(const ZEPAudioBufferList &block) noexcept;

    // For the disk thread: the accumulate buffers are its job slots.
    quint64 numberOfDiskJobSlots() const noexcept override { return numberOfAccumulateBuffers; }
    quint64 queuedTicketOfDiskJobSlot(quint64 slot) const noexcept override;
    void runQueuedDiskJobSlot(quint64 slot) override;

private:
    static constexpr quint64 numberOfAccumulateBuffers = 2;
    struct AccumulateBuffer
    {
        std::shared_ptr<ZEPAudioBufferList> audio;
        // Frames filled; the render thread's while the ticket is 0, the
        // disk thread's while it is not.
        quint64 filled = 0;
        std::atomic<quint64> ticket{0};
    };

    [[nodiscard]] bool prepareTake(double rate, quint64 channels, ZEPErrorRef *error);
    void queueWrite(AccumulateBuffer &buffer) noexcept;
    [[nodiscard]] bool writeAccumulateBuffer(AccumulateBuffer &buffer, ZEPErrorRef *error);
    void waitForWrites();
    [[nodiscard]] bool finishTake(ZEPErrorRef *error);
    // Drops the buffers, the format and the disk thread's membership; with
    // `deleteFile` also the format's hidden file.
    void releaseTake(bool deleteFile);

    std::atomic<ZEPStreamWriterAudioProcessorDelegate *> delegate_{nullptr};
    QStringList waveformClasses_;

    std::mutex accumulateLock_;
    std::array<AccumulateBuffer, numberOfAccumulateBuffers> buffers_;
    quint64 currentBuffer_ = 0;
    std::shared_ptr<ZEPAudioFileContent> fileContent_;
    ZEPWaveformFiles waveformFiles_;
    std::atomic<bool> writing_{false};
    std::atomic<bool> failed_{false};
    std::atomic<quint64> framesWritten_{0};
    std::atomic<quint64> droppedBlocks_{0};
    QUrl resultURL_;

    // The disk thread tells a waiting stop that a write is done.
    std::mutex writesLock_;
    std::condition_variable writesDone_;
    ZEPErrorRef writeError_;
};
