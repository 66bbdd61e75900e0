/*
 * Plays a long stretch of audio from three equal buffers that leapfrog around the play position
 * while disk threads fill them. makePlaybackBuffers joins the generator to those threads; a
 * preparation or the render then lays out ranges and roles and queues loads by ticket, and the
 * disk threads pick the tickets up through the job slot methods. layoutLock_ guards ranges and
 * roles: the controlling side blocks on it, the render merely tries it. The fade request and the
 * underrun note cross threads as relaxed atomics, since no other data is published through them.
 */
#include "files/playback/ZEPPrefetchingAudioGenerator.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/playback/ZEPAudioFileAudioGeneratorDiskThread.h"
#include "files/playback/ZEPPlaybackFrames.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConductorLandmark.h"

#include <algorithm>

ZEPPrefetchingAudioGenerator::ZEPPrefetchingAudioGenerator() = default;

// The subclass part is gone by now, so a load in place must already have been ended by the
// subclass's own release.
ZEPPrefetchingAudioGenerator::~ZEPPrefetchingAudioGenerator()
{
    releasePlaybackBuffers();
}

// Gives 0 without a connection. Times then convert to frame 0, and underrunLocation answers none
// instead of dividing by it.
double ZEPPrefetchingAudioGenerator::outputSampleRate() const noexcept
{
    const ZEPAudioConnection *output = outputConnection();
    return output ? output->sampleRate() : 0.0;
}

// With no conductor, rotateForward skips the landmarks and prefetches the stretch that directly
// follows.
ZEPConductorAudioProcessor *ZEPPrefetchingAudioGenerator::jumpConductor(const ZEPAudioStreamRenderInfo &) const noexcept
{
    return nullptr;
}

bool ZEPPrefetchingAudioGenerator::makePlaybackBuffers(quint64 channels, quint64 frames, ZEPErrorRef *error)
{
    // Leaves the disk threads first, because they read playbackBuffers_ and loads_ without the
    // layout lock.
    releasePlaybackBuffers();
    {
        std::lock_guard layout(layoutLock_);
        for (auto &buffer : playbackBuffers_) {
            buffer = std::shared_ptr<PlaybackBuffer>(PlaybackBuffer::create(channels, frames, error));
            if (!buffer) {
                // All or nothing: the buffers already made go too, and bufferFrames_ is still 0
                // from the release above, which keeps the render silent.
                for (auto &made : playbackBuffers_)
                    made.reset();
                return false;
            }
        }
        bufferFrames_ = frames;
        // One snapshot ties these buffers to the loader, lane and volume asked for now, so a load
        // handed out keeps using them even after the generator has moved on to another set.
        loads_ =
            std::make_shared<const Loads>(Loads{playbackBuffers_, playbackLoader(), playbackLane(), playbackVolume()});
    }
    clearUnderrun();
    // Joined last, once the buffers and loads_ are complete: from here on the disk threads may
    // call the job slot methods.
    ZEPAudioFileAudioGeneratorDiskThread::shared().add(this);
    return true;
}

// The buffers stay allocated and joined to the disk threads. Cleared ranges hold no frame, so the
// next running block lays them out again.
bool ZEPPrefetchingAudioGenerator::reset(ZEPErrorRef *)
{
    fadeInNextBlock_.store(true, std::memory_order_relaxed);
    std::lock_guard layout(layoutLock_);
    for (auto &buffer : playbackBuffers_)
        if (buffer)
            buffer->clear();
    return true;
}

bool ZEPPrefetchingAudioGenerator::uninitialize(ZEPErrorRef *)
{
    releasePlaybackBuffers();
    return true;
}

void ZEPPrefetchingAudioGenerator::releasePlaybackBuffers()
{
    // Once removed, the disk threads no longer reach the buffers; a load
    // handed out keeps its own share until it ends.
    ZEPAudioFileAudioGeneratorDiskThread::shared().remove(this);
    // Declared outside the locked scope so that the generator's last hold on the buffers and the
    // loader is dropped after the unlock; no destructor of theirs then runs while the render could
    // be kept out.
    std::shared_ptr<const Loads> released;
    {
        std::lock_guard layout(layoutLock_);
        // A load under way stops at its next piece: nothing plays it.
        for (auto &buffer : playbackBuffers_)
            if (buffer)
                buffer->clear();
        for (auto &buffer : playbackBuffers_)
            buffer.reset();
        bufferFrames_ = 0;
        released = std::move(loads_);
    }
}

ZEPPrefetchingAudioGenerator::PlaybackBuffer *
ZEPPrefetchingAudioGenerator::playbackBufferAtIndex(quint64 index) const noexcept
{
    return index < numberOfPlaybackBuffers ? playbackBuffers_[index].get() : nullptr;
}

// Relies on the roles being distinct, so a rotation must fetch the buffer it recycles before it
// changes a role.
ZEPPrefetchingAudioGenerator::PlaybackBuffer *
ZEPPrefetchingAudioGenerator::playbackBufferForRole(Role role) const noexcept
{
    for (const auto &buffer : playbackBuffers_)
        if (buffer && buffer->role() == role)
            return buffer.get();
    return nullptr;
}

ZEPPrefetchingAudioGenerator::PlaybackBuffer *
ZEPPrefetchingAudioGenerator::playbackBufferForFrame(quint64 frame) const noexcept
{
    for (const auto &buffer : playbackBuffers_)
        if (buffer && buffer->holds(frame))
            return buffer.get();
    return nullptr;
}

// 0 stands for nothing queued, also when the slot has no buffer.
quint64 ZEPPrefetchingAudioGenerator::queuedTicketOfDiskJobSlot(quint64 index) const noexcept
{
    const PlaybackBuffer *buffer = playbackBufferAtIndex(index);
    return buffer ? buffer->queuedTicket() : 0;
}

// Loads in place work on the generator's own state, so the generator is their lane. With a loader,
// the address of the shared lane is the key, or that of the snapshot when the subclass gives none.
const void *ZEPPrefetchingAudioGenerator::diskJobLane(quint64) const noexcept
{
    if (!loads_ || !loads_->loader)
        return this;
    return loads_->lane ? loads_->lane.get() : static_cast<const void *>(loads_.get());
}

quint64 ZEPPrefetchingAudioGenerator::diskJobVolume(quint64) const noexcept
{
    return loads_ ? loads_->volume : 0;
}

void ZEPPrefetchingAudioGenerator::runQueuedDiskJobSlot(quint64 index)
{
    PlaybackBuffer *buffer = playbackBufferAtIndex(index);
    if (buffer && buffer->takeQueuedTicket() != 0)
        loadPlaybackBuffer(*buffer);
}

// Without a loader the job is empty, and the load is left to runQueuedDiskJobSlot.
ZEPDiskJob ZEPPrefetchingAudioGenerator::takeQueuedDiskJob(quint64 index)
{
    if (!loads_ || !loads_->loader || index >= numberOfPlaybackBuffers)
        return {};
    PlaybackBuffer *buffer = loads_->buffers[index].get();
    std::shared_ptr<const void> lane = loads_->lane ? loads_->lane : loads_;
    // No ticket is left to take: the job does nothing but still carries its lane.
    if (!buffer || buffer->takeQueuedTicket() == 0)
        return {[] {}, std::move(lane)};
    // Captures the snapshot and the index, not the generator, so the buffer and the loader live
    // until the job is gone.
    return {[loads = loads_, index] { loads->loader(*loads->buffers[index]); }, std::move(lane)};
}

void ZEPPrefetchingAudioGenerator::queueLoad(PlaybackBuffer *buffer) noexcept
{
    if (!buffer)
        return;
    // The ticket goes in before the wake, so that a woken thread finds it.
    buffer->setQueuedTicket(ZEPAudioFileAudioGeneratorDiskThread::nextTicket());
    ZEPAudioFileAudioGeneratorDiskThread::shared().wake();
}

void ZEPPrefetchingAudioGenerator::prepareForPlaybackFromFrame(quint64 frame)
{
    bool currentFilled = false;
    {
        std::lock_guard layout(layoutLock_);
        if (bufferFrames_ == 0)
            return;
        layOutAround(frame);
        PlaybackBuffer *current = playbackBufferForRole(Role::Current);
        // Under the lock, so no layout changes the range being filled.
        currentFilled = current && loadPlaybackBufferWithoutDisk(*current);
    }
    // Set after the unlock, so that a block kept silent by the taken lock does not use up the
    // request. The underrun note belongs to the former position and would hold back a render set
    // to wait.
    fadeInNextBlock_.store(true, std::memory_order_relaxed);
    clearUnderrun();
    // The render may lay the buffers out again meanwhile; a load of a
    // range that changed publishes nothing.
    queueLoadsInPlayOrder(!currentFilled);
}

void ZEPPrefetchingAudioGenerator::queueLoadsInPlayOrder(bool withCurrent) noexcept
{
    // The loads run ahead of the place played: the current buffer first,
    // then the one that plays after it.
    if (withCurrent)
        queueLoad(playbackBufferForRole(Role::Current));
    for (const Role role : {Role::Next, Role::Previous})
        queueLoad(playbackBufferForRole(role));
}

bool ZEPPrefetchingAudioGenerator::holdsLocation(double seconds) const noexcept
{
    return bufferFrames_ != 0 && playbackBufferForFrame(ZEPPlaybackFrames::forSeconds(seconds, outputSampleRate()));
}

// A note at frame 96000 with a rate of 48000 gives 2.0 seconds.
std::optional<double> ZEPPrefetchingAudioGenerator::underrunLocation() const noexcept
{
    const quint64 frame = underrunFrame_.load(std::memory_order_relaxed);
    const double rate = outputSampleRate();
    if (frame == noUnderrun || !(rate > 0.0))
        return std::nullopt;
    return double(frame) / rate;
}

// The exchange succeeds only while no note is set, so later misses leave the first frame in place
// until clearUnderrun.
void ZEPPrefetchingAudioGenerator::noteUnderrun(quint64 frame) noexcept
{
    quint64 none = noUnderrun;
    (void)underrunFrame_.compare_exchange_strong(none, frame, std::memory_order_relaxed);
}

bool ZEPPrefetchingAudioGenerator::isLoadedAtLocation(double seconds) const noexcept
{
    if (bufferFrames_ == 0)
        return true;
    const PlaybackBuffer *buffer = playbackBufferForFrame(ZEPPlaybackFrames::forSeconds(seconds, outputSampleRate()));
    return buffer && buffer->isLoaded();
}

// Puts the frame at the start of the middle buffer where it can. With 48000 frames per buffer,
// frame 100000 gives ranges from 52000, 100000 and 148000, the middle one current. Frame 30000
// gives 0, 48000 and 96000: the first is current, the second next, and the third takes the spare
// role of previous although it lies ahead.
void ZEPPrefetchingAudioGenerator::layOutAround(quint64 frame) noexcept
{
    const quint64 f = bufferFrames_;
    quint64 location = frame > f ? frame - f : 0;
    for (const auto &buffer : playbackBuffers_) {
        buffer->setRange({location, f});
        location += f;
    }
    const bool atStart = playbackBuffers_[0]->holds(frame);
    playbackBuffers_[0]->setRole(atStart ? Role::Current : Role::Previous);
    playbackBuffers_[1]->setRole(atStart ? Role::Next : Role::Current);
    playbackBuffers_[2]->setRole(atStart ? Role::Previous : Role::Next);
}

void ZEPPrefetchingAudioGenerator::rotateForward(PlaybackBuffer &entered, const ZEPAudioStreamRenderInfo &info) noexcept
{
    const _NSLongRange range = entered.range();
    quint64 start = range.location + range.length;
    // A jump landmark inside the stretch just entered sends the prefetch to
    // where the transport will jump. The conductor's landmarks are stable
    // only while it renders this generator (it holds their lock then).
    ZEPConductorAudioProcessor *conductor = jumpConductor(info);
    if (conductor && conductor == info.conductor() && conductor->isRunning()) {
        const double rate = outputSampleRate();
        for (const auto &landmark : conductor->landmarksWhileRendering()) {
            if (!landmark->jumpWhenForward())
                continue;
            const quint64 mark = ZEPPlaybackFrames::forSeconds(landmark->location(), rate);
            if (range.location < mark && mark <= start)
                start = ZEPPlaybackFrames::forSeconds(landmark->jumpLocation(), rate);
        }
    }
    // Fetched before the roles move: once the current buffer turns previous, this lookup could
    // find the wrong one.
    PlaybackBuffer *recycled = playbackBufferForRole(Role::Previous);
    // At the start of the file the buffer recycled first already holds
    // (or is loading) the stretch after the one entered: kept, not read
    // again.
    const _NSLongRange following{start, bufferFrames_};
    // After a start at frame 0 with 48000 frames per buffer, entering 48000 finds the spare buffer
    // already at 96000, which is the stretch wanted next. Setting its range again would discard
    // that audio.
    const bool kept =
        recycled && recycled->range().location == following.location && recycled->range().length == following.length;
    if (recycled && !kept)
        recycled->setRange(following);
    if (PlaybackBuffer *current = playbackBufferForRole(Role::Current))
        current->setRole(Role::Previous);
    entered.setRole(Role::Current);
    if (recycled)
        recycled->setRole(Role::Next);
    // A kept buffer that is loaded needs no disk; one still unloaded is queued again. Without a
    // recycled buffer queueLoad does nothing.
    if (!kept || !recycled->isLoaded())
        queueLoad(recycled);
}

// Mirror of the forward rotation: the buffer furthest ahead is recycled to the stretch before the
// one entered. With 48000 frames per buffer, entering 240000 sends it to 192000.
void ZEPPrefetchingAudioGenerator::rotateBackward(PlaybackBuffer &entered) noexcept
{
    const quint64 location = entered.range().location;
    const quint64 before = location > bufferFrames_ ? location - bufferFrames_ : 0;
    // Near the start the earlier stretch may already be held, as when entering location 0, where
    // before is 0 too. Roles alone move then, and nothing is loaded.
    if (playbackBufferForFrame(before)) {
        if (PlaybackBuffer *next = playbackBufferForRole(Role::Next))
            next->setRole(Role::Previous);
        if (PlaybackBuffer *current = playbackBufferForRole(Role::Current))
            current->setRole(Role::Next);
        entered.setRole(Role::Current);
        return;
    }
    PlaybackBuffer *recycled = playbackBufferForRole(Role::Next);
    if (recycled)
        recycled->setRange({before, bufferFrames_});
    if (PlaybackBuffer *current = playbackBufferForRole(Role::Current))
        current->setRole(Role::Next);
    entered.setRole(Role::Current);
    if (recycled)
        recycled->setRole(Role::Previous);
    queueLoad(recycled);
}

// Starts from silence, so each path that returns early or skips frames leaves a silent stretch.
// One block after a stop still renders, which gives the fade out something to work on.
void ZEPPrefetchingAudioGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &,
                                          ZEPAudioStreamRenderInfo &info)
{
    buffer.clear();
    const bool running = info.isRunning();
    if (!running && !lastRunningState_)
        return;
    const qint64 position = info.sampleTime();
    // Past the end there is nothing to render, but the running state is still recorded so that the
    // next block sees the right transition.
    if (bufferFrames_ == 0 || (position >= 0 && quint64(position) >= endFrame())) {
        lastRunningState_ = running;
        return;
    }
    if (!info.isRealtime()) {
        renderOffline(buffer, info);
    } else {
        const bool fadeRequested = fadeInNextBlock_.exchange(false, std::memory_order_relaxed);
        // renderRealtime must stand first in this condition: after a true fadeRequested the short
        // circuit would skip the rendering itself.
        const bool relaidOut = (renderRealtime(buffer, info) || fadeRequested) && fadesInAfterRelayout();
        if ((!lastRunningState_ || relaidOut) && running && antiClickOnStart())
            buffer.fadeIn();
        else if (lastRunningState_ && !running && antiClickOnStop())
            buffer.fadeOut();
    }
    lastRunningState_ = running;
}

bool ZEPPrefetchingAudioGenerator::renderRealtime(ZEPAudioBufferList &buffer,
                                                  const ZEPAudioStreamRenderInfo &info) noexcept
{
    // The controlling thread is laying the buffers out: this block is silent.
    std::unique_lock layout(layoutLock_, std::try_to_lock);
    // The buffers may have been released since render looked, so their length is checked again
    // under the lock.
    if (!layout.owns_lock() || bufferFrames_ == 0)
        return false;
    const bool waits = waitsWhereTheAudioRunsOut_.load(std::memory_order_relaxed);
    // Nothing after the place where the audio ran out plays before it.
    if (waits && info.isRunning() && underrunFrame_.load(std::memory_order_relaxed) != noUnderrun)
        return false;
    bool relaidOut = false;
    const quint64 end = endFrame();
    quint64 wanted = buffer.frames();
    quint64 output = 0;
    qint64 position = info.sampleTime();
    // Frames before the start stay silent.
    if (position < 0) {
        // Adding 1 before the negation keeps the lowest qint64 from overflowing. At position -100
        // with 512 frames wanted, 100 stay silent and 412 are taken from frame 0.
        const quint64 before = std::min<quint64>(wanted, quint64(-(position + 1)) + 1);
        output += before;
        wanted -= before;
        position = 0;
    }
    quint64 frame = quint64(position);
    while (wanted > 0 && frame < end) {
        // Looked up again on each pass, since one block can cross from one buffer into the next.
        PlaybackBuffer *current = playbackBufferForRole(Role::Current);
        // The block a stop ends plays what is laid out and moves nothing: a
        // preparation made since (a seek while stopped) is kept for the start.
        if ((!current || !current->holds(frame)) && !info.isRunning())
            return relaidOut;
        if (!current || !current->holds(frame)) {
            // A held frame means play moved into a neighbour, and a rotation keeps what is loaded.
            // A frame outside all three is a jump and needs a new layout.
            if (PlaybackBuffer *entered = playbackBufferForFrame(frame)) {
                if (info.isReverse())
                    rotateBackward(*entered);
                else
                    rotateForward(*entered, info);
            } else {
                layOutAround(frame);
                relaidOut = true;
                queueLoadsInPlayOrder(true);
            }
            current = playbackBufferForRole(Role::Current);
            if (!current || !current->holds(frame)) {
                noteUnderrun(frame);
                return relaidOut;
            }
        }
        const _NSLongRange range = current->range();
        // Stops at the buffer's end: frame 47900 in a range of 0 to 48000 with 512 wanted copies
        // 100, and the next pass takes the other 412 from the following buffer.
        const quint64 count = std::min(wanted, range.location + range.length - frame);
        if (current->isLoaded())
            (void)buffer.copyFrames({frame - range.location, count}, current->audio(), output);
        else if (info.isRunning()) {
            // Without waiting, the loop moves on over the missing frames, so a later loaded
            // stretch still plays at its right place in the block.
            noteUnderrun(frame);
            if (waits)
                return relaidOut;
        }
        wanted -= count;
        output += count;
        frame += count;
    }
    return relaidOut;
}
