/*
 * Reads and writes the fields of system exclusive messages directly in their raw bytes. The time
 * code frame packs its type and its hours into byte 5, so the setter of one has to keep the bits
 * of the other.
 */
#include "midi/ZEPMIDISysexMessages.h"

#include "foundation/text/ZEPFormat.h"

ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISysexMessage, ZEPMIDIMessage, ZEPMIDIVariableLength, 0xF0, "Sysex   ",
                              "ZEPMIDISystemExclusiveMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIUniversalMessage, ZEPMIDIMessage, ZEPMIDIVariableLength, 0xF0, "Universl",
                              "ZEPMIDIUniversalMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIMTCFullFrameMessage, ZEPMIDIUniversalMessage, 10, 0xF0, "MTCFulFr",
                              "ZEPMIDIMTCFullFrameMessage_name")

quint16 ZEPMIDISysexMessage::manufacturerID() const noexcept
{
    // The longer form takes bytes 2 and 3 at seven bits each: 01 02 gives 1 * 128 + 2 = 130. A
    // message that ends before byte 3 reads 0.
    if (idLength() == 1)
        return byteAt(1);
    return length() >= 4 ? quint16(byteAt(2) * 128 + byteAt(3)) : 0;
}

quint64 ZEPMIDISysexMessage::sysexDataLength() const noexcept
{
    // F0, the ID and F7 are no data.
    const quint64 framing = idLength() + 2;
    // Guards the unsigned subtraction, which would wrap for a message shorter than its framing.
    return length() > framing ? length() - framing : 0;
}

QByteArrayView ZEPMIDISysexMessage::sysexData() const noexcept
{
    const quint64 count = sysexDataLength();
    return count == 0 ? QByteArrayView() : bytes().sliced(qsizetype(1 + idLength()), qsizetype(count));
}

QString ZEPMIDISysexMessage::logDescription() const
{
    return ZEPStringWithFormat("%@  (%ld bytes)", logName(), sysexDataLength());
}

QString ZEPMIDIUniversalMessage::logDescription() const
{
    return ZEPStringWithFormat("%@  %-3d  %-3d", logName(), byteAt(1), byteAt(2));
}

void ZEPMIDIMTCFullFrameMessage::initWithBytes(const quint8 *bytes, std::size_t count, double timestamp)
{
    // Runs first, so that the fixed values below win over the bytes passed in.
    ZEPMIDIUniversalMessage::initWithBytes(bytes, count, timestamp);
    // Inside the length only: a received frame may be short.
    setIsRealtime(true);
    setSysexID(0x7F);
    setByteAt(3, 0x01);
    setByteAt(4, 0x01);
    setByteAt(9, 0xF7);
}

void ZEPMIDIMTCFullFrameMessage::setType(quint8 type) noexcept
{
    // Type 2 at 10 hours gives (2 << 5) | 10 = 74. A type of 4 would reach bit 7, hence the limit
    // of 3.
    setByteAt(5, quint8((byteAt(5) & 0x1F) | ((type > 3 ? 3 : type) << 5)));
}

quint64 ZEPMIDIMTCFullFrameMessage::rate() const noexcept
{
    return type() <= 3 ? type() : ZEPMIDINotFound;
}

void ZEPMIDIMTCFullFrameMessage::setRate(quint64 rate) noexcept
{
    // Tested before the narrowing, which would turn 256 into 0. Unlike in setType, a value above 3
    // changes nothing.
    if (rate <= 3)
        setType(quint8(rate));
}

void ZEPMIDIMTCFullFrameMessage::setHours(quint8 hours) noexcept
{
    setByteAt(5, quint8((byteAt(5) & 0xE0) | (hours > 23 ? 23 : hours)));
}

QString ZEPMIDIMTCFullFrameMessage::logDescription() const
{
    return ZEPStringWithFormat("%@  %02d:%02d:%02d:%02d", logName(), hours(), minutes(), seconds(), frames());
}
