/*
 * Carries the behaviour that audio units share: properties looked up by identifier, a fixed table
 * of parameters, a state dictionary for saving and restoring, and the way from a host's render
 * call to the subclass's DSP. Formats and slice size are set first; initialize() then checks them,
 * lets the subclass prepare and raises initialized_, which freezes those settings and opens
 * render(). render() validates the host's buffers and hands them to renderFrames(), from where a
 * subclass can fetch input with pullInput(). Parameters bypass that sequence: each has an atomic
 * value and an atomic change count, so a set stores, counts and wakes the listener thread without
 * a lock.
 */
#include "units/ZEPAudioComponentInstance.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPAudioUnitParameterListener.h"
#include "units/ZEPAudioUnitViewRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ZEPAudioUnit;

namespace {

// Inclusive bound: acceptsFormat() takes 64 channels and refuses 65.
constexpr quint32 maximumChannels = 64;

// Checks the space a caller gave for a property value of type T.
template <class T>
ZEPAudioUnitStatus fits(const quint32 *size) noexcept
{
    // A null size counts as no space. For a quint32 value, a size of 3 gives ParameterError, while
    // 4 or 8 gives NoError.
    return size && *size >= sizeof(T) ? NoError : ParameterError;
}

// Assigns through T's own operator=, so `data` must be non-null and point to a constructed T; for
// a QVariantMap, raw memory will not do. When the space is too small, neither `data` nor `size` is
// touched.
template <class T>
ZEPAudioUnitStatus put(void *data, quint32 *size, const T &value)
{
    if (ZEPAudioUnitStatus status = fits<T>(size))
        return status;
    *static_cast<T *>(data) = value;
    *size = sizeof(T);
    return NoError;
}

// Returns the caller's own memory, not a copy, so the pointer is good only during the call. A
// larger size is accepted and the excess ignored.
template <class T>
const T *take(const void *data, quint32 size) noexcept
{
    return data && size >= sizeof(T) ? static_cast<const T *>(data) : nullptr;
}

} // namespace

// The byte sizes describe one channel, because non-interleaved audio has a buffer per channel: two
// channels still give 4 bytes per frame, not 8. Flags are stored unchecked, so these sizes fit
// only callers that pass the non-interleaved flag.
ZEPAudioStreamBasicDescription ZEPCanonicalStreamFormat(double sampleRate, quint32 channels, quint32 flags) noexcept
{
    ZEPAudioStreamBasicDescription format;
    format.mSampleRate = sampleRate;
    format.mFormatID = LinearPCMFormat;
    format.mFormatFlags = flags;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

// Kept behind a unique_ptr because atomics cannot be moved, which growth of the vector would
// otherwise require.
struct ZEPAudioComponentInstance::Parameter
{
    ParameterDeclaration declaration;
    std::atomic<float> value;
    // Counts announcements rather than distinct values. It may wrap around, so compare it for
    // inequality only.
    std::atomic<quint32> serial{0};
};

// The output format is copied from the input format, which relies on inputFormat_ being declared
// first in the class. Both sides therefore start out equal and pass checkFormats().
ZEPAudioComponentInstance::ZEPAudioComponentInstance(const ZEPAudioComponent &component)
    : component_(component),
      inputFormat_(
          ZEPCanonicalStreamFormat(44100, 2, FormatFlagIsFloat | FormatFlagIsPacked | FormatFlagIsNonInterleaved)),
      outputFormat_(inputFormat_)
{
}

ZEPAudioComponentInstance::~ZEPAudioComponentInstance()
{
    // The listener thread may be reading this unit's parameters, so its registrations must go
    // before the members do. The subclass part is already destroyed here; the notifier's reads
    // stay valid because they use non-virtual methods and base members only.
    ZEPAudioUnitParameterListener::forgetUnit(this);
}

// Meant for construction only: findParameter() walks the vector without a lock, so it must not
// grow once other threads can reach the unit.
void ZEPAudioComponentInstance::declareParameters(std::initializer_list<ParameterDeclaration> parameters)
{
    for (const ParameterDeclaration &declaration : parameters) {
        auto parameter = std::make_unique<Parameter>();
        parameter->declaration = declaration;
        // Stored as declared, without clamping, so the default has to lie within the declared
        // range.
        parameter->value.store(declaration.defaultValue);
        parameters_.push_back(std::move(parameter));
    }
}

ZEPAudioComponentInstance::Parameter *
ZEPAudioComponentInstance::findParameter(ZEPAudioUnitParameterID identifier) const noexcept
{
    // The first match wins; with a duplicate identifier, the later declaration could never be
    // reached.
    for (const auto &parameter : parameters_)
        if (parameter->declaration.identifier == identifier)
            return parameter.get();
    return nullptr;
}

float ZEPAudioComponentInstance::parameter(ZEPAudioUnitParameterID identifier) const noexcept
{
    const Parameter *found = findParameter(identifier);
    return found ? found->value.load(std::memory_order_relaxed) : 0.0f;
}

// Skips the range, the writable flag and parameterDidChange(), so an override of that hook can
// publish linked parameters without calling itself again.
void ZEPAudioComponentInstance::publishParameter(ZEPAudioUnitParameterID identifier, float value) noexcept
{
    Parameter *found = findParameter(identifier);
    // The exchange stores the value and yields the old one in a single step. An unchanged value is
    // not announced: a meter that publishes 0.5 for ten slices wakes listeners once.
    if (!found || found->value.exchange(value, std::memory_order_relaxed) == value)
        return;
    // The release makes the new value visible to whoever reads this count through
    // parameterSerial(), so the value has to be stored first.
    found->serial.fetch_add(1, std::memory_order_release);
    ZEPAudioUnitParameterListener::parameterChanged();
}

quint32 ZEPAudioComponentInstance::parameterSerial(ZEPAudioUnitParameterID identifier) const noexcept
{
    const Parameter *found = findParameter(identifier);
    // Pairs with the release increments: a value read after this count is at least as new as the
    // count says.
    return found ? found->serial.load(std::memory_order_acquire) : 0;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::getParameter(ZEPAudioUnitParameterID identifier, ZEPAudioUnitScope scope,
                                                           ZEPAudioUnitElement element, float *value) const noexcept
{
    if (scope != GlobalScope)
        return InvalidScope;
    if (element != 0)
        return InvalidElement;
    const Parameter *found = findParameter(identifier);
    // A null result pointer is reported with the same status as an unknown identifier.
    if (!found || !value)
        return InvalidParameter;
    *value = found->value.load(std::memory_order_relaxed);
    return NoError;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::setParameter(ZEPAudioUnitParameterID identifier, ZEPAudioUnitScope scope,
                                                           ZEPAudioUnitElement element, float value, quint32) noexcept
{
    if (scope != GlobalScope)
        return InvalidScope;
    if (element != 0)
        return InvalidElement;
    Parameter *found = findParameter(identifier);
    // NaN has to be caught here because std::clamp would let it through. Infinities are refused
    // too, not clamped, whereas a finite 35 in a range of -20 to 20 is stored as 20.
    if (!found || !found->declaration.writable || !std::isfinite(value))
        return InvalidParameter;
    // Every set is announced, also one that keeps the value: listeners
    // hear what a host asked for.
    found->value.store(std::clamp(value, found->declaration.minimum, found->declaration.maximum),
                       std::memory_order_relaxed);
    found->serial.fetch_add(1, std::memory_order_release);
    // Runs after the store, so an override reads the clamped value through parameter(). It runs on
    // the caller's thread, possibly the render thread, and so must neither block nor allocate.
    parameterDidChange(identifier);
    ZEPAudioUnitParameterListener::parameterChanged();
    return NoError;
}

// The parameter identifier arrives in the property's element argument, not as an index into the
// list.
ZEPAudioUnitStatus ZEPAudioComponentInstance::fillParameterInfo(ZEPAudioUnitElement identifier,
                                                                ZEPAudioUnitParameterInfo &info) const
{
    const Parameter *found = findParameter(identifier);
    if (!found)
        return InvalidParameter;
    const ParameterDeclaration &d = found->declaration;
    info = {};
    // The structure was just cleared, so copying at most one byte less than the array leaves the
    // terminator in place. Longer names are cut here, but cfNameString keeps them whole.
    std::strncpy(info.name, d.name, sizeof info.name - 1);
    info.cfNameString = QString::fromUtf8(d.name);
    info.unit = d.unit;
    info.minValue = d.minimum;
    info.maxValue = d.maximum;
    info.defaultValue = d.defaultValue;
    info.flags = ParameterFlagHasCFNameString | ParameterFlagIsReadable | (d.writable ? ParameterFlagIsWritable : 0);
    return NoError;
}

bool ZEPAudioComponentInstance::acceptsFormat(ZEPAudioUnitScope,
                                              const ZEPAudioStreamBasicDescription &format) const noexcept
{
    // Both bits must be present; other bits, such as the packed flag, are free to differ.
    const quint32 required = FormatFlagIsFloat | FormatFlagIsNonInterleaved;
    return format.mFormatID == LinearPCMFormat && (format.mFormatFlags & required) == required
           && format.mBitsPerChannel == 32 && format.mBytesPerFrame == 4 && format.mFramesPerPacket == 1
           && format.mChannelsPerFrame >= 1 && format.mChannelsPerFrame <= maximumChannels
           && std::isfinite(format.mSampleRate) && format.mSampleRate > 0;
}

// Without an input, inputFormat_ just keeps its initial 44100 Hz stereo, so comparing it would
// wrongly refuse a 48000 Hz generator. With an input, 44100 in and 48000 out gives
// FormatNotSupported unless a subclass overrides this.
ZEPAudioUnitStatus ZEPAudioComponentInstance::checkFormats() const noexcept
{
    if (hasInput()
        && (inputFormat_.mChannelsPerFrame != outputFormat_.mChannelsPerFrame
            || inputFormat_.mSampleRate != outputFormat_.mSampleRate))
        return FormatNotSupported;
    return NoError;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::setStreamFormat(ZEPAudioUnitScope scope,
                                                              const ZEPAudioStreamBasicDescription &format)
{
    if (scope != InputScope && scope != OutputScope)
        return InvalidScope;
    if (scope == InputScope && !hasInput())
        return InvalidScope;
    if (!acceptsFormat(scope, format))
        return FormatNotSupported;
    // The DSP state and render()'s buffer check depend on these formats, so a host must
    // uninitialize before changing one. The two scopes are set one at a time and may disagree
    // until initialize() compares them.
    if (initialized_)
        return Initialized;
    (scope == InputScope ? inputFormat_ : outputFormat_) = format;
    return NoError;
}

// Both result pointers are optional. A host can ask here for the size to allocate before it calls
// getProperty().
ZEPAudioUnitStatus ZEPAudioComponentInstance::getPropertyInfo(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                              ZEPAudioUnitElement element, quint32 *size,
                                                              bool *writable) const
{
    quint32 bytes = 0;
    bool canWrite = true;
    switch (property) {
    case ClassInfoProperty:
        // The size of the map object itself, not of its contents; the value is handed over by
        // assignment.
        bytes = sizeof(QVariantMap);
        break;
    case ParameterListProperty:
        if (scope != GlobalScope)
            return InvalidScope;
        bytes = quint32(parameters_.size() * sizeof(ZEPAudioUnitParameterID));
        canWrite = false;
        break;
    case ParameterInfoProperty:
        if (!findParameter(element))
            return InvalidParameter;
        bytes = sizeof(ZEPAudioUnitParameterInfo);
        canWrite = false;
        break;
    case StreamFormatProperty:
        bytes = sizeof(ZEPAudioStreamBasicDescription);
        break;
    case LatencyProperty:
        bytes = sizeof(double);
        canWrite = false;
        break;
    case MaximumFramesPerSliceProperty:
        bytes = sizeof(quint32);
        break;
    case SetRenderCallbackProperty:
        if (!hasInput())
            return InvalidProperty;
        bytes = sizeof(ZEPAURenderCallbackStruct);
        break;
    case RenderQualityProperty:
        bytes = sizeof(quint32);
        break;
    case HostIdentifierProperty:
        bytes = sizeof(ZEPAUHostIdentifier);
        break;
    case ConfigurationViewProperty:
        if (!ZEPAudioUnitViewRegistry::factory(*this).makeView)
            return InvalidProperty;
        bytes = sizeof(ZEPAudioUnitViewFactory);
        canWrite = false;
        break;
    default:
        // The unit fills in both results itself. Overrides must cope with null pointers, since the
        // host's go straight through and getProperty() passes null for `writable`.
        return unitPropertyInfo(property, scope, size, writable);
    }
    if (size)
        *size = bytes;
    if (writable)
        *writable = canWrite;
    return NoError;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::getProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                          ZEPAudioUnitElement element, void *data, quint32 *size) const
{
    if (!data || !size)
        return ParameterError;
    switch (property) {
    case ClassInfoProperty:
        return put(data, size, classInfo());
    case ParameterListProperty: {
        const quint32 bytes = quint32(parameters_.size() * sizeof(ZEPAudioUnitParameterID));
        if (*size < bytes)
            return ParameterError;
        // Identifiers are written in declaration order, and the space for the whole list was
        // checked above, so a short buffer gets nothing rather than a partial list.
        auto *identifiers = static_cast<ZEPAudioUnitParameterID *>(data);
        for (const auto &parameter : parameters_)
            *identifiers++ = parameter->declaration.identifier;
        *size = bytes;
        return NoError;
    }
    case ParameterInfoProperty: {
        if (ZEPAudioUnitStatus status = fits<ZEPAudioUnitParameterInfo>(size))
            return status;
        *size = sizeof(ZEPAudioUnitParameterInfo);
        return fillParameterInfo(element, *static_cast<ZEPAudioUnitParameterInfo *>(data));
    }
    case StreamFormatProperty:
        if (scope == InputScope && hasInput())
            return put(data, size, inputFormat_);
        if (scope == OutputScope)
            return put(data, size, outputFormat_);
        return InvalidScope;
    case LatencyProperty:
        return put(data, size, latencySeconds());
    case MaximumFramesPerSliceProperty:
        return put(data, size, maximumFramesPerSlice_);
    case SetRenderCallbackProperty:
        return hasInput() ? put(data, size, renderCallback_) : InvalidProperty;
    case RenderQualityProperty:
        return put(data, size, renderQuality());
    case HostIdentifierProperty:
        return put(data, size, hostIdentifier_);
    case ConfigurationViewProperty: {
        const ZEPAudioUnitViewFactory factory = ZEPAudioUnitViewRegistry::factory(*this);
        return factory.makeView ? put(data, size, factory) : InvalidProperty;
    }
    default: {
        quint32 bytes = 0;
        // getUnitProperty() is given no size, so the unit's own size is fetched and compared with
        // the caller's space before anything is written.
        if (ZEPAudioUnitStatus status = unitPropertyInfo(property, scope, &bytes, nullptr))
            return status;
        if (*size < bytes)
            return ParameterError;
        *size = bytes;
        return getUnitProperty(property, scope, data);
    }
    }
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::setProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                          ZEPAudioUnitElement element, const void *data, quint32 size)
{
    switch (property) {
    case ClassInfoProperty: {
        const auto *info = take<QVariantMap>(data, size);
        return info ? setClassInfo(*info) : ParameterError;
    }
    case StreamFormatProperty: {
        if (element != 0)
            return InvalidElement;
        const auto *format = take<ZEPAudioStreamBasicDescription>(data, size);
        return format ? setStreamFormat(scope, *format) : ParameterError;
    }
    case MaximumFramesPerSliceProperty: {
        const auto *frames = take<quint32>(data, size);
        // A zero limit would make render() refuse every slice that contains frames.
        if (!frames || *frames == 0)
            return ParameterError;
        // A subclass can size its buffers from this limit in willInitialize(), so it stays put
        // until the unit is uninitialized.
        if (initialized_)
            return Initialized;
        maximumFramesPerSlice_ = *frames;
        return NoError;
    }
    case SetRenderCallbackProperty: {
        const auto *callback = take<ZEPAURenderCallbackStruct>(data, size);
        if (!hasInput())
            return InvalidProperty;
        if (!callback)
            return ParameterError;
        // A structure with a null inputProc is accepted and disconnects the input: pullInput()
        // then returns NoConnection.
        renderCallback_ = *callback;
        return NoError;
    }
    case RenderQualityProperty: {
        const auto *quality = take<quint32>(data, size);
        if (!quality)
            return ParameterError;
        // Values above the top of the scale are lowered, not refused: 200 is stored as 127.
        renderQuality_.store(std::min<quint32>(*quality, 127), std::memory_order_relaxed);
        return NoError;
    }
    case HostIdentifierProperty: {
        const auto *host = take<ZEPAUHostIdentifier>(data, size);
        if (!host)
            return ParameterError;
        hostIdentifier_ = *host;
        return NoError;
    }
    case ParameterListProperty:
    case ParameterInfoProperty:
    case LatencyProperty:
        // Known but read-only properties get their own status, so hosts can tell them from
        // properties the unit does not have.
        return PropertyNotWritable;
    case ConfigurationViewProperty:
        return ZEPAudioUnitViewRegistry::factory(*this).makeView ? PropertyNotWritable : InvalidProperty;
    default:
        return setUnitProperty(property, scope, data, size);
    }
}

// Parameters are keyed by their identifier in decimal, and read-only ones are left out because the
// unit computes them itself.
QVariantMap ZEPAudioComponentInstance::classInfo() const
{
    const ZEPAudioComponentDescription &d = component_.description();
    QVariantMap values;
    for (const auto &parameter : parameters_)
        if (parameter->declaration.writable)
            values.insert(QString::number(parameter->declaration.identifier),
                          double(parameter->value.load(std::memory_order_relaxed)));
    // The codes go through qint32 and are stored signed: 0xFFFFFFFF becomes -1. setClassInfo()
    // casts back to quint32 before comparing.
    QVariantMap info{{QStringLiteral("version"), qint64(0)},
                     {QStringLiteral("type"), qint64(qint32(d.componentType))},
                     {QStringLiteral("subtype"), qint64(qint32(d.componentSubType))},
                     {QStringLiteral("manufacturer"), qint64(qint32(d.componentManufacturer))},
                     {QStringLiteral("name"), component_.name()},
                     {QStringLiteral("parameters"), values}};
    const QVariantMap own = configuration();
    // Without this key, setClassInfo() does not call setConfiguration(), so restoring such a state
    // leaves the unit's configuration as it is.
    if (!own.isEmpty())
        info.insert(QStringLiteral("configuration"), own);
    return info;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::setClassInfo(const QVariantMap &info)
{
    // A state of another kind of unit is refused whole.
    const ZEPAudioComponentDescription &d = component_.description();
    const std::pair<const char *, quint32> identity[] = {
        {"type", d.componentType}, {"subtype", d.componentSubType}, {"manufacturer", d.componentManufacturer}};
    for (const auto &[key, code] : identity) {
        const std::optional<qint64> stored = ZEPPlist::integer(info, {QString::fromLatin1(key)});
        // Only a code that is present and different causes refusal; a dictionary that lacks one of
        // the keys passes this check.
        if (stored && quint32(*stored) != code)
            return InvalidPropertyValue;
    }
    // The configuration goes first, so if the unit refuses it, no parameter has been set yet.
    if (const auto own = ZEPPlist::dictionary(info, {QStringLiteral("configuration")}))
        if (ZEPAudioUnitStatus status = setConfiguration(*own))
            return status;
    const QVariantMap values = ZEPPlist::dictionary(info, {QStringLiteral("parameters")}).value_or(QVariantMap{});
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
        bool isNumber = false;
        const uint identifier = entry.key().toUInt(&isNumber);
        const std::optional<double> value = ZEPPlist::number(values, {entry.key()});
        // Keys that are not numbers, such as "abc", and identifiers this unit lacks are skipped.
        // Parameters absent from the dictionary keep their present value, and each one that is set
        // is announced like a host's own set.
        if (isNumber && value && findParameter(identifier))
            (void)setParameter(identifier, GlobalScope, 0, float(*value), 0); // a stored value out of range is left out
    }
    return NoError;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::initialize()
{
    // A repeated call succeeds without running the hooks again, so the DSP history survives it.
    if (initialized_)
        return NoError;
    if (ZEPAudioUnitStatus status = checkFormats())
        return status;
    // On failure the unit stays uninitialized and didUninitialize() will not be called, so an
    // override must release whatever it had already made.
    if (ZEPAudioUnitStatus status = willInitialize())
        return status;
    initialized_ = true;
    resetState();
    return NoError;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::uninitialize()
{
    if (initialized_) {
        initialized_ = false;
        didUninitialize();
    }
    return NoError;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::reset(ZEPAudioUnitScope scope, ZEPAudioUnitElement element)
{
    if (scope != GlobalScope)
        return InvalidScope;
    if (element != 0)
        return InvalidElement;
    // Before initialization there is nothing to clear, and initialize() calls resetState() itself;
    // the call still succeeds.
    if (initialized_)
        resetState();
    return NoError;
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::render(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                     const ZEPAudioTimeStamp *timeStamp, quint32 outputBus,
                                                     quint32 frames, AudioBufferList *data) noexcept
{
    if (!initialized_)
        return Uninitialized;
    if (outputBus != 0)
        return InvalidElement;
    // With the initial limit, 1156 frames pass and 1157 do not.
    if (frames > maximumFramesPerSlice_)
        return TooManyFramesToProcess;
    if (!timeStamp || !data || data->mNumberBuffers != outputFormat_.mChannelsPerFrame)
        return ParameterError;
    for (quint32 c = 0; c < data->mNumberBuffers; ++c) {
        const AudioBuffer &buffer = data->mBuffers[c];
        // One mono float buffer is needed per output channel: 512 stereo frames take two buffers
        // of at least 2048 bytes each.
        if (!buffer.mData || buffer.mNumberChannels != 1 || buffer.mDataByteSize < frames * sizeof(float))
            return ParameterError;
    }
    // Stands in when the host passes no flags, so renderFrames() can always dereference the
    // pointer.
    ZEPAudioUnitRenderActionFlags noFlags = 0;
    return renderFrames(actionFlags ? actionFlags : &noFlags, *timeStamp, frames, *data);
}

ZEPAudioUnitStatus ZEPAudioComponentInstance::pullInput(const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                        AudioBufferList &data) noexcept
{
    if (!renderCallback_.inputProc)
        return NoConnection;
    // Sets each buffer's size to exactly this request, 2048 bytes for 512 frames, whatever it said
    // before. The memory behind it must be that large; nothing here checks it.
    for (quint32 c = 0; c < data.mNumberBuffers; ++c)
        data.mBuffers[c].mDataByteSize = frames * quint32(sizeof(float));
    // The callback gets fresh flags, so what it sets there does not reach the host's render flags.
    // Its status is returned unchanged.
    ZEPAudioUnitRenderActionFlags flags = 0;
    return renderCallback_.inputProc(renderCallback_.inputProcRefCon, &flags, &timeStamp, 0, frames, &data);
}
