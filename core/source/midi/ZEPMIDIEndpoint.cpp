/*
 * Keeps an endpoint object tied to its counterpart in the MIDI system while references come and
 * go. `refresh` finds the current reference, moves the endpoint onto it through the virtual `stop`
 * and `start`, then rereads the names. Receivers and senders are the reason to run: adding one
 * calls `start`, and losing the last calls `stop`. Incoming packets pass from `input` through the
 * byte parser to `deliverMessage`, which calls the live receivers. The look-ups ask the running
 * controller's system afresh, so without a controller they find nothing.
 */
#include "midi/ZEPMIDIEndpoint.h"

#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "midi/ZEPMIDIController.h"

#include <algorithm>

namespace {

// Runs `work` with the running controller's set-up updates suspended, so
// our own change is not taken for the set-up changing under us.
template <class Work>
auto ZEPMIDIWithUpdatesSuspended(Work work)
{
    // Holding the pointer keeps the controller alive through `work` and makes sure the one resumed
    // is the one suspended. Suspension is a flag, so a nested use would resume updates when the
    // inner call ends.
    const std::shared_ptr<ZEPMIDIController> controller = ZEPMIDIController::sharedController();
    if (controller)
        controller->suspendUpdates();
    const auto result = work();
    if (controller)
        controller->resumeUpdates();
    return result;
}

ZEPMIDIObjectRef ZEPMIDIFirstNamed(const std::vector<ZEPMIDIObjectRef> &endpoints, const QString &name)
{
    for (const ZEPMIDIObjectRef endpoint : endpoints)
        if (ZEPMIDIEndpoint::nameForEndpointID(endpoint) == name)
            return endpoint;
    return 0;
}

} // namespace

ZEPMIDIEndpoint::~ZEPMIDIEndpoint()
{
    std::lock_guard lock(lock_);
    receivers_.clear();
    senders_.clear();
}

ZEPMIDISystem *ZEPMIDIEndpoint::system()
{
    const std::shared_ptr<ZEPMIDIController> controller = ZEPMIDIController::sharedController();
    return controller ? controller->system() : nullptr;
}

bool ZEPMIDIEndpoint::reportStatus(ZEPMIDIStatus status, const char *actionKey, ZEPErrorRef *error)
{
    if (status == 0)
        return true;
    return ZEPMIDIError::report(error, status, actionKey);
}

bool ZEPMIDIEndpoint::endpointIDIsValid(ZEPMIDIObjectRef endpointID)
{
    ZEPMIDISystem *midi = system();
    if (!midi || endpointID == 0)
        return false;
    const auto sources = midi->sources();
    const auto destinations = midi->destinations();
    return std::find(sources.begin(), sources.end(), endpointID) != sources.end()
           || std::find(destinations.begin(), destinations.end(), endpointID) != destinations.end();
}

ZEPMIDIObjectRef ZEPMIDIEndpoint::endpointIDForUniqueID(qint32 uniqueID)
{
    ZEPMIDISystem *midi = system();
    if (!midi)
        return 0;
    // Sources come first, so a source wins over a destination with the same ID. An endpoint whose
    // properties can't be read is passed over.
    for (const auto &endpoints : {midi->sources(), midi->destinations()})
        for (const ZEPMIDIObjectRef endpoint : endpoints) {
            const auto properties = midi->properties(endpoint);
            if (properties && properties->uniqueID == uniqueID)
                return endpoint;
        }
    return 0;
}

ZEPMIDIObjectRef ZEPMIDIEndpoint::inputEndpointIDForName(const QString &name)
{
    ZEPMIDISystem *midi = system();
    return midi ? ZEPMIDIFirstNamed(midi->sources(), name) : 0;
}

ZEPMIDIObjectRef ZEPMIDIEndpoint::outputEndpointIDForName(const QString &name)
{
    ZEPMIDISystem *midi = system();
    return midi ? ZEPMIDIFirstNamed(midi->destinations(), name) : 0;
}

ZEPMIDIObjectRef ZEPMIDIEndpoint::endpointIDForName(const QString &name)
{
    const ZEPMIDIObjectRef input = inputEndpointIDForName(name);
    return input != 0 ? input : outputEndpointIDForName(name);
}

// Avoids saying the device twice. "Synth" with "synth Port 1" gives "synth Port 1", since the
// longer endpoint name already begins with the device; "Synth" with "Out" gives "Synth Out", and
// "Synth" with "Synth" gives "Synth". An empty device name is a prefix of any name, so the
// endpoint name then stands alone.
QString ZEPMIDIEndpoint::compositeName(const QString &deviceName, const QString &endpointName)
{
    if (endpointName.isEmpty())
        return deviceName;
    if (endpointName.size() > deviceName.size()) {
        if (endpointName.startsWith(deviceName, Qt::CaseInsensitive))
            return endpointName;
        return ZEPStringWithFormat("%@ %@", deviceName, endpointName);
    }
    if (endpointName == deviceName)
        return endpointName;
    return ZEPStringWithFormat("%@ %@", deviceName, endpointName);
}

QString ZEPMIDIEndpoint::nameForEndpointID(ZEPMIDIObjectRef endpointID)
{
    ZEPMIDISystem *midi = system();
    const auto properties = midi ? midi->properties(endpointID) : std::nullopt;
    if (!properties)
        return {};
    return compositeName(properties->deviceName, properties->name);
}

bool ZEPMIDIEndpoint::initWithEndpointID(ZEPMIDIObjectRef endpointID, ZEPErrorRef *error)
{
    endpointID_ = endpointID;
    return refresh(error);
}

// Say the stored reference is 20 with unique ID 7, and the device returns as 24: 20 is no longer
// listed, the ID leads to 24, so the endpoint stops, stores 24, starts again if it has users, and
// reads the names. With the reference unchanged, only the names are read.
bool ZEPMIDIEndpoint::refresh(ZEPErrorRef *error)
{
    ZEPMIDIObjectRef current = 0;
    if (endpointID_ != 0 && endpointIDIsValid(endpointID_))
        current = endpointID_;
    if (current == 0)
        current = endpointIDForUniqueID(uniqueID_);
    if (current == 0)
        current = endpointIDForName(name_);

    if (current != endpointID_) {
        // `stop` runs while the old reference is still stored, and `start` only once the new one
        // is, so each finds the reference it has to act on. If stopping fails, the old reference
        // stays.
        if (!stop(error))
            return false;
        endpointID_ = current;
        if (hasDelegates()) {
            // Going offline is not a failure. Receivers and senders stay registered, so a later
            // refresh that finds the endpoint starts it for them.
            if (current == 0)
                return true;
            if (!start(error))
                return false;
        }
    }
    if (current == 0)
        return true; // offline: the names stay as they were
    readNames();
    return true;
}

void ZEPMIDIEndpoint::readNames()
{
    ZEPMIDISystem *midi = system();
    const auto properties = midi ? midi->properties(endpointID_) : std::nullopt;
    if (!properties)
        return;
    uniqueID_ = properties->uniqueID;
    name_ = nameForEndpointID(endpointID_);

    QStringList connected;
    // Connections with ID 0, with no endpoint behind them or with an empty name are left out. With
    // IDs 0, 12 and 15, where 15 is not found, only the name of 12 is listed.
    for (const qint32 connection : properties->connectionUniqueIDs) {
        const ZEPMIDIObjectRef found = connection != 0 ? endpointIDForUniqueID(connection) : 0;
        const QString connectedName = found != 0 ? nameForEndpointID(found) : QString();
        if (!connectedName.isEmpty())
            connected.append(connectedName);
    }
    // What is connected at the far end names the endpoint for the user before its own name does;
    // the localized text is used only when both are missing.
    if (!connected.isEmpty())
        displayName_ = connected.join(QStringLiteral(", "));
    else if (!name_.isEmpty())
        displayName_ = name_;
    else
        displayName_ = ZEPLocalizedString(QStringLiteral("ZEPMIDIEndpoint_unknownDevice"));
}

bool ZEPMIDIEndpoint::flush(ZEPErrorRef *error)
{
    ZEPMIDISystem *midi = system();
    if (!midi)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotAvailable, "ZEPMIDIEndpoint_action_flush");
    return reportStatus(midi->flush(endpointID_), "ZEPMIDIEndpoint_action_flush", error);
}

bool ZEPMIDIEndpoint::setName(const QString &name, ZEPErrorRef *error)
{
    ZEPMIDISystem *midi = system();
    if (!midi)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotAvailable, "ZEPMIDIEndpoint_action_setName");
    const ZEPMIDIStatus status = ZEPMIDIWithUpdatesSuspended([&] { return midi->setName(endpointID_, name); });
    if (!reportStatus(status, "ZEPMIDIEndpoint_action_setName", error))
        return false;
    // The stored names change only after the system has accepted the new one, so a failure leaves
    // the object as it was.
    name_ = name;
    displayName_ = name;
    return true;
}

bool ZEPMIDIEndpoint::setUniqueID(qint32 uniqueID, ZEPErrorRef *error)
{
    ZEPMIDISystem *midi = system();
    if (!midi)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotAvailable, "ZEPMIDIEndpoint_action_setUniqueID");
    const ZEPMIDIStatus status = ZEPMIDIWithUpdatesSuspended([&] { return midi->setUniqueID(endpointID_, uniqueID); });
    if (!reportStatus(status, "ZEPMIDIEndpoint_action_setUniqueID", error))
        return false;
    uniqueID_ = uniqueID;
    return true;
}

void ZEPMIDIEndpoint::addToDefaults()
{
    if (const auto controller = ZEPMIDIController::sharedController())
        controller->addEndpointToDefaults(*this);
}

void ZEPMIDIEndpoint::removeFromDefaults()
{
    if (const auto controller = ZEPMIDIController::sharedController())
        controller->removeEndpointFromDefaults(*this);
}

// The base versions of `start` and `stop` fail without filling in the error. A subclass has to
// override both for users to be added and for `refresh` to change the reference.
bool ZEPMIDIEndpoint::start(ZEPErrorRef *)
{
    return false;
}

bool ZEPMIDIEndpoint::stop(ZEPErrorRef *)
{
    return false;
}

QString ZEPMIDIEndpoint::displayName() const
{
    if (isOnline())
        return displayName_;
    return ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPMIDIEndpoint_offlineFormat")), displayName_,
                               ZEPLocalizedString(QStringLiteral("ZEPMIDIEndpoint_offline")));
}

QString ZEPMIDIEndpoint::description() const
{
    return ZEPStringWithFormat("ZEPMIDIEndpoint: %@ (%x)", displayName(), uniqueID_);
}

// The caller must hold `lock_`, which is not recursive, so code already inside it uses this and
// not `hasDelegates`. A destroyed receiver doesn't count, but a sender counts until it is removed,
// since a bare pointer can't show that its object is gone.
bool ZEPMIDIEndpoint::hasDelegatesLocked() const
{
    return !senders_.empty()
           || std::any_of(receivers_.begin(), receivers_.end(),
                          [](const std::weak_ptr<ZEPMIDIReceiver> &r) { return !r.expired(); });
}

bool ZEPMIDIEndpoint::hasDelegates() const
{
    std::lock_guard lock(lock_);
    return hasDelegatesLocked();
}

bool ZEPMIDIEndpoint::addReceiver(const std::shared_ptr<ZEPMIDIReceiver> &receiver, ZEPErrorRef *error)
{
    if (!receiver)
        return true;
    {
        std::lock_guard lock(lock_);
        const bool known = std::any_of(receivers_.begin(), receivers_.end(),
                                       [&](const std::weak_ptr<ZEPMIDIReceiver> &r) { return r.lock() == receiver; });
        if (known)
            return true;
        // Receivers destroyed without unregistering leave here.
        std::erase_if(receivers_, [](const std::weak_ptr<ZEPMIDIReceiver> &r) { return r.expired(); });
        receivers_.push_back(receiver);
    }
    // The lock is released first, so `start` can call `hasDelegates` and a message arriving
    // meanwhile can be delivered. Each new receiver leads here, so `start` has to accept an
    // endpoint that already runs.
    return start(error);
}

bool ZEPMIDIEndpoint::removeReceiver(const ZEPMIDIReceiver *receiver, ZEPErrorRef *error)
{
    bool othersRemain = false;
    {
        std::lock_guard lock(lock_);
        std::erase_if(receivers_, [&](const std::weak_ptr<ZEPMIDIReceiver> &r) {
            const auto held = r.lock();
            return !held || held.get() == receiver;
        });
        // Counted under the same lock as the removal, so the answer fits the list as this call
        // left it. An unknown receiver is no error, and `stop` is still called when nobody is
        // left, so it has to accept an endpoint already stopped.
        othersRemain = hasDelegatesLocked();
    }
    return othersRemain ? true : stop(error);
}

bool ZEPMIDIEndpoint::addSender(const void *sender, ZEPErrorRef *error)
{
    {
        std::lock_guard lock(lock_);
        // Being a set, this keeps one entry for a sender added twice, and a single `removeSender`
        // takes it off.
        senders_.insert(sender);
    }
    return start(error);
}

bool ZEPMIDIEndpoint::removeSender(const void *sender, ZEPErrorRef *error)
{
    bool othersRemain = false;
    {
        std::lock_guard lock(lock_);
        senders_.erase(sender);
        othersRemain = hasDelegatesLocked();
    }
    return othersRemain ? true : stop(error);
}

void ZEPMIDIEndpoint::deliverMessage(const std::shared_ptr<ZEPMIDIMessage> &message)
{
    std::lock_guard lock(lock_);
    // The strong pointer keeps the receiver alive until `midiInput` returns, even if its owner
    // lets go meanwhile.
    for (const std::weak_ptr<ZEPMIDIReceiver> &weakReceiver : receivers_)
        if (const std::shared_ptr<ZEPMIDIReceiver> receiver = weakReceiver.lock())
            receiver->midiInput(this, message);
}

void ZEPMIDIEndpoint::input(const ZEPMIDIPacketList &packets, bool zeroMeansNow)
{
    for (const ZEPMIDIPacket &packet : packets) {
        // Without `zeroMeansNow`, a 0 is converted like any other machine time. The parser gets
        // one time for the whole packet.
        const double time = zeroMeansNow && packet.timeStamp == 0
                                ? ZEPMIDIMessage::currentTime()
                                : ZEPMIDIMessage::timestampForMachineTimestamp(packet.timeStamp);
        parser_.parse(packet.bytes.data(), packet.bytes.size(), time,
                      [this](const std::shared_ptr<ZEPMIDIMessage> &message) { deliverMessage(message); });
    }
}
