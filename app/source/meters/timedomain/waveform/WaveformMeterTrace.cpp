/*
 * Turns a running audio signal into pairs of upper and lower values for the scrolling waveform.
 * takeSignal gathers samples in block_ across renders, storeEntry reduces each full block to one
 * pair, and show then makes the newest entries available for drawing. blockCursor_ and both
 * histories restart together, under the traces lock, when the meter or its speed changes, so
 * entries of different lengths do not mix.
 */
#include "meters/timedomain/waveform/WaveformMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacyNames.h"
#include "meters/measure/TraceColor.h"
#include "meters/timedomain/waveform/WaveformMeter.h"

#include <QVariantList>

#include <algorithm>
#include <cstring>

REGISTER_METER_TRACE(WaveformMeterTrace)

namespace {

QVariantList waveformEntries(const HistoryEntries &history)
{
    QVariantList entries;
    const quint64 count = history.displayCount();
    entries.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i)
        entries.append(double(history.displayEntry(i)));
    return entries;
}

} // namespace

// The block is allocated once, at the greatest length takeSignal will use, so a change of frames
// per entry needs no allocation while rendering.
WaveformMeterTrace::WaveformMeterTrace()
    : color_(QColor::fromRgbF(0, 1, 0, 1)), block_(ZEPAudioBufferList::create(1, HistoryEntries::capacity))
{
    setMeasurement(Names::measurements.first());
}

WaveformMeterTrace::~WaveformMeterTrace() = default;

void WaveformMeterTrace::setMeasurement(const QString &measurement)
{
    // The render thread reads this atomic copy, since a QString cannot be read on one thread while
    // another assigns it.
    parsedMeasurement_.store(ZEPLevelMeasurements::named(measurement), std::memory_order_relaxed);
    setAndAnnounce(measurement_, measurement, Key::measurement);
}

void WaveformMeterTrace::setColor(const QColor &color)
{
    setAndAnnounce(color_, color, Key::color);
}

QVariant WaveformMeterTrace::value() const
{
    return QVariantList{waveformEntries(upper_), waveformEntries(lower_)};
}

void WaveformMeterTrace::restartEntries() noexcept
{
    upper_.clear();
    lower_.clear();
    blockCursor_ = 0;
}

void WaveformMeterTrace::setMeter(Meter *meter) noexcept
{
    // Done before the base call, while meter() still returns the old meter.
    if (const Meter *old = this->meter())
        observations_.forget(*old);
    BundleSignalTrace::setMeter(meter);
    changeUnderTracesLock([this] { restartEntries(); });
    if (auto *waveform = dynamic_cast<WaveformMeter *>(meter))
        observations_.observe(*waveform, WaveformMeter::Key::speed, [this](const ZEPObservedChange &) {
            changeUnderTracesLock([this] { restartEntries(); });
        });
}

void WaveformMeterTrace::clear()
{
    BundleSignalTrace::clear();
    // Takes no lock here because the caller already holds it; setMeter locks for itself around the
    // same restart.
    restartEntries();
}

void WaveformMeterTrace::storeEntry() noexcept
{
    const ZEPLevelMeasurement measurement = parsedMeasurement_.load(std::memory_order_relaxed);
    float upper = 0, lower = 0;
    if (measurement == ZEPLevelMeasurement::Peak) {
        upper = block_->maximumOfChannel(0);
        lower = block_->minimumOfChannel(0);
    } else if (measurement != ZEPLevelMeasurement::FullScale) {
        // The other readings are magnitudes: drawn around the middle.
        upper = ZEPLevelMeasurements::valueOfChannel(*block_, 0, measurement);
        // Keeps silence at plain 0, as negating 0.0f would give -0.0f.
        lower = upper == 0.0f ? 0.0f : -upper;
    }
    upper_.store(upper);
    lower_.store(lower);
}

void WaveformMeterTrace::takeSignal(ZEPAudioBufferList &signal, double) noexcept
{
    const auto *waveform = dynamic_cast<const WaveformMeter *>(meter());
    if (!block_ || !waveform)
        return;
    const quint64 length = std::min(waveform->framesPerEntry(), block_->frameCapacity());
    const quint64 frames = signal.frames();
    const float *samples = signal.channel(0);
    bool stored = false;
    for (quint64 taken = 0; taken < frames;) {
        // The block restarts when the length changed under it.
        blockCursor_ = std::min(blockCursor_, length);
        // With a length of 512, a cursor at 400 and 256 new frames, the first pass copies 112 and
        // completes the block; the second copies 144, which wait for the next render. If the
        // length drops to 512 while the cursor is at 700, the cursor becomes 512, count is 0 and
        // the first 512 samples already held are stored at once.
        const quint64 count = std::min(frames - taken, length - blockCursor_);
        std::memcpy(block_->channel(0) + blockCursor_, samples + taken, count * sizeof(float));
        blockCursor_ += count;
        taken += count;
        if (blockCursor_ < length)
            break;
        (void)block_->setFrames(length); // within the capacity made
        storeEntry();
        stored = true;
        blockCursor_ = 0;
    }
    // The display is copied once per render, however many blocks it completed.
    if (stored) {
        upper_.show(waveform->width());
        lower_.show(waveform->width());
    }
}

QVariantMap WaveformMeterTrace::properties() const
{
    QVariantMap properties = BundleSignalTrace::properties();
    properties.insert(Key::measurement, measurement_);
    properties.insert(Key::color, TraceColor::dictionaryForColor(color_));
    return properties;
}

void WaveformMeterTrace::setProperties(const QVariantMap &properties)
{
    BundleSignalTrace::setProperties(properties);
    if (auto measurement = ZEPPlist::string(properties, {Key::measurement}))
        setMeasurement(*measurement);
    // Read second, so an older document's number wins if both keys are present.
    if (auto measurement = LegacyNames::nameForInteger(properties, Key::legacyMeasurement, Names::measurements))
        setMeasurement(*measurement);
    if (auto stored = ZEPPlist::dictionary(properties, {Key::color}))
        if (auto color = TraceColor::colorForDictionary(*stored))
            setColor(*color);
}
