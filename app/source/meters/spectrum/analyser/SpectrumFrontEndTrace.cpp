/*
 * Keeps the FFT, the gathering of samples and the settings that spectrum traces share. A new
 * resolution or window goes through rebuildTransform(), which swaps in a new FFT and then calls
 * transformDidChange(), where a subclass fits its own layout to the new length. Storing and
 * restoring end with the subclass's keys.
 */
#include "meters/spectrum/analyser/SpectrumFrontEndTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/SpectrumTraceNames.h"
#include "meters/measure/SpectrumTransform.h"

#include <algorithm>
#include <cmath>

// The accumulator is sized for the largest resolution, so 15 would give 32768 samples, and
// setLength() then picks the length in use.
SpectrumFrontEndTrace::SpectrumFrontEndTrace(unsigned defaultResolution, unsigned maximumResolution)
    : maximumResolution_(maximumResolution), accumulator_(quint64(1) << maximumResolution)
{
    resolution_ = std::clamp(defaultResolution, 1u, maximumResolution_);
    windowType_ = QStringLiteral("blackman");
    transform_ = SpectrumTransform::create(resolution_, windowType_);
    accumulator_.setLength(fftLength());
    setWeighting(Names::weightings.first());
}

SpectrumFrontEndTrace::~SpectrumFrontEndTrace() = default;

quint64 SpectrumFrontEndTrace::fftLength() const noexcept
{
    return transform_ ? transform_->length() : 0;
}

void SpectrumFrontEndTrace::setResolution(qint64 resolution)
{
    // Clamped as a signed 64-bit value before narrowing, so -1 becomes 1 rather than a huge
    // unsigned number.
    const auto held = unsigned(std::clamp<qint64>(resolution, 1, maximumResolution_));
    if (held == resolution_)
        return;
    const unsigned old = resolution_;
    resolution_ = held;
    // Rebuilt before the announcement, so observers already find the new fftLength().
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
    // The render thread reads this atomic flag through isPink() instead of comparing a string that
    // the main thread may be changing.
    pink_.store(weighting == Names::weightings.first(), std::memory_order_relaxed);
    setAndAnnounce(weighting_, weighting, Key::weighting);
}

void SpectrumFrontEndTrace::rebuildTransform()
{
    // Planning happens here, before the analysis is held up.
    std::unique_ptr<SpectrumTransform> transform = SpectrumTransform::create(resolution_, windowType_);
    // If no transform could be made, the old one stays in use along with its length and layout.
    if (!transform)
        return;
    // The transform and the accumulator must agree on N, since gathered samples are written into
    // the transform by position.
    changeUnderTracesLock([&] {
        transform_.swap(transform);
        accumulator_.setLength(transform_->length());
    });
    // Called outside the lock, because a subclass's relayBands() takes it for itself.
    transformDidChange();
}

bool SpectrumFrontEndTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    // Comes first, so a failure leaves the rate and the layout as they were.
    if (!front_.makeSignalBuffer(maxFrames, error))
        return false;
    setSampleRate(sampleRate);
    changeUnderTracesLock([&] { accumulator_.setLength(fftLength()); });
    // The FFT is the same, but band layouts and averaging also depend on the sample rate.
    transformDidChange();
    return true;
}

bool SpectrumFrontEndTrace::uninitialize(ZEPErrorRef *)
{
    front_.releaseSignalBuffer();
    return true;
}

void SpectrumFrontEndTrace::clear()
{
    MeterTrace::clear();
    accumulator_.clear();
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
    front_.addProperties(properties);
    properties.insert(Key::resolution, qint64(resolution_));
    properties.insert(Key::windowType, windowType_);
    properties.insert(Key::weighting, weighting_);
    addKindProperties(properties);
    return properties;
}

void SpectrumFrontEndTrace::setProperties(const QVariantMap &properties)
{
    MeterTrace::setProperties(properties);
    front_.setProperties(properties);
    if (auto windowType = ZEPPlist::string(properties, {Key::windowType}))
        setWindowType(*windowType);
    if (auto resolution = ZEPPlist::integer(properties, {Key::resolution}))
        setResolution(*resolution);
    if (auto weighting = ZEPPlist::string(properties, {Key::weighting}))
        setWeighting(*weighting);
    // Comes last, so the subclass's settings meet the final FFT length. Front end keys missing
    // above leave their settings unchanged.
    setKindProperties(properties);
}
