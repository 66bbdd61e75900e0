#pragma once

#include "midi/ZEPMIDIMessage.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// A reference to an endpoint or port of the MIDI system; 0 is none.
using ZEPMIDIObjectRef = quint32;
// 0 for success, else the system's status (a negative errno).
using ZEPMIDIStatus = qint64;
// Packets in time order; a time of 0 means "now".
using ZEPMIDIPacketList = std::vector<ZEPMIDIPacket>;

// What the system knows of one endpoint.
struct ZEPMIDIEndpointProperties
{
    QString name; // the endpoint's (port's) own name
    QString deviceName; // the name of the device (client) that has it; may be empty
    qint32 uniqueID = 0;
    // Made by this process (a virtual endpoint), so never a physical one.
    bool ownedByThisProcess = false;
    bool isPrivate = false;
    // The unique IDs of what the endpoint is wired to, for its display name.
    std::vector<qint32> connectionUniqueIDs;
};

/*
    The MIDI services the endpoints and the controller stand on: one client
    with its ports, the system's sources and destinations with their
    properties, virtual endpoints, timed sending, and a call when the set-up
    changes. Two implementations: the ALSA sequencer
    (ZEPMIDISequencerSystem) and an in-process loopback for machines and
    tests without a sequencer device (ZEPMIDILoopbackSystem).

    Read callbacks and set-up calls arrive on the system's own MIDI thread;
    every other operation may be called from any thread.
*/
class ZEPMIDISystem
{
public:
    using SetupChanged = std::function<void()>;
    using ReadCallback = std::function<void(const ZEPMIDIPacketList &packets)>;

    // Status of a property the system does not know.
    static constexpr ZEPMIDIStatus UnknownPropertyStatus = -10835;

    virtual ~ZEPMIDISystem() = default;

    // Opens the client under `name`; `setupChanged` is called after every
    // change of the system's endpoints. The client reference is non-zero.
    [[nodiscard]] virtual ZEPMIDIStatus openClient(const QString &name, SetupChanged setupChanged,
                                                   ZEPMIDIObjectRef *client) = 0;
    // Closes the client with its ports and virtual endpoints; no callback
    // runs after it returns.
    virtual void closeClient() = 0;
    [[nodiscard]] virtual ZEPMIDIStatus restart() = 0;

    // Every source (sending to us) and destination, in the system's order.
    virtual std::vector<ZEPMIDIObjectRef> sources() const = 0;
    virtual std::vector<ZEPMIDIObjectRef> destinations() const = 0;
    // None for an endpoint that is gone.
    virtual std::optional<ZEPMIDIEndpointProperties> properties(ZEPMIDIObjectRef endpoint) const = 0;
    [[nodiscard]] virtual ZEPMIDIStatus setName(ZEPMIDIObjectRef endpoint, const QString &name) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus setUniqueID(ZEPMIDIObjectRef endpoint, qint32 uniqueID) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus setPrivate(ZEPMIDIObjectRef endpoint, bool isPrivate) = 0;
    // Drops the output still queued for the endpoint.
    [[nodiscard]] virtual ZEPMIDIStatus flush(ZEPMIDIObjectRef endpoint) = 0;

    // Ports of the client: an input port gets what its connected sources
    // send, an output port sends to destinations.
    [[nodiscard]] virtual ZEPMIDIStatus createInputPort(const QString &name, ReadCallback read,
                                                        ZEPMIDIObjectRef *port) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus createOutputPort(const QString &name, ZEPMIDIObjectRef *port) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus disposePort(ZEPMIDIObjectRef port) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus connectSource(ZEPMIDIObjectRef port, ZEPMIDIObjectRef source) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus disconnectSource(ZEPMIDIObjectRef port, ZEPMIDIObjectRef source) = 0;
    // Sends the packets through an output port, each at its host time.
    [[nodiscard]] virtual ZEPMIDIStatus send(ZEPMIDIObjectRef port, ZEPMIDIObjectRef destination,
                                             const ZEPMIDIPacketList &packets) = 0;

    // Virtual endpoints: a destination other programs send to, and a source
    // whose packets go to everything connected to it.
    [[nodiscard]] virtual ZEPMIDIStatus createDestination(const QString &name, ReadCallback read,
                                                          ZEPMIDIObjectRef *endpoint) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus createSource(const QString &name, ZEPMIDIObjectRef *endpoint) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus disposeEndpoint(ZEPMIDIObjectRef endpoint) = 0;
    [[nodiscard]] virtual ZEPMIDIStatus received(ZEPMIDIObjectRef source, const ZEPMIDIPacketList &packets) = 0;
};
