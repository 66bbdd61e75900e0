#pragma once

#include "midi/ZEPMIDIMessage.h"

/*
    The system common and real-time messages: the time-code quarter frame,
    song position and song select with their data bytes, and the one-byte
    messages (tune request, clock, tick, start, continue, stop, active
    sense, reset), which carry nothing but their status.
*/

// A log line of the log name and one number, for the system common messages.
class ZEPMIDISystemCommonMessage : public ZEPMIDIMessage
{
public:
    QString logDescription() const override;

protected:
    virtual quint16 loggedValue() const noexcept = 0;
};

class ZEPMIDIMTCQuarterFrameMessage : public ZEPMIDISystemCommonMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDIMTCQuarterFrameMessage)

public:
    quint8 timecode() const noexcept { return byteAt(1); }
    void setTimecode(quint8 timecode) noexcept { setDataByteAt(1, timecode); }

protected:
    quint16 loggedValue() const noexcept override { return timecode(); }
};

class ZEPMIDISongPositionMessage : public ZEPMIDISystemCommonMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISongPositionMessage)

public:
    // MIDI beats (sixteenth notes) from the start, 14 bits.
    quint16 beat() const noexcept { return fourteenBitsAt(1); }
    void setBeat(quint16 beat) noexcept { setFourteenBitsAt(1, beat); }

protected:
    quint16 loggedValue() const noexcept override { return beat(); }
};

class ZEPMIDISongSelectMessage : public ZEPMIDISystemCommonMessage
{
    ZEP_MIDI_MESSAGE_CLASS(ZEPMIDISongSelectMessage)

public:
    quint8 songNumber() const noexcept { return byteAt(1); }
    void setSongNumber(quint8 songNumber) noexcept { setDataByteAt(1, songNumber); }

protected:
    quint16 loggedValue() const noexcept override { return songNumber(); }
};

// NOLINTBEGIN(bugprone-macro-parentheses): the argument names the class declared
#define ZEP_MIDI_STATUS_ONLY_MESSAGE(Name)                                                                             \
    class Name : public ZEPMIDIMessage                                                                                 \
    {                                                                                                                  \
        ZEP_MIDI_MESSAGE_CLASS(Name)                                                                                   \
    };
// NOLINTEND(bugprone-macro-parentheses)

ZEP_MIDI_STATUS_ONLY_MESSAGE(ZEPMIDITuneRequestMessage)
ZEP_MIDI_STATUS_ONLY_MESSAGE(ZEPMIDIClockMessage)
ZEP_MIDI_STATUS_ONLY_MESSAGE(ZEPMIDITickMessage)
ZEP_MIDI_STATUS_ONLY_MESSAGE(ZEPMIDIStartMessage)
ZEP_MIDI_STATUS_ONLY_MESSAGE(ZEPMIDIContinueMessage)
ZEP_MIDI_STATUS_ONLY_MESSAGE(ZEPMIDIStopMessage)
ZEP_MIDI_STATUS_ONLY_MESSAGE(ZEPMIDIActiveSenseMessage)
ZEP_MIDI_STATUS_ONLY_MESSAGE(ZEPMIDIResetMessage)
