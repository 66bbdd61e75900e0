/*
 * Fills one stretch of audio and decides when it counts by comparing two counters. setRange moves
 * requested_ on by two; load takes that number and its range through generationToLoad, fills the
 * audio and hands the number to publish, which stores it in loaded_ only if no newer range came. A
 * failed read is published too, as silence, so it counts as loaded and is not tried again for that
 * range.
 */
#include "files/playback/ZEPAudioFileAudioGeneratorPlaybackBuffer.h"

#include "files/formats/ZEPAudioFileReader.h"

std::unique_ptr<ZEPAudioFileAudioGeneratorPlaybackBuffer>
ZEPAudioFileAudioGeneratorPlaybackBuffer::create(quint64 channels, quint64 frames, ZEPErrorRef *error)
{
    std::unique_ptr<ZEPAudioFileAudioGeneratorPlaybackBuffer> buffer(new ZEPAudioFileAudioGeneratorPlaybackBuffer);
    buffer->audio_ = ZEPAudioBufferList::create(channels, frames, error);
    if (!buffer->audio_)
        return nullptr;
    return buffer;
}

_NSLongRange ZEPAudioFileAudioGeneratorPlaybackBuffer::range() const noexcept
{
    return {location_.load(std::memory_order_relaxed), length_.load(std::memory_order_relaxed)};
}

void ZEPAudioFileAudioGeneratorPlaybackBuffer::setRange(_NSLongRange range) noexcept
{
    requested_.fetch_add(1, std::memory_order_relaxed); // odd: changing
    // Keeps the two stores below from being seen ahead of the odd count: a loader that read a new
    // location or length then finds requested_ changed at its second look and gives up.
    std::atomic_thread_fence(std::memory_order_release);
    location_.store(range.location, std::memory_order_relaxed);
    length_.store(range.length, std::memory_order_relaxed);
    requested_.fetch_add(1, std::memory_order_release); // even: settled
}

bool ZEPAudioFileAudioGeneratorPlaybackBuffer::holds(quint64 frame) const noexcept
{
    const _NSLongRange r = range();
    // The unsigned wrap checks the lower bound too: with location 100 and length 50, frame 149
    // gives 49 and is held, 150 gives 50 and is not, and 99 wraps to a huge number.
    return frame - r.location < r.length;
}

bool ZEPAudioFileAudioGeneratorPlaybackBuffer::isLoaded() const noexcept
{
    return loaded_.load(std::memory_order_acquire) == requested_.load(std::memory_order_acquire);
}

std::optional<std::pair<quint64, _NSLongRange>>
ZEPAudioFileAudioGeneratorPlaybackBuffer::generationToLoad() const noexcept
{
    const quint64 generation = requested_.load(std::memory_order_acquire);
    if (generation % 2 != 0 || loaded_.load(std::memory_order_relaxed) == generation)
        return std::nullopt;
    const _NSLongRange r = range();
    std::atomic_thread_fence(std::memory_order_acquire);
    if (requested_.load(std::memory_order_relaxed) != generation)
        return std::nullopt; // changed while read: its own request follows
    return std::pair{generation, r};
}

void ZEPAudioFileAudioGeneratorPlaybackBuffer::publish(quint64 generation) noexcept
{
    // Published only when the range is still the one filled.
    quint64 expected = generation;
    // Swaps the number for itself: as a read-modify-write it sees the latest requested_. A range
    // set just after it still leaves the audio uncounted, since loaded_ then gets a number that
    // requested_ has left behind.
    if (requested_.compare_exchange_strong(expected, generation, std::memory_order_acq_rel))
        loaded_.store(generation, std::memory_order_release);
}

bool ZEPAudioFileAudioGeneratorPlaybackBuffer::fitsIn(_NSLongRange range,
                                                      const ZEPAudioBufferList *firstFrames) const noexcept
{
    // The location is compared first so that the subtraction cannot wrap. The whole buffer must
    // fit: with 48000 frames in both, location 0 fits, while location 1 leaves 47999 and does not.
    return firstFrames && firstFrames->numberOfChannels() == audio_->numberOfChannels()
           && range.location <= firstFrames->frames() && audio_->frames() <= firstFrames->frames() - range.location;
}

bool ZEPAudioFileAudioGeneratorPlaybackBuffer::load(ZEPAudioFileReader *reader, const ZEPAudioChannelOrder &order,
                                                    const ZEPAudioBufferList *firstFrames, ZEPAudioBufferList *piece,
                                                    const std::function<void()> &betweenPieces)
{
    bool copied = false;
    const auto goOn = [this, &betweenPieces] {
        if (betweenPieces)
            betweenPieces();
        return isLoadStillWanted();
    };
    const auto read = [reader, piece, &goOn](ZEPAudioBufferList &audio, qint64 frame) {
        return piece ? reader->getAudioInPieces(audio, frame, *piece, goOn) : reader->getAudio(audio, frame);
    };
    load([this, reader, &order, firstFrames, &copied, &read](ZEPAudioBufferList &audio, _NSLongRange r) {
        if (!reader || reader->numberOfChannels() != audio.numberOfChannels())
            return false;
        const quint64 wanted = audio.frames();
        if (fitsIn(r, firstFrames)) {
            if (!audio.copyFrames({r.location, wanted}, *firstFrames, 0))
                return false;
            copied = true;
        } else if (r.location > quint64(INT64_MAX) // beyond the signed range: no audio of any file
                   || !read(audio, qint64(r.location))) {
            return false;
        }
        // Both sources deliver the file's own channel order, so the reordering follows either one.
        order.apply(audio);
        return true;
    });
    return copied;
}

void ZEPAudioFileAudioGeneratorPlaybackBuffer::clear() noexcept
{
    // The audio stays as it is: a load may be writing it, and without a
    // range it is never played.
    setRange({0, 0});
    setRole(Role::None);
}
