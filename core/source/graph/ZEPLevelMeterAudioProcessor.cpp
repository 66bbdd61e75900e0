/*
 * Measures the audio passing through and publishes a smoothed level and last clip time per
 * channel, for other threads to read without a lock. Initialisation in either direction ends in
 * one shared step that zeroes an array block and publishes it through an atomic pointer and a
 * count. Each block then goes through calculateLevelsForBuffer, which moves the old level towards
 * the measured value with the constants last chosen by name. Queries reach the arrays through one
 * bounds check, so they may run while the processor is being initialised or uninitialised.
 */
#include "graph/ZEPLevelMeterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPBallisticStep.h"
#include "audio/ZEPPeakRise.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

ZEP_REGISTER_PROCESSOR(ZEPLevelMeterAudioProcessor)

namespace {

const QString ballisticsKey = QStringLiteral("ballistics");
const QString measurementKey = QStringLiteral("measurement");
const QString clipHoldLengthKey = QStringLiteral("clipHoldLength");

// Differs from 0, so a caller can tell "not initialised" from silence, yet it is far too small to
// show as a level.
constexpr float notInitializedLevel = std::numeric_limits<float>::min();
// Seconds from 1970-01-01 to 2001-01-01, the reference date of clip times.
constexpr double referenceDateOffset = 978307200.0;

// An amount is the share of the difference still left after its time. With 0.1 and 0.85, a fall
// from 1.0 towards 0 reads 0.1 after 0.85 s and 0.01 after 1.7 s.
struct Ballistics
{
    const char *name;
    float riseAmount, riseTime, fallAmount, fallTime;
};

// A rise time of 0 makes the level jump to the measured value. The three peakHold rows hold the
// same constants, so choosing between them changes only the stored name.
constexpr Ballistics ballisticsTable[] = {
    {"vu", 0.01f, 0.3f, 0.01f, 0.3f},
    {"", 0.01f, 0.3f, 0.01f, 0.3f},
    {"digital", 0.333f, 0.0017f, 0.1f, 0.85f},
    {"ppmType1", 0.333f, 0.0017f, 0.1f, 1.7f},
    {"ppmType2", 0.333f, 0.0017f, 0.063095726f, 2.8f},
    {"nordic", 0.2f, 0.005f, 0.1f, 1.5f},
    {"bbcebu", 0.2f, 0.005f, 0.063095726f, 2.85f},
    {"peakHoldShort", 0.001f, 0.0f, 0.001f, 0.3f},
    {"peakHoldLong", 0.001f, 0.0f, 0.001f, 0.3f},
    {"peakHoldInfinite", 0.001f, 0.0f, 0.001f, 0.3f},
    {"none", 0.01f, 0.0f, 0.01f, 0.0f},
};

} // namespace

// Both arrays keep their size for life, and every element is atomic by itself: the render thread
// writes while queries read. A level and a clip time read together need not come from the same
// block.
struct ZEPLevelMeterAudioProcessor::Channels
{
    explicit Channels(quint64 count)
        : capacity(count),
          levels(std::make_unique<std::atomic<float>[]>(count)),
          clipTimes(std::make_unique<std::atomic<double>[]>(count))
    {
    }

    // A clip time of 0.0 stands for "no clip", and isClippedForChannel tests for exactly that
    // value.
    void clear() noexcept
    {
        for (quint64 i = 0; i < capacity; ++i) {
            levels[i].store(0.0f, std::memory_order_relaxed);
            clipTimes[i].store(0.0, std::memory_order_relaxed);
        }
    }

    const quint64 capacity;
    const std::unique_ptr<std::atomic<float>[]> levels;
    const std::unique_ptr<std::atomic<double>[]> clipTimes;
};

ZEPLevelMeterAudioProcessor::ZEPLevelMeterAudioProcessor() = default;
ZEPLevelMeterAudioProcessor::~ZEPLevelMeterAudioProcessor() = default;

bool ZEPLevelMeterAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    // Going through the parameter setter keeps the stored text and the constants derived from it
    // in step.
    setValueForParameterKey(QStringLiteral("vu"), ballisticsKey);
    setValueForParameterKey(QStringLiteral("peak"), measurementKey);
    clipHoldLength_ = 3.0;
    return true;
}

// A block is added only when the last one is too small, so the last is also the largest. Going
// from 2 channels to 6 makes a second block and keeps the first; going back to 2 reuses the block
// of 6 with a count of 2.
bool ZEPLevelMeterAudioProcessor::initializeChannels(quint64 count)
{
    Channels *channels = madeChannels_.empty() ? nullptr : madeChannels_.back().get();
    if (!channels || channels->capacity < count) {
        // Keep at least one slot, so that "initialised" never reads as null.
        madeChannels_.push_back(std::make_unique<Channels>(std::max<quint64>(count, 1)));
        channels = madeChannels_.back().get();
    }
    // Cleared before it is published, so a reader that finds a newly made block sees zeros. A
    // reader may still pair the old pointer with the new count, which is why the readers also
    // check the capacity.
    channels->clear();
    channels_.store(channels, std::memory_order_release);
    numberOfChannels_.store(count, std::memory_order_release);
    return true;
}

bool ZEPLevelMeterAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    ZEPAudioConnection *output = outputConnection();
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    // Without an output the count is 0 but the pointer is set, so level() gives 0 and not the
    // marker for "not initialised".
    return initializeChannels(output ? output->numberOfChannels() : 0);
}

bool ZEPLevelMeterAudioProcessor::initializeForInput(ZEPErrorRef *)
{
    ZEPAudioConnection *input = inputConnection();
    if (ZEPAudioConnection *output = outputConnection())
        output->conformToConnection(input);
    return initializeChannels(input ? input->numberOfChannels() : 0);
}

bool ZEPLevelMeterAudioProcessor::uninitialize(ZEPErrorRef *)
{
    // Only the count and the pointer are withdrawn. A query that has already loaded the pointer
    // goes on reading valid memory, because madeChannels_ still owns the block.
    numberOfChannels_.store(0, std::memory_order_release);
    channels_.store(nullptr, std::memory_order_release);
    return true;
}

bool ZEPLevelMeterAudioProcessor::reset(ZEPErrorRef *)
{
    if (Channels *channels = channels_.load(std::memory_order_acquire))
        channels->clear();
    return true;
}

void ZEPLevelMeterAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &,
                                         ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    // Measured after the pull, since only then does the buffer hold the upstream audio.
    calculateLevelsForBuffer(buffer);
}

void ZEPLevelMeterAudioProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    // Measured before the push, so the level is that of the audio as it arrived, whatever later
    // processors do to the buffer.
    calculateLevelsForBuffer(buffer);
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(buffer, info);
}

void ZEPLevelMeterAudioProcessor::calculateLevelsForBuffer(const ZEPAudioBufferList &buffer) noexcept
{
    Channels *channels = channels_.load(std::memory_order_acquire);
    if (!channels)
        return;
    const quint64 count = std::min(numberOfChannels(), channels->capacity);
    const ZEPAudioConnection *input = inputConnection();
    // The input connection gives the rate in both directions. 480 frames at 48000 Hz make 0.01 s;
    // without a connection or a rate the block counts as 0 s long.
    const float rate = input ? static_cast<float>(input->sampleRate()) : 0.0f;
    const float seconds = rate > 0 ? static_cast<float>(buffer.frames()) / rate : 0.0f;
    const ZEPLevelMeasurement measurement = measurementKind_.load(std::memory_order_relaxed);
    for (quint64 i = 0; i < count; ++i) {
        // Needed for every measurement, not just "peak", because the clip test below uses it: an
        // RMS meter reports clips too.
        const float peak = buffer.magnitudeOfChannel(i);
        const float old = channels->levels[i].load(std::memory_order_relaxed);
        float level = 0.0f;
        if (measurement == ZEPLevelMeasurement::Peak)
            level = peakLevel(old, peak, buffer.channel(i), buffer.frames(), seconds);
        else
            level = wholeBlockLevel(old, ZEPLevelMeasurements::valueOfChannel(buffer, i, measurement), seconds);
        channels->levels[i].store(level, std::memory_order_relaxed);
        // Exactly 1.0 is not a clip. Each clipping block renews the time, so the hold counts from
        // the latest one.
        if (peak > 1.0f)
            channels->clipTimes[i].store(currentTime(), std::memory_order_relaxed);
    }
}

// Peaks rise sample by sample, as the application's level traces read
// them, so a short burst reads the same at every block size; holding and
// falling are the whole block's.
float ZEPLevelMeterAudioProcessor::peakLevel(float old, float peak, const float *samples, quint64 frames,
                                             float seconds) const noexcept
{
    // Yields no value when the block is not to be read as a sample-by-sample rise; the block's
    // peak then takes the whole-block step.
    const std::optional<double> risen = ZEPPeakRise(double(riseAmount()), double(riseTime()))
                                            .valueAfterBlock(double(old), peak, samples, frames, double(seconds));
    return risen ? float(*risen) : wholeBlockLevel(old, peak, seconds);
}

// The rise or the fall of the whole block, as every level reading takes it.
float ZEPLevelMeterAudioProcessor::wholeBlockLevel(float old, float value, float seconds) const noexcept
{
    // Picks the pair of constants by direction. With 0.01 and 0.3, a 0.01 s block rising from 0
    // towards 1.0 leaves about 0.86 of the difference, so the level becomes about 0.14.
    const bool rising = value >= old;
    return ZEPBallisticStep(double(rising ? riseAmount() : fallAmount()), double(rising ? riseTime() : fallTime()))
        .valueAfter(old, value, double(seconds));
}

const ZEPLevelMeterAudioProcessor::Channels *ZEPLevelMeterAudioProcessor::channelsFor(quint64 channel) const noexcept
{
    const Channels *channels = channels_.load(std::memory_order_acquire);
    // The pointer and the count are loaded separately and may belong to different initialisations;
    // the capacity test keeps the index inside the block actually held.
    if (!channels || channel >= numberOfChannels() || channel >= channels->capacity)
        return nullptr;
    return channels;
}

float ZEPLevelMeterAudioProcessor::level() const noexcept
{
    if (!channels_.load(std::memory_order_acquire))
        return notInitializedLevel;
    float highest = 0.0f;
    // The count is read afresh on each pass, so an uninitialisation in mid-loop ends the search
    // with the highest level found so far.
    for (quint64 i = 0; i < numberOfChannels(); ++i)
        if (channelsFor(i))
            highest = std::max(highest, levelOfChannel(i));
    return highest;
}

float ZEPLevelMeterAudioProcessor::levelOfChannel(quint64 channel) const noexcept
{
    const Channels *channels = channelsFor(channel);
    return channels ? channels->levels[channel].load(std::memory_order_relaxed) : notInitializedLevel;
}

bool ZEPLevelMeterAudioProcessor::isClipped() const noexcept
{
    for (quint64 i = 0; i < numberOfChannels(); ++i)
        if (isClippedForChannel(i))
            return true;
    return false;
}

bool ZEPLevelMeterAudioProcessor::isClippedForChannel(quint64 channel) const noexcept
{
    const Channels *channels = channelsFor(channel);
    if (!channels)
        return false;
    const double clipTime = channels->clipTimes[channel].load(std::memory_order_relaxed);
    const double hold = clipHoldLength();
    // A negative hold keeps the clip shown until the arrays are cleared, by reset or by a new
    // initialisation.
    if (hold < 0)
        return clipTime != 0.0;
    // With a hold of 3, a clip at 100.0 still shows at 102.9 and is gone at 103.0.
    return clipTime != 0.0 && currentTime() - clipTime < hold;
}

double ZEPLevelMeterAudioProcessor::currentTime() const noexcept
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // The system clock counts from 1970, so 978307203.5 s on it becomes 3.5 s.
    return std::chrono::duration<double>(sinceEpoch).count() - referenceDateOffset;
}

QVariant ZEPLevelMeterAudioProcessor::valueForParameterKey(const QString &key) const
{
    if (key == ballisticsKey)
        return ballistic_;
    if (key == measurementKey)
        return measurement_;
    if (key == clipHoldLengthKey)
        return clipHoldLength();
    return {};
}

void ZEPLevelMeterAudioProcessor::setValueForParameterKey(const QVariant &value, const QString &key)
{
    if (key == ballisticsKey) {
        // Stored before the lookup, so the text read back may be a name that is not in the table
        // while the earlier constants stay in force.
        ballistic_ = value.toString();
        applyBallistics(ballistic_);
    } else if (key == measurementKey) {
        measurement_ = value.toString();
        ZEPLevelMeasurement kind =
            measurement_.isEmpty() ? ZEPLevelMeasurement::Peak : ZEPLevelMeasurements::named(measurement_);
        // The audio passes through untouched, so the readings that would
        // change it (and the average, which no one asks of it) measure 0.
        if (kind == ZEPLevelMeasurement::FullScale || kind == ZEPLevelMeasurement::Average)
            kind = ZEPLevelMeasurement::None;
        measurementKind_.store(kind, std::memory_order_relaxed);
    } else if (key == clipHoldLengthKey) {
        // A value that cannot be converted gives 0, a hold that has already run out when the clip
        // is queried.
        clipHoldLength_.store(value.toDouble(), std::memory_order_relaxed);
    }
}

void ZEPLevelMeterAudioProcessor::applyBallistics(const QString &name) noexcept
{
    for (const Ballistics &entry : ballisticsTable) {
        // The comparison is case-sensitive: "VU" does not select "vu".
        if (name != QLatin1String(entry.name))
            continue;
        // The four constants are stored one by one, so a block measured meanwhile may mix old and
        // new ones.
        riseAmount_.store(entry.riseAmount, std::memory_order_relaxed);
        riseTime_.store(entry.riseTime, std::memory_order_relaxed);
        fallAmount_.store(entry.fallAmount, std::memory_order_relaxed);
        fallTime_.store(entry.fallTime, std::memory_order_relaxed);
        return;
    }
}
