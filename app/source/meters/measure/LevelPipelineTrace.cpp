/*
 * Measures each block of a signal, smooths it with a ballistic and publishes one level for
 * display. The render thread enters through takeSignal, which counts the block and calls measure;
 * the chosen measurement then decides between following the RMS sample by sample and stepping the
 * old value once. The block counter, peak time and RMS state are plain fields, kept consistent by
 * the traces lock, while the value and the parsed measurement are atomics.
 */
#include "meters/measure/LevelPipelineTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/LegacyNames.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <numbers>

LevelPipelineTrace::LevelPipelineTrace(const QString &defaultBallistic, const QString &defaultGradient)
{
    // Inside a constructor this reaches this class's version, not a subclass's override. It sets
    // the name and its parsed form together.
    setMeasurement(QStringLiteral("peak"));
    // Without a provider both settings stay null, and the trace then reads 0 until it is given a
    // ballistic.
    if (const MeterSettingsProvider *provider = MeterSettingsProvider::shared()) {
        ballistic_ = provider->ballisticForIdentifier(defaultBallistic);
        gradient_ = provider->gradientForIdentifier(defaultGradient);
    }
}

LevelPipelineTrace::~LevelPipelineTrace() = default;

void LevelPipelineTrace::setBallistic(const std::shared_ptr<Ballistic> &ballistic)
{
    setAndAnnounce(ballistic_, ballistic, Key::ballistic, underTracesLock());
}

void LevelPipelineTrace::setGradient(const std::shared_ptr<Gradient> &gradient)
{
    setAndAnnounce(gradient_, gradient, Key::gradient, underTracesLock());
}

void LevelPipelineTrace::setMeasurement(const QString &measurement)
{
    // The render thread reads this parsed form and not the string, which may be changing on the
    // main thread. It is stored before the announcement, so observers find both in step.
    parsedMeasurement_.store(ZEPLevelMeasurements::named(measurement), std::memory_order_relaxed);
    setAndAnnounce(measurement_, measurement, Key::measurement);
}

void LevelPipelineTrace::clear()
{
    BundleSignalTrace::clear();
    value_.store(0.0f, std::memory_order_relaxed);
    peakTime_ = 0;
    rms_ = {};
    clearState();
}

void LevelPipelineTrace::measure(ZEPAudioBufferList &analysis, double interval) noexcept
{
    setValue(smoothedMeasurement(analysis, interval));
}

float LevelPipelineTrace::smoothedMeasurement(ZEPAudioBufferList &analysis, double interval) noexcept
{
    const TraceBuffer::Measurement measurement = parsedMeasurement();
    const bool rms = measurement == TraceBuffer::Measurement::RMS;
    // Peak and the remaining measurements, an instant ballistic and a missing one take the span
    // reading, which leaves the RMS state untouched.
    if (!ballistic_ || !(rms || measurement == TraceBuffer::Measurement::AES17) || ballistic_->isInstant())
        return smoothedSpanMeasurement(analysis, interval);
    // What it read before another reading took over is no start.
    if (rmsBlock_ + 1 != blocks_)
        rms_ = {};
    rmsBlock_ = blocks_;
    // The factor of √2 is the AES17 convention: a full-scale sine has an RMS of about 0.707 and so
    // reads 1.
    return ballistic_->rmsValue(analysis, interval, rms ? 1.0 : std::numbers::sqrt2, peakTime_, rms_);
}

float LevelPipelineTrace::smoothedSpanMeasurement(ZEPAudioBufferList &analysis, double interval) noexcept
{
    if (!ballistic_)
        return 0.0f;
    const TraceBuffer::Measurement measurement = parsedMeasurement();
    // A peak needs the samples themselves, so the whole buffer goes to the ballistic rather than
    // one measured number.
    if (measurement == TraceBuffer::Measurement::Peak)
        return ballistic_->valueForOldValue(floatValue(), analysis, interval, peakTime_);
    const float measured = TraceBuffer::valueForMeasurement(analysis, measurement);
    return ballistic_->valueForOldValue(floatValue(), measured, interval, peakTime_);
}

QVariantMap LevelPipelineTrace::properties() const
{
    QVariantMap properties = BundleSignalTrace::properties();
    properties.insert(Key::measurement, measurement_);
    if (ballistic_)
        properties.insert(Key::ballistic, ballistic_->identifier());
    if (gradient_)
        properties.insert(Key::gradient, gradient_->identifier());
    return properties;
}

void LevelPipelineTrace::setProperties(const QVariantMap &properties)
{
    // The signal's keys touch none of the fields read below.
    BundleSignalTrace::setProperties(properties);
    if (auto measurement = ZEPPlist::string(properties, {Key::measurement}))
        setMeasurement(*measurement);
    if (auto measurement = LegacyNames::nameForInteger(properties, Key::legacyMeasurement, legacyMeasurements()))
        setMeasurement(*measurement);
    const MeterSettingsProvider *lookup = MeterSettingsProvider::shared();
    // With no key the ballistic stays as it is; with a key but no provider it becomes null.
    if (auto identifier = ZEPPlist::string(properties, {Key::ballistic, Key::legacyBallistic}))
        setBallistic(lookup ? lookup->ballisticForIdentifier(*identifier) : nullptr);
    if (auto identifier = ZEPPlist::string(properties, {Key::gradient}))
        setGradient(lookup ? lookup->gradientForIdentifier(*identifier) : nullptr);
}
