/*
 * Turns blocks of audio into one smoothed level. analyze() combines the bundle's channels into a
 * mono buffer, applies the gain, filters the result and hands it to measure(), which smooths it
 * with the ballistic. It does nothing until initializeForSampleRate() has made that buffer.
 * Settings can change meanwhile: the setters swap shared objects under the traces lock and store
 * gain, combine method and measurement atomically. Stored properties are read under current keys
 * and under those of older documents.
 */
#include "meters/level/LevelPipelineTrace.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the integer an older document stored under "Combine": 0 is "sum", 3 is
// "averageDifference". The order is part of that format.
const QStringList &legacyCombines()
{
    static const QStringList names{QStringLiteral("sum"), QStringLiteral("average"), QStringLiteral("difference"),
                                   QStringLiteral("averageDifference")};
    return names;
}

// Can be null, so callers test the result before they use it.
const MeterSettingsProvider *provider() noexcept
{
    return MeterSettingsProvider::shared();
}

// Quietest gain an older document's factor can give.
constexpr double quietestLegacyGain = -120.0;

} // namespace

// The shared objects are assigned directly, with no lock and no change notice. Combine and
// measurement go through their setters, because those also fill the parsed values that analyze()
// reads. Without a provider, bundle, ballistic and gradient stay null.
LevelPipelineTrace::LevelPipelineTrace(const QString &defaultBallistic, const QString &defaultGradient)
{
    if (provider())
        bundle_ = provider()->bundleForBundleDescriptor({{QStringLiteral("description"), QStringLiteral("mono")}});
    setCombine(QStringLiteral("sum"));
    setFilterClassName(QStringLiteral("LowpassFilter"));
    setFilterFrequency(1000);
    setFilterBandwidth(2);
    setMeasurement(QStringLiteral("peak"));
    if (provider()) {
        ballistic_ = provider()->ballisticForIdentifier(defaultBallistic);
        gradient_ = provider()->gradientForIdentifier(defaultGradient);
    }
}

LevelPipelineTrace::~LevelPipelineTrace() = default;

// Puts the replacement into the field and, when a key is given, reports the change. The lock
// covers nothing but the pointer swap: `old` comes out holding the former object, so if this was
// its last owner, its destructor runs after the lock is released and cannot hold up an analysis. A
// null key, as used for the analysis buffer, means a swap without a notice.
template <class T>
void LevelPipelineTrace::swapUnderLock(std::shared_ptr<T> &field, const std::shared_ptr<T> &replacement,
                                       const char *key)
{
    std::shared_ptr<T> old = replacement;
    changeUnderTracesLock([&] { field.swap(old); });
    if (!key)
        return; // `old` is released here, outside the lock
    const QVariant oldValue = QVariant::fromValue(old);
    old.reset();
    didChangeValue(QString::fromLatin1(key), oldValue, QVariant::fromValue(field));
}

void LevelPipelineTrace::setBundle(const std::shared_ptr<Bundle> &bundle)
{
    swapUnderLock(bundle_, bundle, "bundle");
}

void LevelPipelineTrace::setBallistic(const std::shared_ptr<Ballistic> &ballistic)
{
    swapUnderLock(ballistic_, ballistic, "ballistic");
}

void LevelPipelineTrace::setGradient(const std::shared_ptr<Gradient> &gradient)
{
    swapUnderLock(gradient_, gradient, "gradient");
}

// The name is parsed here once, so that analyze() loads a ready value instead of comparing strings
// for each block. Name and parsed value must be changed together.
void LevelPipelineTrace::setCombine(const QString &combine)
{
    const QString old = combine_;
    combine_ = combine;
    parsedCombine_.store(ZEPAudioBufferListMirovan::combineMethodNamed(combine), std::memory_order_relaxed);
    didChangeValue(QStringLiteral("combine"), old, combine);
}

// A gain that is not finite is ignored and the old one stays. Others are limited to the range from
// -maximumGain to maximumGain, and the notice carries the limited value, not the one asked for.
void LevelPipelineTrace::setGain(double gain)
{
    if (!std::isfinite(gain))
        return;
    const double old = gain_.exchange(std::clamp(gain, -maximumGain, maximumGain), std::memory_order_relaxed);
    didChangeValue(QStringLiteral("gain"), old, this->gain());
}

void LevelPipelineTrace::setMeasurement(const QString &measurement)
{
    const QString old = measurement_;
    measurement_ = measurement;
    parsedMeasurement_.store(ZEPAudioBufferListMirovan::measurementNamed(measurement), std::memory_order_relaxed);
    didChangeValue(QStringLiteral("measurement"), old, measurement);
}

// Value and peak time go back to zero together, since both are fed to the ballistic with the next
// block and describe the same past signal.
void LevelPipelineTrace::clear()
{
    FilteredMeterTrace::clear();
    value_.store(0.0f, std::memory_order_relaxed);
    peakTime_ = 0;
    clearState();
}

// The new buffer is made before the old one is given up: if creation fails, the former buffer
// stays in place and false is returned. The filter is reset last, after the sample rate is set, so
// it starts without the history of an earlier run.
bool LevelPipelineTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    setSampleRate(sampleRate);
    std::shared_ptr<ZEPAudioBufferList> buffer = ZEPAudioBufferList::create(1, maxFrames, error);
    if (!buffer)
        return false;
    swapUnderLock(analysis_, buffer, nullptr);
    resetFilter();
    return true;
}

// With the buffer gone, analyze() returns at once, so blocks that still arrive do no harm to the
// last value.
bool LevelPipelineTrace::uninitialize(ZEPErrorRef *)
{
    swapUnderLock(analysis_, std::shared_ptr<ZEPAudioBufferList>(), nullptr);
    return true;
}

// The order matters: the gain and the filter work in place on the combined mono buffer, so the
// measurement sees both. A call allocates nothing here itself, as the buffer was made at
// initialisation.
void LevelPipelineTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    ZEPAudioBufferList *analysis = analysis_.get();
    if (!analysis)
        return;
    // The block's own frames only (within the buffer made at initialisation).
    (void)analysis->setFrames(std::min(block.frames(), analysis->frameCapacity()));
    // A bundle that does not fit the block measures silence, not the last block.
    if (!ZEPAudioBufferListMirovan::combineChannelsOfAudioBufferList(*analysis, block, bundle_.get(),
                                                                     parsedCombine_.load(std::memory_order_relaxed)))
        analysis->clear();
    ZEPAudioBufferListMirovan::gain(*analysis, gain());
    filterBlock(analysis->channel(0), analysis->frames());
    // The interval is the block's length in seconds: 480 frames at 48000 give 0.01. A sample rate
    // of zero gives an interval of 0 instead of a division by zero.
    const double rate = sampleRate();
    measure(*analysis, rate > 0 ? double(block.frames()) / rate : 0.0);
}

void LevelPipelineTrace::measure(ZEPAudioBufferList &analysis, double interval) noexcept
{
    setValue(smoothedMeasurement(analysis, interval));
}

// For a peak the ballistic gets the whole buffer and can follow the samples one by one; the other
// measurements are first reduced to one number for the block. Both paths continue from the current
// value and the same peak time. Without a ballistic the level is 0.
float LevelPipelineTrace::smoothedMeasurement(ZEPAudioBufferList &analysis, double interval) noexcept
{
    if (!ballistic_)
        return 0.0f;
    const ZEPAudioBufferListMirovan::Measurement measurement = parsedMeasurement();
    if (measurement == ZEPAudioBufferListMirovan::Measurement::Peak)
        return ballistic_->valueForOldValue(floatValue(), analysis, interval, peakTime_);
    const float measured = ZEPAudioBufferListMirovan::valueForMeasurement(analysis, measurement);
    return ballistic_->valueForOldValue(floatValue(), measured, interval, peakTime_);
}

// Older documents stored the gain as a factor, now it is in decibels: 1 gives 0, 2 gives about
// 6.02, 0.5 about -6.02. Zero and negative factors have no logarithm and give the floor of -120,
// which also catches tiny factors: 0.0000001 would be -140. NaN gives no value, so the current
// gain is kept.
std::optional<double> LevelPipelineTrace::decibelsForLegacyGain(double factor)
{
    if (std::isnan(factor))
        return std::nullopt;
    if (factor <= 0)
        return quietestLegacyGain;
    return std::max(double(20.0f * std::log10(float(factor))), quietestLegacyGain);
}

// The integer must be a valid index into the names. A missing, negative or too large number gives
// nothing, and the caller then leaves its setting as it is.
std::optional<QString> LevelPipelineTrace::nameForLegacyInteger(const QVariantMap &properties, const QString &key,
                                                                const QStringList &names)
{
    auto number = ZEPPlist::integer(properties, {key});
    if (!number || *number < 0 || *number >= names.size())
        return std::nullopt;
    return names[qsizetype(*number)];
}

QVariantMap LevelPipelineTrace::properties() const
{
    QVariantMap properties = FilteredMeterTrace::properties();
    // Written for no bundle too (an empty descriptor), so that reading it
    // back keeps "no bundle" instead of the default one.
    properties.insert(QStringLiteral("bundle"), BundleDescriptor::descriptorForBundle(bundle_.get()));
    properties.insert(QStringLiteral("combine"), combine_);
    properties.insert(QStringLiteral("gain"), gain());
    properties.insert(QStringLiteral("measurement"), measurement_);
    // Only the identifier is written. Reading it back depends on the provider finding an object
    // under the same identifier.
    if (ballistic_)
        properties.insert(QStringLiteral("ballistic"), ballistic_->identifier());
    if (gradient_)
        properties.insert(QStringLiteral("gradient"), gradient_->identifier());
    return properties;
}

// The three ways a document can name its channels are tried in turn, and each one found replaces
// the bundle before it, so "Input Channels" has the last word. A key that is found while there is
// no provider clears the bundle.
void LevelPipelineTrace::readLegacyChannels(const QVariantMap &properties)
{
    const MeterSettingsProvider *lookup = provider();
    if (auto descriptor = ZEPPlist::dictionary(properties, {QStringLiteral("bundle")}))
        setBundle(lookup ? lookup->bundleForBundleDescriptor(*descriptor) : nullptr);
    if (auto set = ZEPPlist::data(properties, {QStringLiteral("Input Channel Set")}))
        setBundle(lookup ? lookup->bundleForInputChannelSet(*set) : nullptr);
    if (auto channels = ZEPPlist::array(properties, {QStringLiteral("Input Channels")}))
        setBundle(lookup ? lookup->bundleForInputChannels(*channels) : nullptr);
}

// Keys that are absent leave their setting alone, so a partial map can be applied. Where a current
// key and its older form are both present, the older one is read second and wins.
void LevelPipelineTrace::setProperties(const QVariantMap &properties)
{
    // The base and filter keys touch none of the fields read below.
    FilteredMeterTrace::setProperties(properties);
    readLegacyChannels(properties);
    if (auto combine = ZEPPlist::string(properties, {QStringLiteral("combine")}))
        setCombine(*combine);
    if (auto combine = nameForLegacyInteger(properties, QStringLiteral("Combine"), legacyCombines()))
        setCombine(*combine);
    if (auto gain = ZEPPlist::number(properties, {QStringLiteral("gain")}))
        setGain(*gain);
    // This key differs from "gain" only in its capital letter, but holds a factor instead of
    // decibels and has to be converted.
    if (auto factor = ZEPPlist::number(properties, {QStringLiteral("Gain")}))
        if (auto gain = decibelsForLegacyGain(*factor))
            setGain(*gain);
    if (auto measurement = ZEPPlist::string(properties, {QStringLiteral("measurement")}))
        setMeasurement(*measurement);
    if (auto measurement = nameForLegacyInteger(properties, QStringLiteral("Measurement"), legacyMeasurements()))
        setMeasurement(*measurement);
    const MeterSettingsProvider *lookup = provider();
    if (auto identifier = ZEPPlist::string(properties, {QStringLiteral("ballistic"), QStringLiteral("Ballistics")}))
        setBallistic(lookup ? lookup->ballisticForIdentifier(*identifier) : nullptr);
    if (auto identifier = ZEPPlist::string(properties, {QStringLiteral("gradient")}))
        setGradient(lookup ? lookup->gradientForIdentifier(*identifier) : nullptr);
}
