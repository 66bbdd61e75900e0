#pragma once

#include "midi/ZEPMIDIReadCallbacks.h"
#include "midi/ZEPMIDISystem.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

/*
    A MIDI system inside this process, for machines without a sequencer
    device and for tests: endpoints of "other programs" are added by hand
    (addDeviceSource, addDeviceDestination), and everything sent is
    delivered on the system's own MIDI thread at its host time, in time
    order (equal times in sending order):

    - an output port's packets to a destination: to the virtual destination's
      read callback, or to the device receiver for a device destination;
    - a virtual source's or a device source's packets: to every input port
      connected to that source.

    Delivered packets carry the host time they were due at. Set-up changes
    (endpoints added, removed or renamed) call the client's set-up callback
    on the MIDI thread too. `failNext` makes the next call of an operation
    fail with a status, for tests of the failure paths.
*/
class ZEPMIDILoopbackSystem : public ZEPMIDISystem
{
public:
    using DeviceReceiver = std::function<void(ZEPMIDIObjectRef destination, const ZEPMIDIPacket &packet)>;

    ZEPMIDILoopbackSystem();
    ~ZEPMIDILoopbackSystem() override;
    ZEPMIDILoopbackSystem(const ZEPMIDILoopbackSystem &) = delete;
    ZEPMIDILoopbackSystem &operator=(const ZEPMIDILoopbackSystem &) = delete;

    // Endpoints of other programs: a device (client) name, a port name and
    // a unique ID. The references are never reused.
    ZEPMIDIObjectRef addDeviceSource(const QString &deviceName, const QString &portName, qint32 uniqueID);
    ZEPMIDIObjectRef addDeviceDestination(const QString &deviceName, const QString &portName, qint32 uniqueID);
    // The device is unplugged: the endpoint is gone.
    void removeDeviceEndpoint(ZEPMIDIObjectRef endpoint);
    // The endpoint's connections, as the display name shows them.
    void setConnectionUniqueIDs(ZEPMIDIObjectRef endpoint, std::vector<qint32> uniqueIDs);
    // A device source sends (delivered to connected input ports at their times).
    void sendFromDevice(ZEPMIDIObjectRef source, const ZEPMIDIPacketList &packets);
    // What device destinations receive, on the MIDI thread.
    void setDeviceReceiver(DeviceReceiver receiver);
    // The next call of `operation` ("openClient", "createInputPort",
    // "connectSource", "send", "createDestination", "setUniqueID", ...)
    // returns `status` and does nothing else.
    void failNext(const QString &operation, ZEPMIDIStatus status);
    // Input ports connected to a source.
    std::size_t connectionCount(ZEPMIDIObjectRef source) const;

    ZEPMIDIStatus openClient(const QString &name, SetupChanged setupChanged, ZEPMIDIObjectRef *client) override;
    void closeClient() override;
    ZEPMIDIStatus restart() override;
    std::vector<ZEPMIDIObjectRef> sources() const override;
    std::vector<ZEPMIDIObjectRef> destinations() const override;
    std::optional<ZEPMIDIEndpointProperties> properties(ZEPMIDIObjectRef endpoint) const override;
    ZEPMIDIStatus setName(ZEPMIDIObjectRef endpoint, const QString &name) override;
    ZEPMIDIStatus setUniqueID(ZEPMIDIObjectRef endpoint, qint32 uniqueID) override;
    ZEPMIDIStatus setPrivate(ZEPMIDIObjectRef endpoint, bool isPrivate) override;
    ZEPMIDIStatus flush(ZEPMIDIObjectRef endpoint) override;
    ZEPMIDIStatus createInputPort(const QString &name, ReadCallback read, ZEPMIDIObjectRef *port) override;
    ZEPMIDIStatus createOutputPort(const QString &name, ZEPMIDIObjectRef *port) override;
    ZEPMIDIStatus disposePort(ZEPMIDIObjectRef port) override;
    ZEPMIDIStatus connectSource(ZEPMIDIObjectRef port, ZEPMIDIObjectRef source) override;
    ZEPMIDIStatus disconnectSource(ZEPMIDIObjectRef port, ZEPMIDIObjectRef source) override;
    ZEPMIDIStatus send(ZEPMIDIObjectRef port, ZEPMIDIObjectRef destination, const ZEPMIDIPacketList &packets) override;
    ZEPMIDIStatus createDestination(const QString &name, ReadCallback read, ZEPMIDIObjectRef *endpoint) override;
    ZEPMIDIStatus createSource(const QString &name, ZEPMIDIObjectRef *endpoint) override;
    ZEPMIDIStatus disposeEndpoint(ZEPMIDIObjectRef endpoint) override;
    ZEPMIDIStatus received(ZEPMIDIObjectRef source, const ZEPMIDIPacketList &packets) override;

private:
    enum class Kind
    {
        Source,
        Destination,
        InputPort,
        OutputPort
    };
    struct Object
    {
        Kind kind;
        ZEPMIDIEndpointProperties properties;
    };
    // One packet on its way to a target (a port, a destination, or the
    // set-up call), due at `time`.
    struct Delivery
    {
        quint64 time;
        quint64 order;
        ZEPMIDIObjectRef target;
        ZEPMIDIPacket packet;
        bool operator<(const Delivery &other) const noexcept
        {
            return time != other.time ? time < other.time : order < other.order;
        }
    };

    ZEPMIDIStatus takeFailure(const QString &operation);
    ZEPMIDIObjectRef addObjectLocked(Kind kind, ZEPMIDIEndpointProperties properties);
    std::vector<ZEPMIDIObjectRef> objectsOfKind(Kind kind) const;
    void scheduleLocked(ZEPMIDIObjectRef target, const ZEPMIDIPacket &packet);
    void scheduleToConnectionsLocked(ZEPMIDIObjectRef source, const ZEPMIDIPacketList &packets);
    void announceSetupChangeLocked();
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<ZEPMIDIObjectRef, Object> objects_;
    std::map<ZEPMIDIObjectRef, std::set<ZEPMIDIObjectRef>> connections_; // source -> input ports
    std::map<QString, ZEPMIDIStatus> failures_;
    std::multiset<Delivery> deliveries_;
    DeviceReceiver deviceReceiver_;
    ZEPMIDIObjectRef nextReference_ = 1;
    quint64 nextOrder_ = 0;
    bool clientOpen_ = false;
    bool stopping_ = false;
    ZEPMIDIReadCallbacks callbacks_;
    std::thread thread_;
};
