#pragma once

#include "devices/ZEPAudioHardwareTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class ZEPAudioIOProcList;

// What a backend tells about one of its devices; a snapshot, copied out.
struct ZEPAudioDeviceDescription
{
    QString name;
    QString uid;
    quint32 inputChannels = 0;
    quint32 outputChannels = 0;
    QList<ZEPAudioValueRange> sampleRates; // available nominal rates
    double nominalSampleRate = 0.0;
    quint32 inputBufferFrames = 0;
    quint32 outputBufferFrames = 0;
    ZEPAudioValueRange bufferFrameRange; // both directions
    quint32 inputSafetyOffset = 0;
    quint32 outputSafetyOffset = 0;
    QStringList inputChannelNames; // empty, or one per channel
    QStringList outputChannelNames;
};

// What a backend may call on the layer's front. Thread-safe.
class ZEPAudioHardwareBackendHost
{
public:
    virtual ~ZEPAudioHardwareBackendHost() = default;

    // Announces changed properties of an object (the system object or a
    // device); listeners hear of it on the listener thread. Allocates:
    // never call it on an I/O thread.
    virtual void propertiesChanged(ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &selectors) = 0;

    // Tells that devices went out of the backend's list or came back into
    // it (a server that ends or returns, a sound server's PCM that fails
    // or opens again): kZEPAudioDevicePropertyDeviceIsAlive on each, then
    // kZEPAudioHardwarePropertyDevices on the system object, which the
    // application follows by building its graph again.
    void devicesCameOrWent(const QList<ZEPAudioObjectID> &devices)
    {
        for (const ZEPAudioObjectID device : devices)
            propertiesChanged(device, {kZEPAudioDevicePropertyDeviceIsAlive});
        propertiesChanged(kZEPAudioObjectSystemObject, {kZEPAudioHardwarePropertyDevices});
    }
};

/*
    One source of devices behind ZEPAudioHardware (the virtual devices,
    ALSA). The front owns the backends, asks each for its devices and
    routes every per-device call to the backend that owns the identifier.
    Backends keep their identifiers apart: the virtual backend hands out
    identifiers below kZEPAudioBackendHashedIDBase, the others derive them
    from the UID at or above it.

    Every operation is thread-safe and may be called on any thread but an
    I/O thread. Unknown identifiers give kZEPAudioHardwareBadDeviceError.
*/
class ZEPAudioHardwareBackend
{
public:
    virtual ~ZEPAudioHardwareBackend() = default;

    // Called once by the front before any other call; the host outlives
    // the backend's use of it.
    virtual void attach(ZEPAudioHardwareBackendHost *host) = 0;

    // Stops every device's I/O and any thread of the backend's own, within
    // a short time: a thread held by a library that does not answer is
    // left behind. A second call does nothing.
    virtual void detach() = 0;

    // The backend's devices, in its order.
    virtual QList<ZEPAudioObjectID> deviceIDs() const = 0;

    // The names of the devices the backend cannot reach now because their
    // server or its library does not answer (they are not in `deviceIDs`
    // meanwhile); announced on the system object with
    // kZEPAudioHardwarePropertyUnreachableDevices.
    virtual QStringList unreachableDevices() const { return {}; }

    // The name of the device of `uid` as the backend would give it, also
    // while the device is absent (a server that is not running); empty
    // when the backend cannot tell.
    virtual QString nameOfUID(const QString &uid) const
    {
        Q_UNUSED(uid);
        return {};
    }

    // The device the backend proposes as default in a scope (input or
    // output), or kZEPAudioObjectUnknown.
    virtual ZEPAudioObjectID defaultDevice(ZEPAudioObjectPropertyScope scope) const = 0;

    [[nodiscard]] virtual ZEPAudioStatus describe(ZEPAudioObjectID device,
                                                  ZEPAudioDeviceDescription &description) const = 0;
    [[nodiscard]] virtual ZEPAudioStatus setNominalSampleRate(ZEPAudioObjectID device, double rate) = 0;
    [[nodiscard]] virtual ZEPAudioStatus setBufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                            quint32 frames) = 0;

    // The I/O procedures of a device (owned by the device, kept alive by
    // the pointer), or null for an unknown device.
    virtual std::shared_ptr<ZEPAudioIOProcList> ioProcs(ZEPAudioObjectID device) const = 0;

    // Starts the device's I/O threads, which run its procedure list every
    // block; stops them and waits for them to end.
    [[nodiscard]] virtual ZEPAudioStatus startIO(ZEPAudioObjectID device) = 0;
    virtual void stopIO(ZEPAudioObjectID device) = 0;
    // The running procedures of a running device came to use other
    // directions (ZEPAudioIOProcList::runningUses): a backend that opens
    // only the directions in use opens or closes directions to match.
    [[nodiscard]] virtual ZEPAudioStatus followIOUse(ZEPAudioObjectID device)
    {
        Q_UNUSED(device);
        return kZEPAudioHardwareNoError;
    }
};

// Where hashed identifiers begin; the virtual backend counts below it.
constexpr ZEPAudioObjectID kZEPAudioBackendHashedIDBase = 0x10000;

// The stable identifier of a UID (FNV-1a, at or above the base), the same
// in every run.
inline ZEPAudioObjectID ZEPAudioBackendHashedID(const QString &uid) noexcept
{
    quint32 hash = 2166136261u;
    for (const char byte : uid.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return kZEPAudioBackendHashedIDBase + hash % (0xFFFFFFFFu - kZEPAudioBackendHashedIDBase);
}
