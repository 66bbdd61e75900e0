/*
 * Reaches a source or destination of the MIDI system through a port of this program's client.
 * Whether an endpoint runs is read from portID_ alone, so a failed creation puts it back to 0. On
 * the input side the port's callback hands arriving packets to input() until stop() disposes of
 * the port. On the output side a send passes readyToSend(), which fixes a pending timebase, then
 * packetFor(), which moves the message's time onto the host clock, and last sendPackets().
 */
#include "midi/ZEPMIDIPhysicalEndpoints.h"

#include "devices/ZEPAudioThread.h"
#include "midi/ZEPMIDIController.h"

bool ZEPMIDIPhysicalEndpoint::isOnline() const
{
    ZEPMIDISystem *midi = system();
    return ZEPMIDIEndpoint::isOnline() && midi && midi->properties(endpointID());
}

ZEPMIDIPhysicalInput::~ZEPMIDIPhysicalInput()
{
    (void)stop(); // best effort: the port goes with the endpoint
}

bool ZEPMIDIPhysicalInput::start(ZEPErrorRef *error)
{
    if (!isOnline())
        return false;
    // A port left by a failed connect also counts as running, so start() then returns true without
    // connecting again; stop() has to come first for a new attempt.
    if (isRunning())
        return true;
    ZEPMIDISystem *midi = system();
    if (!midi)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotAvailable, "ZEPMIDIPhysicalInput_action_create");
    // The port is disposed of (and its callback waited for) before this
    // endpoint is destroyed, so the callback may hold it.
    const ZEPMIDIStatus created = midi->createInputPort(
        PortName, [this](const ZEPMIDIPacketList &packets) { input(packets, false); }, &portID_);
    if (created != 0) {
        portID_ = 0;
        return reportStatus(created, "ZEPMIDIPhysicalInput_action_create", error);
    }
    if (!reportStatus(midi->connectSource(portID_, endpointID()), "ZEPMIDIPhysicalInput_action_connect", error))
        return false;
    // Set only once the connection stands, so that stop() never disconnects a source that was not
    // connected.
    sourceConnected_ = true;
    return true;
}

bool ZEPMIDIPhysicalInput::stop(ZEPErrorRef *error)
{
    if (!isRunning())
        return true;
    ZEPMIDISystem *midi = system();
    const ZEPMIDIObjectRef port = portID_;
    // Cleared before any call that can fail: whichever way stop() returns, the endpoint no longer
    // runs and a second stop() does nothing.
    portID_ = 0;
    if (!midi)
        return true; // the client is gone, and its ports with it
    // A source that went away took the connection with it.
    const bool connected = sourceConnected_ && endpointIDIsValid(endpointID());
    sourceConnected_ = false;
    if (connected
        && !reportStatus(midi->disconnectSource(port, endpointID()), "ZEPMIDIPhysicalInput_action_disconnect", error)) {
        // The port must still go: its callback holds this endpoint.
        (void)midi->disposePort(port);
        // The disposal's status is dropped, so the error the caller gets is the one from
        // disconnecting.
        return false;
    }
    return reportStatus(midi->disposePort(port), "ZEPMIDIPhysicalInput_action_destroy", error);
}

ZEPMIDIPhysicalOutput::~ZEPMIDIPhysicalOutput()
{
    // Disposes of the port directly, because stop() of an output keeps it.
    if (ZEPMIDISystem *midi = system(); midi && portID_ != 0)
        (void)midi->disposePort(portID_); // best effort: the port goes with the endpoint
}

bool ZEPMIDIPhysicalOutput::start(ZEPErrorRef *error)
{
    if (!isOnline())
        return false;
    if (isRunning())
        return true;
    ZEPMIDISystem *midi = system();
    if (!midi)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotAvailable, "ZEPMIDIPhysicalOutput_action_create");
    const ZEPMIDIStatus created = midi->createOutputPort(PortName, &portID_);
    if (created != 0) {
        portID_ = 0;
        return reportStatus(created, "ZEPMIDIPhysicalOutput_action_create", error);
    }
    resetTimebase();
    return true;
}

bool ZEPMIDIPhysicalOutput::stop(ZEPErrorRef *)
{
    return true;
}

bool ZEPMIDIPhysicalOutput::readyToSend(ZEPErrorRef *error)
{
    if (!isOnline() || !isRunning())
        return ZEPMIDIError::report(error, ZEPMIDIError::NotRunning, "ZEPMIDIPhysicalOutput_action_send");
    // Taken at the first send after a reset, not in start(), so offsets count from the moment
    // sending begins.
    if (timebaseNeedsReset_) {
        timebase_ = ZEPAudioHostTimeNow();
        timebaseNeedsReset_ = false;
    }
    return true;
}

ZEPMIDIPacket ZEPMIDIPhysicalOutput::packetFor(const ZEPMIDIMessage &message) const
{
    ZEPMIDIPacket packet = message.packet();
    // The message's time is an offset from the timebase; 0 is "now".
    const double offset = message.timestamp();
    // With a timebase of 5000000000 and a timestamp of 0.25 s the packet leaves at 5250000000.
    // Without the case for 0, "now" would become the timebase itself.
    packet.timeStamp = offset == 0.0 ? 0 : timebase_ + ZEPMIDIMessage::machineTimestampForTimestamp(offset);
    return packet;
}

bool ZEPMIDIPhysicalOutput::sendPackets(const ZEPMIDIPacketList &packets, ZEPErrorRef *error)
{
    ZEPMIDISystem *midi = system();
    if (!midi)
        return ZEPMIDIError::report(error, ZEPMIDIError::NotRunning, "ZEPMIDIPhysicalOutput_action_send");
    return reportStatus(midi->send(portID_, endpointID(), packets), "ZEPMIDIPhysicalOutput_action_send", error);
}

bool ZEPMIDIPhysicalOutput::sendMessage(const std::shared_ptr<ZEPMIDIMessage> &message, ZEPErrorRef *error)
{
    // Tested before readyToSend(), so a null message succeeds even while offline and leaves a
    // pending timebase reset alone.
    if (!message)
        return true;
    if (!readyToSend(error))
        return false;
    return sendPackets({packetFor(*message)}, error);
}

bool ZEPMIDIPhysicalOutput::sendMessages(const ZEPMIDIMessageArray &messages, ZEPErrorRef *error)
{
    if (messages.empty())
        return true;
    if (!readyToSend(error))
        return false;
    // All messages go out in one list and share one timebase, which keeps their spacing; null
    // entries are left out.
    ZEPMIDIPacketList packets;
    packets.reserve(messages.size());
    for (const auto &message : messages)
        if (message)
            packets.push_back(packetFor(*message));
    return sendPackets(packets, error);
}
