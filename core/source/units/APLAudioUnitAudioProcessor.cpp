/*
 * Hosts one audio unit as a processor of the graph. setComponentWithType() makes the unit,
 * installs the render callback and lists its parameters; initializing then sets formats and
 * allocates the buffers that rendering uses. In render() the unit is asked for output and fetches
 * its input through renderCallbackFunction(), which leads to the input bus by way of the render
 * info kept for that call. A running sample time stamp, advanced by each render, is shared by the
 * normal, pre-roll and input paths. Parameter automation is worked out once per buffer, before the
 * unit renders it.
 */
#include "units/APLAudioUnitAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "foundation/text/ZEPFormat.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPAudioConnection.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPAudioComponentInstance.h"
#include "units/ZEPAudioUnitParameterListener.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cmath>

ZEP_REGISTER_PROCESSOR(APLAudioUnitAudioProcessor)

using namespace ZEPAudioUnit;

namespace {

constexpr ZEPAudioUnitRenderActionFlags noFlags = 0;

QString unitsLabel(quint32 unit)
{
    // A code without a case gives a null string, so the parameter's description carries an empty
    // label rather than an error.
    switch (unit) {
    case 3:
        return QStringLiteral("%");
    case 4:
        return QStringLiteral("s");
    case 6:
    case 15:
        return QStringLiteral("°");
    case 8:
        return QStringLiteral("Hz");
    case 9:
    case 20:
        return QStringLiteral("c");
    case 13:
        return QStringLiteral("dB");
    case 19:
        return QStringLiteral("m");
    case 21:
        return QStringLiteral("oct");
    case 22:
        return QStringLiteral("bpm");
    case 23:
        return QStringLiteral("bts");
    case 24:
        return QStringLiteral("ms");
    default:
        return QString();
    }
}

// The leading integer of a version text, as "12.3" -> 12.
quint32 leadingInteger(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    // Text without a leading digit, or a number beyond 32 bits, gives 0, since toUInt() returns 0
    // when it fails.
    return text.left(end).toUInt();
}

// Codes are stored as signed 32-bit numbers: 0xFFFFFFFF is stored as -1, and the cast to quint32
// in setSettings() turns -1 back into 0xFFFFFFFF. Dropping the inner cast would change what
// settings() writes for codes with the top bit set.
qint64 storedCode(quint32 code)
{
    return qint64(qint32(code));
}

} // namespace

APLAudioUnitAudioProcessor::APLAudioUnitAudioProcessor()
{
    // Of the time stamp only the sample time is marked valid, the one field the render paths count
    // up.
    audioUnitTimeStamp_.mFlags = SampleTimeValid;
}

APLAudioUnitAudioProcessor::~APLAudioUnitAudioProcessor()
{
    // Called explicitly so the teardown runs in the order disposeUnit() sets, whatever order the
    // members are declared in.
    disposeUnit();
    name_.clear();
    manufacturer_.clear();
}

void APLAudioUnitAudioProcessor::disposeUnit()
{
    // The listener goes first: it waits for a notification in progress.
    listener_.reset();
    audioUnit_.reset();
    // The wrapper was made over the record's memory, so it goes before the record.
    callbackWrapper_.reset();
    callbackRecord_.reset();
}

bool APLAudioUnitAudioProcessor::reportStatus(ZEPErrorRef *error, ZEPAudioUnitStatus status, const char *actionKey,
                                              const QString &identifier)
{
    // The action text is formatted with the identifier only when there is one and the caller wants
    // an error; otherwise the plain key is reported.
    if (identifier.isEmpty() || !error)
        return APLAudioUnitAudioProcessorError::report(error, status, actionKey);
    return APLAudioUnitAudioProcessorError::reportWithAction(
        error, status, ZEPStringWithFormat(ZEPLocalizedString(QString::fromLatin1(actionKey)), identifier));
}

bool APLAudioUnitAudioProcessor::setComponentWithType(quint32 type, quint32 subType, quint32 manufacturer,
                                                      ZEPErrorRef *error)
{
    // The unit's formats and the callback buffers belong to the current initialization, so the
    // component cannot be exchanged until uninitialize() has run.
    if (isInitialized())
        return ZEPAudioProcessorError::report(error, ZEPAudioProcessorError::Running,
                                              "APLAudioUnitAudioProcessor_action_buildingComponent");
    // The lookup comes before the disposal below, so an unknown component leaves the present unit
    // working. A failure after the disposal leaves the processor without a unit.
    const ZEPAudioComponent *component = ZEPAudioComponent::findNext(nullptr, {type, subType, manufacturer, 0, 0});
    if (!component)
        return reportStatus(error, APLAudioUnitAudioProcessorError::NoSuchComponent,
                            "APLAudioUnitAudioProcessor_action_findingComponent");
    // A second component replaces the first, which is disposed here.
    disposeUnit();
    std::unique_ptr<ZEPAudioComponentInstance> unit;
    if (ZEPAudioUnitStatus status = component->instanceNew(unit))
        return reportStatus(error, status, "APLAudioUnitAudioProcessor_action_buildingComponent");
    // Installing also lists the parameters, so they can be looked up by key as soon as this
    // returns true.
    if (!installUnit(std::move(unit), error))
        return false;
    audioUnitTimeStamp_ = {};
    audioUnitTimeStamp_.mFlags = SampleTimeValid;
    // A new component starts enabled; setSettings() therefore applies a stored "enabled" only
    // after this call.
    setEnabled(true);
    // No sample time in practice equals this, so the first running render that compensates latency
    // finds a mismatch and goes through preRoll().
    nextSampleTime_ = std::numeric_limits<qint64>::max();
    return true;
}

bool APLAudioUnitAudioProcessor::initWithComponent(quint32 type, quint32 subType, quint32 manufacturer,
                                                   ZEPErrorRef *error)
{
    return ZEPAudioProcessor::init(error) && setComponentWithType(type, subType, manufacturer, error);
}

float APLAudioUnitAudioProcessor::quality() const
{
    quint32 value = 0;
    // The unit's whole numbers from 0 to 127 stand for 0 to 1. A unit that cannot give the
    // property as a 32-bit value reads as 0.
    return getUnsignedIntValue(value, RenderQualityProperty, GlobalScope, 0) ? float(value) / 127.0f : 0.0f;
}

void APLAudioUnitAudioProcessor::setQuality(float quality)
{
    // A unit without a render quality keeps working as it does.
    (void)setUnsignedIntValue(quint32(quality * 127.0f), RenderQualityProperty, GlobalScope, 0);
}

// Configures the unit while it is still a local, and moves it into audioUnit_ only when the
// callback is accepted or not supported. On failure the unit is destroyed on return and the
// processor hosts nothing.
bool APLAudioUnitAudioProcessor::installUnit(std::unique_ptr<ZEPAudioComponentInstance> unit, ZEPErrorRef *error)
{
    const ZEPAUHostIdentifier host{QCoreApplication::organizationDomain(),
                                   leadingInteger(QCoreApplication::applicationVersion())};
    // Only informs the unit; one that does not ask for it ignores it.
    (void)unit->setProperty(HostIdentifierProperty, GlobalScope, 0, &host, sizeof host);

    // The unit keeps this as its callback context, so the processor must outlive it; disposeUnit()
    // in the destructor sees to that.
    const ZEPAURenderCallbackStruct callback{&renderCallbackFunction, this};
    if (ZEPAudioUnitStatus status =
            unit->setProperty(SetRenderCallbackProperty, InputScope, 0, &callback, sizeof callback);
        status && status != InvalidProperty)
        return reportStatus(error, status, "APLAudioUnitAudioProcessor_action_configuringComponent");
    // A unit without input (a generator) has no callback to install.

    audioUnit_ = std::move(unit);
    // The listener must exist before listParameters(), which registers each parameter with it, and
    // audioUnit_ must be set, as its pointer goes into each registration.
    listener_ = std::make_unique<ZEPAudioUnitParameterListener>(&listenerCallback, this);
    listParameters();
    return true;
}

// Asks for the size of the identifier list, then the list, then the info of each identifier, and
// builds one description per parameter name. The lookups by key, parameterDidChange() and
// prepareAutomationPass() all work from these descriptions. Failures are only logged, so a unit
// that cannot list its parameters is still hosted.
void APLAudioUnitAudioProcessor::listParameters()
{
    quint32 size = 0;
    if (ZEPAudioUnitStatus status =
            audioUnit_->getPropertyInfo(ParameterListProperty, GlobalScope, 0, &size, nullptr)) {
        qWarning().noquote() << ZEPStringWithFormat("Could not get parameter list info for %@: %d", name_, status);
        return;
    }
    const quint32 count = size / quint32(sizeof(ZEPAudioUnitParameterID));
    if (count == 0)
        return;
    std::vector<ZEPAudioUnitParameterID> identifiers(count);
    if (ZEPAudioUnitStatus status =
            audioUnit_->getProperty(ParameterListProperty, GlobalScope, 0, identifiers.data(), &size)) {
        qWarning().noquote() << ZEPStringWithFormat("get parameter list failed: %d", status);
        return;
    }
    QVariantMap descriptions;
    for (quint32 position = 0; position < count; ++position) {
        const ZEPAudioUnitParameterID identifier = identifiers[position];
        ZEPAudioUnitParameterInfo info;
        quint32 infoSize = sizeof info;
        if (ZEPAudioUnitStatus status =
                audioUnit_->getProperty(ParameterInfoProperty, GlobalScope, identifier, &info, &infoSize)) {
            qWarning().noquote() << ZEPStringWithFormat("%@: get parameter info for parameter %u failed: %d", name_,
                                                        position, status);
            // One parameter without info is skipped; the rest are still listed.
            continue;
        }
        // The fixed name array may be filled to its last byte without a terminator, so the length
        // is bounded by the array's size.
        const QString name = (info.flags & ParameterFlagHasCFNameString)
                                 ? info.cfNameString
                                 : QString::fromUtf8(info.name, qsizetype(qstrnlen(info.name, sizeof info.name)));
        // The name is the key, so of two parameters with one name the later description replaces
        // the earlier.
        descriptions.insert(name,
                            QVariantMap{{QStringLiteral("parameterID"), qint64(identifier)},
                                        {QStringLiteral("name"), name},
                                        {QStringLiteral("minimum"), double(info.minValue)},
                                        {QStringLiteral("maximum"), double(info.maxValue)},
                                        {QStringLiteral("units"), unitsLabel(info.unit)},
                                        {QStringLiteral("isGettable"), bool(info.flags & ParameterFlagIsReadable)},
                                        {QStringLiteral("isSettable"), bool(info.flags & ParameterFlagIsWritable)}});
        // The processor is passed as the object; listenerCallback() casts it back to find whom to
        // tell.
        listener_->addParameter(this, {audioUnit_.get(), identifier, GlobalScope, 0});
    }
    setParameters(descriptions);
}

// Gives 0 both without a unit and when the unit refuses, so a caller cannot tell a failure from a
// parameter that stands at 0.
float APLAudioUnitAudioProcessor::valueForParameter(ZEPAudioUnitParameterID parameter, ZEPAudioUnitScope scope,
                                                    ZEPAudioUnitElement element) const noexcept
{
    float value = 0;
    if (!audioUnit_ || audioUnit_->getParameter(parameter, scope, element, &value) != NoError)
        return 0;
    return value;
}

void APLAudioUnitAudioProcessor::setValue(float value, ZEPAudioUnitParameterID parameter, ZEPAudioUnitScope scope,
                                          ZEPAudioUnitElement element) noexcept
{
    // A value for a parameter the unit does not have changes nothing.
    if (audioUnit_)
        (void)audioUnit_->setParameter(parameter, scope, element, value, 0);
}

QVariant APLAudioUnitAudioProcessor::valueForParameterKey(const QString &key) const
{
    const QVariantMap description = descriptionOfParameterWithKey(key);
    const std::optional<qint64> identifier = ZEPPlist::integer(description, {QStringLiteral("parameterID")});
    // An unknown key gives an invalid variant, unlike a known parameter whose value is 0.
    if (!identifier)
        return {};
    return QVariant(valueForParameter(ZEPAudioUnitParameterID(*identifier), GlobalScope, 0));
}

void APLAudioUnitAudioProcessor::setValueForParameterKey(const QVariant &value, const QString &key)
{
    const QVariantMap description = descriptionOfParameterWithKey(key);
    const std::optional<qint64> identifier = ZEPPlist::integer(description, {QStringLiteral("parameterID")});
    bool isNumber = false;
    const float number = value.toFloat(&isNumber);
    // An unknown key or a value that does not convert to a float is ignored without an error; text
    // such as "0.5" does convert.
    if (identifier && isNumber)
        setValue(number, ZEPAudioUnitParameterID(*identifier), GlobalScope, 0);
}

// Finds the description that holds the identifier and announces the change under its name, the key
// the other lookups use. The walk stops at the first match; an identifier without a description is
// not announced.
void APLAudioUnitAudioProcessor::parameterDidChange(ZEPAudioUnitParameterID parameter)
{
    const QVariantMap &descriptions = parameters();
    for (auto entry = descriptions.cbegin(); entry != descriptions.cend(); ++entry) {
        const QVariantMap description = entry.value().toMap();
        const std::optional<qint64> identifier = ZEPPlist::integer(description, {QStringLiteral("parameterID")});
        if (!identifier || *identifier != qint64(parameter))
            continue;
        ZEPNotificationCenter::defaultCenter().post(
            QStringLiteral("ZEPAudioProcessorParameterDidChange"), this,
            {{QStringLiteral("parameterKey"), description.value(QStringLiteral("name"))}});
        return;
    }
}

void APLAudioUnitAudioProcessor::listenerCallback(void *, void *object, const ZEPAudioUnitParameter &parameter, float)
{
    // The object is the processor given to addParameter() in listParameters(); the first argument
    // is the same pointer and not needed.
    static_cast<APLAudioUnitAudioProcessor *>(object)->parameterDidChange(parameter.mParameterID);
}

// The unit calls this from within its own render to fetch input. The context is the processor
// given in installUnit(). It reports success even when it delivers silence, so missing input does
// not make the unit's render fail.
ZEPAudioUnitStatus APLAudioUnitAudioProcessor::renderCallbackFunction(void *refCon,
                                                                      ZEPAudioUnitRenderActionFlags *actionFlags,
                                                                      const ZEPAudioTimeStamp *, quint32, quint32,
                                                                      AudioBufferList *data)
{
    // Calls marking the time before or after a render ask for no audio, so the buffers are left
    // untouched.
    if (actionFlags && (*actionFlags & (PreRenderFlag | PostRenderFlag)))
        return NoError;
    auto *processor = static_cast<APLAudioUnitAudioProcessor *>(refCon);
    if (ZEPAudioBufferList *wrapper = processor->wrapCallbackBuffers(data)) {
        processor->renderCallback(*wrapper);
        return NoError;
    }
    // Buffers the wrapper cannot describe get silence.
    for (quint32 c = 0; data && c < data->mNumberBuffers; ++c)
        if (data->mBuffers[c].mData)
            std::fill_n(static_cast<char *>(data->mBuffers[c].mData), data->mBuffers[c].mDataByteSize, 0);
    return NoError;
}

// Fills the buffer from one of three sources: the buffer being processed while input() runs the
// unit, else the input bus with the render info of the current call, else silence. The first comes
// before the bus because input() is handed its audio and must not pull it from upstream.
void APLAudioUnitAudioProcessor::renderCallback(ZEPAudioBufferList &buffer)
{
    if (inputRenderBufferList_) {
        if (!buffer.copyBufferList(*inputRenderBufferList_))
            buffer.clear();
        return;
    }
    ZEPAudioInputBus *bus = inputBus();
    if (bus && renderCallbackInfo_)
        bus->render(buffer, *renderCallbackInfo_);
    else
        buffer.clear();
}

// Allocates ahead of rendering what wrapCallbackBuffers() needs, so that the callback itself
// allocates nothing. No channels or no frames is no error: the wrapper stays null, and the
// callback then delivers silence.
bool APLAudioUnitAudioProcessor::prepareCallbackWrapper(quint64 channels, quint64 maxFrames, ZEPErrorRef *error)
{
    callbackWrapper_.reset();
    callbackRecord_.reset();
    if (channels == 0 || maxFrames == 0)
        return true;
    callbackRecord_ = ZEPMakeAudioBufferList(quint32(channels));
    if (!callbackRecord_)
        return ZEPBufferListError::report(error, ZEPBufferListError::NoMemoryForChannels,
                                          "APLAudioUnitAudioProcessor_action_initializing");
    // Every entry starts on one scratch block of the largest size, so the
    // wrapper's capacity is that size; the callback then points the
    // entries at the unit's own buffers.
    callbackScratch_.assign(maxFrames, 0.0f);
    // One mono entry per channel. With 512 frames each entry spans 2048 bytes; the channels may
    // share the block because it serves only to set the size when the wrapper is made.
    for (quint32 c = 0; c < channels; ++c)
        callbackRecord_->mBuffers[c] = {1, quint32(maxFrames * sizeof(float)), callbackScratch_.data()};
    callbackWrapper_ = ZEPAudioBufferList::wrap(callbackRecord_.get(), error);
    return callbackWrapper_ != nullptr;
}

// Points the prepared record at the unit's buffers and gives the wrapper over it, without copying
// audio. The result is good for the current callback only, since the next one points the entries
// elsewhere.
ZEPAudioBufferList *APLAudioUnitAudioProcessor::wrapCallbackBuffers(AudioBufferList *data) noexcept
{
    // The record has a fixed number of entries, so a list with another number of channels cannot
    // be mapped onto it.
    if (!data || !callbackWrapper_ || data->mNumberBuffers != callbackRecord_->mNumberBuffers)
        return nullptr;
    for (quint32 c = 0; c < data->mNumberBuffers; ++c) {
        const AudioBuffer &buffer = data->mBuffers[c];
        // Each entry must be mono, have memory, match the first in size and fit the prepared
        // capacity. With room for 2048 bytes, two entries of 1024 pass, while 1024 beside 512 is
        // refused.
        if (buffer.mNumberChannels != 1 || !buffer.mData || buffer.mDataByteSize != data->mBuffers[0].mDataByteSize
            || buffer.mDataByteSize > callbackWrapper_->capacity())
            return nullptr;
    }
    // Copied only after every entry has passed, so a refused list leaves the record as it was.
    for (quint32 c = 0; c < data->mNumberBuffers; ++c)
        callbackRecord_->mBuffers[c] = data->mBuffers[c];
    return callbackWrapper_.get();
}

// Sets formats and slice size first and initializes last, since an audio unit allocates for its
// format and largest slice when it is initialized. Any failure goes through fail(), which
// uninitializes the unit, so the caller has nothing to undo.
bool APLAudioUnitAudioProcessor::configureUnit(const ZEPAudioStreamBasicDescription &output,
                                               const ZEPAudioStreamBasicDescription &input, quint64 maxFrames,
                                               ZEPErrorRef *error)
{
    auto fail = [&](ZEPAudioUnitStatus status, const char *actionKey, bool withIdentifier) {
        (void)audioUnit_->uninitialize(); // clean-up: the failure reported is the one that matters
        return reportStatus(error, status, actionKey, withIdentifier ? identifier() : QString());
    };
    if (ZEPAudioUnitStatus status =
            audioUnit_->setProperty(StreamFormatProperty, OutputScope, 0, &output, sizeof output))
        return fail(status, "APLAudioUnitAudioProcessor_action_configuringOutput", true);
    if (ZEPAudioUnitStatus status = audioUnit_->setProperty(StreamFormatProperty, InputScope, 0, &input, sizeof input);
        status && status != InvalidScope)
        return fail(status, "APLAudioUnitAudioProcessor_action_configuringInput", true);
    // Limited to the largest quint32 rather than wrapped, as a plain cast would turn 2^32 frames
    // into 0.
    const quint32 frames = quint32(std::min<quint64>(maxFrames, std::numeric_limits<quint32>::max()));
    if (ZEPAudioUnitStatus status =
            audioUnit_->setProperty(MaximumFramesPerSliceProperty, GlobalScope, 0, &frames, sizeof frames))
        return fail(status, "APLAudioUnitAudioProcessor_action_configuring", false);
    if (ZEPAudioUnitStatus status = audioUnit_->initialize())
        return fail(status, "APLAudioUnitAudioProcessor_action_initializing", false);
    return true;
}

// Makes the latency buffer for preRoll() and the callback wrapper, both sized by the output
// connection. It runs after configureUnit(), so each failure here has to uninitialize the unit
// again. Without output channels there is no latency buffer, and render() then does not
// compensate.
bool APLAudioUnitAudioProcessor::prepareRenderBuffers(quint64 inputMaxFrames, ZEPErrorRef *error)
{
    const ZEPAudioConnection *output = outputConnection();
    const quint64 channels = output ? output->numberOfChannels() : 0;
    const quint64 maxFrames = output ? output->maxFrames() : 0;
    latencyBuffer_.reset();
    if (channels > 0) {
        latencyBuffer_ = ZEPAudioBufferList::create(channels, maxFrames, error);
        if (!latencyBuffer_) {
            if (audioUnit_)
                (void)audioUnit_->uninitialize(); // clean-up: the error above is the one reported
            return false;
        }
    }
    // Room for the larger of the two sizes, because the unit may ask for more input frames than it
    // puts out: with 512 out and 1024 in, the wrapper is made for 1024.
    if (!prepareCallbackWrapper(channels, std::max(maxFrames, inputMaxFrames), error)) {
        latencyBuffer_.reset();
        if (audioUnit_)
            (void)audioUnit_->uninitialize(); // clean-up: the error above is the one reported
        return false;
    }
    // Comes last, when nothing can fail any more, and readies the lists that
    // renderAutomationsForRange() uses.
    prepareAutomationPass();
    return true;
}

bool APLAudioUnitAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    const ZEPAudioConnection *output = outputConnection();
    const quint64 channels = output ? output->numberOfChannels() : 0;
    const double rate = output ? output->sampleRate() : 0;
    // Without an output connection both numbers are 0 and the unit is not configured; this test is
    // also what allows output to be dereferenced inside the block.
    if (audioUnit_ && !(channels == 0 && rate == 0)) {
        const auto format = ZEPCanonicalStreamFormat(
            rate, quint32(channels), FormatFlagIsFloat | FormatFlagIsPacked | FormatFlagIsNonInterleaved);
        if (!configureUnit(format, format, output->maxFrames(), error))
            return false;
    }
    if (!prepareRenderBuffers(output ? output->maxFrames() : 0, error))
        return false;
    // In a pulled graph the format is settled from the output side, so the input connection
    // follows the output.
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    return true;
}

// The counterpart of initializeForRender() for audio that is pushed in: the format comes from the
// input connection, and the output connection follows it. No latency buffer is made, as input()
// does no pre-roll.
bool APLAudioUnitAudioProcessor::initializeForInput(ZEPErrorRef *error)
{
    const ZEPAudioConnection *input = inputConnection();
    if (audioUnit_) {
        const auto format =
            ZEPCanonicalStreamFormat(input ? input->sampleRate() : 0, quint32(input ? input->numberOfChannels() : 0),
                                     FormatFlagIsFloat | FormatFlagIsNonInterleaved);
        if (!configureUnit(format, format, input ? input->maxFrames() : 0, error))
            return false;
    }
    if (ZEPAudioConnection *output = outputConnection())
        output->conformToConnection(input);
    prepareAutomationPass();
    return true;
}

bool APLAudioUnitAudioProcessor::uninitialize(ZEPErrorRef *error)
{
    // A unit that refuses ends the call here, before the latency buffer and the base class's state
    // are given up.
    if (audioUnit_)
        if (ZEPAudioUnitStatus status = audioUnit_->uninitialize())
            return reportStatus(error, status, "APLAudioUnitAudioProcessor_action_uninitializing");
    latencyBuffer_.reset();
    return ZEPAudioProcessor::uninitialize(error);
}

bool APLAudioUnitAudioProcessor::reset(ZEPErrorRef *error)
{
    if (audioUnit_)
        if (ZEPAudioUnitStatus status = audioUnit_->reset(GlobalScope, 0))
            return reportStatus(error, status, "APLAudioUnitAudioProcessor_action_resetting");
    // Set back only after the unit has accepted the reset, so its clock and its state start over
    // together.
    audioUnitTimeStamp_.mSampleTime = 0;
    return true;
}

// Gives the unit's latency in whole frames at the output's sample rate, and 0 whenever it cannot
// be known: disabled, no unit, no property or no output connection.
quint64 APLAudioUnitAudioProcessor::latency() const
{
    if (!isEnabled() || !audioUnit_)
        return 0;
    double seconds = 0;
    if (!getDoubleValue(seconds, LatencyProperty, GlobalScope, 0))
        return 0;
    const ZEPAudioConnection *output = outputConnection();
    const double frames = seconds * (output ? output->sampleRate() : 0);
    // The property is in seconds: 0.25 s at 48000 Hz gives 12000 frames, and a fraction of a frame
    // is cut off. A negative, infinite or NaN result gives 0 rather than an undefined cast.
    return frames > 0 && std::isfinite(frames) ? quint64(frames) : 0;
}

// Renders one buffer in a fixed order: pre-roll if needed, shift the sample time for the latency,
// set automated parameters, run the unit, restore the sample time. A disabled or missing unit
// passes the input bus straight through.
void APLAudioUnitAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    // Set before the unit runs, because the callback made during its render has no other way to
    // reach this info.
    renderCallbackInfo_ = &info;
    const quint64 frames = buffer.frames();
    if (!isEnabled() || !audioUnit_) {
        if (ZEPAudioInputBus *bus = inputBus())
            bus->render(buffer, info);
        else
            buffer.clear();
        // The unit's clock goes on while it is bypassed, so it does not jump back when enabled
        // again.
        audioUnitTimeStamp_.mSampleTime += double(frames);
        return;
    }
    const quint64 latencyFrames = latency();
    // Without a latency buffer there is nothing to pre-roll into, so there
    // is no compensation (a pre-roll would never end).
    const bool compensating = isLatencyCompensationEnabled() && latencyFrames > 0 && latencyBuffer_;
    if (compensating) {
        // Pre-rolls only on a break: when the time is not the one the last buffer led to, after a
        // seek for instance, or when the unit's latency has changed.
        if (info.isRunning() && (info.sampleTime() != nextSampleTime_ || latencyFrames != lastLatency_))
            preRoll(info, latencyFrames);
        // Input is fetched ahead by the latency so that the delayed output lines up. With a
        // latency of 512 and the next time at 1000, upstream is asked for 1512; after 256 frames
        // the next time is 1256, and a buffer starting there needs no pre-roll.
        info.pushSampleTime(nextSampleTime_ + qint64(latencyFrames));
        if (info.isRunning())
            nextSampleTime_ += qint64(frames);
    }
    // Goes before the unit's render so the values hold for this buffer, and after the push above
    // so that they belong to the shifted input time while compensating.
    if (info.isRunning())
        renderAutomationsForRange(info.sampleTime(), frames);
    ZEPAudioUnitRenderActionFlags flags = renderActionFlags();
    if (audioUnit_->render(&flags, &audioUnitTimeStamp_, 0, quint32(frames), buffer.audioBufferList()) != NoError)
        buffer.clear(); // silence rather than what a failed render left
    // Tied to the same condition as the push, so that upstream and later processors get the info
    // back with its own time.
    if (compensating)
        info.popSampleTime();
    audioUnitTimeStamp_.mSampleTime += double(frames);
}

// Runs the unit over the first latencyFrames of input and drops the output, which is only the
// unit's delay. From time 1000 with a latency of 512 it consumes frames 1000 to 1511, so the
// render that follows goes on at 1512. The caller must have checked that latencyBuffer_ exists.
void APLAudioUnitAudioProcessor::preRoll(ZEPAudioStreamRenderInfo &info, quint64 latencyFrames) noexcept
{
    // Restarts the expected time at the present position; render() adds the latency to it right
    // after this returns.
    nextSampleTime_ = info.sampleTime();
    info.pushSampleTime(nextSampleTime_);
    const quint64 capacity = latencyBuffer_->frameCapacity();
    // Works in pieces of the buffer's capacity: 1200 frames with a capacity of 512 go as 512, 512
    // and 176. The capacity test keeps an empty buffer from looping forever.
    for (quint64 remaining = latencyFrames; remaining > 0 && capacity > 0;) {
        const quint64 chunk = std::min(remaining, capacity);
        (void)latencyBuffer_->setFrames(chunk); // at most the capacity
        ZEPAudioUnitRenderActionFlags flags = noFlags;
        // The pre-rolled audio is thrown away, failed or not.
        (void)audioUnit_->render(&flags, &audioUnitTimeStamp_, 0, quint32(chunk), latencyBuffer_->audioBufferList());
        audioUnitTimeStamp_.mSampleTime += double(chunk);
        // Upstream reads its position from info, so it has to move on with each piece or the same
        // input would be fetched again.
        info.setSampleTime(info.sampleTime() + qint64(chunk));
        remaining -= chunk;
    }
    // Remembered so that render() pre-rolls again only when the latency differs from this.
    lastLatency_ = latencyFrames;
    info.popSampleTime();
}

// Processes pushed audio in place: the unit renders into the very buffer that came in, which then
// goes on to the output bus. When disabled or without a unit, the buffer goes on unchanged.
void APLAudioUnitAudioProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    renderCallbackInfo_ = &info;
    if (isEnabled() && audioUnit_) {
        // Tells renderCallback() to take this buffer as the source instead of the input bus. It is
        // cleared right after the render, as the buffer belongs to the caller and a later pull
        // must use the bus.
        inputRenderBufferList_ = &buffer;
        ZEPAudioUnitRenderActionFlags flags = noFlags;
        if (audioUnit_->render(&flags, &audioUnitTimeStamp_, 0, quint32(buffer.frames()), buffer.audioBufferList())
            != NoError)
            buffer.clear(); // silence rather than what a failed render left
        inputRenderBufferList_ = nullptr;
    }
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(buffer, info);
    audioUnitTimeStamp_.mSampleTime += double(buffer.frames());
}

// Done on initializing so that the render path needs neither an allocation nor a walk through
// variant maps: it reserves one scratch slot per automation and copies the parameter identifiers
// into a flat list of keys.
void APLAudioUnitAudioProcessor::prepareAutomationPass()
{
    automationScratch_.clear();
    automationScratch_.reserve(automations().size());
    parameterIDs_.clear();
    const QVariantMap &descriptions = parameters();
    for (auto entry = descriptions.cbegin(); entry != descriptions.cend(); ++entry)
        if (auto identifier = ZEPPlist::integer(entry.value().toMap(), {QStringLiteral("parameterID")}))
            parameterIDs_.emplace_back(entry.key(), ZEPAudioUnitParameterID(*identifier));
}

const ZEPAudioUnitParameterID *APLAudioUnitAudioProcessor::parameterIDForKey(const QString &key) const noexcept
{
    // A linear search over the list made by prepareAutomationPass(); null for a key the unit had
    // no parameter for at that time.
    for (const auto &[name, identifier] : parameterIDs_)
        if (name == key)
            return &identifier;
    return nullptr;
}

// Collects the enabled automations, sorts them by key and then by location, and hands each run of
// one key to renderAutomations(). Every automated parameter thus gets one value per buffer.
void APLAudioUnitAudioProcessor::renderAutomationsForRange(qint64 location, quint64 length) noexcept
{
    const auto &all = automations();
    // The list must not change while the graph runs; a longer list than
    // the one prepared for is left alone rather than allocated for.
    if (all.empty() || all.size() > automationScratch_.capacity())
        return;
    // Clearing keeps the reserved capacity, so the push_back() calls below do not allocate.
    automationScratch_.clear();
    for (const auto &automation : all)
        if (automation->isEnabled())
            automationScratch_.push_back(automation.get());
    std::sort(automationScratch_.begin(), automationScratch_.end(),
              [](const ZEPAudioAutomation *a, const ZEPAudioAutomation *b) {
                  const int order = a->parameterKey().compare(b->parameterKey());
                  return order != 0 ? order < 0 : a->location() < b->location();
              });
    std::size_t groupStart = 0;
    // Runs one step past the end so that the last group is handed on too. Sorted keys gain, gain,
    // pan give the groups 0 to 1 at i = 2 and 2 to 2 at i = 3.
    for (std::size_t i = 1; i <= automationScratch_.size(); ++i) {
        if (i < automationScratch_.size()
            && automationScratch_[i]->parameterKey() == automationScratch_[groupStart]->parameterKey())
            continue;
        renderAutomations(automationScratch_.data() + groupStart, i - groupStart, location, length);
        groupStart = i;
    }
}

// Works out the one value a parameter has for the range and sets it on the unit. The group must
// share one key and be sorted by location, because a later automation overrides the value left by
// an earlier one. Locations and lengths of automations are in seconds, the range is in frames.
void APLAudioUnitAudioProcessor::renderAutomations(ZEPAudioAutomation *const *group, std::size_t count, qint64 location,
                                                   quint64 length) noexcept
{
    const ZEPAudioConnection *output = outputConnection();
    const double rate = output ? output->sampleRate() : 0;
    if (count == 0 || rate <= 0)
        return;
    const double start = double(location) / rate;
    const double end = start + double(length) / rate;
    const qint64 rangeEnd = location + qint64(length);
    // Before the first automation begins, the parameter already stands at that automation's
    // starting value.
    float value = group[0]->valueForLocation(group[0]->location());
    for (std::size_t i = 0; i < count; ++i) {
        const ZEPAudioAutomation &a = *group[i];
        const qint64 aLocation = std::llround(rate * a.location());
        const qint64 aEnd = aLocation + std::llround(rate * a.length());
        // Half-open ranges: an automation that ends on the first frame of the range no longer
        // intersects and counts as past.
        const bool intersects = std::max(aLocation, location) < std::min(aEnd, rangeEnd);
        if (intersects) {
            // One already under way is read at the start of the range; one that begins within it
            // leaves the value so far. At 48000 Hz, an automation from 1 s to 3 s is read at 2 s
            // for a range from frame 96000.
            if (a.location() < start || a.location() > end)
                value = a.valueForLocation(start);
        } else if (aEnd <= location) {
            // A past automation leaves its end value in force: the one from 1 s to 3 s still gives
            // its value at 3 s for a range from frame 144000 on.
            value = a.valueForLocation(a.location() + a.length());
        }
    }
    if (const ZEPAudioUnitParameterID *identifier = parameterIDForKey(group[0]->parameterKey()))
        (void)audioUnit_->setParameter(*identifier, GlobalScope, 0, value, 0); // a refused value changes nothing
}

QVariantMap APLAudioUnitAudioProcessor::settings() const
{
    QVariantMap settings = ZEPAudioProcessor::settings();
    if (!audioUnit_)
        return settings; // nothing hosted: no component keys
    const ZEPAudioComponentDescription &d = audioUnit_->component().description();
    settings.insert(QStringLiteral("componentType"), storedCode(d.componentType));
    settings.insert(QStringLiteral("componentSubType"), storedCode(d.componentSubType));
    settings.insert(QStringLiteral("componentManufacturer"), storedCode(d.componentManufacturer));
    // Null means the text was never set and leaves the key out; an empty text that was set is
    // still stored.
    if (!name_.isNull())
        settings.insert(QStringLiteral("name"), name_);
    if (!manufacturer_.isNull())
        settings.insert(QStringLiteral("manufacturer"), manufacturer_);
    settings.insert(QStringLiteral("enabled"), isEnabled());
    // The class info property is exchanged as a QVariantMap by address, here and in setSettings(),
    // so the size passed is that of the map object and not of its contents.
    QVariantMap state;
    quint32 size = sizeof state;
    if (audioUnit_->getProperty(ClassInfoProperty, GlobalScope, 0, &state, &size) == NoError)
        settings.insert(QStringLiteral("parameters"), state);
    return settings;
}

// Restores in the order the parts depend on each other: base settings, component, names and
// enabled state, then the unit's own state, which needs the unit. A failure on the way leaves the
// earlier parts applied.
bool APLAudioUnitAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::setSettings(settings, error))
        return false;
    const auto type = ZEPPlist::integer(settings, {QStringLiteral("componentType")});
    const auto subType = ZEPPlist::integer(settings, {QStringLiteral("componentSubType")});
    const auto manufacturer = ZEPPlist::integer(settings, {QStringLiteral("componentManufacturer")});
    // Only all three codes together name a component; if one is missing, the present unit stays.
    if (type && subType && manufacturer
        && !setComponentWithType(quint32(*type), quint32(*subType), quint32(*manufacturer), error))
        return false;
    if (auto name = ZEPPlist::string(settings, {QStringLiteral("name")}))
        name_ = *name;
    if (auto maker = ZEPPlist::string(settings, {QStringLiteral("manufacturer")}))
        manufacturer_ = *maker;
    if (auto enabled = ZEPPlist::boolean(settings, {QStringLiteral("enabled")}))
        setEnabled(*enabled);
    if (auto state = ZEPPlist::dictionary(settings, {QStringLiteral("parameters")})) {
        const ZEPAudioUnitStatus status =
            audioUnit_ ? audioUnit_->setProperty(ClassInfoProperty, GlobalScope, 0, &*state, sizeof *state)
                       : Uninitialized;
        if (status)
            return reportStatus(error, status, "APLAudioUnitAudioProcessor_action_settingParameters");
    }
    return true;
}

QString APLAudioUnitAudioProcessor::description() const
{
    return ZEPStringWithFormat("APLAudioUnitProcessor hosting %@ by %@", name_, manufacturer_);
}

bool APLAudioUnitAudioProcessor::propertySize(quint32 &size, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                              ZEPAudioUnitElement element, ZEPErrorRef *error) const
{
    if (!audioUnit_)
        return reportStatus(error, Uninitialized, "APLAudioUnitAudioProcessor_action_gettingPropertyInfo");
    if (ZEPAudioUnitStatus status = audioUnit_->getPropertyInfo(property, scope, element, &size, nullptr))
        return reportStatus(error, status, "APLAudioUnitAudioProcessor_action_gettingPropertyInfo");
    return true;
}

// Reads a property whose type is known. The size is asked for first and must match exactly,
// because the unit writes through the bare pointer: an 8-byte property read into a quint32 would
// overrun it.
template <class T>
bool APLAudioUnitAudioProcessor::getFixedSizeValue(T &value, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                   ZEPAudioUnitElement element, ZEPErrorRef *error) const
{
    quint32 size = 0;
    if (!propertySize(size, property, scope, element, error))
        return false;
    if (size != sizeof value)
        return reportStatus(error, APLAudioUnitAudioProcessorError::UnexpectedPropertySize,
                            "APLAudioUnitAudioProcessor_action_gettingPropertyInfo");
    if (ZEPAudioUnitStatus status = audioUnit_->getProperty(property, scope, element, &value, &size))
        return reportStatus(error, status, "APLAudioUnitAudioProcessor_action_gettingProperty");
    return true;
}

bool APLAudioUnitAudioProcessor::getUnsignedIntValue(quint32 &value, ZEPAudioUnitPropertyID property,
                                                     ZEPAudioUnitScope scope, ZEPAudioUnitElement element,
                                                     ZEPErrorRef *error) const
{
    return getFixedSizeValue(value, property, scope, element, error);
}

bool APLAudioUnitAudioProcessor::setUnsignedIntValue(quint32 value, ZEPAudioUnitPropertyID property,
                                                     ZEPAudioUnitScope scope, ZEPAudioUnitElement element,
                                                     ZEPErrorRef *error)
{
    // Without a unit the write fails as uninitialized, so callers get an error and not a crash.
    const ZEPAudioUnitStatus status =
        audioUnit_ ? audioUnit_->setProperty(property, scope, element, &value, sizeof value) : Uninitialized;
    return status ? reportStatus(error, status, "APLAudioUnitAudioProcessor_action_settingProperty") : true;
}

bool APLAudioUnitAudioProcessor::getDoubleValue(double &value, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                ZEPAudioUnitElement element, ZEPErrorRef *error) const
{
    return getFixedSizeValue(value, property, scope, element, error);
}

// Reads a property of unknown layout as raw bytes, sized by what the unit reports.
bool APLAudioUnitAudioProcessor::getData(QByteArray &data, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                         ZEPAudioUnitElement element, ZEPErrorRef *error) const
{
    quint32 size = 0;
    if (!propertySize(size, property, scope, element, error))
        return false;
    data = QByteArray(qsizetype(size), '\0');
    // An empty property is a success with empty data; the unit is not asked to fill a buffer of no
    // bytes.
    if (size == 0)
        return true;
    if (ZEPAudioUnitStatus status = audioUnit_->getProperty(property, scope, element, data.data(), &size))
        return reportStatus(error, status, "APLAudioUnitAudioProcessor_action_gettingProperty");
    return true;
}

// Pulls input on a clock of the caller's own, for units that consume input at another rate than
// they put out. The clock is kept between calls and moves by the frames actually pulled.
void APLAudioUnitAudioProcessor::pullWithClock(UpstreamClock &clock, float rate, ZEPAudioBufferList &buffer)
{
    ZEPAudioStreamRenderInfo *info = renderCallbackInfo();
    // Without render info there is no time to shift, so the input is fetched as it is.
    if (!info) {
        APLAudioUnitAudioProcessor::renderCallback(buffer);
        return;
    }
    if (clock.firstRender) {
        // Only the first pull derives its time from the graph: at 1000 with a rate of 1.5 it
        // starts at 1500. After 512 frames the next pull is at 2012, whatever the graph's time
        // says, so upstream sees an unbroken run.
        clock.sampleTime = qint64(double(info->sampleTime()) * double(rate));
        clock.firstRender = false;
    }
    info->pushSampleTime(clock.sampleTime);
    // The qualified call runs this class's renderCallback() without virtual dispatch, so an
    // override that calls pullWithClock() does not re-enter itself.
    APLAudioUnitAudioProcessor::renderCallback(buffer);
    info->popSampleTime();
    clock.sampleTime += qint64(buffer.frames());
}
