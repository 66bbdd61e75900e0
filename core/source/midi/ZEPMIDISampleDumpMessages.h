#pragma once

#include "midi/ZEPMIDISysexMessages.h"

#include <QString>

#include <optional>
#include <span>

// A sample's loop in seconds, as the dump header carries it.
struct ZEPMIDISDSLoop
{
    double start = 0.0;
    double end = 0.0;
    // "forward", "backward", or empty for a loop type the header does not name.
    QString loopType;
};

/*
    The sample dump messages: the 21-byte dump header, the 127-byte data
    packet with its checksum and the four handshakes (success, error,
    cancel, wait). Multi-byte numbers hold seven bits a byte, least
    significant byte first. A received message shorter than its layout
    reads 0 for the fields it does not hold.
*/

// F0 7E id 01 sample-number(2) depth period(3) length(3) loop-start(3)
// loop-end(3) loop-type F7.
class ZEPMIDISDSHeaderMessage : public ZEPMIDIUniversalMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISDSHeaderMessage)

public:
    static void getPackedBytes(quint8 *bytes, std::size_t count, quint32 value) noexcept;
    static quint32 unpackBytes(const quint8 *bytes, std::size_t count) noexcept;

    quint32 sampleNumber() const noexcept { return packedField(4, 2); }
    void setSampleNumber(quint32 number) noexcept { setPackedField(4, 2, number); }
    quint8 depth() const noexcept { return byteAt(6); }
    void setDepth(quint8 depth) noexcept { setByteAt(6, depth); }
    quint32 frames() const noexcept { return packedField(10, 3); }
    void setFrames(quint32 frames) noexcept { setPackedField(10, 3, frames); }
    // 1e9 / the sample period in nanoseconds; 0 for a period of 0.
    quint32 rate() const noexcept;
    // Stores 1e9 / rate as the period; a rate of 0 changes nothing.
    void setRate(quint32 rate) noexcept;
    // Frames to 16-bit words (rounded up, at most 2097151) and back.
    quint32 wordForFrame(quint32 frame) const noexcept;
    quint32 frameForWord(quint32 word) const noexcept;
    // None for loop type 7F, or when the header has no rate to place it.
    std::optional<ZEPMIDISDSLoop> loop() const;
    // None makes both loop points the sample length and the type 7F.
    void setLoop(const std::optional<ZEPMIDISDSLoop> &loop) noexcept;
    QString description() const override;

protected:
    void initWithBytes(const quint8 *bytes, std::size_t count, double timestamp) override;

private:
    quint32 packedField(std::size_t index, std::size_t count) const noexcept;
    void setPackedField(std::size_t index, std::size_t count, quint32 value) noexcept;
};

// The messages of a dump after the header: a packet number in byte 4.
class ZEPMIDISDSMessage : public ZEPMIDIUniversalMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISDSMessage)

public:
    quint8 packetNumber() const noexcept { return byteAt(4); }
    virtual void setPacketNumber(quint8 number) noexcept { setByteAt(4, number); }
    QString description() const override;
};

class ZEPMIDISDSSuccessMessage : public ZEPMIDISDSMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISDSSuccessMessage)
};

class ZEPMIDISDSErrorMessage : public ZEPMIDISDSMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISDSErrorMessage)
};

class ZEPMIDISDSCancelMessage : public ZEPMIDISDSMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISDSCancelMessage)
};

class ZEPMIDISDSWaitMessage : public ZEPMIDISDSMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISDSWaitMessage)
};

// F0 7E id 02 packet 120-data-bytes checksum F7; the checksum is the
// exclusive-or of bytes 1 to 124.
class ZEPMIDISDSDataMessage : public ZEPMIDISDSMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISDSDataMessage)

public:
    static constexpr std::size_t DataLength = 120;

    void updateChecksum() noexcept;
    // False for a message too short to hold its checksum.
    bool confirmChecksum() const noexcept;
    void setSysexID(quint8 sysexID) noexcept override;
    void setPacketNumber(quint8 number) noexcept override;
    // The data bytes the message holds (120 in a whole packet).
    QByteArrayView data() const noexcept;
    // Copies up to 120 bytes (as many as the packet holds), then the checksum.
    void setData(QByteArrayView data) noexcept;
    // The same bytes to write in place; the checksum follows only through
    // updateChecksum.
    std::span<quint8> mutableData() noexcept;

protected:
    void initWithBytes(const quint8 *bytes, std::size_t count, double timestamp) override;

private:
    quint8 checksum() const noexcept;
};
