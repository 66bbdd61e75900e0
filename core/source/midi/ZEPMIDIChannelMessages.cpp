/*
 * Registers the channel message classes with their lengths and status bytes, and implements the
 * setters and texts too long for the header. The setters change the message's own bytes in place,
 * and the float setters scale and clamp before they hand over to the integer ones. Each log line
 * starts with the columns from channelColumns(), to which the subclasses add their data bytes.
 */
#include "midi/ZEPMIDIChannelMessages.h"

#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <algorithm>
#include <cmath>

// The two base classes have status 0 and no name; the concrete ones carry the status with a zero
// channel nibble. Their short names are all eight characters wide, padded with a space where
// needed.
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIVoiceMessage, ZEPMIDIMessage, ZEPMIDIVariableLength, 0, "", nullptr)
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDINoteMessage, ZEPMIDIVoiceMessage, 3, 0, "", nullptr)
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDINoteOffMessage, ZEPMIDINoteMessage, 3, 0x80, "Note Off",
                              "ZEPMIDINoteOffMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDINoteOnMessage, ZEPMIDINoteMessage, 3, 0x90, "Note On ",
                              "ZEPMIDINoteOnMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIAftertouchMessage, ZEPMIDINoteMessage, 3, 0xA0, "Aftrtch ",
                              "ZEPMIDIAftertouchMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIControllerMessage, ZEPMIDIVoiceMessage, 3, 0xB0, "Control ",
                              "ZEPMIDIControllerMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIProgramChangeMessage, ZEPMIDIVoiceMessage, 2, 0xC0, "Pgm Chng",
                              "ZEPMIDIProgramChangeMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIChannelPressureMessage, ZEPMIDIVoiceMessage, 2, 0xD0, "Chnl Prs",
                              "ZEPMIDIChannelPressureMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIPitchWheelMessage, ZEPMIDIVoiceMessage, 3, 0xE0, "PitchWhl",
                              "ZEPMIDIPitchWheelMessage_name")

void ZEPMIDIVoiceMessage::setChannel(quint8 channel) noexcept
{
    if (channel < 1 || channel > 16 || length() == 0)
        return;
    // The high nibble keeps the message kind and the low one holds the channel less one: channel
    // 10 on status 0x93 gives 0x90 | 9 = 0x99.
    setByteAt(0, quint8((status() & 0xF0) | (channel - 1)));
}

QString ZEPMIDIVoiceMessage::channelColumns() const
{
    return ZEPStringWithFormat("Ch %-2d  %@", channel(), logName());
}

QString ZEPMIDIVoiceMessage::logDescription() const
{
    return channelColumns();
}

QString ZEPMIDINoteMessage::description() const
{
    return ZEPStringWithFormat("%@: note %d, velocity %d", className(), note(), velocity());
}

QString ZEPMIDINoteMessage::logDescription() const
{
    return ZEPStringWithFormat("%@  %-3d  %-3d", channelColumns(), note(), velocity());
}

QString ZEPMIDIAftertouchMessage::logDescription() const
{
    // Leaves out the note column that the base class would print.
    return ZEPStringWithFormat("%@  %-3d", channelColumns(), pressure());
}

void ZEPMIDIControllerMessage::setFloatValue(float value) noexcept
{
    // Rounds to the nearest step: 0.5 gives 63.5 and so 64. The range is tested on the float,
    // because casting a value outside 0 to 255 to quint8 is undefined.
    const float scaled = std::round(value * 127.0f);
    // NaN stores 0, like everything below the range.
    setValue(scaled >= 127.0f ? 127 : (scaled > 0.0f ? quint8(scaled) : 0));
}

const QStringList &ZEPMIDIControllerMessage::controllerNames()
{
    // Built once, on the first call, so the names keep the language in use at that moment. List
    // index and controller number are the same.
    static const QStringList names = [] {
        QStringList list;
        for (qint64 number = 0; number < 128; ++number)
            list.append(ZEPLocalizedString(ZEPStringWithFormat("ZEPMIDIController_name%ld", number)));
        return list;
    }();
    return names;
}

QString ZEPMIDIControllerMessage::description() const
{
    return ZEPStringWithFormat("%@: number %d, value %d", className(), number(), value());
}

QString ZEPMIDIControllerMessage::logDescription() const
{
    return ZEPStringWithFormat("%@  %-3d  %-3d", channelColumns(), number(), value());
}

QString ZEPMIDIProgramChangeMessage::description() const
{
    return ZEPStringWithFormat("%@: number %d", className(), number());
}

QString ZEPMIDIProgramChangeMessage::logDescription() const
{
    return ZEPStringWithFormat("%@  %-3d", channelColumns(), number());
}

QString ZEPMIDIChannelPressureMessage::logDescription() const
{
    return ZEPStringWithFormat("%@  %-3d", channelColumns(), pressure());
}

void ZEPMIDIPitchWheelMessage::setFloatValue(float value) noexcept
{
    // -1 gives 0, 0 gives 8192 and 0.5 gives 12288; +1 would give 16384, one too many for 14 bits,
    // and is stored as 16383. Values from floatValue() come back unchanged, as dividing by 8192 is
    // exact in a float. NaN fails both comparisons and stores 0.
    const float scaled = value * 8192.0f + 8192.0f;
    setValue(scaled >= 16383.0f ? 16383 : (scaled > 0.0f ? quint16(scaled) : 0));
}

QString ZEPMIDIPitchWheelMessage::description() const
{
    return ZEPStringWithFormat("%@: floatValue %.3f", className(), floatValue());
}

QString ZEPMIDIPitchWheelMessage::logDescription() const
{
    // Logs the raw 14-bit value, 8192 at rest, where description() gives the float.
    return ZEPStringWithFormat("%@  %-3d", channelColumns(), value());
}
