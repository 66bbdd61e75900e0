/*
 * Connects the program to other MIDI clients through the ALSA sequencer. openClient sets up the
 * handle, announcement port, output queue and input thread; the calls on ports and endpoints fail
 * or return nothing until it has succeeded. Outgoing packets go through send or received into
 * output, which encodes them as events and passes them to the sequencer. Incoming events are read
 * in run, decoded and handed to the callback stored under the destination port's reference.
 * Callers and the input thread share the handle under mutex_, and callbacks run with that mutex
 * released. closeClient ends the thread before it frees the handle.
 */
#include "midi/ZEPMIDISequencerSystem.h"

#include "devices/ZEPAudioThread.h"
#include "foundation/data/ZEPCRC.h"
#include "foundation/dispatch/ZEPThread.h"

#include <cerrno>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The client sits above the low 16 bits and the port within them: client 128, port 2 gives 128 *
// 65536 + 2 = 8388610. The mask keeps a port's upper bits out of the client half. Client 0, port 0
// gives 0, which send and properties treat as no endpoint.
constexpr ZEPMIDIObjectRef ZEPMIDISequencerReference(int client, int port) noexcept
{
    return (ZEPMIDIObjectRef(client) << 16) | ZEPMIDIObjectRef(port & 0xFFFF);
}

constexpr int ZEPMIDISequencerClient(ZEPMIDIObjectRef reference) noexcept
{
    return int(reference >> 16);
}

constexpr int ZEPMIDISequencerPort(ZEPMIDIObjectRef reference) noexcept
{
    return int(reference & 0xFFFF);
}

// A listed endpoint must have both bits. A port made with READ or WRITE alone, as createOutputPort
// and createInputPort do, therefore does not show up in sources or destinations.
constexpr unsigned int ZEPMIDISequencerSourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned int ZEPMIDISequencerDestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned int ZEPMIDISequencerPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// Clients and ports that come, go or change alter the endpoint list. Other events on the
// announcement port, such as a subscription being made, give false and do not trigger
// setupChanged.
bool ZEPMIDISequencerIsAnnouncement(const snd_seq_event_t &event) noexcept
{
    switch (event.type) {
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_EXIT:
    case SND_SEQ_EVENT_CLIENT_CHANGE:
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_EXIT:
    case SND_SEQ_EVENT_PORT_CHANGE:
        return true;
    default:
        return false;
    }
}

} // namespace

ZEPMIDISequencerSystem::~ZEPMIDISequencerSystem()
{
    closeClient();
}

// A failure after snd_seq_open leaves sequencer_ null, so the open can be tried again; *client is
// written on success only. mutex_ is held until the return, so the new input thread, which locks
// it first, waits until the set-up is complete.
ZEPMIDIStatus ZEPMIDISequencerSystem::openClient(const QString &name, SetupChanged setupChanged,
                                                 ZEPMIDIObjectRef *client)
{
    std::lock_guard lock(mutex_);
    if (sequencer_)
        return -EBUSY;
    // alsa-lib prints its own message when the device is missing; the
    // caller reports the failure instead.
    if (access("/dev/snd/seq", F_OK) != 0)
        return -ENOENT;
    if (!outputCoder_.isValid())
        return -ENOMEM;
    // Non-blocking matters to the input thread: it reads with mutex_ held, and a read that waited
    // for an event would keep senders out.
    int status = snd_seq_open(&sequencer_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (status < 0) {
        sequencer_ = nullptr;
        return status;
    }
    // Closing the handle also removes the ports and the queue made so far, so one clean-up serves
    // the failures below.
    const auto fail = [this](int failure) {
        snd_seq_close(sequencer_);
        sequencer_ = nullptr;
        return ZEPMIDIStatus(failure);
    };
    const QByteArray clientName = name.toUtf8();
    if ((status = snd_seq_set_client_name(sequencer_, clientName.constData())) < 0)
        return fail(status);
    client_ = snd_seq_client_id(sequencer_);
    announcePort_ =
        snd_seq_create_simple_port(sequencer_, "ZQMIDIAnnounce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                   SND_SEQ_PORT_TYPE_APPLICATION);
    if (announcePort_ < 0)
        return fail(announcePort_);
    if ((status = snd_seq_connect_from(sequencer_, announcePort_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE))
        < 0)
        return fail(status);
    queue_ = snd_seq_alloc_named_queue(sequencer_, "ZQMIDI");
    if (queue_ < 0)
        return fail(queue_);
    // The start is itself an event in the output buffer, so the queue does not run until the
    // drain. queueStart_ is read right after that, because output measures its schedule times from
    // it.
    if ((status = snd_seq_start_queue(sequencer_, queue_, nullptr)) < 0
        || (status = snd_seq_drain_output(sequencer_)) < 0)
        return fail(status);
    queueStart_ = ZEPAudioHostTimeNow();

    stopFile_ = eventfd(0, EFD_CLOEXEC);
    // errno is read as the argument, before snd_seq_close inside fail can change it.
    if (stopFile_ < 0)
        return fail(-errno);
    // Registered before the thread exists, so the first announcement it reads already finds its
    // callback.
    callbacks_.add(ZEPMIDIReadCallbacks::SetupTarget, [setupChanged](const ZEPMIDIPacketList &) {
        if (setupChanged)
            setupChanged();
    });
    thread_ = std::thread([this, stopFile = stopFile_] { run(stopFile); });
    *client = ZEPMIDIObjectRef(client_);
    return 0;
}

// Does nothing when no client is open, so the destructor can follow an explicit close. It must not
// be called on the input thread, for example from a read callback, because it joins that thread.
void ZEPMIDISequencerSystem::closeClient()
{
    {
        // The lock ends with this block: the input thread takes mutex_ for its reads, so holding
        // it across the join could block both for good.
        std::lock_guard lock(mutex_);
        if (!sequencer_)
            return;
    }
    const quint64 one = 1;
    (void)!write(stopFile_, &one, sizeof one); // wakes the input thread, which then ends
    thread_.join();
    // After the join the input thread can no longer call into the table or use the handle, so both
    // can go.
    callbacks_.clear();
    std::lock_guard lock(mutex_);
    close(stopFile_);
    stopFile_ = -1;
    snd_seq_close(sequencer_); // ports, subscriptions and the queue go with the client
    sequencer_ = nullptr;
    client_ = -1;
    ownUniqueIDs_.clear();
}

ZEPMIDIStatus ZEPMIDISequencerSystem::restart()
{
    // The sequencer has no restart; a rescan is what the caller wants.
    std::lock_guard lock(mutex_);
    if (!sequencer_)
        return -ENODEV;
    return 0;
}

std::vector<ZEPMIDIObjectRef> ZEPMIDISequencerSystem::endpointsWith(unsigned int capabilities) const
{
    std::lock_guard lock(mutex_);
    std::vector<ZEPMIDIObjectRef> found;
    if (!sequencer_)
        return found;
    snd_seq_client_info_t *clientInfo = nullptr;
    snd_seq_port_info_t *portInfo = nullptr;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    // The query calls look for the next number above the stored one, so -1 starts at the first
    // client; the port is set back to -1 for each client for the same reason.
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(sequencer_, clientInfo) >= 0) {
        const int client = snd_seq_client_info_get_client(clientInfo);
        if (client == SND_SEQ_CLIENT_SYSTEM)
            continue;
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(sequencer_, portInfo) >= 0) {
            const unsigned int caps = snd_seq_port_info_get_capability(portInfo);
            // NO_EXPORT hides another client's port, while this client still lists its own private
            // endpoints.
            const bool hidden = (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0 && client != client_;
            if ((caps & capabilities) == capabilities && !hidden)
                found.push_back(ZEPMIDISequencerReference(client, snd_seq_port_info_get_port(portInfo)));
        }
    }
    return found;
}

std::vector<ZEPMIDIObjectRef> ZEPMIDISequencerSystem::sources() const
{
    return endpointsWith(ZEPMIDISequencerSourceCaps);
}

std::vector<ZEPMIDIObjectRef> ZEPMIDISequencerSystem::destinations() const
{
    return endpointsWith(ZEPMIDISequencerDestinationCaps);
}

// Compares the client half only, so true does not mean that the port exists. The caller holds
// mutex_, which is not recursive and so is not locked here.
bool ZEPMIDISequencerSystem::isOwn(ZEPMIDIObjectRef endpoint) const
{
    return sequencer_ && ZEPMIDISequencerClient(endpoint) == client_;
}

std::optional<ZEPMIDIEndpointProperties> ZEPMIDISequencerSystem::properties(ZEPMIDIObjectRef endpoint) const
{
    std::lock_guard lock(mutex_);
    if (!sequencer_ || endpoint == 0)
        return std::nullopt;
    snd_seq_client_info_t *clientInfo = nullptr;
    snd_seq_port_info_t *portInfo = nullptr;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    const int client = ZEPMIDISequencerClient(endpoint);
    if (snd_seq_get_any_client_info(sequencer_, client, clientInfo) < 0
        || snd_seq_get_any_port_info(sequencer_, client, ZEPMIDISequencerPort(endpoint), portInfo) < 0)
        return std::nullopt;
    ZEPMIDIEndpointProperties properties;
    properties.name = QString::fromUtf8(snd_seq_port_info_get_name(portInfo));
    properties.deviceName = QString::fromUtf8(snd_seq_client_info_get_name(clientInfo));
    properties.ownedByThisProcess = client == client_;
    properties.isPrivate = (snd_seq_port_info_get_capability(portInfo) & SND_SEQ_PORT_CAP_NO_EXPORT) != 0;
    const auto own = ownUniqueIDs_.find(endpoint);
    // Without an ID set here, the CRC covers both names joined by a colon, for example Synth:Out,
    // so renaming either one changes the ID.
    properties.uniqueID =
        own != ownUniqueIDs_.end()
            ? own->second
            : qint32(ZEPCRC().crcForString(properties.deviceName + QLatin1Char(':') + properties.name));
    return properties;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::setName(ZEPMIDIObjectRef endpoint, const QString &name)
{
    std::lock_guard lock(mutex_);
    if (!isOwn(endpoint))
        return -EPERM;
    snd_seq_port_info_t *portInfo = nullptr;
    snd_seq_port_info_alloca(&portInfo);
    // The current info is read first, so that writing it back changes the name and leaves the
    // capabilities as they were.
    int status = snd_seq_get_port_info(sequencer_, ZEPMIDISequencerPort(endpoint), portInfo);
    if (status < 0)
        return status;
    snd_seq_port_info_set_name(portInfo, name.toUtf8().constData());
    status = snd_seq_set_port_info(sequencer_, ZEPMIDISequencerPort(endpoint), portInfo);
    return status < 0 ? status : 0;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::setUniqueID(ZEPMIDIObjectRef endpoint, qint32 uniqueID)
{
    std::lock_guard lock(mutex_);
    if (!isOwn(endpoint))
        return -EPERM;
    // The ID lives in this table and not in the sequencer, so other clients do not see it. It
    // replaces the CRC in properties until disposePort or closeClient drops it.
    ownUniqueIDs_[endpoint] = uniqueID;
    return 0;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::setPrivate(ZEPMIDIObjectRef endpoint, bool isPrivate)
{
    std::lock_guard lock(mutex_);
    if (!isOwn(endpoint))
        return -EPERM;
    snd_seq_port_info_t *portInfo = nullptr;
    snd_seq_port_info_alloca(&portInfo);
    int status = snd_seq_get_port_info(sequencer_, ZEPMIDISequencerPort(endpoint), portInfo);
    if (status < 0)
        return status;
    const unsigned int caps = snd_seq_port_info_get_capability(portInfo);
    // Changes the one bit and keeps the others, which decide whether sources or destinations lists
    // the port.
    snd_seq_port_info_set_capability(portInfo, isPrivate ? caps | SND_SEQ_PORT_CAP_NO_EXPORT
                                                         : caps & ~unsigned(SND_SEQ_PORT_CAP_NO_EXPORT));
    status = snd_seq_set_port_info(sequencer_, ZEPMIDISequencerPort(endpoint), portInfo);
    return status < 0 ? status : 0;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::flush(ZEPMIDIObjectRef endpoint)
{
    std::lock_guard lock(mutex_);
    if (!sequencer_)
        return -ENODEV;
    snd_seq_remove_events_t *remove = nullptr;
    snd_seq_remove_events_alloca(&remove);
    snd_seq_addr_t destination{};
    destination.client = static_cast<unsigned char>(ZEPMIDISequencerClient(endpoint));
    destination.port = static_cast<unsigned char>(ZEPMIDISequencerPort(endpoint));
    // The two conditions together drop output still waiting for this one destination, such as
    // packets scheduled for later, and leave what is bound elsewhere.
    snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_DEST);
    snd_seq_remove_events_set_dest(remove, &destination);
    const int status = snd_seq_remove_events(sequencer_, remove);
    return status < 0 ? status : 0;
}

// The caller holds mutex_. On failure *reference stays untouched.
ZEPMIDIStatus ZEPMIDISequencerSystem::createOwnPort(const QString &name, unsigned int capabilities, unsigned int type,
                                                    ZEPMIDIObjectRef *reference)
{
    if (!sequencer_)
        return -ENODEV;
    const int port = snd_seq_create_simple_port(sequencer_, name.toUtf8().constData(), capabilities, type);
    if (port < 0)
        return port;
    *reference = ZEPMIDISequencerReference(client_, port);
    return 0;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::createInputPort(const QString &name, ReadCallback read, ZEPMIDIObjectRef *port)
{
    std::lock_guard lock(mutex_);
    const ZEPMIDIStatus status = createOwnPort(name, SND_SEQ_PORT_CAP_WRITE, SND_SEQ_PORT_TYPE_APPLICATION, port);
    // Still under mutex_, which the input thread needs to read an event, so nothing sent to the
    // new port can be read before its callback is in place.
    if (status == 0)
        callbacks_.add(*port, std::move(read));
    return status;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::createOutputPort(const QString &name, ZEPMIDIObjectRef *port)
{
    std::lock_guard lock(mutex_);
    return createOwnPort(name, SND_SEQ_PORT_CAP_READ, SND_SEQ_PORT_TYPE_APPLICATION, port);
}

ZEPMIDIStatus ZEPMIDISequencerSystem::disposePort(ZEPMIDIObjectRef port)
{
    {
        // The lock covers the deletion but not the callback's removal, so a callback running at
        // that moment can still take mutex_, for example through send.
        std::lock_guard lock(mutex_);
        if (!isOwn(port))
            return -ENOENT;
        const int status = snd_seq_delete_simple_port(sequencer_, ZEPMIDISequencerPort(port));
        if (status < 0)
            return status;
        ownUniqueIDs_.erase(port);
    }
    (void)callbacks_.remove(port); // output ports and sources have none
    return 0;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::connectSource(ZEPMIDIObjectRef port, ZEPMIDIObjectRef source)
{
    std::lock_guard lock(mutex_);
    // The port must be ours because the subscription is made on its side; the source may belong to
    // another client.
    if (!isOwn(port))
        return -ENOENT;
    const int status = snd_seq_connect_from(sequencer_, ZEPMIDISequencerPort(port), ZEPMIDISequencerClient(source),
                                            ZEPMIDISequencerPort(source));
    return status < 0 ? status : 0;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::disconnectSource(ZEPMIDIObjectRef port, ZEPMIDIObjectRef source)
{
    std::lock_guard lock(mutex_);
    if (!isOwn(port))
        return -ENOENT;
    const int status = snd_seq_disconnect_from(sequencer_, ZEPMIDISequencerPort(port), ZEPMIDISequencerClient(source),
                                               ZEPMIDISequencerPort(source));
    return status < 0 ? status : 0;
}

// The caller holds mutex_, which also guards outputCoder_. The first error is kept and stops
// further events from being queued, but those already buffered are still drained.
ZEPMIDIStatus ZEPMIDISequencerSystem::output(ZEPMIDIObjectRef fromPort, ZEPMIDIObjectRef destination,
                                             const ZEPMIDIPacketList &packets)
{
    if (!isOwn(fromPort))
        return -ENOENT;
    int failure = 0;
    for (const ZEPMIDIPacket &packet : packets) {
        const QByteArrayView bytes(reinterpret_cast<const char *>(packet.bytes.data()), qsizetype(packet.bytes.size()));
        // A message left incomplete by one packet must not run on into the next.
        outputCoder_.reset();
        outputCoder_.encode(bytes, [&](const snd_seq_event_t &encoded) {
            if (failure < 0)
                return;
            snd_seq_event_t event = encoded;
            snd_seq_ev_set_source(&event, static_cast<unsigned char>(ZEPMIDISequencerPort(fromPort)));
            if (destination != 0)
                snd_seq_ev_set_dest(&event, static_cast<unsigned char>(ZEPMIDISequencerClient(destination)),
                                    static_cast<unsigned char>(ZEPMIDISequencerPort(destination)));
            else
                snd_seq_ev_set_subs(&event);
            // The test keeps the unsigned difference from wrapping. A packet due 1500000000 ns
            // after the start is scheduled at 1 s and 500000000 ns, and the 0 argument makes that
            // an absolute queue time. A time at or before the start goes out directly.
            if (packet.timeStamp > queueStart_) {
                const quint64 due = packet.timeStamp - queueStart_;
                snd_seq_real_time_t time{unsigned(due / 1000000000u), unsigned(due % 1000000000u)};
                snd_seq_ev_schedule_real(&event, static_cast<unsigned char>(queue_), 0, &time);
            } else {
                snd_seq_ev_set_direct(&event);
            }
            const int status = snd_seq_event_output(sequencer_, &event);
            if (status < 0)
                failure = status;
        });
    }
    const int drained = snd_seq_drain_output(sequencer_);
    return failure < 0 ? failure : (drained < 0 ? drained : 0);
}

ZEPMIDIStatus ZEPMIDISequencerSystem::send(ZEPMIDIObjectRef port, ZEPMIDIObjectRef destination,
                                           const ZEPMIDIPacketList &packets)
{
    std::lock_guard lock(mutex_);
    // 0 is refused because output would take it to mean the port's subscribers, which is what
    // received asks for.
    return destination == 0 ? -ENOENT : output(port, destination, packets);
}

ZEPMIDIStatus ZEPMIDISequencerSystem::createDestination(const QString &name, ReadCallback read,
                                                        ZEPMIDIObjectRef *endpoint)
{
    std::lock_guard lock(mutex_);
    // Unlike an input port, this one has SUBS_WRITE, so other clients can find it and connect to
    // it.
    const ZEPMIDIStatus status =
        createOwnPort(name, ZEPMIDISequencerDestinationCaps, ZEPMIDISequencerPortType, endpoint);
    if (status == 0)
        callbacks_.add(*endpoint, std::move(read));
    return status;
}

ZEPMIDIStatus ZEPMIDISequencerSystem::createSource(const QString &name, ZEPMIDIObjectRef *endpoint)
{
    std::lock_guard lock(mutex_);
    return createOwnPort(name, ZEPMIDISequencerSourceCaps, ZEPMIDISequencerPortType, endpoint);
}

ZEPMIDIStatus ZEPMIDISequencerSystem::disposeEndpoint(ZEPMIDIObjectRef endpoint)
{
    return disposePort(endpoint);
}

ZEPMIDIStatus ZEPMIDISequencerSystem::received(ZEPMIDIObjectRef source, const ZEPMIDIPacketList &packets)
{
    std::lock_guard lock(mutex_);
    return output(source, 0, packets);
}

void ZEPMIDISequencerSystem::run(int stopFile)
{
    ZEPThreadSetCurrentName("MIDI sequencer");
    ZEPMIDIEventCoder inputCoder;
    std::vector<pollfd> descriptors;
    {
        std::lock_guard lock(mutex_);
        const int count = snd_seq_poll_descriptors_count(sequencer_, POLLIN);
        // Slot 0 is for the stop descriptor and the sequencer's own follow, so a count of 2 gives
        // three entries.
        descriptors.resize(std::size_t(count > 0 ? count : 0) + 1);
        snd_seq_poll_descriptors(sequencer_, descriptors.data() + 1, unsigned(count > 0 ? count : 0), POLLIN);
    }
    descriptors[0] = pollfd{stopFile, POLLIN, 0};
    for (;;) {
        // After EINTR the stop descriptor's revents still holds its earlier 0, so the loop tries a
        // read and polls again.
        if (poll(descriptors.data(), nfds_t(descriptors.size()), -1) < 0 && errno != EINTR)
            return;
        if (descriptors[0].revents != 0)
            return;
        // alsa-lib fetches events in batches into its own buffer, which poll does not see, so this
        // loop reads until nothing is left.
        for (;;) {
            snd_seq_event_t *event = nullptr;
            ZEPMIDIObjectRef target = 0;
            ZEPMIDIPacket packet;
            {
                std::lock_guard lock(mutex_);
                if (snd_seq_event_input(sequencer_, &event) < 0 || !event)
                    break; // -EAGAIN: nothing more for now (an overrun loses events, not the thread)
                if (event->dest.port == announcePort_) {
                    if (!ZEPMIDISequencerIsAnnouncement(*event))
                        continue;
                    target = ZEPMIDIReadCallbacks::SetupTarget;
                } else {
                    target = ZEPMIDISequencerReference(client_, event->dest.port);
                    // The event points into alsa-lib's input buffer, so it is decoded before the
                    // lock is released.
                    const QByteArray bytes = inputCoder.decode(*event);
                    if (bytes.isEmpty())
                        continue;
                    packet.timeStamp = ZEPAudioHostTimeNow();
                    packet.bytes.assign(bytes.begin(), bytes.end());
                }
            }
            // mutex_ is released by now; a callback that calls send would otherwise lock it twice
            // on one thread.
            callbacks_.call(target, {packet});
        }
    }
}
