#pragma once

#include "midi/ZEPMIDIEventCoder.h"
#include "midi/ZEPMIDIReadCallbacks.h"
#include "midi/ZEPMIDISystem.h"

#include <alsa/asoundlib.h>

#include <map>
#include <mutex>
#include <thread>

/*
    The MIDI system on the ALSA sequencer: one sequencer client named after
    the application, with

    - sources and destinations: the ports of other clients (never the
      System client) that others may read from or write to, and this
      client's own virtual endpoints; a reference is (client << 16) | port;
    - unique IDs: the sequencer has none, so an endpoint's ID is a CRC-32 of
      its client and port names (stable across runs); this client's own
      endpoints keep the ID they were given;
    - set-up changes: the System client's announcements, subscribed to
      through a private port;
    - timed output: a queue started with the client; a packet's host time
      is scheduled at its distance from the queue's start, time 0 goes
      directly;
    - input: a thread of its own polls the sequencer, turns events back
      into bytes (alsa-lib's event coder, always with status bytes) and
      calls the port's read callback with the arrival time.

    Without a sequencer device (/dev/snd/seq) the client cannot open and
    openClient returns -ENOENT at once.
*/
class ZEPMIDISequencerSystem : public ZEPMIDISystem
{
public:
    ZEPMIDISequencerSystem() = default;
    ~ZEPMIDISequencerSystem() override;
    ZEPMIDISequencerSystem(const ZEPMIDISequencerSystem &) = delete;
    ZEPMIDISequencerSystem &operator=(const ZEPMIDISequencerSystem &) = delete;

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
    std::vector<ZEPMIDIObjectRef> endpointsWith(unsigned int capabilities) const;
    ZEPMIDIStatus createOwnPort(const QString &name, unsigned int capabilities, unsigned int type,
                                ZEPMIDIObjectRef *reference);
    bool isOwn(ZEPMIDIObjectRef endpoint) const;
    // Sends packets from one of our ports, to a destination or (for 0) to
    // the port's subscribers.
    ZEPMIDIStatus output(ZEPMIDIObjectRef fromPort, ZEPMIDIObjectRef destination, const ZEPMIDIPacketList &packets);
    void run(int stopFile);

    mutable std::mutex mutex_; // guards the sequencer handle and the tables
    snd_seq_t *sequencer_ = nullptr;
    int client_ = -1;
    int announcePort_ = -1;
    int queue_ = -1;
    quint64 queueStart_ = 0; // host time at the queue's start
    std::map<ZEPMIDIObjectRef, qint32> ownUniqueIDs_;
    ZEPMIDIEventCoder outputCoder_;
    ZEPMIDIReadCallbacks callbacks_;
    int stopFile_ = -1;
    std::thread thread_;
};
