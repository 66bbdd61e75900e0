/*
 * Feeds a file's audio to the graph from three equal buffers, taking the transport's sample time
 * as the file frame. Initialising creates the buffers and preparing for playback lays them out
 * around a frame; from then on the real-time render moves their roles and ranges and hands out
 * tickets for the loads it needs. Two locks divide the shared state: layoutLock_ covers the layout
 * and audioFileLock_ the reading, so a load can read the file without holding up the layout. Where
 * both are held, layoutLock_ is taken first.
 */
#include "files/ZEPAudioFileAudioGenerator.h"

#include "files/ZEPAudioFileAudioGeneratorDiskThread.h"
#include "files/ZEPAudioFileReader.h"
#include "foundation/ZEPFormat.h"
#include "foundation/ZEPLocalizedString.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConductorLandmark.h"

#include <QFileInfo>

#include <sys/vfs.h>

#include <algorithm>
#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPAudioFileAudioGenerator)

namespace {

// Seconds of audio in each buffer: at 48000 Hz a local file gets 48000 frames a buffer, a remote
// one 480000.
constexpr double localPlaybackBufferSeconds = 1.0;
constexpr double remotePlaybackBufferSeconds = 10.0;

// Whether the file lies on a volume of this machine. Network file systems
// (and FUSE, which carries most of them) are remote; so is a file whose
// volume cannot be asked.
bool playbackFileIsOnLocalVolume(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    struct statfs volume = {};
    if (statfs(QFile::encodeName(url.toLocalFile()).constData(), &volume) != 0)
        return false;
    // The type field is signed on some platforms; the cast lets a number with its top bit set,
    // such as 0xFF534D42, match where the field is 32 bits wide.
    switch (static_cast<unsigned long>(volume.f_type)) {
    case 0x6969UL: // NFS
    case 0x517BUL: // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case 0x01021997UL: // 9P
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x564CUL: // NCP
    case 0x00C36400UL: // Ceph
        return false;
    default:
        return true;
    }
}

// Frames of a time at a rate, rounded half away from zero; 0 for a time
// before the start or one that is no number.
quint64 playbackFramesForSeconds(double seconds, double rate)
{
    const double frames = std::round(seconds * rate);
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(frames > 0.0))
        return 0;
    // The cap lies just below 2^63, so the conversion is defined and the result also fits a signed
    // 64-bit integer.
    return frames >= 9.2e18 ? quint64(9.2e18) : quint64(frames);
}

} // namespace

ZEPAudioFileAudioGenerator::ZEPAudioFileAudioGenerator() = default;

ZEPAudioFileAudioGenerator::~ZEPAudioFileAudioGenerator()
{
    releasePlaybackBuffers();
}

void ZEPAudioFileAudioGenerator::setAudioFile(std::shared_ptr<ZEPAudioFileReader> audioFile)
{
    if (audioFile == audioFile_)
        return;
    QUrl url;
    {
        std::lock_guard guard(audioFileLock_);
        audioFile_ = std::move(audioFile);
        if (audioFile_)
            url = audioFile_->URL();
    }
    // Asked after the lock is released, since statfs can stall on a network mount and a load would
    // have to wait for it.
    playbackBufferLength_ =
        audioFile_ && playbackFileIsOnLocalVolume(url) ? localPlaybackBufferSeconds : remotePlaybackBufferSeconds;
}

// Without a connection the rate is 0, which turns every time in seconds into frame 0.
double ZEPAudioFileAudioGenerator::outputSampleRate() const noexcept
{
    const ZEPAudioConnection *output = outputConnection();
    return output ? output->sampleRate() : 0.0;
}

bool ZEPAudioFileAudioGenerator::initializeForRender(ZEPErrorRef *error)
{
    // Drops what an earlier initialisation left, so the early successes below leave bufferFrames_
    // at 0 and the render silent.
    releasePlaybackBuffers();
    lastRunningState_ = false;
    const quint64 channels = audioFile_ ? audioFile_->numberOfChannels() : 0;
    if (channels == 0)
        return true;
    const ZEPAudioConnection *output = outputConnection();
    if (!output || output->numberOfChannels() != channels) {
        if (error)
            (void)ZEPAudioFileAudioGeneratorError::reportWithAction(
                error, ZEPAudioFileAudioGeneratorError::ChannelCountMismatch,
                ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPAudioProcessor_action_initializeForRender")),
                                    identifier()));
        return false;
    }
    const double frames = std::trunc(output->sampleRate() * playbackBufferLength_);
    // A rate too low for a frame a buffer leaves nothing to play.
    if (!(frames >= 1.0))
        return true;
    bufferFrames_ = quint64(frames);
    fileFrames_ = audioFile_->frames();
    for (auto &buffer : playbackBuffers_) {
        buffer = PlaybackBuffer::create(channels, bufferFrames_, error);
        // A failure part of the way also releases the buffers already made, so there are either
        // three or none.
        if (!buffer) {
            releasePlaybackBuffers();
            return false;
        }
    }
    // Joins last, when all three buffers exist and the frame counts are set.
    ZEPAudioFileAudioGeneratorDiskThread::shared().add(this);
    return true;
}

bool ZEPAudioFileAudioGenerator::reset(ZEPErrorRef *)
{
    // The second lock waits out a load in progress, which could otherwise write into a buffer
    // being cleared. bufferFrames_ stays, so playback can be prepared again without initialising.
    std::lock_guard layout(layoutLock_);
    std::lock_guard file(audioFileLock_);
    for (auto &buffer : playbackBuffers_)
        if (buffer)
            buffer->clear();
    return true;
}

bool ZEPAudioFileAudioGenerator::uninitialize(ZEPErrorRef *)
{
    releasePlaybackBuffers();
    return true;
}

void ZEPAudioFileAudioGenerator::releasePlaybackBuffers()
{
    // Once removed, the disk thread no longer reaches the buffers.
    ZEPAudioFileAudioGeneratorDiskThread::shared().remove(this);
    std::lock_guard layout(layoutLock_);
    for (auto &buffer : playbackBuffers_)
        buffer.reset();
    // Zero is the sign that there are no buffers: render and prepareForPlaybackFromFrame return on
    // it before they dereference one.
    bufferFrames_ = 0;
}

ZEPAudioFileAudioGenerator::PlaybackBuffer *
ZEPAudioFileAudioGenerator::playbackBufferAtIndex(quint64 index) const noexcept
{
    return index < numberOfPlaybackBuffers ? playbackBuffers_[index].get() : nullptr;
}

ZEPAudioFileAudioGenerator::PlaybackBuffer *ZEPAudioFileAudioGenerator::playbackBufferForRole(Role role) const noexcept
{
    for (const auto &buffer : playbackBuffers_)
        if (buffer && buffer->role() == role)
            return buffer.get();
    return nullptr;
}

ZEPAudioFileAudioGenerator::PlaybackBuffer *
ZEPAudioFileAudioGenerator::playbackBufferForFrame(quint64 frame) const noexcept
{
    for (const auto &buffer : playbackBuffers_)
        if (buffer && buffer->holds(frame))
            return buffer.get();
    return nullptr;
}

quint64 ZEPAudioFileAudioGenerator::queuedTicketOfDiskJobSlot(quint64 index) const noexcept
{
    const PlaybackBuffer *buffer = playbackBufferAtIndex(index);
    return buffer ? buffer->queuedTicket() : 0;
}

void ZEPAudioFileAudioGenerator::runQueuedDiskJobSlot(quint64 index)
{
    // The ticket is taken before the load begins, so one set while the load runs still counts as a
    // new request.
    PlaybackBuffer *buffer = playbackBufferAtIndex(index);
    if (buffer && buffer->takeQueuedTicket() != 0)
        loadNow(*buffer);
}

void ZEPAudioFileAudioGenerator::loadNow(PlaybackBuffer &buffer)
{
    // The disk thread, the controlling thread and the offline render share one reader; this lock
    // lets only one of them use it at a time.
    std::lock_guard guard(audioFileLock_);
    buffer.load(audioFile_.get());
}

void ZEPAudioFileAudioGenerator::queueLoad(PlaybackBuffer *buffer) noexcept
{
    if (!buffer)
        return;
    // The ticket must be set before the wake-up: the other way round, the thread could wake, find
    // nothing and sleep again with the load still waiting.
    buffer->setQueuedTicket(ZEPAudioFileAudioGeneratorDiskThread::nextTicket());
    ZEPAudioFileAudioGeneratorDiskThread::shared().wake();
}

void ZEPAudioFileAudioGenerator::prepareForPlaybackFromLocation(double seconds)
{
    // At 44100 Hz, 12.5 s becomes frame 551250.
    prepareForPlaybackFromFrame(playbackFramesForSeconds(seconds, outputSampleRate()));
}

void ZEPAudioFileAudioGenerator::prepareForPlaybackFromFrame(quint64 frame)
{
    {
        // Held for the layout only, not for the loads below, so the render loses no more than the
        // blocks that fall within these few steps.
        std::lock_guard layout(layoutLock_);
        if (bufferFrames_ == 0)
            return;
        layOutAround(frame);
    }
    // The render may lay the buffers out again meanwhile; a load of a
    // range that changed publishes nothing.
    for (const auto &buffer : playbackBuffers_) {
        if (buffer->role() == Role::Current)
            loadNow(*buffer);
        else
            queueLoad(buffer.get());
    }
}

// Needs the layout lock and three existing buffers. With 48000 frames a buffer, frame 100000 gives
// ranges starting at 52000, 100000 and 148000, and the middle one is current. Frame 10000 gives 0,
// 48000 and 96000: the first is current, and the third takes the role Previous although it lies
// ahead, as nothing comes before the start.
void ZEPAudioFileAudioGenerator::layOutAround(quint64 frame) noexcept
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

void ZEPAudioFileAudioGenerator::rotateForward(PlaybackBuffer &entered, const ZEPAudioStreamRenderInfo &info) noexcept
{
    const _NSLongRange range = entered.range();
    quint64 start = range.location + range.length;
    // A jump landmark inside the stretch just entered sends the prefetch to
    // where the transport will jump. The conductor's landmarks are stable
    // only while it renders this generator (it holds their lock then).
    ZEPConductorAudioProcessor *conductor = this->conductor();
    if (conductor && conductor == info.conductor() && conductor->isRunning()) {
        const double rate = outputSampleRate();
        for (const auto &landmark : conductor->landmarksWhileRendering()) {
            if (!landmark->jumpWhenForward())
                continue;
            const quint64 mark = playbackFramesForSeconds(landmark->location(), rate);
            // The end counts and the beginning does not: for a stretch from 96000 to 144000, a
            // mark at 144000 belongs to it, while one at 96000 belongs to the stretch before.
            if (range.location < mark && mark <= start)
                start = playbackFramesForSeconds(landmark->jumpLocation(), rate);
        }
    }
    // Looked up before the current buffer becomes Previous, or the search by role could find that
    // one and overwrite audio just played.
    PlaybackBuffer *recycled = playbackBufferForRole(Role::Previous);
    if (recycled)
        recycled->setRange({start, bufferFrames_});
    if (PlaybackBuffer *current = playbackBufferForRole(Role::Current))
        current->setRole(Role::Previous);
    entered.setRole(Role::Current);
    if (recycled)
        recycled->setRole(Role::Next);
    queueLoad(recycled);
}

void ZEPAudioFileAudioGenerator::rotateBackward(PlaybackBuffer &entered) noexcept
{
    const quint64 location = entered.range().location;
    // Stops at the file's start: with 48000 frames a buffer, a stretch at 100000 is preceded by
    // one at 52000, a stretch at 30000 by one at 0.
    const quint64 before = location > bufferFrames_ ? location - bufferFrames_ : 0;
    // The stretch before is already held, so only the roles move and nothing is loaded. This also
    // ends the prefetch at the file's start, where the entered buffer itself holds frame 0.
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

void ZEPAudioFileAudioGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    // Cleared first, so every early return below leaves silence.
    buffer.clear();
    const bool running = info.isRunning();
    // The first stopped block after a running one goes on, so that there is audio to fade out;
    // later ones end here.
    if (!running && !lastRunningState_)
        return;
    const qint64 position = info.sampleTime();
    // The sign is tested before the cast, which would turn a negative position into a huge one and
    // hide a block that reaches into the file's start.
    if (bufferFrames_ == 0 || (position >= 0 && quint64(position) >= fileFrames_)) {
        lastRunningState_ = running;
        return;
    }
    if (!info.isRealtime()) {
        renderOffline(buffer, info);
    } else {
        renderRealtime(buffer, info);
        if (!lastRunningState_ && running && antiClickOnStart())
            buffer.fadeIn();
        else if (lastRunningState_ && !running && antiClickOnStop())
            buffer.fadeOut();
    }
    lastRunningState_ = running;
}

void ZEPAudioFileAudioGenerator::renderOffline(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info)
{
    // Offline nothing is waiting for the block: reading the file here is fine.
    std::lock_guard guard(audioFileLock_);
    // The file may have been replaced since initialisation, so its channels are compared again. A
    // failed read may leave part of a block behind, hence the clearing.
    if (audioFile_ && audioFile_->numberOfChannels() == buffer.numberOfChannels()
        && !audioFile_->getAudio(buffer, info.sampleTime()))
        buffer.clear();
}

void ZEPAudioFileAudioGenerator::renderRealtime(ZEPAudioBufferList &buffer,
                                                const ZEPAudioStreamRenderInfo &info) noexcept
{
    // The controlling thread is laying the buffers out: this block is silent.
    std::unique_lock layout(layoutLock_, std::try_to_lock);
    // bufferFrames_ is checked again under the lock, because releasePlaybackBuffers may have
    // zeroed it since render looked.
    if (!layout.owns_lock() || bufferFrames_ == 0)
        return;
    quint64 wanted = buffer.frames();
    quint64 output = 0;
    qint64 position = info.sampleTime();
    // Frames before the file's start stay silent.
    if (position < 0) {
        // Adding 1 before the negation and again after it avoids overflow at the lowest qint64.
        // For position -100 and 512 frames, 100 stay silent and 412 follow from file frame 0.
        const quint64 before = std::min<quint64>(wanted, quint64(-(position + 1)) + 1);
        output += before;
        wanted -= before;
        position = 0;
    }
    quint64 frame = quint64(position);
    // Goes round once for each stretch the block touches; what lies past the file's end stays
    // silent.
    while (wanted > 0 && frame < fileFrames_) {
        PlaybackBuffer *current = playbackBufferForRole(Role::Current);
        if (!current || !current->holds(frame)) {
            if (PlaybackBuffer *entered = playbackBufferForFrame(frame)) {
                if (info.isReverse())
                    rotateBackward(*entered);
                else
                    rotateForward(*entered, info);
            } else {
                // The position has left all three buffers, as after a jump. Even the current one
                // is only queued, since loading it here would make the render wait for the disk.
                layOutAround(frame);
                for (const auto &each : playbackBuffers_)
                    queueLoad(each.get());
            }
            current = playbackBufferForRole(Role::Current);
            if (!current || !current->holds(frame))
                return;
        }
        const _NSLongRange range = current->range();
        // With a stretch ending at 96000, frame 95900 and 512 frames wanted, this pass takes 100
        // and the next one 412.
        const quint64 count = std::min(wanted, range.location + range.length - frame);
        // A stretch not yet loaded is skipped, but the counters below still advance, so the sound
        // stays in step with the transport when it arrives.
        if (current->isLoaded())
            (void)buffer.copyFrames({frame - range.location, count}, current->audio(), output);
        wanted -= count;
        output += count;
        frame += count;
    }
}
