#pragma once

#include "devices/ZEPAudioHardwareTypes.h"
#include "foundation/data/ZEPRange.h"
#include "foundation/system/ZEPError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ZEPAudioDevice;
class ZEPAudioDeviceSource;
using ZEPAudioDeviceRef = std::shared_ptr<ZEPAudioDevice>;
using ZEPAudioDeviceSourceRef = std::shared_ptr<ZEPAudioDeviceSource>;

// Errors of device queries: the code is the layer's status (a four-
// character code such as '!dev'), widened with its sign.
ZEP_DECLARE_ERROR(ZEPAudioDeviceError)

/*
    One audio device of the audio-device layer (ZEPAudioHardware): holds
    only the device's identifier and asks the layer afresh on every query,
    so a device that went away stays usable and every query then fails.

        for (const ZEPAudioDeviceRef &device : ZEPAudioDevice::outputDevices())
            qDebug() << device->title() << device->numberOfOutputChannels();

    Failures: texts come back null, lists empty optionals, `sampleRate` 0,
    ranges {0, 0}, `exclusivity` 0, and the count queries (channels, buffer
    frames, safety offset) ZEPAudioDeviceNotFound (INT64_MAX). That value
    is never a size: a caller that passes no error argument must test for
    it before using a count. With an error argument a ZEPAudioDeviceError
    is stored whose code is the layer's status.

    The first use of the class registers a listener on the layer's device
    list, never removed; each reported change posts
    "ZEPAudioDeviceDevicesChanged" (no object, no user information) through
    ZEPNotificationCenter::defaultCenter() on the layer's listener thread,
    and "ZEPAudioDeviceUnreachableDevicesChanged" the same way when the
    devices that cannot be reached change (`unreachableDeviceNames`).
    Observers that touch interface or graph state move their work to the
    owning thread.

    Devices hold no state and take no lock; any thread may query them (not
    the render thread: queries allocate).
*/
class ZEPAudioDevice
{
public:
    // Nominal rates offered for a continuous range, in this order.
    static const QList<double> &sampleRateTable();

    // Every device with physical inputs or outputs; `inputDevices` and
    // `outputDevices` those with that direction. Empty on failure.
    [[nodiscard]] static QList<ZEPAudioDeviceRef> devices(ZEPErrorRef *error = nullptr);
    [[nodiscard]] static QList<ZEPAudioDeviceRef> inputDevices(ZEPErrorRef *error = nullptr);
    [[nodiscard]] static QList<ZEPAudioDeviceRef> outputDevices(ZEPErrorRef *error = nullptr);
    // The devices with (input and `input`) or (output and `output`), in
    // the layer's order.
    [[nodiscard]] static QList<ZEPAudioDeviceRef> devicesWithInput(bool input, bool output,
                                                                   ZEPErrorRef *error = nullptr);

    // The system defaults; null when there is none.
    [[nodiscard]] static ZEPAudioDeviceRef defaultInputDevice(ZEPErrorRef *error = nullptr);
    [[nodiscard]] static ZEPAudioDeviceRef defaultOutputDevice(ZEPErrorRef *error = nullptr);
    [[nodiscard]] static ZEPAudioDeviceRef systemOutputDevice(ZEPErrorRef *error = nullptr);

    // The names of the devices that cannot be reached now: their server's
    // client library does not answer (they are left out of `devices`).
    static QStringList unreachableDeviceNames();
    // The title of the device of `uid`: the present device's, else the
    // name its backend would give it (a server not running), else empty.
    static QString titleForUID(const QString &uid);

    // A device for an identifier; null for 0.
    static ZEPAudioDeviceRef deviceWithID(ZEPAudioObjectID deviceID);
    // The first of `devices()` whose UID is `uid`; null when none has it.
    static ZEPAudioDeviceRef deviceWithUID(const QString &uid);

    // `deviceID` must not be 0 (use deviceWithID to get none for 0).
    explicit ZEPAudioDevice(ZEPAudioObjectID deviceID);

    ZEPAudioObjectID deviceID() const noexcept { return deviceID_; }
    friend bool operator==(const ZEPAudioDevice &a, const ZEPAudioDevice &b) noexcept
    {
        return a.deviceID_ == b.deviceID_;
    }

    // True while the device answers its rate (false once it is gone).
    bool isValid() const;

    [[nodiscard]] QString title(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] QString UID(ZEPErrorRef *error = nullptr) const;
    // Whether the device has streams in that direction; false on failure.
    bool hasPhysicalInputs() const;
    bool hasPhysicalOutputs() const;

    // The device's data sources of a scope; none on failure.
    [[nodiscard]] std::optional<QList<ZEPAudioDeviceSourceRef>> inputSources(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] std::optional<QList<ZEPAudioDeviceSourceRef>> outputSources(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] std::optional<QList<ZEPAudioDeviceSourceRef>> sourcesForScope(ZEPAudioObjectPropertyScope scope,
                                                                                ZEPErrorRef *error = nullptr) const;

    // Nominal rates: a single-rate range as it is, a continuous one as
    // the table rates inside it. None on failure.
    [[nodiscard]] std::optional<QList<double>> availableSampleRates(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] double sampleRate(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] bool setSampleRate(double sampleRate, ZEPErrorRef *error = nullptr);

    // Channels of a scope (summed over its buffers); ZEPAudioDeviceNotFound
    // on failure.
    [[nodiscard]] qint64 numberOfInputChannels(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] qint64 numberOfOutputChannels(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] qint64 numberOfChannelsForScope(ZEPAudioObjectPropertyScope scope,
                                                  ZEPErrorRef *error = nullptr) const;

    // A title per channel; none when the count fails.
    [[nodiscard]] std::optional<QStringList> inputChannelTitles(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] std::optional<QStringList> outputChannelTitles(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] std::optional<QStringList> channelTitlesForScope(ZEPAudioObjectPropertyScope scope,
                                                                   ZEPErrorRef *error = nullptr) const;
    // The device's name for channel `channel` (from 0), else the localized
    // default channel name and the number counted from 1. Never fails.
    QString titleOfInputChannel(qint64 channel) const;
    QString titleOfOutputChannel(qint64 channel) const;
    QString titleOfChannel(qint64 channel, ZEPAudioObjectPropertyScope scope) const;

    // Block size in frames; ZEPAudioDeviceNotFound on failure.
    [[nodiscard]] qint64 inputBufferFrames(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] qint64 outputBufferFrames(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] qint64 bufferFramesForScope(ZEPAudioObjectPropertyScope scope, ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] bool setInputBufferFrames(quint32 frames, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setOutputBufferFrames(quint32 frames, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setBufferFrames(quint32 frames, ZEPAudioObjectPropertyScope scope, ZEPErrorRef *error = nullptr);

    // Allowed block sizes: location = minimum, length = maximum - minimum
    // (truncated to integers); {0, 0} on failure.
    [[nodiscard]] _NSLongRange inputBufferFrameSizeRange(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] _NSLongRange outputBufferFrameSizeRange(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] _NSLongRange bufferFrameSizeRangeForScope(ZEPAudioObjectPropertyScope scope,
                                                            ZEPErrorRef *error = nullptr) const;

    // Frames the device keeps beyond its block; ZEPAudioDeviceNotFound on
    // failure.
    [[nodiscard]] qint64 inputSafetyOffset(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] qint64 outputSafetyOffset(ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] qint64 safetyOffsetForScope(ZEPAudioObjectPropertyScope scope, ZEPErrorRef *error = nullptr) const;

    // The identifier of the program that configures the device; null on
    // failure.
    [[nodiscard]] QString configurationApplicationIdentifier(ZEPErrorRef *error = nullptr) const;

    // Exclusive use.
    enum Exclusivity
    {
        ExclusivityUnknown = 0,
        ExclusivityFree = 1,
        ExclusivityThisProcess = 2,
        ExclusivityOtherProcess = 3
    };
    [[nodiscard]] int exclusivity(ZEPErrorRef *error = nullptr) const;
    // Takes or gives up exclusive use; '!hog' when another process holds it.
    [[nodiscard]] bool setIsExclusive(bool exclusive, ZEPErrorRef *error = nullptr);

private:
    static void listenToDeviceList();

    ZEPAudioObjectID deviceID_;
};
