/*
 * Opens an audio file and answers reads at any frame, from a cache or straight from the content.
 * readerWithURL picks the content class, gives it the URL and parses it before a reader exists.
 * getAudio finds the part of the request that lies inside the file and leaves silence around it.
 * Long spans of a directly readable content bypass the cache; others are copied from the cached
 * range, which refill moves along.
 */
#include "files/formats/ZEPAudioFileReader.h"

#include <algorithm>

std::unique_ptr<ZEPAudioFileReader> ZEPAudioFileReader::readerWithURL(const QUrl &url, ZEPErrorRef *error)
{
    const QString className = ZEPAudioFileContent::fileContentClassAtURL(url, error);
    auto content = ZEPAudioFileContent::contentOfClass(className);
    if (!content)
        return nullptr;
    content->setURL(url);
    // A class was found, so whatever the sniffing left here is dropped and only a parse failure
    // can fill it.
    if (error)
        error->reset();
    if (!content->parse(error))
        return nullptr;
    return std::make_unique<ZEPAudioFileReader>(std::move(content));
}

ZEPAudioFileReader::ZEPAudioFileReader(std::shared_ptr<ZEPAudioFileContent> content, quint64 cacheBytes)
    : content_(std::move(content)), cacheBytes_(cacheBytes)
{
}

double ZEPAudioFileReader::length() const noexcept
{
    return sampleRate() > 0 ? double(frames()) / sampleRate() : 0.0;
}

bool ZEPAudioFileReader::refill(quint64 frame, ZEPErrorRef *error)
{
    if (!cache_) {
        const quint64 channels = std::max<quint64>(numberOfChannels(), 1);
        const quint64 oneSecond = quint64(std::max(sampleRate(), 1.0));
        // A frame takes 4 bytes per channel: 1000 cache bytes in stereo give 125 frames, while the
        // default size at 48000 Hz is cut to 48000. The rate is raised to at least 1 above, so the
        // clamp's upper bound never falls below its lower one.
        const quint64 capacity = std::clamp<quint64>(cacheBytes_ / (4 * channels), 1, oneSecond);
        cache_ = ZEPAudioBufferList::create(numberOfChannels(), capacity, error);
        if (!cache_)
            return false;
    }
    (void)cache_->setFrames(cache_->frameCapacity()); // within the capacity by construction
    if (!content_->getAudio(*cache_, frame, error)) {
        // The buffer may be partly overwritten, so its old range must not serve later reads.
        cache_->setRange({0, 0});
        return false;
    }
    cache_->setRange({frame, cache_->frames()});
    return true;
}

bool ZEPAudioFileReader::getAudioInPieces(ZEPAudioBufferList &destination, qint64 frame, ZEPAudioBufferList &piece,
                                          const std::function<bool()> &goOn)
{
    const quint64 frames = destination.frames();
    const quint64 pieceFrames = piece.frameCapacity();
    if (pieceFrames == 0)
        return false;
    // 1000 frames through a 400-frame piece go as 400, 400 and 200, with goOn asked before the
    // second and third.
    for (quint64 done = 0; done < frames; done += piece.frames()) {
        if (done > 0 && goOn && !goOn())
            return false;
        if (!piece.setFrames(std::min(pieceFrames, frames - done)) || !getAudio(piece, frame + qint64(done))
            || !destination.copyFrames({0, piece.frames()}, piece, done))
            return false;
    }
    return true;
}

bool ZEPAudioFileReader::getAudio(ZEPAudioBufferList &destination, qint64 frame, ZEPErrorRef *error)
{
    if (const ReadHold *hold = readHold_.load(std::memory_order_acquire))
        hold->beforeRead(*this, frame);
    const qint64 fileFrames = qint64(std::min<quint64>(frames(), quint64(INT64_MAX)));
    const qint64 count = qint64(destination.frames());
    if (frame >= fileFrames || frame + count <= 0) {
        destination.clear();
        return true;
    }
    qint64 source = std::max<qint64>(frame, 0);
    qint64 position = frame < 0 ? -frame : 0;
    qint64 left = std::min(count - position, fileFrames - source);
    if (left >= DirectReadFrames && content_->readsDirectly()) {
        // Only the frames outside the file are silenced: the read fills the rest.
        destination.clearRange({0, quint64(position)});
        // 4096 frames from frame -100 of a 3000-frame file: position is 100 and left is 3000, so
        // 996 frames from 3100 on are silenced.
        destination.clearRange({quint64(position + left), quint64(count - position - left)});
        if (content_->readFrames(destination, quint64(position), quint64(source), quint64(left), error))
            return true;
        destination.clear();
        return false;
    }
    destination.clear();
    while (left > 0) {
        const _NSLongRange held = cache_ ? cache_->range() : _NSLongRange{0, 0};
        // Unsigned subtraction turns a source before the cached range into a huge number, so this
        // one test catches both sides, and an empty range as well.
        if (quint64(source) - held.location >= held.length) {
            if (!refill(quint64(source), error))
                return false;
            if (cache_->range().length == 0)
                return true; // the content has no more frames than it said
            continue;
        }
        const _NSLongRange cached = cache_->range();
        const quint64 offset = quint64(source) - cached.location;
        const qint64 copied = std::min<qint64>(left, qint64(cached.length - offset));
        if (!destination.copyFrames({offset, quint64(copied)}, *cache_, quint64(position), error))
            return false;
        source += copied;
        position += copied;
        left -= copied;
    }
    return true;
}
