#include "devices/ZEPAudioPlaythrough.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "devices/ZEPOSXHardwareAudioProcessor.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"

#include <algorithm>
#include <limits>

ZEP_REGISTER_PROCESSOR(ZEPAudioPlaythrough)

namespace {

constexpr quint64 ringBlocks = 4;
// A stretch of lost input ends after this long of whole blocks.
constexpr double quietSecondsAfterLostInput = 1.0;
// The drift between the clocks is measured over windows this long.
constexpr double driftWindowSeconds = 1.0;

// A device count as frames: the failure value (and anything negative)
// counts 0, as a missing device does.
quint64 framesOrZero(qint64 count) noexcept
{
    return count < 0 || count == ZEPAudioDeviceNotFound ? 0 : quint64(count);
}

quint64 headLatency(ZEPHeadAudioProcessor *head, ZEPAudioObjectPropertyScope scope)
{
    const auto *deviceHead = dynamic_cast<ZEPOSXHardwareAudioProcessor *>(head);
    const ZEPAudioDeviceRef device = deviceHead ? deviceHead->device() : nullptr;
    if (!device)
        return 0;
    return framesOrZero(device->safetyOffsetForScope(scope)) + framesOrZero(device->bufferFramesForScope(scope));
}

// Whether the ring can carry the block: its channels, and no more frames.
bool ringServes(const ZEPAudioRingBufferList *ring, const ZEPAudioBufferList &buffer) noexcept
{
    return ring && buffer.numberOfChannels() == ring->numberOfChannels() && buffer.frames() <= ring->frames();
}

quint64 saturatingSum(quint64 a, quint64 b) noexcept
{
    quint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<quint64>::max() : sum;
}

} // namespace

bool ZEPAudioPlaythrough::initializeForInput(ZEPErrorRef *error)
{
    return initializeSide(InputSide, error);
}

bool ZEPAudioPlaythrough::initializeForRender(ZEPErrorRef *error)
{
    return initializeSide(RenderSide, error);
}

bool ZEPAudioPlaythrough::initializeSide(Side side, ZEPErrorRef *error)
{
    const ZEPAudioConnection *connection = side == InputSide ? inputConnection() : outputConnection();
    const quint64 channels = connection ? connection->numberOfChannels() : 0;
    maxFrames_[side] = connection ? connection->maxFrames() : 0;

    if (!ring_) {
        quint64 frames = 0;
        if (__builtin_mul_overflow(maxFrames_[side], ringBlocks, &frames))
            frames = std::numeric_limits<quint64>::max(); // the ring refuses it
        return makeRing(channels, frames, error);
    }
    if (channels != ring_->numberOfChannels()) {
        const char *actionKey = side == InputSide ? "ZEPAudioProcessor_action_initializeForInput"
                                                  : "ZEPAudioProcessor_action_initializeForRender";
        return failInitialize<ZEPAudioPlaythroughError>(error, ZEPAudioPlaythroughError::ChannelCountsDiffer,
                                                        actionKey);
    }
    latency_ = latencyOfHeads();
    const double rate = connection ? connection->sampleRate() : 0.0;
    lost_.setQuietFrames(quint64(std::max(rate, 1.0) * quietSecondsAfterLostInput));
    const quint64 shorterBlock = std::min(maxFrames_[InputSide], maxFrames_[RenderSide]);
    const quint64 longerBlock = std::max(maxFrames_[InputSide], maxFrames_[RenderSide]);
    drift_.configure(quint64(std::max(rate, 1.0) * driftWindowSeconds), qint64(shorterBlock / 2),
                     ZEPPlaythroughResampler::maximumDeviation);
    // The writer may be a whole input block ahead while the reader takes a
    // whole output block `latency` frames behind: the ring must hold both
    // blocks and the distance, or new frames overwrite unread ones; and a
    // longer block more, so that clocks drifting apart are taken up before
    // the reader counts as a whole ring away.
    const quint64 needed = saturatingSum(
        saturatingSum(saturatingSum(latency_, maxFrames_[InputSide]), maxFrames_[RenderSide]), longerBlock);
    if (needed > ring_->frames())
        return makeRing(channels, needed, error);
    return resampler_.prepare(channels, longerBlock);
}

bool ZEPAudioPlaythrough::makeRing(quint64 channels, quint64 frames, ZEPErrorRef *error)
{
    ring_ = ZEPAudioRingBufferList::create(channels, frames, error);
    firstStoredFrame_.store(-1, std::memory_order_release);
    firstRenderFrame_.store(-1, std::memory_order_release);
    writtenEnd_.store(0, std::memory_order_relaxed);
    readEnd_.store(0, std::memory_order_relaxed);
    newestEnd_.store(0, std::memory_order_relaxed);
    newestFrames_.store(0, std::memory_order_relaxed);
    gapFrom_.store(0, std::memory_order_relaxed);
    gapTo_.store(0, std::memory_order_relaxed);
    shortFrames_ = 0;
    readerPlaced_ = false;
    newestSeen_ = -1;
    unsettledBelow_ = std::numeric_limits<qint64>::min();
    nextRenderTime_ = 0;
    readerEnd_ = 0;
    drift_.forget();
    return ring_ != nullptr && resampler_.prepare(channels, std::max(maxFrames_[RenderSide], maxFrames_[InputSide]));
}

quint64 ZEPAudioPlaythrough::latencyOfHeads() const
{
    const ZEPAudioStream *owner = stream();
    if (!owner)
        return 0;
    return headLatency(owner->inputHeadProcessor(), kZEPAudioObjectPropertyScopeInput)
           + headLatency(owner->renderHeadProcessor(), kZEPAudioObjectPropertyScopeOutput);
}

bool ZEPAudioPlaythrough::uninitialize(ZEPErrorRef *)
{
    ring_.reset();
    latency_ = 0;
    maxFrames_[InputSide] = maxFrames_[RenderSide] = 0;
    return true;
}

bool ZEPAudioPlaythrough::reset(ZEPErrorRef *)
{
    if (ring_)
        ring_->clear();
    return true;
}

void ZEPAudioPlaythrough::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    ZEPAudioRingBufferList *ring = ring_.get();
    if (!isEnabled() || !ringServes(ring, buffer))
        return;
    const qint64 start = info.sampleTime();
    const qint64 end = start + qint64(buffer.frames());
    const bool first = firstStoredFrame_.load(std::memory_order_relaxed) == -1;
    if (first) {
        // The reader owns nothing before the first stored frame.
        readEnd_.store(start, std::memory_order_relaxed);
        writtenEnd_.store(start, std::memory_order_relaxed);
    }
    const qint64 written = writtenEnd_.load(std::memory_order_relaxed);
    if (start < written)
        return; // backwards in time
    const qint64 offeredBefore = newestEnd_.load(std::memory_order_relaxed);
    newestFrames_.store(buffer.frames(), std::memory_order_relaxed);
    // Offered even when dropped below: a reader that lags learns from it
    // where the present is. Sequentially consistent with the check that
    // follows, so a reader moving back either is seen here or sees this
    // block (moveReaderTo).
    newestEnd_.store(end, std::memory_order_seq_cst);
    const auto ringFrames = qint64(ring->frames());
    // The reader lags a whole ring behind: storing would overwrite frames
    // it owns, so the block is dropped (until the reader re-aligns, and
    // counts the frames it passes over as lost).
    const qint64 read = readEnd_.load(std::memory_order_seq_cst);
    if (end - read > ringFrames)
        return;
    // Frames the device never offered (its clock skipped them) read as
    // silence: the reader counts those it reads as lost.
    if (!first && start > offeredBefore) {
        gapFrom_.store(offeredBefore, std::memory_order_relaxed);
        gapTo_.store(start, std::memory_order_release);
    }
    // Skipped frames are silence, not old audio: a reader that re-aligns
    // backwards may read any frame of the last ring.
    const qint64 gap = std::max(written, start - ringFrames);
    if (start > gap)
        ring->clearFrames(gap, quint64(start - gap));
    ring->storeBuffer(buffer, start);
    // Published after the store, so a reader that sees them sees the block.
    writtenEnd_.store(end, std::memory_order_release);
    if (first)
        firstStoredFrame_.store(start, std::memory_order_release);
}

void ZEPAudioPlaythrough::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    const ZEPAudioRingBufferList *ring = ring_.get();
    const qint64 firstStored = firstStoredFrame_.load(std::memory_order_acquire);
    if (!isEnabled() || firstStored == -1 || !ringServes(ring, buffer) || !resampler_.serves(buffer)) {
        buffer.clear();
        return;
    }
    const qint64 time = info.sampleTime();
    if (!readerPlaced_) {
        resampler_.placeAt(firstStored - qint64(latency_));
        readerEnd_ = resampler_.frame();
        readerPlaced_ = true;
    } else {
        // A render clock that skipped (or went back) moves the reader along.
        resampler_.moveBy(time - nextRenderTime_);
    }
    nextRenderTime_ = time + qint64(buffer.frames());
    qint64 start = resampler_.frame();
    const qint64 newest = newestEnd_.load(std::memory_order_acquire);
    if (newest != newestSeen_
        && (isAWholeRingAway(*ring, newest, start) || isShortForGood(*ring, newest, start, buffer.frames()))) {
        // As at the first render, a whole input block behind the newest
        // frames, so the next input block arrives before it is due.
        const quint64 block = std::max(maxFrames_[InputSide], buffer.frames());
        start = newest - qint64(latency_) - qint64(block);
        moveReaderTo(*ring, start);
        resampler_.placeAt(start);
        shortFrames_ = 0;
        drift_.restart();
    }
    newestSeen_ = newest;
    placeReader(info, start, firstStored);
    drift_.measure(newest - start, buffer.frames());
    // Lost: the input the reader passed over (a re-alignment forwards, or
    // a render clock that skipped ahead), and what it took that had not
    // come when it was due or that the input device skipped.
    quint64 lost = start > readerEnd_ ? quint64(start - readerEnd_) : 0;
    const double ratio = drift_.ratio();
    const ZEPPlaythroughResampler::Need need = resampler_.need(buffer.frames(), ratio);
    lost += readOwnedFrames(*ring, resampler_.window(), need.offset, need.from, need.to);
    resampler_.took(need);
    resampling_ = !resampler_.copiesFrames(ratio);
    resampler_.render(buffer, ratio);
    readerEnd_ = resampler_.frame();
    lost_.count(buffer.frames(), lost);
}

void ZEPAudioPlaythrough::placeReader(const ZEPAudioStreamRenderInfo &info, qint64 start, qint64 firstStored) noexcept
{
    firstRenderFrame_.store(info.sampleTime() - start + firstStored - qint64(latency_), std::memory_order_relaxed);
}

bool ZEPAudioPlaythrough::isShortForGood(const ZEPAudioRingBufferList &ring, qint64 newest, qint64 start,
                                         quint64 renderFrames) noexcept
{
    // A reader needs, when a block comes, at least that block's frames
    // ahead of it to last until the next one, and at least its own block's
    // to render whole; a late input that catches up offers blocks that
    // carry it again.
    const auto needed = qint64(std::max(newestFrames_.load(std::memory_order_relaxed), renderFrames));
    const qint64 shortBy = needed - (newest - start);
    shortFrames_ = shortBy > 0 ? shortFrames_ + shortBy : 0;
    return shortFrames_ >= qint64(ring.frames());
}

void ZEPAudioPlaythrough::moveReaderTo(const ZEPAudioRingBufferList &ring, qint64 start) noexcept
{
    // Forwards, the frames passed over go back to the writer; backwards,
    // the reader owns the frames from here on again. A block offered after
    // this store sees it and stays a ring ahead; one offered before it
    // (ending at or before the newest end read here) may still be storing,
    // and stores only frames that alias those a ring below its end.
    readEnd_.store(start, std::memory_order_seq_cst);
    const qint64 offered = newestEnd_.load(std::memory_order_seq_cst);
    unsettledBelow_ = std::max(unsettledBelow_, offered - qint64(ring.frames()));
}

bool ZEPAudioPlaythrough::isAWholeRingAway(const ZEPAudioRingBufferList &ring, qint64 newest, qint64 start) noexcept
{
    const auto ringFrames = qint64(ring.frames());
    return newest - start > ringFrames || start - newest > ringFrames;
}

quint64 ZEPAudioPlaythrough::readOwnedFrames(const ZEPAudioRingBufferList &ring, ZEPAudioBufferList &into,
                                             quint64 offset, qint64 start, qint64 end) noexcept
{
    const qint64 read = readEnd_.load(std::memory_order_relaxed);
    const qint64 written = writtenEnd_.load(std::memory_order_acquire);
    const qint64 from = std::clamp(std::max(read, unsettledBelow_), start, end);
    const qint64 to = std::clamp(written, from, end);
    into.clearRange(_NSLongRange{offset, quint64(from - start)});
    ring.retrieveFrames(into, offset + quint64(from - start), from, quint64(to - from));
    into.clearRange(_NSLongRange{offset + quint64(to - start), quint64(end - to)});
    // Released after the copy: the writer reuses these frames only then.
    readEnd_.store(std::max(read, end), std::memory_order_release);
    const qint64 gapTo = gapTo_.load(std::memory_order_acquire);
    const qint64 gapFrom = gapFrom_.load(std::memory_order_relaxed);
    const qint64 skipped = std::max<qint64>(0, std::min(to, gapTo) - std::max(from, gapFrom));
    return quint64(end - std::clamp(written, start, end) + skipped);
}
