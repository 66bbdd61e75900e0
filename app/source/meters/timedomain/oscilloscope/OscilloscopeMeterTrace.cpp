/*
 * Stores each block of signal in a ring and copies one window of it into the display buffer that
 * the layer draws. The buffers are allocated outside the traces lock and only swapped in or out
 * under it. For each block takeSignal first stores, then takes the window from the newest frames,
 * from the cursor shared through the meter, or from its own trigger search. Ring positions are
 * absolute frame numbers, so a cursor set by one trace can be used by another as long as their
 * counts run together.
 */
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTrace.h"

#include "audio/ZEPAudioRingBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/TraceColor.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"
#include "meters/timedomain/oscilloscope/OscilloscopeTriggerSearch.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(OscilloscopeMeterTrace)

OscilloscopeMeterTrace::OscilloscopeMeterTrace() : color_(QColor::fromRgbF(0, 1, 0, 1)) {}

OscilloscopeMeterTrace::~OscilloscopeMeterTrace() = default;

void OscilloscopeMeterTrace::setTriggerSyncMaster(bool master)
{
    setAndAnnounce(triggerSyncMaster_, master, Key::triggerSyncMaster);
}

void OscilloscopeMeterTrace::setLineWidth(double width)
{
    // std::clamp would let NaN through, because every comparison with it is false.
    if (std::isnan(width))
        return;
    setAndAnnounce(lineWidth_, std::clamp(width, 0.0, maximumLineWidth), Key::lineWidth);
}

void OscilloscopeMeterTrace::setColor(const QColor &color)
{
    setAndAnnounce(color_, color, Key::color);
}

bool OscilloscopeMeterTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    if (!BundleSignalTrace::initializeForSampleRate(sampleRate, maxFrames, error))
        return false;
    // Each buffer is created only if the one before it succeeded, so testing the last covers all
    // three. Until then the members are untouched.
    auto ring = ZEPAudioRingBufferList::create(1, ringLength, error);
    auto search = ring ? ZEPAudioBufferList::create(1, ringLength, error) : nullptr;
    auto window = search ? ZEPAudioBufferList::create(1, displayCapacity, error) : nullptr;
    if (!window)
        return false;
    // After the swap the locals hold the former buffers and let go of them on return, outside the
    // lock.
    changeUnderTracesLock([&] {
        ring_.swap(ring);
        search_.swap(search);
        window_.swap(window);
        ringBufferCursor_ = 0;
    });
    return true;
}

bool OscilloscopeMeterTrace::uninitialize(ZEPErrorRef *error)
{
    // Declared outside the lock so that the buffers are released after it. Once the members are
    // null, takeSignal returns before using them.
    std::shared_ptr<ZEPAudioRingBufferList> ring;
    std::shared_ptr<ZEPAudioBufferList> search, window;
    changeUnderTracesLock([&] {
        ring_.swap(ring);
        search_.swap(search);
        window_.swap(window);
    });
    return BundleSignalTrace::uninitialize(error);
}

void OscilloscopeMeterTrace::clear()
{
    BundleSignalTrace::clear();
    display_.clear();
    if (ring_)
        ring_->clear();
    ringBufferCursor_ = 0;
}

// The frames go from the ring through window_ into display_; the caller has already checked that
// both buffers exist. If the window refuses the width, the display keeps its last picture.
// firstFrame may be negative early on: with 512 frames stored and a width of 800 it is -288, and
// the missing part reads as zeros.
void OscilloscopeMeterTrace::showFrames(qint64 firstFrame, quint64 width) noexcept
{
    if (!window_->setFrames(width))
        return;
    ring_->retrieveBuffer(*window_, firstFrame);
    display_.write(0, window_->channel(0), width);
    display_.setFrames(width);
}

void OscilloscopeMeterTrace::takeSignal(ZEPAudioBufferList &signal, double) noexcept
{
    if (!ring_ || !search_ || !window_)
        return;
    // Storing comes before any choice of window, so the newest block is part of the search, and
    // the history keeps growing while the width is 0.
    ring_->storeBuffer(signal, ringBufferCursor_);
    ringBufferCursor_ += qint64(signal.frames());

    auto *scope = dynamic_cast<OscilloscopeMeter *>(meter());
    const quint64 width = scope ? scope->framesPerWindow() : 0;
    if (width == 0) {
        display_.setFrames(0);
        return;
    }
    if (!scope->isTriggerEnabled()) {
        showFrames(ringBufferCursor_ - qint64(width), width);
        return;
    }
    // A cursor already set spares this trace its own search and lines its window up with the trace
    // that set it.
    const qint64 cursor = scope->triggerSyncCursor();
    if (cursor != OscilloscopeMeter::unsetSyncCursor) {
        showFrames(cursor, width);
        return;
    }
    // Index 0 of the search copy is this absolute frame. After 10000 frames it is 1808, so a
    // window found at index 5000 starts at frame 6808, and that number is what a sync master hands
    // to the meter.
    const qint64 oldest = ringBufferCursor_ - qint64(ringLength);
    ring_->retrieveBuffer(*search_, oldest);
    const quint64 start = OscilloscopeTriggerSearch::windowStart(search_->channel(0), ringLength, width,
                                                                 scope->triggerThreshold(), scope->isTriggerDown());
    display_.write(0, search_->channel(0) + start, width);
    display_.setFrames(width);
    if (isTriggerSyncMaster())
        scope->setTriggerSyncCursor(oldest + qint64(start));
}

QVariantMap OscilloscopeMeterTrace::properties() const
{
    QVariantMap properties = BundleSignalTrace::properties();
    properties.insert(Key::triggerSyncMaster, isTriggerSyncMaster());
    properties.insert(Key::lineWidth, lineWidth_);
    properties.insert(Key::color, TraceColor::dictionaryForColor(color_));
    return properties;
}

// A key that is absent or cannot be read leaves the present value as it is. The setters are used
// rather than the members, so stored values are clamped and announced like any other change.
void OscilloscopeMeterTrace::setProperties(const QVariantMap &properties)
{
    BundleSignalTrace::setProperties(properties);
    if (auto master = ZEPPlist::boolean(properties, {Key::triggerSyncMaster, Key::legacyTriggerSyncMaster}))
        setTriggerSyncMaster(*master);
    if (auto width = ZEPPlist::number(properties, {Key::lineWidth}))
        setLineWidth(*width);
    if (auto thick = ZEPPlist::boolean(properties, {Key::legacyThick}))
        setLineWidth(*thick ? 2.0 : 1.0);
    if (auto stored = ZEPPlist::dictionary(properties, {Key::color}))
        if (auto color = TraceColor::colorForDictionary(*stored))
            setColor(*color);
}
