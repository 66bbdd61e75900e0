/*
 * Plays the part of a MIDI sequencer within the process. The public calls edit one table of
 * endpoints and ports and one table of source-to-port connections, while each packet becomes a
 * Delivery in a set sorted by due time. A single thread, started by the constructor, takes out
 * deliveries as they fall due and hands them to a read callback or the device receiver. One mutex
 * guards the tables, the queue and the flags, and methods ending in Locked expect it to be held
 * already. The thread releases it around each callback, so callbacks may call back into the
 * system.
 */
#include "midi/ZEPMIDILoopbackSystem.h"

#include "devices/ZEPAudioThread.h"
#include "foundation/dispatch/ZEPThread.h"

#include <cerrno>
#include <chrono>

namespace {

// A device receiver has no callback of its own in the table.
constexpr ZEPMIDIObjectRef ZEPMIDILoopbackDeviceBit = 0x80000000u;

} // namespace

// The thread member is declared last in the class, so the mutex, queue and callbacks that run()
// uses are constructed before it starts.
ZEPMIDILoopbackSystem::ZEPMIDILoopbackSystem() : thread_([this] { run(); }) {}

// Shuts down in a fixed order: the client's objects and queued packets go first, then the thread
// is told to stop and joined, because run() uses members that are destroyed after this body.
ZEPMIDILoopbackSystem::~ZEPMIDILoopbackSystem()
{
    closeClient();
    {
        // The flag is set under the mutex so that run() cannot test it, miss the notification and
        // then wait for ever.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Looks up and uses up a planned failure, so it hits one call only. The caller holds the mutex and
// asks before changing anything, which is how a failed call leaves the tables untouched. Zero
// means no failure is planned.
ZEPMIDIStatus ZEPMIDILoopbackSystem::takeFailure(const QString &operation)
{
    const auto found = failures_.find(operation);
    if (found == failures_.end())
        return 0;
    const ZEPMIDIStatus status = found->second;
    failures_.erase(found);
    return status;
}

ZEPMIDIObjectRef ZEPMIDILoopbackSystem::addObjectLocked(Kind kind, ZEPMIDIEndpointProperties properties)
{
    // Numbers start at 1 and only rise, so zero is not handed out and the ordered table lists
    // objects in creation order. They must stay below 0x80000000, the bit that marks device
    // deliveries.
    const ZEPMIDIObjectRef reference = nextReference_++;
    objects_.emplace(reference, Object{kind, std::move(properties)});
    return reference;
}

ZEPMIDIObjectRef ZEPMIDILoopbackSystem::addDeviceSource(const QString &deviceName, const QString &portName,
                                                        qint32 uniqueID)
{
    std::lock_guard lock(mutex_);
    const ZEPMIDIObjectRef source = addObjectLocked(Kind::Source, {portName, deviceName, uniqueID, false, false, {}});
    announceSetupChangeLocked();
    return source;
}

ZEPMIDIObjectRef ZEPMIDILoopbackSystem::addDeviceDestination(const QString &deviceName, const QString &portName,
                                                             qint32 uniqueID)
{
    std::lock_guard lock(mutex_);
    const ZEPMIDIObjectRef destination =
        addObjectLocked(Kind::Destination, {portName, deviceName, uniqueID, false, false, {}});
    announceSetupChangeLocked();
    return destination;
}

// An unknown reference erases nothing, but a set-up change is announced all the same. Only a
// source has an entry in the connection table; for a destination that erase does nothing.
void ZEPMIDILoopbackSystem::removeDeviceEndpoint(ZEPMIDIObjectRef endpoint)
{
    std::lock_guard lock(mutex_);
    objects_.erase(endpoint);
    connections_.erase(endpoint);
    announceSetupChangeLocked();
}

void ZEPMIDILoopbackSystem::setConnectionUniqueIDs(ZEPMIDIObjectRef endpoint, std::vector<qint32> uniqueIDs)
{
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(endpoint);
    if (found != objects_.end())
        found->second.properties.connectionUniqueIDs = std::move(uniqueIDs);
}

void ZEPMIDILoopbackSystem::sendFromDevice(ZEPMIDIObjectRef source, const ZEPMIDIPacketList &packets)
{
    std::lock_guard lock(mutex_);
    scheduleToConnectionsLocked(source, packets);
}

// Takes effect from the next delivery that run() takes out; one already under way keeps the
// receiver it copied.
void ZEPMIDILoopbackSystem::setDeviceReceiver(DeviceReceiver receiver)
{
    std::lock_guard lock(mutex_);
    deviceReceiver_ = std::move(receiver);
}

void ZEPMIDILoopbackSystem::failNext(const QString &operation, ZEPMIDIStatus status)
{
    std::lock_guard lock(mutex_);
    // Planning a second failure for the same operation replaces the first; they do not queue up.
    failures_[operation] = status;
}

std::size_t ZEPMIDILoopbackSystem::connectionCount(ZEPMIDIObjectRef source) const
{
    std::lock_guard lock(mutex_);
    const auto found = connections_.find(source);
    return found == connections_.end() ? 0 : found->second.size();
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::openClient(const QString &, SetupChanged setupChanged, ZEPMIDIObjectRef *client)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("openClient")))
        return failure;
    // One client at a time: a second open is refused until closeClient has run.
    if (clientOpen_)
        return -EBUSY;
    clientOpen_ = true;
    // The set-up callback sits in the same callback table as the read callbacks, under a reserved
    // target, so run() needs no special case for it. Its packet is ignored, and an empty callback
    // is allowed.
    callbacks_.add(ZEPMIDIReadCallbacks::SetupTarget, [setupChanged](const ZEPMIDIPacketList &) {
        if (setupChanged)
            setupChanged();
    });
    *client = 128;
    return 0;
}

// Does nothing when no client is open, so the destructor can call it whether or not the client was
// closed before. Endpoints of other programs survive; the client's ports and its own endpoints do
// not.
void ZEPMIDILoopbackSystem::closeClient()
{
    std::vector<ZEPMIDIObjectRef> own;
    {
        std::lock_guard lock(mutex_);
        if (!clientOpen_)
            return;
        clientOpen_ = false;
        for (auto object = objects_.begin(); object != objects_.end();) {
            if (object->second.properties.ownedByThisProcess || object->second.kind == Kind::InputPort
                || object->second.kind == Kind::OutputPort) {
                connections_.erase(object->first);
                // Erasing returns the next element, so the loop advances here or in the other
                // branch, but not in both.
                object = objects_.erase(object);
            } else {
                ++object;
            }
        }
        // The input ports have just been erased, so the remaining device sources must not go on
        // listing them.
        for (auto &connection : connections_)
            connection.second.clear();
        // Drops everything still waiting, including set-up calls. A delivery that run() has
        // already taken out may still be in progress.
        deliveries_.clear();
    }
    callbacks_.clear();
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::restart()
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("restart")))
        return failure;
    announceSetupChangeLocked();
    return 0;
}

std::vector<ZEPMIDIObjectRef> ZEPMIDILoopbackSystem::objectsOfKind(Kind kind) const
{
    std::lock_guard lock(mutex_);
    std::vector<ZEPMIDIObjectRef> found;
    // The table is sorted by reference, so the result comes in creation order.
    for (const auto &[reference, object] : objects_)
        if (object.kind == kind)
            found.push_back(reference);
    return found;
}

std::vector<ZEPMIDIObjectRef> ZEPMIDILoopbackSystem::sources() const
{
    return objectsOfKind(Kind::Source);
}

std::vector<ZEPMIDIObjectRef> ZEPMIDILoopbackSystem::destinations() const
{
    return objectsOfKind(Kind::Destination);
}

// Ports share the table with endpoints but are not endpoints, so asking for one gives no value.
// The result is a copy, which stays usable after the mutex is released.
std::optional<ZEPMIDIEndpointProperties> ZEPMIDILoopbackSystem::properties(ZEPMIDIObjectRef endpoint) const
{
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(endpoint);
    if (found == objects_.end() || found->second.kind == Kind::InputPort || found->second.kind == Kind::OutputPort)
        return std::nullopt;
    return found->second.properties;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::setName(ZEPMIDIObjectRef endpoint, const QString &name)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("setName")))
        return failure;
    const auto found = objects_.find(endpoint);
    if (found == objects_.end())
        return -ENOENT;
    found->second.properties.name = name;
    announceSetupChangeLocked();
    return 0;
}

// Unlike setName, this queues no set-up call.
ZEPMIDIStatus ZEPMIDILoopbackSystem::setUniqueID(ZEPMIDIObjectRef endpoint, qint32 uniqueID)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("setUniqueID")))
        return failure;
    const auto found = objects_.find(endpoint);
    if (found == objects_.end())
        return -ENOENT;
    found->second.properties.uniqueID = uniqueID;
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::setPrivate(ZEPMIDIObjectRef endpoint, bool isPrivate)
{
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(endpoint);
    if (found == objects_.end())
        return -ENOENT;
    found->second.properties.isPrivate = isPrivate;
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::flush(ZEPMIDIObjectRef endpoint)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("flush")))
        return failure;
    // Packets are found by where they are going. A device destination's packets are queued with
    // the top bit set, so both forms of the reference are compared.
    const ZEPMIDIObjectRef deviceTarget = endpoint | ZEPMIDILoopbackDeviceBit;
    for (auto delivery = deliveries_.begin(); delivery != deliveries_.end();)
        delivery = delivery->target == endpoint || delivery->target == deviceTarget ? deliveries_.erase(delivery)
                                                                                    : std::next(delivery);
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::createInputPort(const QString &name, ReadCallback read, ZEPMIDIObjectRef *port)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("createInputPort")))
        return failure;
    if (!clientOpen_)
        return -ENODEV;
    *port = addObjectLocked(Kind::InputPort, {name, {}, 0, true, true, {}});
    // Registered while the mutex is still held: no one can connect the port, and so no packet can
    // be queued for it, before its callback exists.
    callbacks_.add(*port, std::move(read));
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::createOutputPort(const QString &name, ZEPMIDIObjectRef *port)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("createOutputPort")))
        return failure;
    if (!clientOpen_)
        return -ENODEV;
    *port = addObjectLocked(Kind::OutputPort, {name, {}, 0, true, true, {}});
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::disposePort(ZEPMIDIObjectRef port)
{
    {
        std::lock_guard lock(mutex_);
        if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("disposePort")))
            return failure;
        if (objects_.erase(port) == 0)
            return -ENOENT;
        // The port may be connected to several sources, so it is taken out of each set; otherwise
        // later packets would still be queued for it.
        for (auto &connection : connections_)
            connection.second.erase(port);
    }
    (void)callbacks_.remove(port); // output ports have none
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::connectSource(ZEPMIDIObjectRef port, ZEPMIDIObjectRef source)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("connectSource")))
        return failure;
    const auto found = objects_.find(source);
    if (found == objects_.end() || found->second.kind != Kind::Source || objects_.count(port) == 0)
        return -ENOENT;
    // The ports of a source form a set, so connecting the same port twice still gives one delivery
    // per packet.
    connections_[source].insert(port);
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::disconnectSource(ZEPMIDIObjectRef port, ZEPMIDIObjectRef source)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("disconnectSource")))
        return failure;
    const auto found = connections_.find(source);
    // Disconnecting a port that is not connected is an error, whether the source has no entry at
    // all or the port is not in its set.
    if (found == connections_.end() || found->second.erase(port) == 0)
        return -ENOENT;
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::send(ZEPMIDIObjectRef port, ZEPMIDIObjectRef destination,
                                          const ZEPMIDIPacketList &packets)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("send")))
        return failure;
    const auto from = objects_.find(port);
    const auto to = objects_.find(destination);
    // Both ends are checked before anything is queued, so a bad reference sends none of the
    // packets.
    if (from == objects_.end() || from->second.kind != Kind::OutputPort || to == objects_.end()
        || to->second.kind != Kind::Destination)
        return -ENOENT;
    // A virtual destination reads through its callback; a device's
    // destination through the device receiver.
    const ZEPMIDIObjectRef target =
        to->second.properties.ownedByThisProcess ? destination : (destination | ZEPMIDILoopbackDeviceBit);
    for (const ZEPMIDIPacket &packet : packets)
        scheduleLocked(target, packet);
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::createDestination(const QString &name, ReadCallback read,
                                                       ZEPMIDIObjectRef *endpoint)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("createDestination")))
        return failure;
    if (!clientOpen_)
        return -ENODEV;
    *endpoint = addObjectLocked(Kind::Destination, {name, {}, 0, true, false, {}});
    callbacks_.add(*endpoint, std::move(read));
    announceSetupChangeLocked();
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::createSource(const QString &name, ZEPMIDIObjectRef *endpoint)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("createSource")))
        return failure;
    if (!clientOpen_)
        return -ENODEV;
    *endpoint = addObjectLocked(Kind::Source, {name, {}, 0, true, false, {}});
    announceSetupChangeLocked();
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::disposeEndpoint(ZEPMIDIObjectRef endpoint)
{
    {
        std::lock_guard lock(mutex_);
        const auto found = objects_.find(endpoint);
        // Only endpoints made by this process can be disposed of here; those of other programs
        // leave through removeDeviceEndpoint.
        if (found == objects_.end() || !found->second.properties.ownedByThisProcess)
            return -ENOENT;
        objects_.erase(found);
        connections_.erase(endpoint);
        announceSetupChangeLocked();
    }
    (void)callbacks_.remove(endpoint); // sources have none
    return 0;
}

ZEPMIDIStatus ZEPMIDILoopbackSystem::received(ZEPMIDIObjectRef source, const ZEPMIDIPacketList &packets)
{
    std::lock_guard lock(mutex_);
    if (const ZEPMIDIStatus failure = takeFailure(QStringLiteral("received")))
        return failure;
    const auto found = objects_.find(source);
    if (found == objects_.end() || found->second.kind != Kind::Source || !found->second.properties.ownedByThisProcess)
        return -ENOENT;
    // A virtual source has no callback: its packets go straight to the input ports connected at
    // this moment, and ports connected later do not get them.
    scheduleToConnectionsLocked(source, packets);
    return 0;
}

void ZEPMIDILoopbackSystem::scheduleLocked(ZEPMIDIObjectRef target, const ZEPMIDIPacket &packet)
{
    ZEPMIDIPacket due = packet;
    // Zero means "now". Kept as zero, the packet would sort ahead of everything already waiting
    // and be delivered without its due time.
    if (due.timeStamp == 0)
        due.timeStamp = ZEPAudioHostTimeNow();
    // The order number settles equal times in sending order. Braced initialisers are evaluated
    // from left to right, so the time is read before the packet is moved from. The notification
    // lets run() notice a packet that is due sooner than the one it waits for.
    deliveries_.insert(Delivery{due.timeStamp, nextOrder_++, target, std::move(due)});
    wake_.notify_all();
}

void ZEPMIDILoopbackSystem::scheduleToConnectionsLocked(ZEPMIDIObjectRef source, const ZEPMIDIPacketList &packets)
{
    const auto found = connections_.find(source);
    if (found == connections_.end())
        return;
    // Each port gets its own copy of each packet: two connected ports and three packets make six
    // deliveries. Without connections the packets are dropped.
    for (const ZEPMIDIObjectRef port : found->second)
        for (const ZEPMIDIPacket &packet : packets)
            scheduleLocked(port, packet);
}

// Goes through the queue instead of calling the client directly, because the caller holds the
// mutex and the callback may want to query the system.
void ZEPMIDILoopbackSystem::announceSetupChangeLocked()
{
    if (clientOpen_)
        scheduleLocked(ZEPMIDIReadCallbacks::SetupTarget, {});
}

void ZEPMIDILoopbackSystem::run()
{
    ZEPThreadSetCurrentName("MIDI loopback");
    std::unique_lock lock(mutex_);
    // The state is examined afresh after each wait, so a spurious or early wake-up does no harm.
    // Stopping is tested first, and packets still queued then are not delivered.
    while (!stopping_) {
        if (deliveries_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const quint64 now = ZEPAudioHostTimeNow();
        const Delivery &next = *deliveries_.begin();
        // A time already past is delivered at once. With a packet due at 1,500 and the clock at
        // 1,000, the thread sleeps for 500 nanoseconds or until something is queued.
        if (next.time > now) {
            wake_.wait_for(lock, std::chrono::nanoseconds(next.time - now));
            continue;
        }
        // A copy, because the next statement destroys the element that the reference points to.
        const Delivery delivery = next;
        deliveries_.erase(deliveries_.begin());
        const DeviceReceiver deviceReceiver = deviceReceiver_;
        // The mutex is not recursive: a callback that sends or queries while it was held would
        // deadlock.
        lock.unlock();
        // The top bit tells the two routes apart: target 0x80000005 is device destination 5, and
        // the bit is removed again before the receiver sees the reference.
        if (delivery.target & ZEPMIDILoopbackDeviceBit) {
            if (deviceReceiver)
                deviceReceiver(delivery.target & ~ZEPMIDILoopbackDeviceBit, delivery.packet);
        } else {
            callbacks_.call(delivery.target, {delivery.packet});
        }
        // Needed before the loop condition reads the stop flag and the queue again.
        lock.lock();
    }
}
