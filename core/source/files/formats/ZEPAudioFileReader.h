#pragma once

#include "files/formats/ZEPAudioFileContent.h"

#include <atomic>
#include <functional>
#include <memory>

/*
    The one way to read an audio file of any registered format: sniffs the
    file (ZEPAudioFileContent's registry), parses it, forwards its
    properties, labels and metadata, and serves float audio from any frame,
    frames before the start or past the end reading as silence.

    A read-through cache of one second of audio (at most CacheBytes) makes
    sequential small reads cost one format read per second. Spans of at
    least DirectReadFrames of a format that reads directly (uncompressed
    ones) skip the cache: the content converts them straight into the
    caller's buffer, with no copy between.

        auto reader = ZEPAudioFileReader::readerWithURL(url, &error);
        auto block = ZEPAudioBufferList::create(reader->numberOfChannels(), 512);
        if (!reader->getAudio(*block, -100, &error)) ...

    No lock: one thread at a time (the playback generator serialises its
    loads; the player reads properties on the main thread).
*/
class ZEPAudioFileReader
{
public:
    // The cache never holds more than this many bytes, whatever the rate
    // and channels a header claims.
    static constexpr quint64 CacheBytes = 64 * 1024 * 1024;
    // The smallest span read past the cache where the format allows it.
    static constexpr qint64 DirectReadFrames = 2048;

    // Null with the sniffing or parsing error when no format reads the file.
    [[nodiscard]] static std::unique_ptr<ZEPAudioFileReader> readerWithURL(const QUrl &url,
                                                                           ZEPErrorRef *error = nullptr);
    // A reader over a content the caller has parsed, its cache at most
    // `cacheBytes` (at least one frame).
    explicit ZEPAudioFileReader(std::shared_ptr<ZEPAudioFileContent> content, quint64 cacheBytes = CacheBytes);

    const std::shared_ptr<ZEPAudioFileContent> &fileContent() const noexcept { return content_; }

    QUrl URL() const { return content_->URL(); }
    QString format() const { return content_->format(); }
    quint64 fileSize() const noexcept { return content_->fileSize(); }
    quint32 encoding() const noexcept { return content_->encoding(); }
    double sampleRate() const noexcept { return content_->sampleRate(); }
    quint64 bitDepth() const noexcept { return content_->bitDepth(); }
    quint64 numberOfChannels() const noexcept { return content_->numberOfChannels(); }
    quint64 frames() const noexcept { return content_->frames(); }
    quint64 bitrate() const noexcept { return content_->bitrate(); }
    bool isFloatingPoint() const noexcept { return content_->isFloatingPoint(); }
    quint32 channelMask() const noexcept { return content_->channelMask(); }
    const std::vector<quint32> &channelSpeakers() const noexcept { return content_->channelSpeakers(); }
    const ZEPAudioLabels &labels() const noexcept { return content_->labels(); }
    const QVariantMap &metadata() const noexcept { return content_->metadata(); }
    // Seconds.
    double length() const noexcept;

    // Fills the destination's frames (its channels must be the file's) from
    // file frame `frame`, which may be negative or past the end.
    [[nodiscard]] bool getAudio(ZEPAudioBufferList &destination, qint64 frame, ZEPErrorRef *error = nullptr);
    // The same, read `piece`'s frame capacity at a time through `piece`
    // (the file's channels), `goOn` (may be empty) running after each
    // piece that another follows: a caller timing the read sees a slow
    // volume still delivering, and one that no longer wants the audio
    // stops the read there (false: the read fails).
    [[nodiscard]] bool getAudioInPieces(ZEPAudioBufferList &destination, qint64 frame, ZEPAudioBufferList &piece,
                                        const std::function<bool()> &goOn);

    // Where tests hold this file's reads back, as a volume that stops
    // answering would: runs at the start of each `getAudio`, with the frame
    // asked. None in the product, which pays one load of a null pointer a
    // read.
    class ReadHold
    {
    public:
        virtual void beforeRead(const ZEPAudioFileReader &file, qint64 frame) const = 0;

    protected:
        ~ReadHold() = default;
    };
    // Any thread; not owned: the hold outlives every read that may find it.
    void setReadHold(const ReadHold *hold) noexcept { readHold_.store(hold, std::memory_order_release); }

private:
    [[nodiscard]] bool refill(quint64 frame, ZEPErrorRef *error);

    std::shared_ptr<ZEPAudioFileContent> content_;
    const quint64 cacheBytes_;
    std::shared_ptr<ZEPAudioBufferList> cache_;
    std::atomic<const ReadHold *> readHold_{nullptr};
};
