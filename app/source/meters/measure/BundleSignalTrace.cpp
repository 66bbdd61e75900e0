#include "meters/measure/BundleSignalTrace.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <algorithm>
#include <cmath>

namespace {

// Quietest gain an older document's factor can give.
constexpr double quietestLegacyGain = -120.0;

} // namespace

BundleSignalTrace::BundleSignalTrace()
{
    if (const MeterSettingsProvider *provider = MeterSettingsProvider::shared())
        bundle_ = provider->bundleForBundleDescriptor({{QStringLiteral("description"), QStringLiteral("mono")}});
    setCombine(Names::combines.first());
    setFilterClassName(QStringLiteral("LowpassFilter"));
    setFilterFrequency(1000);
    setFilterBandwidth(2);
}

BundleSignalTrace::~BundleSignalTrace() = default;

void BundleSignalTrace::setBundle(const std::shared_ptr<Bundle> &bundle)
{
    setAndAnnounce(bundle_, bundle, Key::bundle, underTracesLock());
}

void BundleSignalTrace::setCombine(const QString &combine)
{
    parsedCombine_.store(TraceBuffer::combineMethodNamed(combine), std::memory_order_relaxed);
    setAndAnnounce(combine_, combine, Key::combine);
}

void BundleSignalTrace::setGain(double gain)
{
    if (!std::isfinite(gain))
        return;
    setAndAnnounce(gain_, std::clamp(gain, -maximumGain, maximumGain), Key::gain);
}

bool BundleSignalTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    setSampleRate(sampleRate);
    std::shared_ptr<ZEPAudioBufferList> buffer = ZEPAudioBufferList::create(1, maxFrames, error);
    if (!buffer)
        return false;
    changeUnderTracesLock([&] { signal_.swap(buffer); });
    resetFilter();
    return true;
}

bool BundleSignalTrace::uninitialize(ZEPErrorRef *)
{
    std::shared_ptr<ZEPAudioBufferList> released;
    changeUnderTracesLock([&] { signal_.swap(released); });
    return true;
}

void BundleSignalTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    ZEPAudioBufferList *signal = signal_.get();
    if (!signal)
        return;
    // The block's own frames only (within the buffer made at initialisation).
    (void)signal->setFrames(std::min(block.frames(), signal->frameCapacity()));
    // A bundle that does not fit the block gives silence, not the last block.
    if (!TraceBuffer::combineChannelsOfAudioBufferList(*signal, block, bundle_.get(),
                                                       parsedCombine_.load(std::memory_order_relaxed)))
        signal->clear();
    TraceBuffer::gain(*signal, gain());
    filterBlock(signal->channel(0), signal->frames());
    const double rate = sampleRate();
    takeSignal(*signal, rate > 0 ? double(block.frames()) / rate : 0.0);
}

std::optional<double> BundleSignalTrace::decibelsForLegacyGain(double factor)
{
    if (std::isnan(factor))
        return std::nullopt;
    if (factor <= 0)
        return quietestLegacyGain;
    return std::max(double(20.0f * std::log10(float(factor))), quietestLegacyGain);
}

std::optional<QString> BundleSignalTrace::nameForLegacyInteger(const QVariantMap &properties, const QString &key,
                                                               const QStringList &names)
{
    auto number = ZEPPlist::integer(properties, {key});
    if (!number || *number < 0 || *number >= names.size())
        return std::nullopt;
    return names[qsizetype(*number)];
}

QVariantMap BundleSignalTrace::properties() const
{
    QVariantMap properties = FilteredMeterTrace::properties();
    // Written for no bundle too (an empty descriptor), so that reading it
    // back keeps "no bundle" instead of the default one.
    properties.insert(Key::bundle, BundleDescriptor::descriptorForBundle(bundle_.get()));
    properties.insert(Key::combine, combine_);
    properties.insert(Key::gain, gain());
    return properties;
}

std::optional<std::shared_ptr<Bundle>> BundleSignalTrace::storedBundle(const QVariantMap &properties)
{
    const MeterSettingsProvider *lookup = MeterSettingsProvider::shared();
    std::optional<std::shared_ptr<Bundle>> bundle;
    if (auto descriptor = ZEPPlist::dictionary(properties, {Key::bundle}))
        bundle = lookup ? lookup->bundleForBundleDescriptor(*descriptor) : nullptr;
    if (auto set = ZEPPlist::data(properties, {Key::legacyChannelSet}))
        bundle = lookup ? lookup->bundleForInputChannelSet(*set) : nullptr;
    if (auto channels = ZEPPlist::array(properties, {Key::legacyChannels}))
        bundle = lookup ? lookup->bundleForInputChannels(*channels) : nullptr;
    return bundle;
}

void BundleSignalTrace::setProperties(const QVariantMap &properties)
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
}
