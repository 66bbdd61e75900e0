/*
 * Pulls a time range through the graph in blocks and hands them to the subclass's writeBlock.
 * prepareRender must come first: it makes the buffer, gives the input connection the format and
 * puts the start into the render info's sample time. renderRange advances that sample time only
 * after a block is written, so it tells how far the output reaches.
 */
#include "files/writing/ZEPRangeRenderAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/dispatch/ZEPOperation.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <cmath>

ZEPRangeRenderAudioProcessor::ZEPRangeRenderAudioProcessor() = default;
ZEPRangeRenderAudioProcessor::~ZEPRangeRenderAudioProcessor() = default;

bool ZEPRangeRenderAudioProcessor::stop(ZEPErrorRef *)
{
    return true;
}

qint64 ZEPRangeRenderAudioProcessor::framesOfSeconds(double seconds, double rate) noexcept
{
    return std::llround(seconds * rate);
}

bool ZEPRangeRenderAudioProcessor::prepareRender(ZEPErrorRef *error)
{
    // The length is stored, so a later initialisation keeps it even at another rate.
    if (renderFrames_ == 0)
        renderFrames_ = quint64(std::max(0.0, sampleRate_));
    buffer_ = ZEPAudioBufferList::create(numberOfChannels_, renderFrames_, error);
    if (!buffer_)
        return false;
    if (ZEPAudioConnection *input = inputConnection()) {
        input->setSampleRate(sampleRate_);
        input->setNumberOfChannels(numberOfChannels_);
        input->setMaxFrames(renderFrames_);
    }
    info().setRealtime(false);
    info().setRunning(true);
    info().setSampleTime(framesOfSeconds(range_.location, sampleRate_));
    return true;
}

void ZEPRangeRenderAudioProcessor::releaseBuffer() noexcept
{
    buffer_.reset();
}

ZEPRangeRenderAudioProcessor::Outcome ZEPRangeRenderAudioProcessor::renderRange(ZEPErrorRef *error)
{
    if (!buffer_)
        return Outcome::Failed;
    const qint64 start = framesOfSeconds(range_.location, sampleRate_);
    // Rounded from the sum, so that ranges which meet in seconds meet in frames. With a location
    // of 1.0, a length of 2.0 and 48000 Hz, start is 48000 and end 144000; a longest tail of 0.5
    // puts target at 168000.
    const qint64 end = framesOfSeconds(range_.location + range_.length, sampleRate_);
    const qint64 target = retainTail() ? end + framesOfSeconds(maximumTailLength(), sampleRate_) : end;
    const qint64 rangeFrames = framesOfSeconds(range_.length, sampleRate_);
    ZEPAudioStreamRenderInfo &renderInfo = info();
    setRunning(true);
    progress_.store(0.0f, std::memory_order_relaxed);
    Outcome outcome = Outcome::Finished;
    for (qint64 time = renderInfo.sampleTime(); time < target; time = renderInfo.sampleTime()) {
        const auto frames = std::min<quint64>(buffer_->frameCapacity(), quint64(target - time));
        if (!buffer_->setFrames(frames, error)) {
            outcome = Outcome::Failed;
            break;
        }
        if (ZEPAudioInputBus *bus = inputBus())
            bus->render(*buffer_, renderInfo);
        padToFrames(frames);
        // A block that starts at or before the end is written whatever its level, so silence
        // inside the range does not stop the render.
        if (retainTail() && time > end && buffer_->magnitude() <= minimumTailLevel())
            break;
        if (!writeBlock(*buffer_, error)) {
            outcome = Outcome::Failed;
            break;
        }
        renderInfo.setSampleTime(time + qint64(frames));
        updateProgress(time + qint64(frames), start, rangeFrames);
        // Tested only while frames remain: a cancellation during the last block does not discard a
        // complete render.
        if (time + qint64(frames) < target && operation_ && operation_->isCancelled()) {
            outcome = Outcome::Cancelled;
            break;
        }
    }
    // In the example above, a tail that stops at 156000 gives 3.25 - 1.0 = 2.25 seconds. This
    // replaces the caller's range.
    if (outcome == Outcome::Finished && retainTail())
        range_.length = double(renderInfo.sampleTime()) / sampleRate_ - range_.location;
    setRunning(false);
    return outcome;
}

void ZEPRangeRenderAudioProcessor::padToFrames(quint64 frames) noexcept
{
    // A source that ran out (a file player at the file's end) shortens the
    // block: the rest of it is silence.
    const quint64 rendered = buffer_->frames();
    // With 30000 of 48000 frames rendered, clears 18000 from 30000 on.
    if (rendered < frames && buffer_->setFrames(frames))
        buffer_->clearRange({rendered, frames - rendered});
}

void ZEPRangeRenderAudioProcessor::updateProgress(qint64 time, qint64 start, qint64 rangeFrames) noexcept
{
    // A range shorter than half a frame is done as soon as a block is.
    const float done = rangeFrames > 0 ? float(time - start) / float(rangeFrames) : 1.0f;
    // The tail lies past rangeFrames, so without the limit progress would pass 1.
    progress_.store(std::min(done, 1.0f), std::memory_order_relaxed);
}
