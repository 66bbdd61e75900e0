#pragma once

#include "midi/ZEPMIDIEndpoint.h"
#include "midi/ZEPMIDIOutputEndpoint.h"

/*
    Endpoints of other programs and devices, reached through a port of this
    program's MIDI client: an input listens to a source through an input
    port named "ZQMIDIInput" and parses what arrives for its receivers; an
    output sends to a destination through an output port named
    "ZQMIDIOutput", each message at its time from the output's timebase.
*/

// The port the endpoint runs on.
class ZEPMIDIPhysicalEndpoint : public ZEPMIDIEndpoint
{
public:
    // A port exists.
    bool isRunning() const override { return portID_ != 0; }
    // Online while the system still has the endpoint.
    bool isOnline() const override;

protected:
    ZEPMIDIObjectRef portID_ = 0;
};

class ZEPMIDIPhysicalInput : public ZEPMIDIPhysicalEndpoint
{
public:
    static inline const QString PortName = QStringLiteral("ZQMIDIInput");

    ~ZEPMIDIPhysicalInput() override;
    bool isInput() const override { return true; }
    // Creates the input port and connects the source to it; false without
    // an error while offline. When connecting fails the port stays, and the
    // endpoint counts as running, until stop.
    [[nodiscard]] bool start(ZEPErrorRef *error = nullptr) override;
    // Disconnects the source (when it was connected and is still there)
    // and disposes of the port.
    [[nodiscard]] bool stop(ZEPErrorRef *error = nullptr) override;

private:
    bool sourceConnected_ = false;
};

class ZEPMIDIPhysicalOutput : public ZEPMIDIPhysicalEndpoint, public ZEPMIDIOutputEndpoint
{
public:
    static inline const QString PortName = QStringLiteral("ZQMIDIOutput");

    ~ZEPMIDIPhysicalOutput() override;
    // Creates the output port and marks the timebase for reset.
    [[nodiscard]] bool start(ZEPErrorRef *error = nullptr) override;
    // Keeps the port (until destruction).
    [[nodiscard]] bool stop(ZEPErrorRef *error = nullptr) override;
    // The next send takes the host time as the timebase.
    void resetTimebase() override { timebaseNeedsReset_ = true; }
    // Each message goes out at the timebase plus its timestamp (seconds),
    // or at once for a timestamp of 0. Code 1 when offline or not started.
    [[nodiscard]] bool sendMessage(const std::shared_ptr<ZEPMIDIMessage> &message,
                                   ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool sendMessages(const ZEPMIDIMessageArray &messages, ZEPErrorRef *error = nullptr) override;
    quint64 timebase() const noexcept { return timebase_; }

private:
    ZEPMIDIPacket packetFor(const ZEPMIDIMessage &message) const;
    bool sendPackets(const ZEPMIDIPacketList &packets, ZEPErrorRef *error);
    bool readyToSend(ZEPErrorRef *error);

    quint64 timebase_ = 0;
    bool timebaseNeedsReset_ = true;
};
