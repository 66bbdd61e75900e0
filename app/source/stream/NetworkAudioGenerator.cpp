/*
 * Hosts a network-receive audio unit as a source in the graph. init makes the unit and must
 * succeed before the other calls that use it; initializeForRender then sets the format and starts
 * it, and render pulls blocks from it, with silence when it fails. A refused format fails the
 * graph, while a failed start is only kept in startFailure_. The unit itself holds the
 * configuration, so settings reads it from there and setSettings writes it back.
 */
#include "stream/NetworkAudioGenerator.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPFormat.h"
#include "graph/ZEPAudioConnection.h"
#include "network/ZEPNetworkError.h"
#include "units/APLAudioUnitAudioProcessor.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPAudioComponentInstance.h"
#include "units/ZEPNetworkReceiveAudioUnit.h"
#include "units/ZEPNetworkReceiveLog.h"

#include <algorithm>
#include <cerrno>
#include <limits>

ZEP_REGISTER_PROCESSOR(NetworkAudioGenerator)

using namespace ZEPAudioUnit;

namespace {

const QString configurationKey = QStringLiteral("configuration");
constexpr ZEPAudioComponentDescription networkReceiveDescription{TypeGenerator, ZEPFourCharCode("nrcv"),
                                                                 ManufacturerBuiltIn, 0, 0};

// Larger values stop at 4294967295 instead of wrapping: a plain cast would turn 4294967296 into 0.
quint32 clampedToUInt32(quint64 value) noexcept
{
    return quint32(std::min<quint64>(value, std::numeric_limits<quint32>::max()));
}

} // namespace

NetworkAudioGenerator::NetworkAudioGenerator() = default;
NetworkAudioGenerator::~NetworkAudioGenerator() = default;

bool NetworkAudioGenerator::init(ZEPErrorRef *error)
{
    if (!ZEPAudioGenerator::init(error))
        return false;
    const ZEPAudioComponent *component = ZEPAudioComponent::findNext(nullptr, networkReceiveDescription);
    if (!component)
        return APLAudioUnitAudioProcessor::reportStatus(error, APLAudioUnitAudioProcessorError::NoSuchComponent,
                                                        "APLAudioUnitAudioProcessor_action_findingComponent");
    // Held locally until the instance is made, so a failure leaves audioUnit_ as it was.
    std::unique_ptr<ZEPAudioComponentInstance> unit;
    if (ZEPAudioUnitStatus status = component->instanceNew(unit))
        return APLAudioUnitAudioProcessor::reportStatus(error, status,
                                                        "APLAudioUnitAudioProcessor_action_buildingComponent");
    audioUnit_ = std::move(unit);
    // Only this type of unit can feed the log; with another type the generator works without one.
    if (const auto *receiver = dynamic_cast<const ZEPNetworkReceiveAudioUnit *>(audioUnit_.get()))
        receiveLog_ = std::make_unique<ZEPNetworkReceiveLog>(*receiver);
    audioUnitTimeStamp_ = {};
    // Only the sample time is marked valid. It starts at 0 here and is not reset by a later
    // initializeForRender, so the unit's time runs on across restarts of the graph.
    audioUnitTimeStamp_.mFlags = SampleTimeValid;
    audioUnitTimeStamp_.mSampleTime = 0;
    return true;
}

// Sets the format on the unit's output and then the largest block for the whole unit.
// initializeForRender calls this before it initialises the unit, and the first refusal ends it, so
// the block size may be left unset.
bool NetworkAudioGenerator::configureUnit(double sampleRate, quint64 channels, quint64 maxFrames, ZEPErrorRef *error)
{
    const auto format = ZEPCanonicalStreamFormat(sampleRate, clampedToUInt32(channels),
                                                 FormatFlagIsFloat | FormatFlagIsPacked | FormatFlagIsNonInterleaved);
    if (ZEPAudioUnitStatus status =
            audioUnit_->setProperty(StreamFormatProperty, OutputScope, 0, &format, sizeof format))
        return APLAudioUnitAudioProcessor::reportStatus(
            error, status, "APLAudioUnitAudioProcessor_action_configuringOutput", identifier());
    const quint32 frames = clampedToUInt32(maxFrames);
    if (ZEPAudioUnitStatus status =
            audioUnit_->setProperty(MaximumFramesPerSliceProperty, GlobalScope, 0, &frames, sizeof frames))
        return APLAudioUnitAudioProcessor::reportStatus(error, status, "APLAudioUnitAudioProcessor_action_configuring");
    return true;
}

// A property that cannot be read also gives 0, so callers cannot tell that case from a unit
// without an error.
qint32 NetworkAudioGenerator::unitReceiveError() const
{
    qint32 systemError = 0;
    quint32 size = sizeof systemError;
    return audioUnit_->getProperty(ZEPNetworkReceiveAudioUnit::ReceiveErrorProperty, GlobalScope, 0, &systemError,
                                   &size)
                   == NoError
               ? systemError
               : 0;
}

bool NetworkAudioGenerator::reportUnitFailure(ZEPErrorRef *error, ZEPAudioUnitStatus status,
                                              const char *actionKey) const
{
    // A null error skips the query and leaves through reportStatus, so error is not null where it
    // is assigned below.
    const qint32 systemError = error ? unitReceiveError() : 0;
    if (systemError == 0)
        return APLAudioUnitAudioProcessor::reportStatus(error, status, actionKey);
    QString reason = ZEPNetworkSocketFailure::reason(systemError);
    // A taken port gets its own text with the port number, read back from the configuration the
    // unit holds now. The number is 0 when the configuration has no port.
    if (systemError == EADDRINUSE) {
        const qint64 port = settings().value(configurationKey).toMap().value(QStringLiteral("port")).toLongLong();
        reason = ZEPStringWithFormat(
            ZEPLocalizedString(QStringLiteral("NetworkAudioGenerator_failureReason_portTaken")), port);
    }
    *error = ZEPError::errorWithReason<APLAudioUnitAudioProcessorError>(
        status, ZEPLocalizedString(QString::fromLatin1(actionKey)), reason);
    return false;
}

bool NetworkAudioGenerator::initializeForRender(ZEPErrorRef *error)
{
    // Cleared before anything else, so a failure from an earlier start is not told again after
    // this one.
    startFailure_.reset();
    const ZEPAudioConnection *output = outputConnection();
    const quint64 channels = output ? output->numberOfChannels() : 0;
    const double sampleRate = output ? output->sampleRate() : 0;
    // The stream has not given the source a format yet.
    if (channels == 0 && sampleRate == 0)
        return true;
    // The output connection exists here: without one, channels and rate are both 0 and the method
    // has already returned.
    if (!configureUnit(sampleRate, channels, output->maxFrames(), error)) {
        (void)audioUnit_->uninitialize(); // clean-up: the error above is the one reported
        return false;
    }
    // Left out rather than failing the graph: an uninitialised unit
    // renders nothing, and `render` plays silence for it.
    if (ZEPAudioUnitStatus status = audioUnit_->initialize())
        (void)reportUnitFailure(&startFailure_, status, "APLAudioUnitAudioProcessor_action_initializing");
    // True even after a failed start. The caller's error is left alone in that case, and
    // startFailure_ is the only sign of it.
    return true;
}

// Being initialised is not enough, since the unit can also hold a receive error; both are asked
// afresh on each call.
bool NetworkAudioGenerator::receives() const
{
    return audioUnit_->isInitialized() && unitReceiveError() == 0;
}

void NetworkAudioGenerator::setConfigurationListener(std::function<void()> listener)
{
    // Before init, or with another type of unit, the cast gives null and the listener is dropped,
    // not kept for later.
    if (auto *unit = dynamic_cast<ZEPNetworkReceiveAudioUnit *>(audioUnit_.get()))
        unit->setConfigurationListener(std::move(listener));
}

bool NetworkAudioGenerator::uninitialize(ZEPErrorRef *error)
{
    startFailure_.reset();
    // A unit that refuses ends the call here, and the base class is then not uninitialised.
    if (ZEPAudioUnitStatus status = audioUnit_->uninitialize())
        return APLAudioUnitAudioProcessor::reportStatus(error, status,
                                                        "APLAudioUnitAudioProcessor_action_uninitializing");
    return ZEPAudioGenerator::uninitialize(error);
}

void NetworkAudioGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &)
{
    const quint64 frames = buffer.frames();
    ZEPAudioUnitRenderActionFlags flags = 0;
    // A unit that cannot render (not initialised, a block it was not
    // configured for) leaves the buffer as it was: play silence instead.
    if (audioUnit_->render(&flags, &audioUnitTimeStamp_, 0, clampedToUInt32(frames), buffer.audioBufferList()))
        buffer.clear();
    // Advances after silent blocks too, so the unit's time keeps step with the frames asked for:
    // blocks of 512 frames start at 0, 512 and 1024.
    audioUnitTimeStamp_.mSampleTime += double(frames);
}

QVariantMap NetworkAudioGenerator::settings() const
{
    QVariantMap settings = ZEPAudioGenerator::settings();
    QVariantMap configuration;
    // The property passes the map object itself, so the size is that of a QVariantMap and not of
    // its contents. When the unit does not give it, the key is left out.
    quint32 size = sizeof configuration;
    if (audioUnit_->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &configuration,
                                &size)
        == NoError)
        settings.insert(configurationKey, configuration);
    return settings;
}

// The unit comes first: if it refuses the configuration, the base settings are not applied either.
// Settings without a configuration dictionary leave the unit untouched and go straight to the base
// class.
bool NetworkAudioGenerator::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (const auto configuration = ZEPPlist::dictionary(settings, {configurationKey}))
        if (ZEPAudioUnitStatus status = audioUnit_->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty,
                                                                GlobalScope, 0, &*configuration, sizeof *configuration))
            return reportUnitFailure(error, status, "APLAudioUnitAudioProcessor_action_settingProperty");
    return ZEPAudioGenerator::setSettings(settings, error);
}
