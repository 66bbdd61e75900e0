/*
 * Holds a trace's bundle, combine method and gain, and turns each audio block into the signal to
 * be measured. Setters on the main thread publish a change, then announce it through the owner.
 * The render thread either combines the bundle's channels into one buffer with combineBlock, which
 * needs makeSignalBuffer first, or copies them separately with takeChannels. Stored settings,
 * current and older, pass through the same setters.
 */
#include "meters/measure/SignalFront.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPObservable.h"
#include "meters/measure/LegacyNames.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Quietest gain an older document's factor can give.
constexpr double quietestLegacyGain = -120.0;

} // namespace

SignalFront::SignalFront(const ZEPObservable &owner, TracesLock tracesLock, StoredGain storedGain)
    : owner_(owner), tracesLock_(std::move(tracesLock)), storedGain_(storedGain), combine_(Names::combines.first())
{
    // Without an installed provider the bundle stays null. The members are set directly, so
    // construction announces nothing.
    if (const MeterSettingsProvider *provider = MeterSettingsProvider::shared())
        bundle_ = provider->bundleForBundleDescriptor({{QStringLiteral("description"), QStringLiteral("mono")}});
    parsedCombine_.store(TraceBuffer::combineMethodNamed(combine_), std::memory_order_relaxed);
}

SignalFront::~SignalFront() = default;

void SignalFront::setBundle(const std::shared_ptr<Bundle> &bundle)
{
    // Starts as the new bundle and holds the previous one after the swap, so the last reference to
    // it is never dropped under the lock.
    std::shared_ptr<Bundle> old = bundle;
    tracesLock_([&] { bundle_.swap(old); });
    // The old bundle goes after the lock, with the announcement's copy.
    owner_.didChangeValue(Key::bundle, QVariant::fromValue(old), QVariant::fromValue(bundle_));
}

void SignalFront::setCombine(const QString &combine)
{
    // The render thread reads only this parsed value; the string stays with the main thread, as a
    // QString can't be read while another thread replaces it.
    parsedCombine_.store(TraceBuffer::combineMethodNamed(combine), std::memory_order_relaxed);
    const QString old = std::exchange(combine_, combine);
    owner_.didChangeValue(Key::combine, old, combine);
}

void SignalFront::setGain(double gain)
{
    if (!std::isfinite(gain))
        return;
    const double held = std::clamp(gain, -maximumGain, maximumGain);
    const double old = gain_.exchange(held, std::memory_order_relaxed);
    owner_.didChangeValue(Key::gain, old, held);
}

bool SignalFront::makeSignalBuffer(quint64 maxFrames, ZEPErrorRef *error)
{
    // Allocation happens before the lock is taken, so the render thread never waits for it. After
    // the swap the local holds the old buffer, which is freed on return, outside the lock.
    std::shared_ptr<ZEPAudioBufferList> buffer = ZEPAudioBufferList::create(1, maxFrames, error);
    if (!buffer)
        return false;
    tracesLock_([&] { signal_.swap(buffer); });
    return true;
}

void SignalFront::releaseSignalBuffer()
{
    std::shared_ptr<ZEPAudioBufferList> released;
    tracesLock_([&] { signal_.swap(released); });
}

ZEPAudioBufferList *SignalFront::combineBlock(const ZEPAudioBufferList &block) noexcept
{
    ZEPAudioBufferList *signal = signal_.get();
    if (!signal)
        return nullptr;
    // The block's own frames only (within the buffer made at initialisation).
    (void)signal->setFrames(std::min(block.frames(), signal->frameCapacity()));
    // A bundle that does not fit the block gives silence, not the last block.
    if (!TraceBuffer::combineChannelsOfAudioBufferList(*signal, block, bundle_.get(),
                                                       parsedCombine_.load(std::memory_order_relaxed)))
        signal->clear();
    TraceBuffer::gain(*signal, gain());
    return signal;
}

quint64 SignalFront::takeChannels(const ZEPAudioBufferList &block, ZEPAudioBufferList &channels) const noexcept
{
    (void)channels.setFrames(std::min(block.frames(), channels.frameCapacity()));
    // Clearing first means that channels skipped below, or all of them when no bundle is
    // available, come out silent.
    channels.clear();
    const Bundle *bundle = bundle_.get();
    if (!bundle || !bundle->isAvailable())
        return 0;
    const quint64 frames = channels.frames();
    auto indexes = bundle->readChannelIndexes();
    quint64 taken = 0;
    for (quint64 index : indexes.value()) {
        // A bundle grown since the buffer was made gives what fits.
        if (taken >= channels.numberOfChannels())
            break;
        // A missing input channel still uses up its place, so later channels keep their positions.
        // With indexes 0 and 5 and a two-channel block, the first is copied, the second stays
        // silent and 2 is returned.
        if (const float *input = index < block.numberOfChannels() ? block.channel(index) : nullptr)
            std::memcpy(channels.channel(taken), input, frames * sizeof(float));
        ++taken;
    }
    TraceBuffer::gainEveryChannel(channels, gain());
    return taken;
}

void SignalFront::addProperties(QVariantMap &properties) const
{
    // Written for no bundle too (an empty descriptor), so that reading it
    // back keeps "no bundle" instead of the default one.
    properties.insert(Key::bundle, BundleDescriptor::descriptorForBundle(bundle_.get()));
    properties.insert(Key::combine, combine_);
    properties.insert(Key::gain, gain());
}

void SignalFront::setProperties(const QVariantMap &properties)
{
    if (auto bundle = storedBundle(properties))
        setBundle(*bundle);
    if (auto combine = ZEPPlist::string(properties, {Key::combine}))
        setCombine(*combine);
    // Older keys are read after the current ones, so they win when both are present.
    if (auto combine = LegacyNames::nameForInteger(properties, Key::legacyCombine, Names::combines))
        setCombine(*combine);
    if (auto gain = ZEPPlist::number(properties, {Key::gain}))
        setGain(storedGain_ == StoredGain::asFloat ? double(float(*gain)) : *gain);
    if (auto factor = ZEPPlist::number(properties, {Key::legacyGain}))
        if (auto gain = decibelsForLegacyGain(*factor))
            setGain(*gain);
}

std::optional<double> SignalFront::decibelsForLegacyGain(double factor)
{
    if (std::isnan(factor))
        return std::nullopt;
    if (factor <= 0)
        return quietestLegacyGain;
    // A factor of 0.5 gives about -6.02 dB; 0.0000001 would give -140 and is raised to -120. An
    // infinite factor stays infinite, and setGain ignores it.
    return std::max(double(20.0f * std::log10(float(factor))), quietestLegacyGain);
}

std::optional<std::shared_ptr<Bundle>> SignalFront::storedBundle(const QVariantMap &properties)
{
    const MeterSettingsProvider *lookup = MeterSettingsProvider::shared();
    // Two kinds of nothing are kept apart: an empty optional means no key was present and
    // setProperties leaves the bundle alone, while a null pointer inside it means a key was
    // present but gave no bundle, and the current one is removed.
    std::optional<std::shared_ptr<Bundle>> bundle;
    if (auto descriptor = ZEPPlist::dictionary(properties, {Key::bundle}))
        bundle = lookup ? lookup->bundleForBundleDescriptor(*descriptor) : nullptr;
    if (auto set = ZEPPlist::data(properties, {Key::legacyChannelSet}))
        bundle = lookup ? lookup->bundleForInputChannelSet(*set) : nullptr;
    if (auto channels = ZEPPlist::array(properties, {Key::legacyChannels}))
        bundle = lookup ? lookup->bundleForInputChannels(*channels) : nullptr;
    return bundle;
}
