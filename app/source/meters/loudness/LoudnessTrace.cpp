#include "meters/loudness/LoudnessTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/ZEPPropertyList.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <array>

namespace {

const MeterSettingsProvider *loudnessSettings() noexcept
{
    return MeterSettingsProvider::shared();
}

} // namespace

LoudnessTrace::LoudnessTrace(const QString &defaultGradient) : measurement_(Names::measurements.first())
{
    if (const MeterSettingsProvider *lookup = loudnessSettings()) {
        bundle_ = lookup->bundleForBundleDescriptor({{QStringLiteral("description"), QStringLiteral("stereo")}});
        gradient_ = lookup->gradientForIdentifier(defaultGradient);
    }
}

LoudnessTrace::~LoudnessTrace() = default;

std::optional<ZEPLoudnessMeasurement::Kind> LoudnessTrace::kindNamed(const QString &name) noexcept
{
    static constexpr std::array kinds{ZEPLoudnessMeasurement::Kind::Momentary, ZEPLoudnessMeasurement::Kind::ShortTerm,
                                      ZEPLoudnessMeasurement::Kind::Integrated};
    const qsizetype index = Names::measurements.indexOf(name);
    if (index < 0)
        return std::nullopt;
    return kinds[size_t(index)];
}

template <class T>
void LoudnessTrace::swapUnderLock(std::shared_ptr<T> &field, std::shared_ptr<T> replacement)
{
    changeUnderTracesLock([&] { field.swap(replacement); });
}

void LoudnessTrace::setBundle(const std::shared_ptr<Bundle> &bundle)
{
    setAndAnnounce(bundle_, bundle, Key::bundle,
                   [this](const std::function<void()> &assign) { changeUnderTracesLock(assign); });
}

void LoudnessTrace::setGradient(const std::shared_ptr<Gradient> &gradient)
{
    setAndAnnounce(gradient_, gradient, Key::gradient,
                   [this](const std::function<void()> &assign) { changeUnderTracesLock(assign); });
}

void LoudnessTrace::setMeasurement(const QString &measurement)
{
    const std::optional<ZEPLoudnessMeasurement::Kind> kind = kindNamed(measurement);
    if (!kind || measurement == measurement_)
        return;
    setAndAnnounce(measurement_, measurement, Key::measurement, [this, kind](const std::function<void()> &assign) {
        changeUnderTracesLock([&] {
            assign();
            kind_.store(*kind, std::memory_order_relaxed);
            if (measurer_)
                measurer_->restartWindow();
        });
    });
}

void LoudnessTrace::clear()
{
    MeterTrace::clear();
    if (measurer_)
        measurer_->clear();
    publish(ZEPLoudnessMeasurement::nothingMeasured);
}

bool LoudnessTrace::initializeForSampleRate(double sampleRate, quint64, ZEPErrorRef *)
{
    setSampleRate(sampleRate);
    auto measurer = std::make_shared<ZEPLoudnessMeasurement>();
    // A rate the measurement cannot take measures nothing; the graph runs on.
    if (!measurer->prepare(sampleRate))
        measurer.reset();
    changeUnderTracesLock([&] {
        measurer_.swap(measurer);
        publish(ZEPLoudnessMeasurement::nothingMeasured);
    });
    return true;
}

bool LoudnessTrace::uninitialize(ZEPErrorRef *)
{
    changeUnderTracesLock([this] { publish(ZEPLoudnessMeasurement::nothingMeasured); });
    swapUnderLock(measurer_, std::shared_ptr<ZEPLoudnessMeasurement>());
    return true;
}

void LoudnessTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    ZEPLoudnessMeasurement *measurer = measurer_.get();
    if (!measurer)
        return;
    std::array<const float *, ZEPLoudnessMeasurement::maximumPositions> positions{};
    size_t count = 0;
    if (const Bundle *bundle = bundle_.get(); bundle && bundle->isAvailable()) {
        const auto reading = bundle->readChannelIndexes();
        for (const quint64 index : reading.value()) {
            if (count == positions.size())
                break;
            if (index < block.numberOfChannels())
                positions[count++] = block.channel(index);
        }
    }
    measurer->analyze(std::span<const float *const>(positions.data(), count), block.frames(),
                      kind_.load(std::memory_order_relaxed), [this, measurer] { didStep(measurer->value()); });
    publish(measurer->value());
}

QVariantMap LoudnessTrace::properties() const
{
    QVariantMap properties = MeterTrace::properties();
    properties.insert(Key::bundle, BundleDescriptor::descriptorForBundle(bundle_.get()));
    properties.insert(Key::measurement, measurement_);
    if (gradient_)
        properties.insert(Key::gradient, gradient_->identifier());
    return properties;
}

void LoudnessTrace::setProperties(const QVariantMap &properties)
{
    MeterTrace::setProperties(properties);
    const MeterSettingsProvider *lookup = loudnessSettings();
    if (auto descriptor = ZEPPlist::dictionary(properties, {Key::bundle}))
        setBundle(lookup ? lookup->bundleForBundleDescriptor(*descriptor) : nullptr);
    if (auto measurement = ZEPPlist::string(properties, {Key::measurement}))
        setMeasurement(*measurement);
    if (auto number = ZEPPlist::integer(properties, {Key::legacyMeasurement});
        number && *number >= 0 && *number < Names::measurements.size())
        setMeasurement(Names::measurements[qsizetype(*number)]);
    if (auto identifier = ZEPPlist::string(properties, {Key::gradient}))
        setGradient(lookup ? lookup->gradientForIdentifier(*identifier) : nullptr);
}
