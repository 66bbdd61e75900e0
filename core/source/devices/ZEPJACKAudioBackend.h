#pragma once

#include "devices/ZEPAudioHardwareBackend.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

    On connecting, the input ports are connected as the settings say: to
    nothing, to the system's capture ports (the default), or to the ports
    they were connected to last time, by name (when the server returns,
    or in the next run: `saveConnections` is told of every change while
    the server runs).

    Settings come from the user defaults "JACK Ports" (1 to 64, 2 by
    default), "JACK Input Connections" ("None", "System Capture" or
    "Restore") and "JACK Connections" (per input port, the full names of
    its peers).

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
    ~ZEPJACKAudioBackend() override;

    // The device's identifier (also while no server runs).
    ZEPAudioObjectID deviceID() const noexcept { return deviceID_; }
    // Server xruns seen since the device last came.
    quint64 xrunCount() const;

    // ZEPAudioHardwareBackend
    void attach(ZEPAudioHardwareBackendHost *host) override;
    void detach() override;
    QList<ZEPAudioObjectID> deviceIDs() const override;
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
    void poll();
    void step();
    void connect();
    void disconnect();
    // Lets go of the client (ZEPJACKClient::release).
    void releaseClient();
    void followFormat();
    void wake();
    std::shared_ptr<ZEPJACKClient> client() const;
    void announce(ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &selectors) const;

    const QByteArray serverName_;
    const Settings settings_;
    const std::chrono::milliseconds pollInterval_;
    const std::function<void(const QList<QStringList> &)> saveConnections_;
    const QString uid_;
    const ZEPAudioObjectID deviceID_;

    mutable std::mutex mutex_;
    std::shared_ptr<ZEPJACKClient> client_; // null while no server runs
    ZEPAudioDeviceDescription description_;
    double lastRate_ = 0.0; // the poll thread's
    QList<QStringList> restored_; // the poll thread's: the inputs' last connections
    std::atomic<ZEPAudioHardwareBackendHost *> host_{nullptr};

    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool woken_ = false;
    bool stopPolling_ = false;
    std::thread poller_;
};
