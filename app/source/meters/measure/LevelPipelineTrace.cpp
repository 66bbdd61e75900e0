#include "meters/measure/LevelPipelineTrace.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <algorithm>
#include <cmath>

namespace {

const MeterSettingsProvider *provider() noexcept
{
    return MeterSettingsProvider::shared();
}

// Quietest gain an older document's factor can give.
constexpr double quietestLegacyGain = -120.0;

} // namespace

LevelPipelineTrace::LevelPipelineTrace(const QString &defaultBallistic, const QString &defaultGradient)
{
    if (provider())
        bundle_ = provider()->bundleForBundleDescriptor({{QStringLiteral("description"), QStringLiteral("mono")}});
    setCombine(Names::combines.first());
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

template <class T>
void LevelPipelineTrace::swapUnderLock(std::shared_ptr<T> &field, std::shared_ptr<T> replacement)
{
    changeUnderTracesLock([&] { field.swap(replacement); });
}

void LevelPipelineTrace::setBundle(const std::shared_ptr<Bundle> &bundle)
{
    setAndAnnounce(bundle_, bundle, Key::bundle, underTracesLock());
}

void LevelPipelineTrace::setBallistic(const std::shared_ptr<Ballistic> &ballistic)
{
    setAndAnnounce(ballistic_, ballistic, Key::ballistic, underTracesLock());
}

void LevelPipelineTrace::setGradient(const std::shared_ptr<Gradient> &gradient)
{
    setAndAnnounce(gradient_, gradient, Key::gradient, underTracesLock());
}

void LevelPipelineTrace::setCombine(const QString &combine)
{
    parsedCombine_.store(ZEPAudioBufferListMirovan::combineMethodNamed(combine), std::memory_order_relaxed);
    setAndAnnounce(combine_, combine, Key::combine);
}

void LevelPipelineTrace::setGain(double gain)
{
    if (!std::isfinite(gain))
        return;
    setAndAnnounce(gain_, std::clamp(gain, -maximumGain, maximumGain), Key::gain);
}

void LevelPipelineTrace::setMeasurement(const QString &measurement)
{
    parsedMeasurement_.store(ZEPAudioBufferListMirovan::measurementNamed(measurement), std::memory_order_relaxed);
    setAndAnnounce(measurement_, measurement, Key::measurement);
}

void LevelPipelineTrace::clear()
{
    FilteredMeterTrace::clear();
    value_.store(0.0f, std::memory_order_relaxed);
    peakTime_ = 0;
    clearState();
}

bool LevelPipelineTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    setSampleRate(sampleRate);
    std::shared_ptr<ZEPAudioBufferList> buffer = ZEPAudioBufferList::create(1, maxFrames, error);
    if (!buffer)
        return false;
    swapUnderLock(analysis_, buffer);
    resetFilter();
    return true;
}

bool LevelPipelineTrace::uninitialize(ZEPErrorRef *)
{
    swapUnderLock(analysis_, std::shared_ptr<ZEPAudioBufferList>());
    return true;
}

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
    const double rate = sampleRate();
    measure(*analysis, rate > 0 ? double(block.frames()) / rate : 0.0);
}

void LevelPipelineTrace::measure(ZEPAudioBufferList &analysis, double interval) noexcept
{
    setValue(smoothedMeasurement(analysis, interval));
}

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

std::optional<double> LevelPipelineTrace::decibelsForLegacyGain(double factor)
{
    if (std::isnan(factor))
        return std::nullopt;
    if (factor <= 0)
        return quietestLegacyGain;
    return std::max(double(20.0f * std::log10(float(factor))), quietestLegacyGain);
}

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
    properties.insert(Key::bundle, BundleDescriptor::descriptorForBundle(bundle_.get()));
    properties.insert(Key::combine, combine_);
    properties.insert(Key::gain, gain());
    properties.insert(Key::measurement, measurement_);
    if (ballistic_)
        properties.insert(Key::ballistic, ballistic_->identifier());
    if (gradient_)
        properties.insert(Key::gradient, gradient_->identifier());
    return properties;
}

std::optional<std::shared_ptr<Bundle>> LevelPipelineTrace::storedBundle(const QVariantMap &properties)
{
    const MeterSettingsProvider *lookup = provider();
    std::optional<std::shared_ptr<Bundle>> bundle;
    if (auto descriptor = ZEPPlist::dictionary(properties, {Key::bundle}))
        bundle = lookup ? lookup->bundleForBundleDescriptor(*descriptor) : nullptr;
    if (auto set = ZEPPlist::data(properties, {Key::legacyChannelSet}))
        bundle = lookup ? lookup->bundleForInputChannelSet(*set) : nullptr;
    if (auto channels = ZEPPlist::array(properties, {Key::legacyChannels}))
        bundle = lookup ? lookup->bundleForInputChannels(*channels) : nullptr;
    return bundle;
}

void LevelPipelineTrace::setProperties(const QVariantMap &properties)
{
    // The base and filter keys touch none of the fields read below.
    FilteredMeterTrace::setProperties(properties);
    if (auto bundle = storedBundle(properties))
        setBundle(*bundle);
    if (auto combine = ZEPPlist::string(properties, {Key::combine}))
        setCombine(*combine);
    if (auto combine = nameForLegacyInteger(properties, Key::legacyCombine, Names::combines))
        setCombine(*combine);
    if (auto gain = ZEPPlist::number(properties, {Key::gain}))
        setGain(*gain);
    if (auto factor = ZEPPlist::number(properties, {Key::legacyGain}))
        if (auto gain = decibelsForLegacyGain(*factor))
            setGain(*gain);
    if (auto measurement = ZEPPlist::string(properties, {Key::measurement}))
        setMeasurement(*measurement);
    if (auto measurement = nameForLegacyInteger(properties, Key::legacyMeasurement, legacyMeasurements()))
        setMeasurement(*measurement);
    const MeterSettingsProvider *lookup = provider();
    if (auto identifier = ZEPPlist::string(properties, {Key::ballistic, Key::legacyBallistic}))
        setBallistic(lookup ? lookup->ballisticForIdentifier(*identifier) : nullptr);
    if (auto identifier = ZEPPlist::string(properties, {Key::gradient}))
        setGradient(lookup ? lookup->gradientForIdentifier(*identifier) : nullptr);
}
