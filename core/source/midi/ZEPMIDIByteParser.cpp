/*
 * Splits incoming MIDI bytes into messages, keeping one state for short messages in a three-byte
 * buffer and another for system-exclusive data. parse() feeds parseByte() byte by byte; this
 * starts, extends or ends a message and delivers what is complete. Both states outlive the call,
 * so a message may continue in the next packet until reset() clears them.
 */
#include "midi/ZEPMIDIByteParser.h"

void ZEPMIDIByteParser::parse(const quint8 *bytes, std::size_t count, double timestamp, const Delivery &deliver)
{
    if (!bytes)
        return;
    for (std::size_t index = 0; index < count; ++index)
        parseByte(bytes[index], timestamp, deliver);
}

void ZEPMIDIByteParser::reset() noexcept
{
    messageLength_ = 0;
    messagePosition_ = 0;
    sysex_.clear();
    sysexOpen_ = false;
}

void ZEPMIDIByteParser::parseByte(quint8 byte, double timestamp, const Delivery &deliver)
{
    if (byte == 0xF7 && sysexOpen_) {
        appendSysex(byte);
        // appendSysex() closes the message when even the F7 no longer fits, so the flag is tested
        // again before delivery.
        if (sysexOpen_) {
            sysexOpen_ = false;
            if (auto message = ZEPMIDIMessage::messageWithData(sysex_, sysexTimestamp_))
                deliver(message);
            sysex_.clear();
        }
    } else if (byte == 0xF0) {
        sysex_.clear();
        sysex_.append(char(byte));
        sysexOpen_ = true;
        sysexTimestamp_ = timestamp;
    } else if (byte >= 0x80) {
        startMessage(byte, timestamp);
    } else if (sysexOpen_) {
        appendSysex(byte);
    } else if (messageLength_ != 0) {
        message_[messagePosition_++] = byte;
    }

    // Tested after each byte, so a one-byte message completes in the call that starts it, while 90
    // 3C 40 takes the position from 1 to 3 first.
    if (messageLength_ != 0 && messagePosition_ == messageLength_) {
        const std::size_t length = messageLength_;
        messageLength_ = 0;
        messagePosition_ = 0;
        if (auto message = ZEPMIDIMessage::messageWithData(
                QByteArrayView(reinterpret_cast<const char *>(message_.data()), qsizetype(length)), messageTimestamp_))
            deliver(message);
    }
}

void ZEPMIDIByteParser::startMessage(quint8 status, double timestamp)
{
    // Only the status byte is known yet: a note-on counts as three bytes
    // whatever its velocity.
    const ZEPMIDIMessageClass *messageClass = ZEPMIDIMessage::classForMIDIBytes(&status, 1);
    // Cleared before the check, so a status that starts nothing still abandons the previous
    // message.
    messageLength_ = 0;
    messagePosition_ = 0;
    if (!messageClass || !messageClass->hasFixedLength() || messageClass->length > message_.size())
        return;
    message_ = {status, 0, 0};
    messageLength_ = std::size_t(messageClass->length);
    messagePosition_ = 1;
    messageTimestamp_ = timestamp;
}

void ZEPMIDIByteParser::appendSysex(quint8 byte)
{
    if (quint64(sysex_.size()) >= ZEPMIDIMaximumMessageLength) {
        // Too long for a packet: drop it and wait for the next F0.
        sysex_.clear();
        sysexOpen_ = false;
        return;
    }
    sysex_.append(char(byte));
}
