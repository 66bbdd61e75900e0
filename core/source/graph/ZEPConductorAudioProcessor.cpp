/*
 * Plays a time line by pulling audio from upstream in pieces that end at landmarks, and moves a
 * frame position along as it goes. A render passes from render to renderRunning, which calls
 * renderPiece until the block is full or a landmark stops the transport; renderUpstream fetches
 * the audio of each piece. Control calls and the render share the position, direction and running
 * flags through atomics, while the render info and the render buffer are guarded by the run lock.
 * Observers are told outside the locks, either by the control call itself or by a repeating poll
 * on the main queue that ends once the transport has stopped.
 */
#include "graph/ZEPConductorAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/dispatch/ZEPMainQueue.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPConductorAudioProcessorDelegate.h"
#include "graph/ZEPConductorLandmark.h"

#include <algorithm>
#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPConductorAudioProcessor)

namespace {

constexpr double pollInterval = 1.0 / 30.0;
// A double holds 2^63 exactly but not the largest qint64, 2^63 - 1, so range checks compare with
// this value.
constexpr double twoToThe63 = 9223372036854775808.0;

} // namespace

// The landmark that ends a piece of a render, in the piece's direction.
struct ZEPConductorAudioProcessor::Piece
{
    // Direction and position are copied when the piece begins, so a setReverse call during it
    // takes effect with the next piece.
    bool backward = false;
    qint64 position = 0;
    // Landmark locations are held at or before this time (seconds), so
    // their frames fit the signed 64-bit range.
    double latestUsable = 0;
    double rate = 0;

    bool counts(const ZEPConductorLandmark &landmark) const noexcept
    {
        return backward ? landmark.countsReverse() : landmark.countsForward();
    }
    bool hasFlag(const ZEPConductorLandmark &landmark) const noexcept
    {
        return backward ? landmark.hasReverseFlag() : landmark.hasForwardFlag();
    }
    qint64 frameOf(const ZEPConductorLandmark &landmark) const noexcept
    {
        // The limit is one second below the end of the range at this rate, so a landmark set at a
        // huge time still gets a valid frame.
        return framesForSeconds(std::min(landmark.location(), latestUsable), rate);
    }
    // Frames from the position to the landmark in the direction of play;
    // 0 when it is not ahead.
    quint64 distanceTo(qint64 frame) const noexcept
    {
        // Subtracts as unsigned, so the result is right across zero and cannot overflow: from -5
        // forward to 10 is 15. A landmark exactly at the position gives 0, which keeps the one
        // that ended the last piece from firing again at once.
        if (backward)
            return frame < position ? quint64(position) - quint64(frame) : 0;
        return frame > position ? quint64(frame) - quint64(position) : 0;
    }
};

ZEPConductorAudioProcessor::ZEPConductorAudioProcessor() = default;
ZEPConductorAudioProcessor::~ZEPConductorAudioProcessor() = default;

bool ZEPConductorAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    landmarks_.clearWithoutAnnouncing(landmarksLock_);
    conductorInfo_ = ZEPAudioStreamRenderInfo();
    // Must follow the assignment above, which replaces the whole info and with it the conductor
    // pointer.
    conductorInfo_.setConductor(this);
    currentSampleRate_ = 44100.0;
    return true;
}

qint64 ZEPConductorAudioProcessor::framesForSeconds(double seconds, double rate) noexcept
{
    // Rounds to the nearest frame: 0.5 s at 44100 is frame 22050.
    const double frames = std::round(seconds * rate);
    // Not-a-number fails both range comparisons below and would reach the cast, whose result is
    // then undefined.
    if (std::isnan(frames))
        return 0;
    if (frames >= twoToThe63)
        return std::numeric_limits<qint64>::max();
    if (frames <= -twoToThe63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(frames);
}

double ZEPConductorAudioProcessor::location() const noexcept
{
    const double rate = currentSampleRate();
    return rate == 0 ? 0.0 : double(currentSampleFrame()) / rate;
}

// The caller holds the run lock, because the render info written here is not atomic and a render
// uses it.
void ZEPConductorAudioProcessor::moveTo(double seconds) noexcept
{
    const qint64 frame = framesForSeconds(seconds, currentSampleRate());
    currentSampleFrame_.store(frame, std::memory_order_relaxed);
    conductorInfo_.setSampleTime(frame);
}

void ZEPConductorAudioProcessor::setLocation(double seconds)
{
    {
        std::lock_guard run(runLock_);
        moveTo(seconds);
    }
    // Called after the run lock is released, so an observer may itself call setLocation or stop;
    // the lock is not recursive.
    announceChanges();
}

void ZEPConductorAudioProcessor::start()
{
    // Two flags are set: running_ decides how render works, and infoRunning_ is copied into the
    // upstream's render info at the next block.
    infoRunning_.store(true, std::memory_order_relaxed);
    running_.store(true, std::memory_order_relaxed);
    announceChanges();
    schedulePoll();
}

void ZEPConductorAudioProcessor::stop()
{
    if (!isRunning())
        return;
    {
        // Waiting for the lock means that no block is still being rendered as running once this
        // returns. A call from inside a render would wait for a lock its own thread holds.
        std::lock_guard run(runLock_);
        running_.store(false, std::memory_order_relaxed);
        infoRunning_.store(false, std::memory_order_relaxed);
        conductorInfo_.setRunning(false);
    }
    announceChanges();
}

void ZEPConductorAudioProcessor::setRunning(bool running)
{
    // Only running_ changes. After setRunning(false) on a started transport, render takes its
    // stopped path while the upstream still sees the running flag that start set.
    running_.store(running, std::memory_order_relaxed);
    announceChanges();
    if (running)
        schedulePoll();
}

std::shared_ptr<ZEPConductorLandmark> ZEPConductorAudioProcessor::objectInLandmarksAtIndex(quint64 index) const
{
    return landmarks_.at(index);
}

qint64 ZEPConductorAudioProcessor::indexOfObjectInLandmarks(const ZEPConductorLandmark *landmark) const noexcept
{
    return landmarks_.indexOf(landmark);
}

void ZEPConductorAudioProcessor::insertObjectInLandmarksAtIndex(const std::shared_ptr<ZEPConductorLandmark> &landmark,
                                                                quint64 index)
{
    // The index is clamped to the count because insertLandmarks rejects positions past the end.
    insertLandmarks({landmark}, {std::min(index, landmarks_.count())});
}

void ZEPConductorAudioProcessor::insertLandmarks(const std::vector<std::shared_ptr<ZEPConductorLandmark>> &landmarks,
                                                 const QList<quint64> &indexes)
{
    landmarks_.insert(landmarks, indexes, landmarksLock_);
}

void ZEPConductorAudioProcessor::removeObjectFromLandmarksAtIndex(quint64 index)
{
    removeLandmarksAtIndexes({index});
}

void ZEPConductorAudioProcessor::removeLandmarksAtIndexes(const QList<quint64> &indexes)
{
    // The removed landmarks are released after the lock and the announcement.
    landmarks_.remove(ZEPListIndexes::indexesWithin(indexes, landmarks_.count()), landmarksLock_);
}

void ZEPConductorAudioProcessor::announceChanges()
{
    // Comparing and recording under one lock keeps two threads from announcing the same change
    // twice. It is released before observers are called, so they may come back into this object.
    std::unique_lock lock(announceLock_);
    const bool running = isRunning();
    const double location = this->location();
    const bool runningChanged = running != announcedRunning_;
    const bool locationChanged = location != announcedLocation_;
    const bool oldRunning = announcedRunning_;
    const double oldLocation = announcedLocation_;
    announcedRunning_ = running;
    announcedLocation_ = location;
    lock.unlock();
    if (locationChanged)
        didChangeValue(Key::location, oldLocation, location);
    if (runningChanged)
        didChangeValue(Key::running, oldRunning, running);
}

void ZEPConductorAudioProcessor::schedulePoll()
{
    // The exchange lets one poll at most wait in the queue, however often start is called.
    if (polling_.exchange(true))
        return;
    std::weak_ptr<ZEPAudioProcessor> weak = weak_from_this();
    ZEPMainQueue::asyncAfter(pollInterval, [weak] {
        if (auto self = weak.lock())
            static_cast<ZEPConductorAudioProcessor *>(self.get())->poll();
    });
}

void ZEPConductorAudioProcessor::poll()
{
    // Cleared before the running state is read. If start runs just after that read, its own
    // schedulePoll finds the flag off and queues a poll; clearing it later could lose that
    // request.
    polling_.store(false);
    // Comes before the running check, so a stop made by a render is still announced by the last
    // poll.
    announceChanges();
    if (isRunning())
        schedulePoll();
}

bool ZEPConductorAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    ZEPAudioConnection *output = outputConnection();
    const double rate = output ? output->sampleRate() : 0.0;
    if (rate > 0 && rate != currentSampleRate()) {
        // Seconds are read while the old rate is still set. Frame 44100 at 44100 Hz is 1 s, which
        // becomes frame 48000 at 48000 Hz.
        const double seconds = location();
        currentSampleRate_.store(rate, std::memory_order_relaxed);
        setLocation(seconds);
    }
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    // A failure leaves the conductor without a buffer; it then renders
    // silence while running.
    std::shared_ptr<ZEPAudioBufferList> buffer =
        output ? ZEPAudioBufferList::create(output->numberOfChannels(), output->maxFrames()) : nullptr;
    // Taken only after setLocation, which locks it too, and after the new buffer is allocated. The
    // old buffer is freed after the unlock, since `buffer` was declared before the guard.
    std::lock_guard run(runLock_);
    renderBuffer_.swap(buffer);
    return true;
}

bool ZEPConductorAudioProcessor::uninitialize(ZEPErrorRef *)
{
    // Declared outside the locked block, so the buffer is freed without holding up a render.
    std::shared_ptr<ZEPAudioBufferList> released;
    {
        std::lock_guard run(runLock_);
        renderBuffer_.swap(released);
    }
    return true;
}

void ZEPConductorAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    conductorInfo_.setHostTime(info.hostTime());
    std::lock_guard run(runLock_);
    // An offline cycle stays offline upstream, so time-line processors can
    // work sample by sample.
    conductorInfo_.setRealtime(info.isRealtime());
    conductorInfo_.setRunning(infoRunning_.load(std::memory_order_relaxed));
    // A stopped transport passes the caller's buffer straight upstream: no pieces, no landmarks
    // and no change of position.
    if (!isRunning()) {
        if (ZEPAudioInputBus *bus = inputBus())
            bus->render(buffer, conductorInfo_);
        else
            buffer.clear();
        return;
    }
    // Clearing first makes the early return silent, and also the frames left over after a stop
    // landmark. On the early return the position does not advance.
    buffer.clear();
    if (!renderBuffer_ || buffer.frames() > renderBuffer_->frameCapacity())
        return;
    const ZEPAudioConnection *output = outputConnection();
    renderRunning(buffer, output ? output->sampleRate() : 0.0);
}

void ZEPConductorAudioProcessor::renderRunning(ZEPAudioBufferList &buffer, double rate) noexcept
{
    const quint64 frames = buffer.frames();
    quint64 done = 0;
    // Ends because each piece that does not stop covers at least one frame. With a landmark 200
    // frames ahead, a block of 512 is rendered as 200 and then 312.
    while (done < frames) {
        const quint64 rendered = renderPiece(buffer, done, frames - done, rate);
        if (rendered == 0)
            return; // stopped: the rest of the block stays silent
        done += rendered;
    }
}

quint64 ZEPConductorAudioProcessor::renderPiece(ZEPAudioBufferList &buffer, quint64 done, quint64 remaining,
                                                double rate) noexcept
{
    const Piece piece{isReverse(), currentSampleFrame(), twoToThe63 / rate - 1.0, rate};
    // Held through the upstream render and the landmark actions. It keeps `end` valid and the list
    // fixed for upstream processors, but an action that edits the list or calls stop or
    // setLocation would wait on its own thread.
    std::unique_lock lock(landmarksLock_);

    // The nearest landmark with a flag for this direction ends the piece;
    // of two at the same frame the later in the list wins.
    ZEPConductorLandmark *end = nullptr;
    quint64 count = remaining;
    for (const auto &landmark : landmarks_) {
        if (!piece.counts(*landmark) || !piece.hasFlag(*landmark))
            continue;
        const quint64 distance = piece.distanceTo(piece.frameOf(*landmark));
        // A landmark on the block's last edge belongs to this block: from 0 with 512 frames, one
        // at 512 acts now, and the next block starts on it at distance 0. Using <= also lets a
        // later entry at an equal distance replace an earlier one.
        if (distance > 0 && distance <= count) {
            count = distance;
            end = landmark.get();
        }
    }
    qint64 next = piece.backward ? piece.position - qint64(count) : piece.position + qint64(count);
    // Upstream gets the lowest frame of the piece in either direction. Backward from 1000 with 200
    // frames, next is 800 and the upstream renders 800 to 999.
    renderUpstream(buffer, done, piece.backward ? next : piece.position, count, piece.backward);

    // Landmarks that only act are called when passed, without a split, and
    // never hide a flagged landmark further on.
    for (const auto &landmark : landmarks_) {
        // Runs after the final count is known, so landmarks beyond the end of the piece are left
        // out. They act in list order, not in order of time, and before the landmark that ends the
        // piece.
        if (!piece.counts(*landmark) || piece.hasFlag(*landmark))
            continue;
        const quint64 distance = piece.distanceTo(piece.frameOf(*landmark));
        if (distance > 0 && distance <= count)
            landmark->action();
    }

    bool stopped = false;
    if (end) {
        end->action();
        // A jump needs no special handling later, as the next piece just starts there. With a
        // landmark at frame 400 that jumps to 0, a block of 512 from frame 300 becomes pieces of
        // 100, 400 and 12.
        if (piece.backward ? end->jumpWhenReverse() : end->jumpWhenForward())
            next = framesForSeconds(end->jumpLocation(), rate);
        if (piece.backward ? end->reverseDirectionWhenReverse() : end->reverseDirectionWhenForward())
            reverse_.store(!piece.backward, std::memory_order_relaxed);
        if (piece.backward ? end->stopWhenReverse() : end->stopWhenForward()) {
            // Stop is applied last and overrides a jump, so the transport rests on the landmark
            // itself. A change of direction made above still holds.
            next = piece.frameOf(*end);
            stopped = true;
        }
    }
    lock.unlock();

    // Stored before stopFromRender, so the delegate already reads the position of the stop.
    currentSampleFrame_.store(next, std::memory_order_relaxed);
    if (stopped) {
        stopFromRender();
        return 0;
    }
    return count;
}

void ZEPConductorAudioProcessor::renderUpstream(ZEPAudioBufferList &buffer, quint64 position, qint64 sampleTime,
                                                quint64 count, bool backward) noexcept
{
    // `count` is within the caller's block, which `render` checked against
    // the buffer's capacity: neither this nor the copy below can fail.
    (void)renderBuffer_->setFrames(count);
    // Sample time and direction are set for each piece, whereas host time, realtime and running
    // were set once for the block by render. The parameter `position` is an offset into the
    // caller's buffer, not a place on the time line.
    conductorInfo_.setSampleTime(sampleTime);
    conductorInfo_.setReverse(backward);
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(*renderBuffer_, conductorInfo_);
    else
        renderBuffer_->clear();
    // Upstream delivers the frames in rising order, so they are turned round here to play from the
    // highest to the lowest.
    if (backward)
        renderBuffer_->reverse();
    (void)buffer.copyFrames({0, count}, *renderBuffer_, position);
}

void ZEPConductorAudioProcessor::stopFromRender() noexcept
{
    // Tests the flag the upstream saw, not running_. A transport set running by setRunning alone
    // has it off, so running_ stays on, the delegate is not called and the next block goes on from
    // the landmark.
    if (!conductorInfo_.isRunning())
        return;
    // The run lock is already held by render, so it is not taken here. Both flags go off before
    // the delegate is called, and observers hear of the stop from the poll.
    running_.store(false, std::memory_order_relaxed);
    infoRunning_.store(false, std::memory_order_relaxed);
    conductorInfo_.setRunning(false);
    if (ZEPConductorAudioProcessorDelegate *receiver = delegate())
        receiver->conductorDidStop(this);
}
