/*
 * Measures a bundle's loudness by feeding hop sums from a stream, shared with a sibling trace
 * where one matches, into this trace's own reading. `initializeForSampleRate` makes both,
 * `analyze` feeds the reading and publishes its value, and `uninitialize` lets both go.
 * Replacements are made before the traces lock is taken and only swapped in under it, so the
 * render thread sees stream and cursor change together.
 */
#include "meters/loudness/LoudnessTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/model/Meter.h"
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

// Starts with the first name, "momentary", which matches the initial value of `kind_`; the two
// must agree, since `setMeasurement` ignores a name that is already set. Without a provider the
// bundle and gradient stay null.
LoudnessTrace::LoudnessTrace(const QString &defaultGradient) : measurement_(Names::measurements.first())
{
    if (const MeterSettingsProvider *lookup = loudnessSettings()) {
        bundle_ = lookup->bundleForBundleDescriptor({{QStringLiteral("description"), QStringLiteral("stereo")}});
        gradient_ = lookup->gradientForIdentifier(defaultGradient);
    }
}

LoudnessTrace::~LoudnessTrace() = default;

std::optional<ZEPLoudnessReading::Kind> LoudnessTrace::kindNamed(const QString &name) noexcept
{
    // In the order of `Names::measurements`, whose index picks the kind: "shortTerm" is at 1 and
    // gives ShortTerm. A name added there needs its kind here, or the index runs past the array.
    static constexpr std::array kinds{ZEPLoudnessReading::Kind::Momentary, ZEPLoudnessReading::Kind::ShortTerm,
                                      ZEPLoudnessReading::Kind::Integrated};
    const qsizetype index = Names::measurements.indexOf(name);
    if (index < 0)
        return std::nullopt;
    return kinds[size_t(index)];
}

std::shared_ptr<LoudnessHopStream> LoudnessTrace::streamFor(const std::shared_ptr<Bundle> &bundle,
                                                            double sampleRate) const
{
    // A sibling matches by the same bundle object and exactly the same rate. This trace's own
    // stream is not considered, so with no sibling to share, initializing again starts a fresh
    // one.
    if (const Meter *owner = meter())
        for (const auto &trace : owner->traces())
            if (const auto *sibling = dynamic_cast<const LoudnessTrace *>(trace.get());
                sibling && sibling != this && sibling->stream_ && sibling->stream_->bundle() == bundle
                && sibling->stream_->sampleRate() == sampleRate)
                return sibling->stream_;
    auto stream = std::make_shared<LoudnessHopStream>(bundle);
    if (!stream->prepare(sampleRate))
        return nullptr;
    return stream;
}

void LoudnessTrace::setBundle(const std::shared_ptr<Bundle> &bundle)
{
    // A prepared trace moves to the new bundle's stream; the old one is let
    // go after the lock.
    std::shared_ptr<LoudnessHopStream> stream = stream_ ? streamFor(bundle, stream_->sampleRate()) : nullptr;
    setAndAnnounce(bundle_, bundle, Key::bundle, [this, &stream](const std::function<void()> &assign) {
        changeUnderTracesLock([&] {
            assign();
            stream_.swap(stream);
            // The old cursor counts the frames and hops of the old stream and means nothing in
            // another, so it is taken anew under the same lock.
            if (stream_)
                cursor_ = stream_->cursorAtNextHop();
        });
    });
}

void LoudnessTrace::setGradient(const std::shared_ptr<Gradient> &gradient)
{
    setAndAnnounce(gradient_, gradient, Key::gradient,
                   [this](const std::function<void()> &assign) { changeUnderTracesLock(assign); });
}

void LoudnessTrace::setMeasurement(const QString &measurement)
{
    const std::optional<ZEPLoudnessReading::Kind> kind = kindNamed(measurement);
    // Both cases return before the lock, so choosing the current measurement again does not
    // restart its window.
    if (!kind || measurement == measurement_)
        return;
    setAndAnnounce(measurement_, measurement, Key::measurement, [this, kind](const std::function<void()> &assign) {
        changeUnderTracesLock([&] {
            assign();
            // Stored together with the window's restart under the lock, so no block is measured as
            // the new kind over the old window.
            kind_.store(*kind, std::memory_order_relaxed);
            if (reading_)
                reading_->restartWindow();
        });
    });
}

void LoudnessTrace::chooseMeasurement(const QString &measurement)
{
    // Decided before `setMeasurement` replaces `measurement_`, which still names the old default
    // here. A trace with the momentary default name takes the short-term one when "shortTerm" is
    // chosen; a name of the user's own stays.
    const bool nameFollows = name() == defaultName(measurement_)
                             || name() == ZEPLocalizedString(className() + QStringLiteral("_newTraceName"));
    setMeasurement(measurement);
    // A refused measurement leaves `measurement_` as it was, and the name with it.
    if (nameFollows && measurement_ == measurement)
        setName(defaultName(measurement));
}

QString LoudnessTrace::defaultName(const QString &measurement)
{
    return ZEPLocalizedString(QStringLiteral("LoudnessTrace_name_") + measurement);
}

void LoudnessTrace::clear()
{
    MeterTrace::clear();
    if (reading_)
        reading_->clear();
    // The stream runs on for the siblings, so only this trace's cursor moves. With hops 0 to 9
    // done and hop 10 under way, reading goes on at hop 11, because hop 10 holds audio from before
    // the clear.
    if (stream_)
        cursor_ = stream_->cursorAtNextHop();
    publish(ZEPLoudnessReading::nothingMeasured);
}

bool LoudnessTrace::initializeForSampleRate(double sampleRate, quint64, ZEPErrorRef *)
{
    setSampleRate(sampleRate);
    // A rate the measurement cannot take measures nothing; the graph runs on.
    std::shared_ptr<LoudnessHopStream> stream = streamFor(bundle_, sampleRate);
    std::shared_ptr<ZEPLoudnessReading> reading;
    if (stream) {
        reading = std::make_shared<ZEPLoudnessReading>();
        reading->prepare(stream->hopFrames());
    }
    // The locals take the old stream and reading in exchange and release them after the lock, on
    // return. For a refused rate both locals are null, which turns `analyze` off.
    changeUnderTracesLock([&] {
        stream_.swap(stream);
        reading_.swap(reading);
        if (stream_)
            cursor_ = stream_->cursorAtNextHop();
        publish(ZEPLoudnessReading::nothingMeasured);
    });
    return true;
}

bool LoudnessTrace::uninitialize(ZEPErrorRef *)
{
    std::shared_ptr<LoudnessHopStream> stream;
    std::shared_ptr<ZEPLoudnessReading> reading;
    // Swapping in null makes `analyze` return at once. A stream that siblings share lives on
    // through their pointers.
    changeUnderTracesLock([&] {
        stream_.swap(stream);
        reading_.swap(reading);
        publish(ZEPLoudnessReading::nothingMeasured);
    });
    return true;
}

void LoudnessTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    // Plain pointers are enough: the traces lock is held for the whole call, so no setter can swap
    // the objects away meanwhile.
    LoudnessHopStream *stream = stream_.get();
    ZEPLoudnessReading *reading = reading_.get();
    if (!stream || !reading)
        return;
    const ZEPLoudnessReading::Kind kind = kind_.load(std::memory_order_relaxed);
    stream->read(block, cursor_, [this, reading, kind](double hopSum) {
        reading->addHop(hopSum, kind);
        // Called for each hop, while the value is published once per block: a block that finishes
        // two hops gives two steps and one published result.
        didStep(reading->value());
    });
    publish(reading->value());
}

QVariantMap LoudnessTrace::properties() const
{
    QVariantMap properties = MeterTrace::properties();
    properties.insert(Key::bundle, BundleDescriptor::descriptorForBundle(bundle_.get()));
    properties.insert(Key::measurement, measurement_);
    // Without a gradient the key is left out, and `setProperties` leaves a setting alone when its
    // key is absent.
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
    // Read after the newer key and so overrides it: "momentary" there and 2 here end as
    // "integrated". A number outside 0 to 2 changes nothing.
    if (auto number = ZEPPlist::integer(properties, {Key::legacyMeasurement});
        number && *number >= 0 && *number < Names::measurements.size())
        setMeasurement(Names::measurements[qsizetype(*number)]);
    if (auto identifier = ZEPPlist::string(properties, {Key::gradient}))
        setGradient(lookup ? lookup->gradientForIdentifier(*identifier) : nullptr);
}
