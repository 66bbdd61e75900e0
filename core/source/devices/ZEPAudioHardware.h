#pragma once

#include "devices/ZEPAudioHardwareBackend.h"
#include "devices/ZEPAudioHardwareTypes.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ZEPALSAAudioBackend;
class ZEPDispatchQueue;
class ZEPVirtualAudioBackend;

/*
    The audio-device layer: the devices of every backend (virtual devices
    first, then a running JACK server, then ALSA) in one identifier space, their properties, property
    listeners and I/O procedures. ZEPAudioDevice is its framework-side view.

        ZEPAudioObjectID device = 0;
        ZEPAudioHardware::shared().defaultOutputDevice(device);
        ZEPAudioDeviceIOProcID proc = 0;
        ZEPAudioHardware::shared().addIOProc(device, render, &proc);
        ZEPAudioHardware::shared().startIOProc(device, proc);

    Every query returns a status: 0 when it worked, else a four-character
    code (ZEPAudioHardwareTypes.h); an unknown or vanished device gives
    kZEPAudioHardwareBadDeviceError and leaves the result untouched.

    Listeners are called on the layer's one listener thread, never on an I/O
    thread and never on the caller's. I/O procedures run on the devices' I/O
    threads (one per device and direction).

    All operations are thread-safe; none may be called on an I/O thread
    (they allocate or wait), except from inside a procedure
    `stopIOProc`/`removeIOProc` of that same procedure.
*/
class ZEPAudioHardware : private ZEPAudioHardwareBackendHost
{
public:
    // The process's instance, with the virtual backend, JACK and ALSA.
    static ZEPAudioHardware &shared();
    // Stops the process's instance, when it was made, before the program
    // ends (its quit path, a test program's end): every device's I/O and
    // every backend's thread, within a short time (a thread that a
    // library holds is left; see ZEPJACKAudioBackend). Later queries find
    // no server's devices. Main thread, once nothing uses the devices.
    static void shutdown();

    // A layer over the given backends, registered in that order (tests).
    explicit ZEPAudioHardware(std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends);
    ~ZEPAudioHardware() override;
    // Detaches every backend, then ends the listener thread once what was
    // announced is delivered. A second call does nothing.
    void stop();

    ZEPAudioHardware(const ZEPAudioHardware &) = delete;
    ZEPAudioHardware &operator=(const ZEPAudioHardware &) = delete;

    // The virtual backend, for its test hooks; null when not registered.
    ZEPVirtualAudioBackend *virtualBackend() const noexcept { return virtualBackend_; }
    // The ALSA backend, for its test hooks (`rescan`); null when not registered.
    ZEPALSAAudioBackend *alsaBackend() const noexcept { return alsaBackend_; }

    // System object.
    [[nodiscard]] ZEPAudioStatus devices(QList<ZEPAudioObjectID> &devices) const;
    // The names of the devices that cannot be reached now (their server's
    // library does not answer); listeners of
    // kZEPAudioHardwarePropertyUnreachableDevices hear of a change.
    [[nodiscard]] ZEPAudioStatus unreachableDevices(QStringList &names) const;
    // The name a backend gives the device of `uid`, also while it is
    // absent; '!dev' when no backend can tell.
    [[nodiscard]] ZEPAudioStatus nameOfUID(const QString &uid, QString &name) const;
    // The default device of a direction: the first backend registered
    // later (a sound card) wins over the virtual devices. '!dev' when
    // there is none. The system output is the default output.
    [[nodiscard]] ZEPAudioStatus defaultInputDevice(ZEPAudioObjectID &device) const;
    [[nodiscard]] ZEPAudioStatus defaultOutputDevice(ZEPAudioObjectID &device) const;
    [[nodiscard]] ZEPAudioStatus defaultSystemOutputDevice(ZEPAudioObjectID &device) const;

    // Device properties; `scope` is the input or output scope.
    [[nodiscard]] ZEPAudioStatus name(ZEPAudioObjectID device, QString &name) const;
    [[nodiscard]] ZEPAudioStatus uid(ZEPAudioObjectID device, QString &uid) const;
    [[nodiscard]] ZEPAudioStatus hasStreams(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                            bool &hasStreams) const;
    // One entry per buffer the I/O procedure sees, each its channel count
    // (1: the buffers are non-interleaved); empty for an absent direction.
    [[nodiscard]] ZEPAudioStatus streamConfiguration(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                     QList<quint32> &channelsPerBuffer) const;
    // The name of channel `element` (counted from 1); 'who?' when the
    // device names none.
    [[nodiscard]] ZEPAudioStatus channelName(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                             quint32 element, QString &name) const;
    [[nodiscard]] ZEPAudioStatus availableNominalSampleRates(ZEPAudioObjectID device,
                                                             QList<ZEPAudioValueRange> &ranges) const;
    [[nodiscard]] ZEPAudioStatus nominalSampleRate(ZEPAudioObjectID device, double &rate) const;
    // Listeners of kZEPAudioDevicePropertyNominalSampleRate hear of a change.
    [[nodiscard]] ZEPAudioStatus setNominalSampleRate(ZEPAudioObjectID device, double rate);
    [[nodiscard]] ZEPAudioStatus bufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                 quint32 &frames) const;
    [[nodiscard]] ZEPAudioStatus setBufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                    quint32 frames);
    [[nodiscard]] ZEPAudioStatus bufferFrameSizeRange(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                      ZEPAudioValueRange &range) const;
    [[nodiscard]] ZEPAudioStatus safetyOffset(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                              quint32 &frames) const;

    // Data sources. Our backends have none: the lists are empty, a name
    // lookup gives 'who?', and only the empty selection can be written.
    [[nodiscard]] ZEPAudioStatus dataSources(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                             QList<quint32> &sources) const;
    [[nodiscard]] ZEPAudioStatus dataSourceName(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                quint32 source, QString &name) const;
    [[nodiscard]] ZEPAudioStatus selectedDataSources(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                     QList<quint32> &sources) const;
    [[nodiscard]] ZEPAudioStatus setSelectedDataSources(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                        const QList<quint32> &sources);

    // The application that configures the device: 'who?' (none on Linux).
    [[nodiscard]] ZEPAudioStatus configurationApplication(ZEPAudioObjectID device, QString &identifier) const;

    // Exclusive use within this layer: the owner's process identifier, -1
    // when free. Writing toggles: takes the device when free, gives it up
    // when this process holds it, whatever value is written.
    [[nodiscard]] ZEPAudioStatus hogMode(ZEPAudioObjectID device, qint32 &owner) const;
    [[nodiscard]] ZEPAudioStatus setHogMode(ZEPAudioObjectID device, qint32 owner);

    // Calls `listener` on the listener thread whenever `selector` (or any,
    // with the wildcard) of `object` changes. Returns 0 for a null listener.
    ZEPAudioPropertyListenerID addPropertyListener(ZEPAudioObjectID object, ZEPAudioObjectPropertySelector selector,
                                                   ZEPAudioObjectPropertyListener listener);
    // Stops further calls; a call in progress on the listener thread may
    // still finish. An unknown identifier is ignored.
    void removePropertyListener(ZEPAudioPropertyListenerID listenerID);

    // Announces changes as a backend does; listeners hear of them on the
    // listener thread, once per call with the whole list.
    void propertiesChanged(ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &selectors) override;

    // Waits until every announcement made so far has been delivered.
    void waitForListeners() const;

    // I/O procedures. `addIOProc` registers a stopped procedure that
    // uses the directions of `use` and returns its identifier in `procID`
    // ('nope' when the device takes no more). `startIOProc` starts the
    // device's I/O when it is the first to run, in the directions the
    // running procedures use, and opens a direction a later one needs;
    // `stopIOProc` and `removeIOProc` return once the procedure is no
    // longer called, and close a direction no running procedure uses.
    // Unknown procedures give 'nope'.
    [[nodiscard]] ZEPAudioStatus addIOProc(ZEPAudioObjectID device, ZEPAudioDeviceIOProc proc,
                                           ZEPAudioDeviceIOProcID *procID,
                                           ZEPAudioDeviceIOProcUse use = kZEPAudioDeviceIOProcUsesBoth);
    [[nodiscard]] ZEPAudioStatus removeIOProc(ZEPAudioObjectID device, ZEPAudioDeviceIOProcID procID);
    [[nodiscard]] ZEPAudioStatus startIOProc(ZEPAudioObjectID device, ZEPAudioDeviceIOProcID procID);
    [[nodiscard]] ZEPAudioStatus stopIOProc(ZEPAudioObjectID device, ZEPAudioDeviceIOProcID procID);

private:
    struct Listener
    {
        ZEPAudioObjectID object;
        ZEPAudioObjectPropertySelector selector;
        std::shared_ptr<ZEPAudioObjectPropertyListener> callback;
    };

    ZEPAudioHardwareBackend *backendFor(ZEPAudioObjectID device) const;
    [[nodiscard]] ZEPAudioStatus describe(ZEPAudioObjectID device, ZEPAudioDeviceDescription &description) const;
    // Describes the device and, when that works, lets `read` take what it needs.
    template <class Read>
    ZEPAudioStatus readDescription(ZEPAudioObjectID device, Read read) const
    {
        ZEPAudioDeviceDescription description;
        const ZEPAudioStatus status = describe(device, description);
        if (status == kZEPAudioHardwareNoError)
            read(description);
        return status;
    }
    [[nodiscard]] ZEPAudioStatus defaultDevice(ZEPAudioObjectPropertyScope scope, ZEPAudioObjectID &device) const;
    void deliver(ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &selectors) const;
    std::shared_ptr<ZEPDispatchQueue> listenerQueue() const;

    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends_;
    ZEPVirtualAudioBackend *virtualBackend_ = nullptr;
    ZEPALSAAudioBackend *alsaBackend_ = nullptr;

    mutable std::mutex listenersMutex_;
    std::map<ZEPAudioPropertyListenerID, Listener> listeners_;
    ZEPAudioPropertyListenerID nextListenerID_ = 1;

    std::mutex ioMutex_; // serialises procedure registration and starts
    ZEPAudioDeviceIOProcID nextProcID_ = 1;

    mutable std::mutex hogMutex_;
    std::map<ZEPAudioObjectID, qint32> hogOwners_;

    // Null once stopped; copied out under its lock, so no call waits on
    // the listener thread while holding it.
    mutable std::mutex listenerQueueMutex_;
    std::shared_ptr<ZEPDispatchQueue> listenerQueue_;
};
