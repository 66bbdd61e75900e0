/*
 * Records audio passing through the graph without making the render thread wait for the disk. That
 * thread copies blocks into a ring of buffers; a full one gets a ticket, and the shared disk
 * thread writes it to the format's content and the overviews, then clears the ticket. A nonzero
 * ticket means the disk thread owns the buffer, zero that the render thread may fill it.
 * startWriting opens a take, and stopWriting queues the rest, waits for the tickets to clear and
 * moves the file to its destination. accumulateLock_ keeps both apart from the copying.
 */
#include "files/writing/ZEPStreamWriterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "files/formats/ZEPAudioFileContent.h"
#include "files/writing/ZEPStreamWriterAudioProcessorDiskThread.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

ZEP_REGISTER_PROCESSOR(ZEPStreamWriterAudioProcessor)

ZEPStreamWriterAudioProcessor::ZEPStreamWriterAudioProcessor()
    : ZEPAudioFileFormatSettings({.audioDataByteOrder = 1, .bitDepth = 32, .floatingPoint = true})
{
}

ZEPStreamWriterAudioProcessor::~ZEPStreamWriterAudioProcessor()
{
    if (!fileContent_)
        return;
    // Best effort: a recorder that goes away keeps what it can.
    (void)stopWriting();
    // stopWriting has let go of the content by now, so asking for deletion here cannot touch a
    // finished file.
    releaseTake(true);
}

quint64 ZEPStreamWriterAudioProcessor::accumulateCapacity(double sampleRate) noexcept
{
    constexpr double framesPerEntry = 256.0;
    // Three seconds rounded to whole 256-frame entries: at 48000 Hz, 144000 / 256 = 562.5 becomes
    // 563 entries, or 144128 frames.
    return quint64(std::llround(sampleRate * 3.0 / framesPerEntry)) * quint64(framesPerEntry);
}

QUrl ZEPStreamWriterAudioProcessor::waveformURLForClassName(const QString &className, quint64 channel) const
{
    const ZEPAudioConnection *input = inputConnection();
    if (!waveformClasses_.contains(className) || !input || channel >= input->numberOfChannels())
        return {};
    return ZEPWaveformFiles::urlOfKey(*this, ZEPWaveformFiles::keyForChannel(channel, className));
}

QVariantMap ZEPStreamWriterAudioProcessor::settings() const
{
    QVariantMap settings = ZEPAudioProcessor::settings();
    settings.insert(QStringLiteral("baseDirectory"), baseDirectory().toLocalFile());
    settings.insert(QStringLiteral("baseFilename"), baseFilename());
    settings.insert(QStringLiteral("format"), format());
    settings.insert(QStringLiteral("encoding"), qint64(encoding()));
    settings.insert(QStringLiteral("audioDataByteOrder"), qint64(audioDataByteOrder()));
    settings.insert(QStringLiteral("bitDepth"), qint64(bitDepth()));
    settings.insert(QStringLiteral("bitrate"), qint64(bitrate()));
    settings.insert(QStringLiteral("isFloatingPoint"), isFloatingPoint());
    settings.insert(QStringLiteral("quality"), double(quality()));
    settings.insert(QStringLiteral("waveformClasses"), waveformClasses_);
    return settings;
}

bool ZEPStreamWriterAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    // The base class goes first: if it refuses, nothing here has changed. After that a key that is
    // absent leaves its property as it was.
    if (!ZEPAudioProcessor::setSettings(settings, error))
        return false;
    // Takes a file URL or a plain path: "/tmp/takes" has no scheme, so it is not a local URL and
    // is converted.
    if (auto folder = ZEPPlist::string(settings, {QStringLiteral("baseDirectory")}))
        setBaseDirectory(QUrl(*folder).isLocalFile() ? QUrl(*folder) : QUrl::fromLocalFile(*folder));
    if (auto name = ZEPPlist::string(settings, {QStringLiteral("baseFilename")}))
        setBaseFilename(*name);
    if (auto format = ZEPPlist::string(settings, {QStringLiteral("format")}))
        setFormat(*format);
    if (auto encoding = ZEPPlist::integer(settings, {QStringLiteral("encoding")}))
        setEncoding(quint32(*encoding));
    if (auto byteOrder = ZEPPlist::integer(settings, {QStringLiteral("audioDataByteOrder")}))
        setAudioDataByteOrder(qint32(*byteOrder));
    if (auto bitDepth = ZEPPlist::integer(settings, {QStringLiteral("bitDepth")}))
        setBitDepth(quint64(std::max<qint64>(0, *bitDepth)));
    if (auto bitrate = ZEPPlist::integer(settings, {QStringLiteral("bitrate")}))
        setBitrate(quint64(std::max<qint64>(0, *bitrate)));
    if (auto floatingPoint = ZEPPlist::boolean(settings, {QStringLiteral("isFloatingPoint")}))
        setFloatingPoint(*floatingPoint);
    if (auto quality = ZEPPlist::number(settings, {QStringLiteral("quality")}))
        setQuality(float(*quality));
    if (auto classes = ZEPPlist::array(settings, {QStringLiteral("waveformClasses")}))
        waveformClasses_ = QVariant(*classes).toStringList();
    return true;
}

bool ZEPStreamWriterAudioProcessor::initializeForInput(ZEPErrorRef *)
{
    // Driven from the input side, the format passes on downstream; initializeForRender carries it
    // upstream.
    if (ZEPAudioConnection *output = outputConnection())
        output->conformToConnection(inputConnection());
    return true;
}

bool ZEPStreamWriterAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(outputConnection());
    return true;
}

bool ZEPStreamWriterAudioProcessor::uninitialize(ZEPErrorRef *)
{
    // A take is not tied to the graph's initialisation: it stays open until stopWriting or the
    // destructor.
    return true;
}

void ZEPStreamWriterAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &,
                                           ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    accumulateBuffer(buffer);
}

void ZEPStreamWriterAudioProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &,
                                          ZEPAudioStreamRenderInfo &info)
{
    // Copied before the buffer goes downstream, where it may be changed.
    accumulateBuffer(buffer);
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(buffer, info);
}

// ---- the render thread ----

void ZEPStreamWriterAudioProcessor::accumulateBuffer(const ZEPAudioBufferList &block) noexcept
{
    if (!isWriting())
        return;
    // Only tried, since startWriting and stopWriting hold the lock through file work that the
    // render thread must not wait for. The flag is read again because stopWriting may have cleared
    // it in between.
    std::unique_lock lock(accumulateLock_, std::try_to_lock);
    if (!lock.owns_lock() || !isWriting()) {
        droppedBlocks_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    quint64 offset = 0;
    quint64 remaining = block.frames();
    // Every pass fills frames into a free buffer or ends: at most one pass
    // per buffer and one more for the rest of the block.
    while (remaining > 0) {
        AccumulateBuffer &buffer = buffers_[currentBuffer_];
        // The acquire pairs with the release that clears the ticket, so the emptied fill count is
        // seen. On return currentBuffer_ stays, and the next block tries the same buffer.
        if (buffer.ticket.load(std::memory_order_acquire) != 0) {
            // The disk thread is still writing the buffer: drop the rest.
            droppedBlocks_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        const quint64 capacity = buffer.audio->frameCapacity();
        // A block can span two buffers: with 144000 of 144128 frames filled, a block of 512 puts
        // 128 here and 384 into the next.
        const quint64 count = std::min(remaining, capacity - buffer.filled);
        const quint64 channels = std::min(block.numberOfChannels(), buffer.audio->numberOfChannels());
        for (quint64 channel = 0; channel < channels; ++channel)
            std::memcpy(buffer.audio->channel(channel) + buffer.filled, block.channel(channel) + offset,
                        count * sizeof(float));
        buffer.filled += count;
        offset += count;
        remaining -= count;
        if (buffer.filled == capacity) {
            // Once queued, the buffer belongs to the disk thread and must not be touched here.
            queueWrite(buffer);
            currentBuffer_ = (currentBuffer_ + 1) % numberOfAccumulateBuffers;
        }
    }
}

void ZEPStreamWriterAudioProcessor::queueWrite(AccumulateBuffer &buffer) noexcept
{
    // The release makes the samples and fill count visible to the disk thread. The ticket is
    // stored before the wake, so the woken thread can find it.
    buffer.ticket.store(ZEPDiskThread::nextTicket(), std::memory_order_release);
    ZEPStreamWriterAudioProcessorDiskThread::shared().wake();
}

// ---- the disk thread ----

quint64 ZEPStreamWriterAudioProcessor::queuedTicketOfDiskJobSlot(quint64 slot) const noexcept
{
    return slot < numberOfAccumulateBuffers ? buffers_[slot].ticket.load(std::memory_order_acquire) : 0;
}

void ZEPStreamWriterAudioProcessor::runQueuedDiskJobSlot(quint64 slot)
{
    if (slot >= numberOfAccumulateBuffers)
        return;
    AccumulateBuffer &buffer = buffers_[slot];
    if (buffer.ticket.load(std::memory_order_acquire) == 0)
        return;
    ZEPErrorRef error;
    // After a failure the recording has ended: later buffers are let go.
    const bool wrote = failed_.load(std::memory_order_acquire) || writeAccumulateBuffer(buffer, &error);
    if (!wrote) {
        qWarning().noquote() << ZEPStringWithFormat("ZEPStreamWriterAudioProcessor stopped writing due to error: %@",
                                                    error ? error->description() : QString());
        // The render thread stops filling once writing_ is false; the content stays open until
        // stopWriting, which returns the stored error.
        failed_.store(true, std::memory_order_release);
        writing_.store(false, std::memory_order_release);
    }
    // Must come before the ticket is cleared: from then on the render thread may be filling the
    // buffer, and its count would be lost.
    buffer.filled = 0;
    {
        // The ticket is cleared under writesLock_ so that waitForWrites cannot test it, miss the
        // notification and sleep on.
        std::lock_guard guard(writesLock_);
        if (!wrote)
            writeError_ = error;
        buffer.ticket.store(0, std::memory_order_release);
    }
    writesDone_.notify_all();
    if (ZEPStreamWriterAudioProcessorDelegate *delegate = this->delegate(); delegate && wrote)
        delegate->streamWriterDidWrite(*this);
}

bool ZEPStreamWriterAudioProcessor::writeAccumulateBuffer(AccumulateBuffer &buffer, ZEPErrorRef *error)
{
    ZEPAudioBufferList &audio = *buffer.audio;
    // The last buffer of a take may be part full, so only the filled frames are written. The full
    // length is restored below for the next fill.
    if (!audio.setFrames(buffer.filled, error))
        return false;
    // An overview failure ends the take as well; the overviews are not tried once the audio write
    // has failed.
    const bool wrote = fileContent_->writeAudio(audio, error) && waveformFiles_.append(audio, error);
    if (wrote)
        framesWritten_.fetch_add(audio.frames(), std::memory_order_acq_rel);
    (void)audio.setFrames(audio.frameCapacity()); // cannot fail: the capacity itself
    return wrote;
}

// ---- the controlling thread ----

bool ZEPStreamWriterAudioProcessor::startWriting(ZEPErrorRef *error)
{
    if (isWriting() || fileContent_)
        return true;
    if (!ZEPURLExtension::existsAsDirectory(baseDirectory()) || !hasUsableDestination())
        return false;
    const ZEPAudioConnection *input = inputConnection();
    const double rate = input ? input->sampleRate() : 0.0;
    const quint64 channels = input ? input->numberOfChannels() : 0;
    // Held to the end, so no render call can touch buffers that are being replaced.
    std::lock_guard lock(accumulateLock_);
    fileContent_ = makeContent(rate, channels, baseDirectory());
    if (!fileContent_)
        return failInitialize<ZEPStreamWriterAudioProcessorError>(
            error, ZEPStreamWriterAudioProcessorError::UnknownFormat, "ZEPAudioProcessor_action_initializeForRender");
    if (!prepareTake(rate, channels, error)) {
        releaseTake(true);
        return false;
    }
    currentBuffer_ = 0;
    framesWritten_.store(0, std::memory_order_release);
    droppedBlocks_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_release);
    writeError_.reset();
    resultURL_.clear();
    // The disk thread has to know this recorder before the first buffer is queued, and writing_
    // opens the way for the render thread, so it is set last.
    ZEPStreamWriterAudioProcessorDiskThread::shared().add(this);
    writing_.store(true, std::memory_order_release);
    return true;
}

// A failure leaves what was made so far; startWriting clears it through releaseTake. The buffers
// are allocated here so that the render thread need not.
bool ZEPStreamWriterAudioProcessor::prepareTake(double rate, quint64 channels, ZEPErrorRef *error)
{
    if (!fileContent_->beginWrite(error))
        return false;
    if (!waveformFiles_.create(*this, waveformClasses_, channels, error))
        return false;
    for (AccumulateBuffer &buffer : buffers_) {
        buffer.audio = ZEPAudioBufferList::create(channels, accumulateCapacity(rate), error);
        if (!buffer.audio)
            return false;
        buffer.filled = 0;
        buffer.ticket.store(0, std::memory_order_release);
    }
    return true;
}

bool ZEPStreamWriterAudioProcessor::stopWriting(ZEPErrorRef *error)
{
    if (!fileContent_)
        return true;
    std::lock_guard lock(accumulateLock_);
    writing_.store(false, std::memory_order_release);
    AccumulateBuffer &current = buffers_[currentBuffer_];
    // The ticket is tested first, as the disk thread may be changing the count of a buffer it
    // still owns. Otherwise the part-filled rest is queued, to be written like a full one.
    if (current.ticket.load(std::memory_order_acquire) == 0 && current.filled > 0)
        queueWrite(current);
    waitForWrites();
    const bool finished = finishTake(error);
    // A finished file that could not be moved has been let go of already,
    // so it stays where it was written.
    releaseTake(!finished);
    return finished;
}

// Must not run on the disk thread, for example from the delegate's callback: it would wait for
// tickets that only that thread clears.
void ZEPStreamWriterAudioProcessor::waitForWrites()
{
    std::unique_lock guard(writesLock_);
    writesDone_.wait(guard, [this] {
        return std::all_of(buffers_.begin(), buffers_.end(), [](const AccumulateBuffer &buffer) {
            return buffer.ticket.load(std::memory_order_acquire) == 0;
        });
    });
}

bool ZEPStreamWriterAudioProcessor::finishTake(ZEPErrorRef *error)
{
    if (failed_.load(std::memory_order_acquire)) {
        std::lock_guard guard(writesLock_);
        if (error)
            *error = writeError_;
        return false;
    }
    if (!fileContent_->endWrite(error))
        return false;
    const QString extension = fileContent_->extension();
    const QUrl destination = destinationURLWithSuffix(extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    if (!ZEPURLExtension::moveTo(fileContent_->URL(), destination, error)) {
        // The take is complete: keep it (hidden) rather than lose it.
        fileContent_.reset();
        return false;
    }
    // Set only once the move has worked, so it stays empty after a failed take.
    resultURL_ = destination;
    return true;
}

void ZEPStreamWriterAudioProcessor::releaseTake(bool deleteFile)
{
    // Queued slots use the content and the buffers, so the recorder leaves the disk thread before
    // either goes.
    ZEPStreamWriterAudioProcessorDiskThread::shared().remove(this);
    writing_.store(false, std::memory_order_release);
    if (fileContent_ && deleteFile) {
        // Best effort: the take failed, so its hidden file goes too.
        (void)fileContent_->endWrite();
        (void)ZEPURLExtension::deleteItem(fileContent_->URL());
    }
    fileContent_.reset();
    waveformFiles_.close();
    for (AccumulateBuffer &buffer : buffers_) {
        buffer.audio.reset();
        buffer.filled = 0;
    }
}
