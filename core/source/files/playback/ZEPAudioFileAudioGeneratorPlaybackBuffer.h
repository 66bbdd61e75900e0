#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioChannelOrder.h"
#include "foundation/data/ZEPRange.h"
#include "foundation/system/ZEPError.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class ZEPAudioFileReader;

/*
    One of the file playback generator's three prefetch buffers: a fixed
    stretch of audio, the file frames it stands for (its range), and its
    role in the rotation ("previous", "current", "next").

    The layout side (the render thread, or the controlling thread while it
    holds the generator's layout lock) gives the buffer a range and a role;
    a loader (the disk thread, or the controlling thread preparing
    playback) fills the audio. The two never wait on each other: every new
    range is a new generation, the loader publishes the generation it
    filled, and the audio counts only while the published generation is the
    requested one (`isLoaded`). A loader never writes audio that counts, so
    the render reads it without a lock, and a buffer given a new range
    plays silence until its load completes.

    The range is written as a sequence lock: the generation is odd while
    the range changes, and a loader that sees a change in progress leaves
    the load to the request that follows it.
*/
class ZEPAudioFileAudioGeneratorPlaybackBuffer
{
public:
    enum class Role
    {
        None,
        Previous,
        Current,
        Next
    };

    // `frames` frames of `channels` channels, range (0, 0), no role; null
    // when the audio cannot be made.
    [[nodiscard]] static std::unique_ptr<ZEPAudioFileAudioGeneratorPlaybackBuffer>
    create(quint64 channels, quint64 frames, ZEPErrorRef *error = nullptr);

    quint64 frames() const noexcept { return audio_->frameCapacity(); }
    const ZEPAudioBufferList &audio() const noexcept { return *audio_; }

    // Layout side.
    Role role() const noexcept { return role_.load(std::memory_order_relaxed); }
    void setRole(Role role) noexcept { role_.store(role, std::memory_order_relaxed); }
    _NSLongRange range() const noexcept;
    // A new range: the audio no longer counts until it is loaded again.
    void setRange(_NSLongRange range) noexcept;
    // Whether the range holds the file frame (frame - location < length,
    // unsigned).
    bool holds(quint64 frame) const noexcept;
    // Whether the audio is the range's (the last load filled this range).
    bool isLoaded() const noexcept;

    // Loaders, one reading the reader at a time: fills the audio from the
    // reader for the range, unless it is loaded already or its range is
    // changing (a later request loads it then). Read errors leave silence.
    // The channels are put in `order`. A range inside `firstFrames` (the
    // file's audio from frame 0, in the file's channel order, when it was
    // read before) is copied from it instead: true when it was.
    // Given a `piece` (the reader's channels), the reader is read that
    // many frames at a time, `betweenPieces` running between them
    // (ZEPAudioFileReader::getAudioInPieces); a load whose range changed
    // meanwhile (a newer seek, a release) stops at the next piece.
    bool load(ZEPAudioFileReader *reader, const ZEPAudioChannelOrder &order = {},
              const ZEPAudioBufferList *firstFrames = nullptr, ZEPAudioBufferList *piece = nullptr,
              const std::function<void()> &betweenPieces = {});
    // Whether a range lies inside `firstFrames` of the buffer's channels.
    bool fitsIn(_NSLongRange range, const ZEPAudioBufferList *firstFrames) const noexcept;
    // The same with any source: `fill(audio, range)` writes the range's
    // audio and returns false when it could not (the buffer is then
    // silent).
    template <class Fill>
    void load(Fill &&fill);
    // Whether the range the load under way fills is still the one asked
    // for; for the loader, inside `fill`.
    bool isLoadStillWanted() const noexcept { return requested_.load(std::memory_order_acquire) == loading_; }
    // The range (0, 0) and no role: what it held no longer counts. For the
    // layout side; waits for no load (one under way publishes nothing).
    void clear() noexcept;

    // The load request waiting for the disk thread: a ticket of the order
    // in which requests were made, 0 for none.
    quint64 queuedTicket() const noexcept { return queuedTicket_.load(std::memory_order_acquire); }
    void setQueuedTicket(quint64 ticket) noexcept { queuedTicket_.store(ticket, std::memory_order_release); }
    quint64 takeQueuedTicket() noexcept { return queuedTicket_.exchange(0, std::memory_order_acq_rel); }

private:
    ZEPAudioFileAudioGeneratorPlaybackBuffer() = default;
    // The generation to fill and its range; none when it is loaded already
    // or changing.
    std::optional<std::pair<quint64, _NSLongRange>> generationToLoad() const noexcept;
    void publish(quint64 generation) noexcept;

    std::shared_ptr<ZEPAudioBufferList> audio_;
    std::atomic<Role> role_{Role::None};
    std::atomic<quint64> location_{0};
    std::atomic<quint64> length_{0};
    std::atomic<quint64> requested_{0};
    std::atomic<quint64> loaded_{0};
    std::atomic<quint64> queuedTicket_{0};
    std::mutex lock_;
    // The generation the load holding `lock_` fills.
    quint64 loading_ = 0;
};

template <class Fill>
void ZEPAudioFileAudioGeneratorPlaybackBuffer::load(Fill &&fill)
{
    std::lock_guard guard(lock_);
    const auto wanted = generationToLoad();
    if (!wanted)
        return;
    loading_ = wanted->first;
    if (!fill(*audio_, wanted->second))
        audio_->clear();
    publish(wanted->first);
}
