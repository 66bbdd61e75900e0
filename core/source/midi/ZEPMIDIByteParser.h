#pragma once

#include "midi/ZEPMIDIMessage.h"

#include <QByteArray>

#include <array>
#include <functional>

/*
    Turns a MIDI byte stream, as it arrives in packets, into messages.

        ZEPMIDIByteParser parser;
        parser.parse(bytes, count, packetTime, [](auto message) { ... });

    Real-time bytes (F8 to FF) are delivered at once, also inside a
    system-exclusive message, which then goes on; a status byte abandons a
    channel message being assembled; running status is not supported, so
    data bytes after a complete message are dropped; a system-exclusive
    message may span packets and keeps the time of the packet with its F0.
    A system-exclusive message longer than a packet holds (65535 bytes) is
    dropped, and its remaining data bytes with it, so a sender that never
    ends one cannot make memory grow.

    The parser belongs to one thread (the endpoint's input thread).
*/
class ZEPMIDIByteParser
{
public:
    using Delivery = std::function<void(const std::shared_ptr<ZEPMIDIMessage> &message)>;

    // Parses the bytes of one packet received at `timestamp` seconds.
    void parse(const quint8 *bytes, std::size_t count, double timestamp, const Delivery &deliver);
    // Forgets any message being assembled.
    void reset() noexcept;

    bool isAssemblingSysex() const noexcept { return sysexOpen_; }

private:
    void parseByte(quint8 byte, double timestamp, const Delivery &deliver);
    void startMessage(quint8 status, double timestamp);
    void appendSysex(quint8 byte);

    // The channel or system common message being assembled (three bytes at most).
    std::array<quint8, 3> message_{};
    std::size_t messageLength_ = 0; // 0: none being assembled
    std::size_t messagePosition_ = 0;
    double messageTimestamp_ = 0.0;

    QByteArray sysex_;
    bool sysexOpen_ = false;
    double sysexTimestamp_ = 0.0;
};
