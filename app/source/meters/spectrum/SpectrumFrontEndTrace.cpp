/*
 * Turns blocks of audio into the mono, gain-adjusted samples a spectrum is made from, and keeps
 * the transform and its sample accumulator matched to the chosen resolution and window. The
 * bundle, transform and input buffer change under the traces lock, while the combine method and
 * the pink flag are also kept in atomics that can be read without it. A new transform or buffer is
 * made before the lock is taken, then swapped in. combinedBlock gives nothing until
 * initializeForSampleRate has made the input buffer, and again after uninitialize.
 */
#include "meters/spectrum/SpectrumFrontEndTrace.h"

#include "foundation/ZEPPropertyList.h"
#include "meters/measure/SpectrumTraceNames.h"
#include "meters/measure/SpectrumTransform.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <algorithm>
#include <cmath>

// The accumulator is constructed for 2^maximumResolution samples, so a maximum of 14 gives 16384.
// Every later resolution is clamped to that maximum. The maximum must be at least 1, or the clamp
// below has its bounds reversed.
SpectrumFrontEndTrace::SpectrumFrontEndTrace(unsigned defaultResolution, unsigned maximumResolution)
    : maximumResolution_(maximumResolution), accumulator_(quint64(1) << maximumResolution)
{
    if (const MeterSettingsProvider *lookup = MeterSettingsProvider::shared())
        bundle_ = lookup->bundleForBundleDescriptor({{QStringLiteral("description"), QStringLiteral("mono")}});
    // Goes through the setter, as the weighting does below, so that the atomic copy is filled
    // along with the name.
    setCombine(Names::combines.first());
    resolution_ = std::clamp(defaultResolution, 1u, maximumResolution_);
    windowType_ = QStringLiteral("blackman");
    transform_ = SpectrumTransform::create(resolution_, windowType_);
    accumulator_.setLength(fftLength());
    setWeighting(Names::weightings.first());
}

SpectrumFrontEndTrace::~SpectrumFrontEndTrace() = default;

quint64 SpectrumFrontEndTrace::fftLength() const noexcept
{
    // Zero when no transform could be created, so callers need no null check of their own.
    return transform_ ? transform_->length() : 0;
}

void SpectrumFrontEndTrace::setBundle(const std::shared_ptr<Bundle> &bundle)
{
    // The lock is passed along because combinedBlock reads the bundle through a plain pointer.
    setAndAnnounce(bundle_, bundle, Key::bundle, underTracesLock());
}

void SpectrumFrontEndTrace::setCombine(const QString &combine)
{
    // The name is parsed once here, so combinedBlock loads a ready value for each block instead of
    // comparing strings. It is stored before the announcement, so whoever reacts to the news
    // already finds the new method in force.
    parsedCombine_.store(TraceBuffer::combineMethodNamed(combine), std::memory_order_relaxed);
    setAndAnnounce(combine_, combine, Key::combine);
}

void SpectrumFrontEndTrace::setGain(double gain)
{
    if (std::isnan(gain))
        return;
    const double limit = LevelPipelineTrace::maximumGain;
    setAndAnnounce(gain_, std::clamp(gain, -limit, limit), Key::gain);
}

void SpectrumFrontEndTrace::setResolution(qint64 resolution)
{
    // Clamped while still 64 bits wide: -5 becomes 1, where a direct cast to unsigned would wrap
    // to a huge value. The comparison below uses the clamped value, so asking for 20 when 14 is
    // both the maximum and the current resolution plans nothing and announces nothing.
    const auto held = unsigned(std::clamp<qint64>(resolution, 1, maximumResolution_));
    if (held == resolution_)
        return;
    const unsigned old = resolution_;
    resolution_ = held;
    // Rebuilt before the announcement, so a listener that asks for fftLength sees the new
    // transform.
    rebuildTransform();
    didChangeValue(Key::resolution, old, held);
}

void SpectrumFrontEndTrace::setWindowType(const QString &windowType)
{
    if (windowType == windowType_)
        return;
    const QString old = std::exchange(windowType_, windowType);
    rebuildTransform();
    didChangeValue(Key::windowType, old, windowType);
}

void SpectrumFrontEndTrace::setWeighting(const QString &weighting)
{
    // Only the first weighting name sets the flag. Every other string, known or not, counts as not
    // pink, though the string itself is kept and stored as given.
    pink_.store(weighting == Names::weightings.first(), std::memory_order_relaxed);
    setAndAnnounce(weighting_, weighting, Key::weighting);
}

void SpectrumFrontEndTrace::rebuildTransform()
{
    // Planning happens here, before the analysis is held up.
    std::unique_ptr<SpectrumTransform> transform = SpectrumTransform::create(resolution_, windowType_);
    // When no transform can be made, the current one stays in use together with its accumulator
    // length.
    if (!transform)
        return;
    changeUnderTracesLock([&] {
        // Transform and accumulator length change under one lock, so a reader holding it can't see
        // one without the other. After the swap the local pointer owns the old transform, which is
        // freed only when the function returns, outside the lock.
        transform_.swap(transform);
        accumulator_.setLength(transform_->length());
    });
    transformDidChange();
}

bool SpectrumFrontEndTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    // Allocated before anything is changed: on failure the trace keeps its sample rate and its
    // earlier buffer.
    std::shared_ptr<ZEPAudioBufferList> input = ZEPAudioBufferList::create(1, maxFrames, error);
    if (!input)
        return false;
    setSampleRate(sampleRate);
    changeUnderTracesLock([&] {
        input_.swap(input);
        accumulator_.setLength(fftLength());
    });
    transformDidChange();
    return true;
}

bool SpectrumFrontEndTrace::uninitialize(ZEPErrorRef *)
{
    // Takes over the buffer in the swap, so its release happens after the lock is let go. From
    // then on combinedBlock returns null.
    std::shared_ptr<ZEPAudioBufferList> released;
    changeUnderTracesLock([&] { input_.swap(released); });
    return true;
}

void SpectrumFrontEndTrace::clear()
{
    MeterTrace::clear();
    accumulator_.clear();
}

// Mixes a block down to the trace's own single-channel buffer and applies the gain in place. The
// result belongs to the trace and is overwritten by the next call. A block longer than the buffer
// is cut to its capacity: 1024 frames into a buffer for 512 leave 512.
ZEPAudioBufferList *SpectrumFrontEndTrace::combinedBlock(const ZEPAudioBufferList &block) noexcept
{
    ZEPAudioBufferList *input = input_.get();
    if (!input)
        return nullptr;
    (void)input->setFrames(std::min(block.frames(), input->frameCapacity()));
    // When the channels can't be combined, the buffer is cleared, so samples left from the
    // previous block aren't measured a second time.
    if (!TraceBuffer::combineChannelsOfAudioBufferList(*input, block, bundle_.get(),
                                                       parsedCombine_.load(std::memory_order_relaxed)))
        input->clear();
    TraceBuffer::gain(*input, gain());
    return input;
}

void SpectrumFrontEndTrace::transformSamples(SpectrumTransform &transform, const float *samples) noexcept
{
    // The samples were windowed into the transform as they were gathered.
    (void)samples;
    transform.transformGathered();
}

QString SpectrumFrontEndTrace::windowTypeForLegacyCode(qint64 code)
{
    return SpectrumTraceNames::windowTypeForLegacyCode(code);
}

QVariantMap SpectrumFrontEndTrace::properties() const
{
    QVariantMap properties = MeterTrace::properties();
    properties.insert(Key::bundle, BundleDescriptor::descriptorForBundle(bundle_.get()));
    properties.insert(Key::combine, combine_);
    properties.insert(Key::gain, gain());
    properties.insert(Key::resolution, qint64(resolution_));
    properties.insert(Key::windowType, windowType_);
    properties.insert(Key::weighting, weighting_);
    addKindProperties(properties);
    return properties;
}

void SpectrumFrontEndTrace::setProperties(const QVariantMap &properties)
{
    MeterTrace::setProperties(properties);
    if (auto bundle = LevelPipelineTrace::storedBundle(properties))
        setBundle(*bundle);
    if (auto combine = ZEPPlist::string(properties, {Key::combine}))
        setCombine(*combine);
    // Older keys are read after their newer counterparts, here and for the gain, so they win when
    // both are stored.
    if (auto combine = LevelPipelineTrace::nameForLegacyInteger(properties, Key::legacyCombine, Names::combines))
        setCombine(*combine);
    if (auto gain = ZEPPlist::number(properties, {Key::gain}))
        setGain(double(float(*gain)));
    // The older gain is a factor, not decibels. A factor with no decibel value leaves the gain
    // alone.
    if (auto factor = ZEPPlist::number(properties, {Key::legacyGain}))
        if (auto gain = LevelPipelineTrace::decibelsForLegacyGain(*factor))
            setGain(*gain);
    // Window and resolution each rebuild the transform when they differ from the current ones, so
    // a document that changes both plans twice, first with the new window at the old resolution.
    if (auto windowType = ZEPPlist::string(properties, {Key::windowType}))
        setWindowType(*windowType);
    if (auto resolution = ZEPPlist::integer(properties, {Key::resolution}))
        setResolution(*resolution);
    if (auto weighting = ZEPPlist::string(properties, {Key::weighting}))
        setWeighting(*weighting);
    setKindProperties(properties);
}
