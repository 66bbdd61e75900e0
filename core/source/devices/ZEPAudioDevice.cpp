/*
 * Answers questions about audio devices by passing a device ID to the shared hardware layer and
 * turning each status into a plain value or a reported error. The static lookups turn IDs, UIDs
 * and default-device queries into objects, whose accessors ask the layer afresh on each call
 * instead of keeping results. Input and output variants are thin wrappers that pick a scope and
 * share one private method per question. The lookups and the constructor first make sure a single
 * process-wide listener exists, which turns device-list changes into notifications. Failures come
 * back as null, an empty value, `std::nullopt`, 0.0 or `ZEPAudioDeviceNotFound`, depending on the
 * return type.
 */
#include "devices/ZEPAudioDevice.h"

#include "devices/ZEPAudioDeviceSource.h"
#include "devices/ZEPAudioHardware.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "foundation/text/ZEPFormat.h"

#include <unistd.h>

#include <mutex>

namespace {

ZEPAudioHardware &hardware()
{
    return ZEPAudioHardware::shared();
}

// The device a default-device query found, or null with the error.
ZEPAudioDeviceRef defaultDevice(ZEPAudioStatus (ZEPAudioHardware::*query)(ZEPAudioObjectID &) const, ZEPErrorRef *error)
{
    ZEPAudioObjectID deviceID = kZEPAudioObjectUnknown;
    const ZEPAudioStatus status = (hardware().*query)(deviceID);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingDefaultDevice");
        return nullptr;
    }
    // A query can succeed and still leave the ID unknown. The result is then null with no error
    // reported, so callers must not take null alone as a failure.
    return ZEPAudioDevice::deviceWithID(deviceID);
}

// The error for a failed count query, and the not-found value.
qint64 notFound(ZEPErrorRef *error, ZEPAudioStatus status, const char *actionKey)
{
    ZEPAudioDeviceError::report(error, status, actionKey);
    return ZEPAudioDeviceNotFound;
}

} // namespace

// Used by `availableSampleRates` to pick single rates out of a continuous range. Keep it
// ascending, as the rates found in a range are returned in this order.
const QList<double> &ZEPAudioDevice::sampleRateTable()
{
    static const QList<double> table{11025.0, 12000.0, 22050.0, 24000.0,  44100.0,
                                     48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    return table;
}

// Registers the listener on the first call and does nothing on later ones, so any entry point may
// call it freely. Nothing inside the `call_once` lambda may create a ZEPAudioDevice: the
// constructor calls back here, and re-entering the same flag on one thread deadlocks.
void ZEPAudioDevice::listenToDeviceList()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Made before the layer, so the centre outlives the layer's
        // listener thread at exit.
        ZEPNotificationCenter::defaultCenter();
        // The wildcard lets one registration cover both selectors handled below. The lambda
        // captures nothing, so it depends on no device object's lifetime.
        hardware().addPropertyListener(kZEPAudioObjectSystemObject, kZEPAudioObjectPropertySelectorWildcard,
                                       [](ZEPAudioObjectID, const QList<ZEPAudioObjectPropertySelector> &changed) {
                                           // One delivery can carry several selectors. Each is
                                           // checked on its own, so a change of both lists posts
                                           // both notifications, and other selectors are ignored.
                                           for (const ZEPAudioObjectPropertySelector selector : changed) {
                                               if (selector == kZEPAudioHardwarePropertyDevices)
                                                   ZEPNotificationCenter::defaultCenter().post(
                                                       QStringLiteral("ZEPAudioDeviceDevicesChanged"));
                                               else if (selector == kZEPAudioHardwarePropertyUnreachableDevices)
                                                   ZEPNotificationCenter::defaultCenter().post(
                                                       QStringLiteral("ZEPAudioDeviceUnreachableDevicesChanged"));
                                           }
                                       });
    });
}

QList<ZEPAudioDeviceRef> ZEPAudioDevice::devices(ZEPErrorRef *error)
{
    return devicesWithInput(true, true, error);
}

QList<ZEPAudioDeviceRef> ZEPAudioDevice::inputDevices(ZEPErrorRef *error)
{
    return devicesWithInput(true, false, error);
}

QList<ZEPAudioDeviceRef> ZEPAudioDevice::outputDevices(ZEPErrorRef *error)
{
    return devicesWithInput(false, true, error);
}

// Both flags together mean "either direction", so a device with inputs and outputs appears once in
// the result of `devices`, while one with no streams at all is left out. An empty list can mean a
// failed query or no matching device; only the error tells them apart.
QList<ZEPAudioDeviceRef> ZEPAudioDevice::devicesWithInput(bool input, bool output, ZEPErrorRef *error)
{
    // Listening starts before the list is read, so a change that comes after the read is still
    // announced. The other way round, a change between the two steps could go unnoticed.
    listenToDeviceList();
    QList<ZEPAudioObjectID> ids;
    const ZEPAudioStatus status = hardware().devices(ids);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingDeviceList");
        return {};
    }
    QList<ZEPAudioDeviceRef> result;
    for (const ZEPAudioObjectID id : ids) {
        ZEPAudioDeviceRef device = deviceWithID(id);
        // `deviceWithID` gives null for the unknown ID, hence the first test. A device whose
        // stream query fails counts as having no streams and is skipped without failing the whole
        // list.
        if (device && ((input && device->hasPhysicalInputs()) || (output && device->hasPhysicalOutputs())))
            result.append(device);
    }
    return result;
}

ZEPAudioDeviceRef ZEPAudioDevice::defaultInputDevice(ZEPErrorRef *error)
{
    listenToDeviceList();
    return defaultDevice(&ZEPAudioHardware::defaultInputDevice, error);
}

ZEPAudioDeviceRef ZEPAudioDevice::defaultOutputDevice(ZEPErrorRef *error)
{
    listenToDeviceList();
    return defaultDevice(&ZEPAudioHardware::defaultOutputDevice, error);
}

ZEPAudioDeviceRef ZEPAudioDevice::systemOutputDevice(ZEPErrorRef *error)
{
    listenToDeviceList();
    return defaultDevice(&ZEPAudioHardware::defaultSystemOutputDevice, error);
}

QStringList ZEPAudioDevice::unreachableDeviceNames()
{
    // Starts the watch before reading, so a caller can refresh these names when the
    // unreachable-devices notification is posted.
    listenToDeviceList();
    QStringList names;
    (void)hardware().unreachableDevices(names); // cannot fail
    return names;
}

// Tries the devices in the current list first, then asks the layer for a name it knows for the
// UID, which can cover a device that is not listed now. A listed device with an empty title also
// falls through to the second step.
QString ZEPAudioDevice::titleForUID(const QString &uid)
{
    if (const ZEPAudioDeviceRef device = deviceWithUID(uid)) {
        QString title = device->title();
        if (!title.isEmpty())
            return title;
    }
    QString name;
    (void)hardware().nameOfUID(uid, name); // stays empty when no backend knows it
    return name;
}

// Only the unknown ID gives null. Any other value gets an object without a check that such a
// device exists; use `isValid` for that.
ZEPAudioDeviceRef ZEPAudioDevice::deviceWithID(ZEPAudioObjectID deviceID)
{
    return deviceID == kZEPAudioObjectUnknown ? nullptr : std::make_shared<ZEPAudioDevice>(deviceID);
}

// Searches the list built by `devices`, so a device without input or output streams is not found.
// Each call reads the whole list and asks devices for their UIDs until one matches, so keep the
// result rather than calling this in a loop.
ZEPAudioDeviceRef ZEPAudioDevice::deviceWithUID(const QString &uid)
{
    for (const ZEPAudioDeviceRef &device : devices()) {
        if (device->UID() == uid)
            return device;
    }
    return nullptr;
}

// Starts the watch here too, so code that builds a device straight from an ID gets list
// notifications without having called a lookup first.
ZEPAudioDevice::ZEPAudioDevice(ZEPAudioObjectID deviceID) : deviceID_(deviceID)
{
    listenToDeviceList();
}

// Relies on `sampleRate` returning 0.0 when its query fails. A device that reports a rate of 0
// therefore counts as invalid as well.
bool ZEPAudioDevice::isValid() const
{
    return sampleRate() != 0.0;
}

QString ZEPAudioDevice::title(ZEPErrorRef *error) const
{
    QString name;
    const ZEPAudioStatus status = hardware().name(deviceID_, name);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingName");
        return QString();
    }
    return name;
}

QString ZEPAudioDevice::UID(ZEPErrorRef *error) const
{
    QString uid;
    const ZEPAudioStatus status = hardware().uid(deviceID_, uid);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingUID");
        return QString();
    }
    return uid;
}

// There is no error parameter: a failed query reads the same as a device without inputs.
bool ZEPAudioDevice::hasPhysicalInputs() const
{
    bool has = false;
    return hardware().hasStreams(deviceID_, kZEPAudioObjectPropertyScopeInput, has) == kZEPAudioHardwareNoError && has;
}

bool ZEPAudioDevice::hasPhysicalOutputs() const
{
    bool has = false;
    return hardware().hasStreams(deviceID_, kZEPAudioObjectPropertyScopeOutput, has) == kZEPAudioHardwareNoError && has;
}

std::optional<QList<ZEPAudioDeviceSourceRef>> ZEPAudioDevice::inputSources(ZEPErrorRef *error) const
{
    return sourcesForScope(kZEPAudioObjectPropertyScopeInput, error);
}

std::optional<QList<ZEPAudioDeviceSourceRef>> ZEPAudioDevice::outputSources(ZEPErrorRef *error) const
{
    return sourcesForScope(kZEPAudioObjectPropertyScopeOutput, error);
}

// `std::nullopt` means the query failed, while an empty list means the device has no sources in
// this scope.
std::optional<QList<ZEPAudioDeviceSourceRef>> ZEPAudioDevice::sourcesForScope(ZEPAudioObjectPropertyScope scope,
                                                                              ZEPErrorRef *error) const
{
    QList<quint32> ids;
    const ZEPAudioStatus status = hardware().dataSources(deviceID_, scope, ids);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingSources");
        return std::nullopt;
    }
    QList<ZEPAudioDeviceSourceRef> sources;
    for (const quint32 id : ids) {
        QString name;
        // A source whose name cannot be read is still listed, with an empty name, because its ID
        // is enough to refer to it. The reset drops anything a failed call may have left in
        // `name`.
        if (hardware().dataSourceName(deviceID_, scope, id, name) != kZEPAudioHardwareNoError)
            name = QString();
        sources.append(std::make_shared<ZEPAudioDeviceSource>(deviceID_, scope, id, name));
    }
    return sources;
}

// Flattens the layer's ranges into single rates, in the order of the ranges. A range from 44100 to
// 96000 gives 44100, 48000, 88200 and 96000.
std::optional<QList<double>> ZEPAudioDevice::availableSampleRates(ZEPErrorRef *error) const
{
    QList<ZEPAudioValueRange> ranges;
    const ZEPAudioStatus status = hardware().availableNominalSampleRates(deviceID_, ranges);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingSampleRates");
        return std::nullopt;
    }
    QList<double> rates;
    for (const ZEPAudioValueRange &range : ranges) {
        // Equal ends mean one fixed rate, which is kept even when the table lacks it: 8000 to 8000
        // gives 8000. Without this case such a rate would be lost.
        if (range.mMinimum == range.mMaximum) {
            rates.append(range.mMinimum);
            continue;
        }
        for (const double rate : sampleRateTable()) {
            // Both ends are inclusive. A range that holds no table rate, such as 13000 to 20000,
            // adds nothing.
            if (range.mMinimum <= rate && rate <= range.mMaximum)
                rates.append(rate);
        }
    }
    return rates;
}

double ZEPAudioDevice::sampleRate(ZEPErrorRef *error) const
{
    double rate = 0.0;
    const ZEPAudioStatus status = hardware().nominalSampleRate(deviceID_, rate);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingSampleRate");
        return 0.0;
    }
    return rate;
}

// The rate is not compared with `availableSampleRates` here; the layer's status alone decides the
// outcome.
bool ZEPAudioDevice::setSampleRate(double sampleRate, ZEPErrorRef *error)
{
    const ZEPAudioStatus status = hardware().setNominalSampleRate(deviceID_, sampleRate);
    if (status != kZEPAudioHardwareNoError)
        return ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_settingSampleRate");
    return true;
}

qint64 ZEPAudioDevice::numberOfInputChannels(ZEPErrorRef *error) const
{
    return numberOfChannelsForScope(kZEPAudioObjectPropertyScopeInput, error);
}

qint64 ZEPAudioDevice::numberOfOutputChannels(ZEPErrorRef *error) const
{
    return numberOfChannelsForScope(kZEPAudioObjectPropertyScopeOutput, error);
}

// The layer gives one channel count per buffer, and the sum is the total: buffers of 2 and 8
// channels give 10. No buffers gives 0, which is a valid answer and distinct from
// `ZEPAudioDeviceNotFound`.
qint64 ZEPAudioDevice::numberOfChannelsForScope(ZEPAudioObjectPropertyScope scope, ZEPErrorRef *error) const
{
    QList<quint32> buffers;
    const ZEPAudioStatus status = hardware().streamConfiguration(deviceID_, scope, buffers);
    if (status != kZEPAudioHardwareNoError)
        return notFound(error, status, "ZEPAudioDevice_action_retrievingStreamConfiguration");
    qint64 channels = 0;
    for (const quint32 count : buffers)
        channels += count;
    return channels;
}

std::optional<QStringList> ZEPAudioDevice::inputChannelTitles(ZEPErrorRef *error) const
{
    return channelTitlesForScope(kZEPAudioObjectPropertyScopeInput, error);
}

std::optional<QStringList> ZEPAudioDevice::outputChannelTitles(ZEPErrorRef *error) const
{
    return channelTitlesForScope(kZEPAudioObjectPropertyScopeOutput, error);
}

std::optional<QStringList> ZEPAudioDevice::channelTitlesForScope(ZEPAudioObjectPropertyScope scope,
                                                                 ZEPErrorRef *error) const
{
    const qint64 count = numberOfChannelsForScope(scope, error);
    // The count query has already reported the error, so it is not reported a second time. A count
    // of 0 passes this test and gives an empty list.
    if (count == ZEPAudioDeviceNotFound)
        return std::nullopt;
    QStringList titles;
    for (qint64 channel = 0; channel < count; ++channel)
        titles.append(titleOfChannel(channel, scope));
    return titles;
}

QString ZEPAudioDevice::titleOfInputChannel(qint64 channel) const
{
    return titleOfChannel(channel, kZEPAudioObjectPropertyScopeInput);
}

QString ZEPAudioDevice::titleOfOutputChannel(qint64 channel) const
{
    return titleOfChannel(channel, kZEPAudioObjectPropertyScopeOutput);
}

// Channels count from 0 here but from 1 in the layer, so channel 0 asks for channel 1. When there
// is no usable name, the title is the localized default followed by the same 1-based number,
// ending in "1" for channel 0.
QString ZEPAudioDevice::titleOfChannel(qint64 channel, ZEPAudioObjectPropertyScope scope) const
{
    QString name;
    // The upper bound keeps `channel + 1` within 32 bits: the largest channel let through is
    // 0xFFFFFFFE, which becomes 0xFFFFFFFF. One more would wrap to 0. Channels outside the bounds
    // get the default title without a query.
    if (channel >= 0 && channel < qint64(0xFFFFFFFF)
        && hardware().channelName(deviceID_, scope, quint32(channel + 1), name) == kZEPAudioHardwareNoError
        && !name.isEmpty())
        return name;
    return ZEPStringWithFormat(QStringLiteral("%@ %ld"),
                               ZEPLocalizedString(QStringLiteral("ZEPAudioDevice_defaultChannelName")), channel + 1);
}

qint64 ZEPAudioDevice::inputBufferFrames(ZEPErrorRef *error) const
{
    return bufferFramesForScope(kZEPAudioObjectPropertyScopeInput, error);
}

qint64 ZEPAudioDevice::outputBufferFrames(ZEPErrorRef *error) const
{
    return bufferFramesForScope(kZEPAudioObjectPropertyScopeOutput, error);
}

qint64 ZEPAudioDevice::bufferFramesForScope(ZEPAudioObjectPropertyScope scope, ZEPErrorRef *error) const
{
    quint32 frames = 0;
    const ZEPAudioStatus status = hardware().bufferFrameSize(deviceID_, scope, frames);
    if (status != kZEPAudioHardwareNoError)
        return notFound(error, status, "ZEPAudioDevice_action_retrievingBufferFrames");
    return frames;
}

bool ZEPAudioDevice::setInputBufferFrames(quint32 frames, ZEPErrorRef *error)
{
    return setBufferFrames(frames, kZEPAudioObjectPropertyScopeInput, error);
}

bool ZEPAudioDevice::setOutputBufferFrames(quint32 frames, ZEPErrorRef *error)
{
    return setBufferFrames(frames, kZEPAudioObjectPropertyScopeOutput, error);
}

bool ZEPAudioDevice::setBufferFrames(quint32 frames, ZEPAudioObjectPropertyScope scope, ZEPErrorRef *error)
{
    const ZEPAudioStatus status = hardware().setBufferFrameSize(deviceID_, scope, frames);
    if (status != kZEPAudioHardwareNoError)
        return ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_settingBufferFrames");
    return true;
}

_NSLongRange ZEPAudioDevice::inputBufferFrameSizeRange(ZEPErrorRef *error) const
{
    return bufferFrameSizeRangeForScope(kZEPAudioObjectPropertyScopeInput, error);
}

_NSLongRange ZEPAudioDevice::outputBufferFrameSizeRange(ZEPErrorRef *error) const
{
    return bufferFrameSizeRangeForScope(kZEPAudioObjectPropertyScopeOutput, error);
}

// Returns the smallest size and the distance to the largest, not a count of sizes: 16 to 8192
// becomes {16, 8176}, and the first value plus the second is the largest size allowed.
_NSLongRange ZEPAudioDevice::bufferFrameSizeRangeForScope(ZEPAudioObjectPropertyScope scope, ZEPErrorRef *error) const
{
    ZEPAudioValueRange range;
    const ZEPAudioStatus status = hardware().bufferFrameSizeRange(deviceID_, scope, range);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingBufferFrames");
        return {};
    }
    const auto minimum = quint64(range.mMinimum);
    const auto maximum = quint64(range.mMaximum);
    // The values are unsigned, so subtracting a larger minimum would wrap to a huge length; such a
    // range gets length 0 instead.
    return {minimum, maximum >= minimum ? maximum - minimum : 0};
}

qint64 ZEPAudioDevice::inputSafetyOffset(ZEPErrorRef *error) const
{
    return safetyOffsetForScope(kZEPAudioObjectPropertyScopeInput, error);
}

qint64 ZEPAudioDevice::outputSafetyOffset(ZEPErrorRef *error) const
{
    return safetyOffsetForScope(kZEPAudioObjectPropertyScopeOutput, error);
}

// An offset of 0 is a real answer, so a failure has to return `ZEPAudioDeviceNotFound` rather than
// 0.
qint64 ZEPAudioDevice::safetyOffsetForScope(ZEPAudioObjectPropertyScope scope, ZEPErrorRef *error) const
{
    quint32 frames = 0;
    const ZEPAudioStatus status = hardware().safetyOffset(deviceID_, scope, frames);
    if (status != kZEPAudioHardwareNoError)
        return notFound(error, status, "ZEPAudioDevice_action_retrievingSafetyOffset");
    return frames;
}

QString ZEPAudioDevice::configurationApplicationIdentifier(ZEPErrorRef *error) const
{
    QString identifier;
    const ZEPAudioStatus status = hardware().configurationApplication(deviceID_, identifier);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status,
                                    "ZEPAudioDevice_action_retrievingConfigurationApplicationIdentifier");
        return QString();
    }
    return identifier;
}

int ZEPAudioDevice::exclusivity(ZEPErrorRef *error) const
{
    // An owner of -1 means no process holds the device; any other value is compared with this
    // process's ID.
    qint32 owner = -1;
    const ZEPAudioStatus status = hardware().hogMode(deviceID_, owner);
    if (status != kZEPAudioHardwareNoError) {
        ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingExclusivity");
        return ExclusivityUnknown;
    }
    if (owner == -1)
        return ExclusivityFree;
    return owner == qint32(getpid()) ? ExclusivityThisProcess : ExclusivityOtherProcess;
}

// Reads the current owner first and calls the layer only when the state has to change. Asking for
// the state already in force succeeds without a call.
bool ZEPAudioDevice::setIsExclusive(bool exclusive, ZEPErrorRef *error)
{
    const int current = exclusivity(error);
    switch (current) {
    // `exclusivity` has already filled in the error for this case.
    case ExclusivityUnknown:
        return false;
    // Another process's hold fails the call whichever value was asked for, so `false` is refused
    // here too.
    case ExclusivityOtherProcess:
        return ZEPAudioDeviceError::report(error, kZEPAudioDevicePermissionsError,
                                           "ZEPAudioDevice_action_settingExclusivity");
    case ExclusivityFree:
        if (!exclusive)
            return true;
        break;
    case ExclusivityThisProcess:
        if (exclusive)
            return true;
        break;
    }
    const ZEPAudioStatus status = hardware().setHogMode(deviceID_, qint32(getpid()));
    if (status != kZEPAudioHardwareNoError)
        return ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_settingExclusivity");
    return true;
}
