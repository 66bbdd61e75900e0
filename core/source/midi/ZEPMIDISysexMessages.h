#pragma once

#include "midi/ZEPMIDIMessage.h"

/*
    System-exclusive messages, F0 ... F7: the plain message with its
    manufacturer ID, the universal message (real-time or not, with a device
    ID) and the time code full frame. Received messages may be shorter than
    their layout: fields they do not hold read 0 and are never written.
*/

// F0, manufacturer ID (01 to 7F, or 00 xx yy), data, F7.
class ZEPMIDISysexMessage : public ZEPMIDIMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISysexMessage)

public:
    // Byte 1, or byte 2 * 128 + byte 3 for a three-byte ID; 0 when the
    // message is too short to hold the ID.
    quint16 manufacturerID() const noexcept;
    // The bytes between the ID and F7 (none for a message too short).
    quint64 sysexDataLength() const noexcept;
    QByteArrayView sysexData() const noexcept;
    QString logDescription() const override;

private:
    std::size_t idLength() const noexcept { return byteAt(1) == 0 ? 3 : 1; }
};

// F0, 7E (non-real-time) or 7F (real-time), device ID, sub-IDs, data, F7.
class ZEPMIDIUniversalMessage : public ZEPMIDIMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIUniversalMessage)

public:
    bool isRealtime() const noexcept { return byteAt(1) == 0x7F; }
    void setIsRealtime(bool realtime) noexcept { setByteAt(1, realtime ? 0x7F : 0x7E); }
    // The device ID.
    quint8 sysexID() const noexcept { return byteAt(2); }
    virtual void setSysexID(quint8 sysexID) noexcept { setByteAt(2, sysexID); }
    QString logDescription() const override;
};

// The time code full frame: F0 7F 7F 01 01 hr mn sc fr F7. The device ID is
// always 7F: the fixed bytes are written into every message of the class.
class ZEPMIDIMTCFullFrameMessage : public ZEPMIDIUniversalMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIMTCFullFrameMessage)

public:
    // The frame-rate code of bits 5-6 of byte 5 (24, 25, 30 drop, 30).
    quint8 type() const noexcept { return quint8(byteAt(5) >> 5); }
    void setType(quint8 type) noexcept;
    // The type, or the not-found marker (the largest signed 64-bit value).
    quint64 rate() const noexcept;
    // Rates 0 to 3 only; others change nothing.
    void setRate(quint64 rate) noexcept;
    quint8 hours() const noexcept { return byteAt(5) & 0x1F; }
    void setHours(quint8 hours) noexcept;
    quint8 minutes() const noexcept { return byteAt(6); }
    void setMinutes(quint8 minutes) noexcept { setByteAt(6, minutes > 59 ? 59 : minutes); }
    quint8 seconds() const noexcept { return byteAt(7); }
    void setSeconds(quint8 seconds) noexcept { setByteAt(7, seconds > 59 ? 59 : seconds); }
    quint8 frames() const noexcept { return byteAt(8); }
    // Clamped to 29 whatever the rate.
    void setFrames(quint8 frames) noexcept { setByteAt(8, frames > 29 ? 29 : frames); }
    QString logDescription() const override;

protected:
    void initWithBytes(const quint8 *bytes, std::size_t count, double timestamp) override;
};
