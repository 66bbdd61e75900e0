#include "midi/ZEPMIDIVirtualEndpoints.h"

#include "devices/ZEPAudioThread.h"
#include "midi/ZEPMIDIController.h"

#include <QtDebug>

ZEPMIDIVirtualEndpoint::~ZEPMIDIVirtualEndpoint()
{
    ZEPMIDISystem *midi = system();
    if (!midi || endpointID() == 0)
        return;
    const auto controller = ZEPMIDIController::sharedController();
    if (controller)
        controller->suspendUpdates();
    // Best effort: the endpoint goes, whatever the system says; a
    // destination's callback is waited for, so it never outlives us.
    (void)midi->disposeEndpoint(endpointID());
    if (controller)
        controller->resumeUpdates();
}

bool ZEPMIDIVirtualEndpoint::initWithCreated(const std::function<ZEPMIDIStatus(ZEPMIDIObjectRef *)> &create,
                                             const char *createAction, ZEPErrorRef *error)
{
    ZEPMIDISystem *midi = system();
    if (!midi)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotAvailable, createAction);
    const auto controller = ZEPMIDIController::sharedController();
    if (controller)
        controller->suspendUpdates();
    ZEPMIDIObjectRef created = 0;
    const ZEPMIDIStatus status = create(&created);
    if (controller)
        controller->resumeUpdates();
    if (status != 0)
        return reportStatus(status, createAction, error);
    // The system marks what this process makes as its own, which is what
    // keeps it out of the controller's physical lists.
    return initWithEndpointID(created, error);
}

bool ZEPMIDIVirtualEndpoint::start(ZEPErrorRef *)
{
    running_ = true;
    return true;
}

bool ZEPMIDIVirtualEndpoint::stop(ZEPErrorRef *)
{
    running_ = false;
    return true;
}

bool ZEPMIDIVirtualEndpoint::isPrivate() const
{
    ZEPMIDISystem *midi = system();
    const auto properties = midi ? midi->properties(endpointID()) : std::nullopt;
    return properties && properties->isPrivate;
}

void ZEPMIDIVirtualEndpoint::setIsPrivate(bool isPrivate)
{
    if (ZEPMIDISystem *midi = system())
        (void)midi->setPrivate(endpointID(), isPrivate); // as the property write it stands for: unchecked
}

bool ZEPMIDIVirtualInput::initWithName(const QString &name, ZEPErrorRef *error)
{
    return initWithCreated(
        [this, &name](ZEPMIDIObjectRef *endpoint) {
            ZEPMIDISystem *midi = system();
            // The destination is disposed of (and its callback waited for)
            // before this endpoint is destroyed, so the callback may hold it.
            return midi->createDestination(
                name, [this](const ZEPMIDIPacketList &packets) { input(packets, true); }, endpoint);
        },
        "ZEPMIDIVirtualInput_action_create", error);
}

bool ZEPMIDIVirtualOutput::initWithName(const QString &name, ZEPErrorRef *error)
{
    return initWithCreated([&name](ZEPMIDIObjectRef *endpoint) { return system()->createSource(name, endpoint); },
                           "ZEPMIDIVirtualOutput_action_create", error);
}

void ZEPMIDIVirtualOutput::resetTimebase()
{
    qWarning("## resetTimebase on ZEPMIDIVirtualOutput not implemented");
}

bool ZEPMIDIVirtualOutput::sendMessage(const std::shared_ptr<ZEPMIDIMessage> &message, ZEPErrorRef *error)
{
    if (!message)
        return true;
    ZEPMIDISystem *midi = system();
    if (!isRunning() || !midi)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotRunning, "ZEPMIDIVirtualOutput_action_send");
    ZEPMIDIPacket packet = message->packet();
    if (packet.timeStamp == 0)
        packet.timeStamp = ZEPAudioHostTimeNow();
    return reportStatus(midi->received(endpointID(), {packet}), "ZEPMIDIVirtualOutput_action_send", error);
}

bool ZEPMIDIVirtualOutput::sendMessages(const ZEPMIDIMessageArray &, ZEPErrorRef *)
{
    qWarning("## sendMessages:error: on ZEPMIDIVirtualOutput not implemented");
    return false;
}
