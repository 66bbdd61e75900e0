/*
 * Ties each system common and real-time message class to its length, status byte and log name, and
 * builds the log line shared by the three classes that have data bytes.
 */
#include "midi/ZEPMIDISystemMessages.h"

#include "foundation/text/ZEPFormat.h"

// The length counts the status byte too: song position has 3, for F2 and two seven-bit data bytes.
// Log names are padded with spaces to eight characters, so Stop takes the same width as Continue.
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIMTCQuarterFrameMessage, ZEPMIDIMessage, 2, 0xF1, "MTCFrame",
                              "ZEPMIDIMTCQuarterFrameMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISongPositionMessage, ZEPMIDIMessage, 3, 0xF2, "SongPos ",
                              "ZEPMIDISongPositionMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISongSelectMessage, ZEPMIDIMessage, 2, 0xF3, "SongSel ",
                              "ZEPMIDISongSelectMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDITuneRequestMessage, ZEPMIDIMessage, 1, 0xF6, "TuneReq ",
                              "ZEPMIDITuneRequestMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIClockMessage, ZEPMIDIMessage, 1, 0xF8, "Clock   ", "ZEPMIDIClockMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDITickMessage, ZEPMIDIMessage, 1, 0xF9, "Tick    ", "ZEPMIDITickMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIStartMessage, ZEPMIDIMessage, 1, 0xFA, "Start   ", "ZEPMIDIStartMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIContinueMessage, ZEPMIDIMessage, 1, 0xFB, "Continue",
                              "ZEPMIDIContinueMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIStopMessage, ZEPMIDIMessage, 1, 0xFC, "Stop    ", "ZEPMIDIStopMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIActiveSenseMessage, ZEPMIDIMessage, 1, 0xFE, "ActSense",
                              "ZEPMIDIActiveSenseMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDIResetMessage, ZEPMIDIMessage, 1, 0xFF, "Reset   ", "ZEPMIDIResetMessage_name")

QString ZEPMIDISystemCommonMessage::logDescription() const
{
    // The number comes from the subclass: %-3d pads song 5 to three columns, while a beat of 16383
    // still prints in full.
    return ZEPStringWithFormat("%@  %-3d", logName(), loggedValue());
}
