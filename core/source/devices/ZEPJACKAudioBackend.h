#pragma once

#include "devices/ZEPAudioHardwareBackend.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class ZEPJACKClient;

/*
    A running JACK server (jackd2, or PipeWire's JACK) as one device: the
    client "Mirovan" (see ZEPJACKClient) with `ports` input and output
    ports. UID "jack:<server>" ("jack:default" for libjack's default
    server, which JACK_DEFAULT_SERVER chooses), name "JACK" or "JACK
    (<server>)". The rate and block size are the server's and cannot be set
    here; when the server changes them, listeners hear of
    kZEPAudioDevicePropertyNominalSampleRate or
    kZEPAudioDevicePropertyBufferFrameSize. A server that comes back at
    another rate counts as a rate change too.

    A thread of the backend looks for a server every `pollInterval` (never
    starting one) and reacts to what JACK tells: when the server shuts
    down, the device goes (kZEPAudioDevicePropertyDeviceIsAlive on it,
    kZEPAudioHardwarePropertyDevices on the system object) and comes back
    the same way when a server runs again.

    A server that stops running cycles without shutting down (stopped by a
    signal or a debugger, or hung) tells nothing, and the client calls
    nothing of libjack while it runs. So the thread counts the client's
    cycles at every look: none for `Limits::silence` (or four of the
    server's blocks, when longer) makes the device go as if the server
    had shut down, and the first cycle after brings it back, the same
    client with its connections (the procedures registered before are
    forgotten: their owners were told the device went). Meanwhile nothing
    calls into libjack, which would wait for the stopped server.

    On connecting, the input ports are connected as the settings say: to
    nothing, to the system's capture ports (the default), or to the ports
    they were connected to in the last run, by name (`saveConnections` is
    told of every change while the server runs). When the server returns
    (a new client: PipeWire or jackd restarted), every port, input and
    output, is connected again to the ports it was connected to when the
    server went; a peer that is not there yet (its client starts after the
    server) is connected at the first look that finds its port ready.

    Settings come from the user defaults "JACK Ports" (1 to 64, 2 by
    default), "JACK Input Connections" ("None", "System Capture" or
    "Restore") and "JACK Connections" (per input port, the full names of
    its peers).

    libjack can stop answering (it may leave its client lock held when a
    server goes away while a client opens or closes), so every call into
    it is made on the backend's thread and none is waited for without
    bound: a call that has not returned within `Limits::answer` makes the
    device go and the server count as unreachable (`unreachableDevices`,
    announced with kZEPAudioHardwarePropertyUnreachableDevices) until the
    call returns; attaching waits at most `Limits::wait` for the first
    look, and detaching as long for the thread, which is otherwise left
    behind inside libjack. What that thread uses is shared with it, so it
    stays valid however long the thread is held.

    Thread-safe like every backend.
*/
class ZEPJACKAudioBackend : public ZEPAudioHardwareBackend
{
public:
    enum class InputConnections
    {
        None,
        SystemCapture,
        Restore
    };

    struct Settings
    {
        quint32 ports = 2;
        InputConnections connections = InputConnections::SystemCapture;
        QList<QStringList> restored; // per input port, its peers' full names
    };

    // How long a call into libjack may take before the server counts as
    // unreachable, how long attaching and detaching wait for the backend's
    // thread, and how long a server may run no cycle before it counts as
    // gone. A running server runs one every block: at most 8192 frames,
    // under a second even at 8 kHz; its own operations (a new block size,
    // clients coming and going) hold the cycles for milliseconds. Three
    // seconds tell a stopped server soon and never a running one.
    struct Limits
    {
        std::chrono::milliseconds answer;
        std::chrono::milliseconds wait;
        std::chrono::milliseconds silence;
    };
    static Limits defaultLimits() noexcept
    {
        return {std::chrono::seconds(2), std::chrono::seconds(1), std::chrono::seconds(3)};
    }

    // Opens the client on a server (ZEPJACKClient::open; tests give one
    // that does not return, as a stuck libjack does).
    using ClientOpener = std::function<std::unique_ptr<ZEPJACKClient>(
        const QByteArray &serverName, quint32 ports, ZEPAudioObjectID device, std::function<void()> wake)>;

    static constexpr quint32 maximumPorts = 64;

    // The settings of the standard user defaults (out-of-range values give
    // the defaults), and where the connections are kept.
    static Settings settingsFromUserDefaults();
    static void saveConnectionsToUserDefaults(const QList<QStringList> &connections);

    // libjack's default server, the user defaults' settings, a look every second.
    ZEPJACKAudioBackend();
    // A named server (empty: libjack's default) and given settings (tests).
    ZEPJACKAudioBackend(const QByteArray &serverName, const Settings &settings, std::chrono::milliseconds pollInterval,
                        std::function<void(const QList<QStringList> &)> saveConnections = {});
    // The same with the client opened by `open` and other limits (tests).
    ZEPJACKAudioBackend(const QByteArray &serverName, const Settings &settings, std::chrono::milliseconds pollInterval,
                        std::function<void(const QList<QStringList> &)> saveConnections, ClientOpener open,
                        Limits limits);
    ~ZEPJACKAudioBackend() override;

    // The device's identifier (also while no server runs).
    ZEPAudioObjectID deviceID() const noexcept { return deviceID_; }
    // Server xruns seen since the device last came.
    quint64 xrunCount() const;
    // Tests: the client lets the next `cycles` cycles pass without its
    // procedures (ZEPJACKClient::missCycles).
    void missCycles(quint32 cycles);

    // ZEPAudioHardwareBackend
    void attach(ZEPAudioHardwareBackendHost *host) override;
    void detach() override;
    QList<ZEPAudioObjectID> deviceIDs() const override;
    QStringList unreachableDevices() const override;
    QString nameOfUID(const QString &uid) const override;
    ZEPAudioObjectID defaultDevice(ZEPAudioObjectPropertyScope scope) const override;
    [[nodiscard]] ZEPAudioStatus describe(ZEPAudioObjectID device,
                                          ZEPAudioDeviceDescription &description) const override;
    [[nodiscard]] ZEPAudioStatus setNominalSampleRate(ZEPAudioObjectID device, double rate) override;
    [[nodiscard]] ZEPAudioStatus setBufferFrameSize(ZEPAudioObjectID device, ZEPAudioObjectPropertyScope scope,
                                                    quint32 frames) override;
    std::shared_ptr<ZEPAudioIOProcList> ioProcs(ZEPAudioObjectID device) const override;
    [[nodiscard]] ZEPAudioStatus startIO(ZEPAudioObjectID device) override;
    void stopIO(ZEPAudioObjectID device) override;

private:
    // Everything the backend's thread uses: shared with that thread, so a
    // thread left inside libjack at detach never meets freed state.
    class Engine;

    const ZEPAudioObjectID deviceID_;
    std::shared_ptr<Engine> engine_;
};
