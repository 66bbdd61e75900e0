#pragma once

#include "midi/ZEPMIDIMessage.h"

#include <QStringList>

/*
    The channel messages: typed access to the bytes of note off and on,
    aftertouch, controller, program change, channel pressure and pitch
    wheel. Seven-bit setters clamp to 127, 14-bit setters keep the low 14
    bits; every getter reads 0 from a message too short for its byte and
    every setter leaves such a message alone.
*/

// Base of every channel message: the channel in the low four bits.
class ZEPMIDIVoiceMessage : public ZEPMIDIMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIVoiceMessage)

public:
    // 1 to 16, or 0 without bytes.
    quint8 channel() const noexcept { return length() == 0 ? 0 : quint8((status() & 0x0F) + 1); }
    // Channels outside 1 to 16 are ignored: they would change the status.
    void setChannel(quint8 channel) noexcept;
    QString logDescription() const override;

protected:
    QString channelColumns() const;
};

// Note number in byte 1, velocity in byte 2.
class ZEPMIDINoteMessage : public ZEPMIDIVoiceMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDINoteMessage)

public:
    quint8 note() const noexcept { return byteAt(1); }
    void setNote(quint8 note) noexcept { setDataByteAt(1, note); }
    quint8 velocity() const noexcept { return byteAt(2); }
    void setVelocity(quint8 velocity) noexcept { setDataByteAt(2, velocity); }
    QString description() const override;
    QString logDescription() const override;
};

class ZEPMIDINoteOffMessage : public ZEPMIDINoteMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDINoteOffMessage)
};

class ZEPMIDINoteOnMessage : public ZEPMIDINoteMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDINoteOnMessage)
};

// Polyphonic key pressure: the velocity byte is the pressure.
class ZEPMIDIAftertouchMessage : public ZEPMIDINoteMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIAftertouchMessage)

public:
    quint8 pressure() const noexcept { return velocity(); }
    void setPressure(quint8 pressure) noexcept { setVelocity(pressure); }
    QString logDescription() const override;
};

class ZEPMIDIControllerMessage : public ZEPMIDIVoiceMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIControllerMessage)

public:
    quint8 number() const noexcept { return byteAt(1); }
    void setNumber(quint8 number) noexcept { setDataByteAt(1, number); }
    quint8 value() const noexcept { return byteAt(2); }
    void setValue(quint8 value) noexcept { setDataByteAt(2, value); }
    // value / 127; the setter rounds and clamps to 0...127.
    float floatValue() const noexcept { return float(value()) / 127.0f; }
    void setFloatValue(float value) noexcept;
    // The 128 localized controller names, by controller number.
    static const QStringList &controllerNames();
    QString description() const override;
    QString logDescription() const override;
};

class ZEPMIDIProgramChangeMessage : public ZEPMIDIVoiceMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIProgramChangeMessage)

public:
    quint8 number() const noexcept { return byteAt(1); }
    void setNumber(quint8 number) noexcept { setDataByteAt(1, number); }
    QString description() const override;
    QString logDescription() const override;
};

class ZEPMIDIChannelPressureMessage : public ZEPMIDIVoiceMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIChannelPressureMessage)

public:
    quint8 pressure() const noexcept { return byteAt(1); }
    void setPressure(quint8 pressure) noexcept { setDataByteAt(1, pressure); }
    QString logDescription() const override;
};

// A 14-bit value centred on 8192.
class ZEPMIDIPitchWheelMessage : public ZEPMIDIVoiceMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIPitchWheelMessage)

public:
    quint16 value() const noexcept { return fourteenBitsAt(1); }
    void setValue(quint16 value) noexcept { setFourteenBitsAt(1, value); }
    // (value - 8192) / 8192: -1 up to just below +1.
    float floatValue() const noexcept { return (float(value()) - 8192.0f) / 8192.0f; }
    // f * 8192 + 8192, clamped to 0...16383 and truncated.
    void setFloatValue(float value) noexcept;
    QString description() const override;
    QString logDescription() const override;
};
