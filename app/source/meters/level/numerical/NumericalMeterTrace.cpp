/*
 * Measures one number per audio block: a smoothed level, a ratio of two levels, or a count of
 * clips. setMeasurement() translates the name into a kind held in an atomic, and measure() picks
 * the calculation from that kind without touching strings. Clip counting carries its open run and
 * its count from block to block in run_ and count_, which clearState() resets. The setters limit
 * or refuse bad values, and setProperties() restores through them, so stored values obey the same
 * limits.
 */
#include "meters/level/numerical/NumericalMeterTrace.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(NumericalMeterTrace)

namespace {

constexpr quint64 maximumFractionalDigits = 3;

bool isLevel(TraceBuffer::Measurement measurement) noexcept
{
    using M = TraceBuffer::Measurement;
    // Any other value sends kindNamed() on to compare the name itself, so a further level
    // measurement has to be added here to be smoothed and shown as one.
    return measurement == M::Peak || measurement == M::RMS || measurement == M::AES17 || measurement == M::Average;
}

float ratio(float numerator, float denominator) noexcept
{
    // Silence has an RMS and average of 0; the ratio is then 0 instead of infinity or NaN.
    return denominator == 0.0f ? 0.0f : numerator / denominator;
}

} // namespace

NumericalMeterTrace::NumericalMeterTrace() : LevelPipelineTrace(QStringLiteral("VU"), QStringLiteral("green"))
{
    // A virtual call made while the base is being constructed does not reach this class's
    // setMeasurement(), so the kind for the default measurement is set here.
    kind_.store(kindNamed(measurement()), std::memory_order_relaxed);
    setClipComparator(QStringLiteral("over"));
}

NumericalMeterTrace::Kind NumericalMeterTrace::kindNamed(const QString &measurement) noexcept
{
    if (isLevel(ZEPLevelMeasurements::named(measurement)))
        return Kind::Level;
    if (measurement == QLatin1String("crestFactor"))
        return Kind::CrestFactor;
    if (measurement == QLatin1String("formFactor"))
        return Kind::FormFactor;
    if (measurement == QLatin1String("clips"))
        return Kind::Clips;
    if (measurement == QLatin1String("clipIncidents"))
        return Kind::ClipIncidents;
    if (measurement == QLatin1String("maximumClipRun"))
        return Kind::MaximumClipRun;
    // An unknown name is no error: measure() then leaves the last value standing.
    return Kind::None;
}

void NumericalMeterTrace::setMeasurement(const QString &measurement)
{
    // Compared before the base call, which replaces the old name. The clip kinds share run_ and
    // count_, so a count must not carry over from one kind to another; setting the same name again
    // keeps it.
    const bool changed = measurement != this->measurement();
    LevelPipelineTrace::setMeasurement(measurement);
    kind_.store(kindNamed(measurement), std::memory_order_relaxed);
    if (changed)
        clearUnderTracesLock();
}

void NumericalMeterTrace::setSize(double size)
{
    // std::clamp would let NaN through, because its comparisons with NaN are false.
    if (std::isnan(size))
        return;
    setAndAnnounce(size_, std::clamp(size, minimumSize, maximumSize), Key::size);
}

void NumericalMeterTrace::setFractionalDigits(quint64 digits)
{
    setAndAnnounce(fractionalDigits_, std::min(digits, maximumFractionalDigits), Key::fractionalDigits);
}

void NumericalMeterTrace::setHasDividerAbove(bool divider)
{
    setAndAnnounce(hasDividerAbove_, divider, Key::hasDividerAbove);
}

void NumericalMeterTrace::setHasDividerBelow(bool divider)
{
    setAndAnnounce(hasDividerBelow_, divider, Key::hasDividerBelow);
}

void NumericalMeterTrace::setSamplesForClip(quint64 samples)
{
    // Zero is stored as given; countClips() treats it as 1.
    setAndAnnounce(samplesForClip_, samples, Key::samplesForClip);
}

void NumericalMeterTrace::setClipComparator(const QString &comparator)
{
    // The flag repeats the string's meaning so that countClips() needs no string. Any name but
    // "atOrOver" counts as "over", though the name itself is kept.
    atOrOver_.store(comparator == QLatin1String("atOrOver"), std::memory_order_relaxed);
    setAndAnnounce(clipComparator_, comparator, Key::clipComparator);
}

void NumericalMeterTrace::setClipThreshold(float threshold)
{
    // An older document's threshold amplitude of 0 arrives here as minus infinity and is dropped,
    // which keeps the previous threshold.
    if (!std::isfinite(threshold))
        return;
    setAndAnnounce(clipThreshold_, threshold, Key::clipThreshold);
}

void NumericalMeterTrace::setMaximum(quint64 maximum)
{
    setAndAnnounce(maximum_, maximum, Key::maximum);
}

float NumericalMeterTrace::gradientLevel() const noexcept
{
    const float value = floatValue();
    if (kind_.load(std::memory_order_relaxed) == Kind::Level)
        return value;
    // Levels go to the gradient in their own unit, other values as a share of the maximum: 3 of 12
    // gives 0.25, and 20 of 12 stops at 1. A maximum of 0 cannot be divided by, so anything above
    // zero takes the top colour.
    if (maximum_ == 0)
        return value > 0 ? 1.0f : 0.0f;
    return std::min(value / float(maximum_), 1.0f);
}

bool NumericalMeterTrace::isLevelMeasurement(const QString &measurement) noexcept
{
    return kindNamed(measurement) == Kind::Level;
}

bool NumericalMeterTrace::isCountMeasurement(const QString &measurement) noexcept
{
    const Kind kind = kindNamed(measurement);
    return kind == Kind::Clips || kind == Kind::ClipIncidents || kind == Kind::MaximumClipRun;
}

double NumericalMeterTrace::rowHeight() const noexcept
{
    // Each divider adds 16, so a row with both is 48 taller than its readout.
    // NumericalMeter::neededHeight() sums these rows.
    return (hasDividerAbove_ ? 16 : 0) + readoutHeight() + 16 + (hasDividerBelow_ ? 16 : 0);
}

void NumericalMeterTrace::clearState() noexcept
{
    // An unfinished run is dropped too; otherwise the next block would continue a run begun before
    // the clear.
    run_ = 0;
    count_.store(0, std::memory_order_relaxed);
}

void NumericalMeterTrace::measure(ZEPAudioBufferList &analysis, double interval) noexcept
{
    // Read once, so the whole block is measured as one kind even if the setting changes meanwhile.
    // The two factors and the clip counts use channel 0, and only the level kind is smoothed over
    // the interval.
    const Kind kind = kind_.load(std::memory_order_relaxed);
    switch (kind) {
    case Kind::Level:
        setValue(smoothedMeasurement(analysis, interval));
        break;
    case Kind::CrestFactor:
        setValue(ratio(analysis.magnitudeOfChannel(0), analysis.rmsOfChannel(0)));
        break;
    case Kind::FormFactor:
        setValue(ratio(analysis.rmsOfChannel(0), analysis.averageOfChannel(0)));
        break;
    case Kind::Clips:
    case Kind::ClipIncidents:
    case Kind::MaximumClipRun:
        countClips(analysis, kind);
        break;
    case Kind::None:
        break;
    }
}

void NumericalMeterTrace::countClips(const ZEPAudioBufferList &analysis, Kind kind) noexcept
{
    const float *samples = analysis.channel(0);
    if (!samples)
        return;
    // A threshold of 0 dB is amplitude 1, and -6 dB is about 0.501.
    const float threshold = powf(10.0f, clipThreshold() / 20.0f);
    const bool atOrOver = atOrOver_.load(std::memory_order_relaxed);
    // A clip takes at least one over sample.
    const quint64 length = std::max<quint64>(samplesForClip(), 1);
    quint64 run = run_;
    quint64 count = count_.load(std::memory_order_relaxed);
    for (quint64 i = 0, frames = analysis.frames(); i < frames; ++i) {
        const float magnitude = std::fabs(samples[i]);
        const bool over = atOrOver ? magnitude >= threshold : magnitude > threshold;
        // Clips counts every over sample from the length-th of a run onwards: with length 3, a run
        // of 5 adds 3. It is counted at once, while the other two kinds wait for the sample that
        // ends the run.
        if (kind == Kind::Clips) {
            run = over ? run + 1 : 0;
            if (run >= length)
                ++count;
        } else if (over) {
            ++run;
        } else if (run > 0) {
            // For a run of 5 and length 3, ClipIncidents adds 1 and MaximumClipRun compares 5 + 1
            // - 3 = 3 with the largest so far. The subtraction cannot wrap, since run is at least
            // length here.
            if (run >= length)
                count = kind == Kind::ClipIncidents ? count + 1 : std::max(count, run + 1 - length);
            run = 0;
        }
    }
    // A run still open at the end of the block goes on in the next one, so a clip across the
    // boundary is not split. The count is kept as an integer because a float is exact only up to
    // 16777216.
    run_ = run;
    count_.store(count, std::memory_order_relaxed);
    setValue(float(count));
}

// Older documents' numbers: the level measurements, then the clip counts,
// then the factors.
const QStringList &NumericalMeterTrace::legacyMeasurements() const
{
    // The position in the list is the stored number, so 4 means "clips"; reordering the entries
    // would change what older documents show.
    static const QStringList numbered{
        QStringLiteral("peak"),           QStringLiteral("rms"),         QStringLiteral("aes17"),
        QStringLiteral("average"),        QStringLiteral("clips"),       QStringLiteral("clipIncidents"),
        QStringLiteral("maximumClipRun"), QStringLiteral("crestFactor"), QStringLiteral("formFactor")};
    return numbered;
}

QVariantMap NumericalMeterTrace::properties() const
{
    QVariantMap properties = LevelPipelineTrace::properties();
    // These eight fields are the ones setProperties() reads back; a new field needs a line in
    // both.
    properties.insert(Key::size, size_);
    properties.insert(Key::fractionalDigits, QVariant::fromValue(fractionalDigits_));
    properties.insert(Key::hasDividerAbove, hasDividerAbove_);
    properties.insert(Key::hasDividerBelow, hasDividerBelow_);
    properties.insert(Key::samplesForClip, QVariant::fromValue(samplesForClip()));
    properties.insert(Key::clipComparator, clipComparator_);
    properties.insert(Key::clipThreshold, double(clipThreshold()));
    properties.insert(Key::maximum, QVariant::fromValue(maximum_));
    return properties;
}

void NumericalMeterTrace::setProperties(const QVariantMap &properties)
{
    LevelPipelineTrace::setProperties(properties);
    // Gives nothing for a missing or negative number, so the field keeps its value and -1 never
    // becomes a huge count. The names are literals and must match the keys written by
    // properties(). A stored "fractionalDigits" of 5 passes here and is capped to 3 by its setter.
    const auto unsignedNumber = [&](const char *key, const char *older) -> std::optional<quint64> {
        auto value = older ? ZEPPlist::integer(properties, {QString::fromLatin1(key), QString::fromLatin1(older)})
                           : ZEPPlist::integer(properties, {QString::fromLatin1(key)});
        return value && *value >= 0 ? std::optional(quint64(*value)) : std::nullopt;
    };
    if (auto size = ZEPPlist::number(properties, {Key::size}))
        setSize(*size);
    if (auto digits = unsignedNumber("fractionalDigits", nullptr))
        setFractionalDigits(*digits);
    if (auto divider = ZEPPlist::boolean(properties, {Key::hasDividerAbove, Key::legacyHasDividerAbove}))
        setHasDividerAbove(*divider);
    if (auto divider = ZEPPlist::boolean(properties, {Key::hasDividerBelow, Key::legacyHasDividerBelow}))
        setHasDividerBelow(*divider);
    if (auto samples = unsignedNumber("samplesForClip", nullptr))
        setSamplesForClip(*samples);
    if (auto comparator = ZEPPlist::string(properties, {Key::clipComparator}))
        setClipComparator(*comparator);
    if (auto threshold = ZEPPlist::number(properties, {Key::clipThreshold}))
        setClipThreshold(float(*threshold));
    if (auto maximum = unsignedNumber("maximum", "countRange"))
        setMaximum(*maximum);
}
