/*
 * Checks the coder that turns MIDI bytes into ALSA sequencer events and back. Reference messages
 * supplied by a script go through encode, decode and the byte parser in turn, and have to come out
 * with the bytes they went in with. A second test fixes the event type that sample messages
 * become, and that an event carrying no MIDI decodes to nothing.
 */
#include "midi/ZEPMIDIByteParser.h"
#include "midi/ZEPMIDIEventCoder.h"
#include "support/TestTool.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

// alsa-lib's own coder, the one the sequencer endpoints go through, turns
// every message mido writes into events and back into the same bytes; the
// parser reads those bytes as the message mido meant.
TEST(ZEPMIDIEventCoder, EveryMessageSurvivesTheRoundTripThroughSequencerEvents)
{
    const QJsonArray rows = QJsonDocument::fromJson(TestTool::script("midi_reference.py", {})).array();
    // Output that is not JSON parses to an empty array, and the loop below would then pass without
    // checking a message.
    ASSERT_GT(rows.size(), 400);
    ZEPMIDIEventCoder coder;
    ASSERT_TRUE(coder.isValid());
    ZEPMIDIByteParser parser;
    for (const auto &value : rows) {
        const QJsonObject row = value.toObject();
        QByteArray bytes;
        for (const auto &byte : row["bytes"].toArray())
            bytes.append(char(byte.toInt()));
        QByteArray decoded;
        // Counted apart from the bytes, because a message split over several events could still
        // join up to the right bytes.
        int events = 0;
        coder.encode(bytes, [&](const snd_seq_event_t &event) {
            ++events;
            decoded += coder.decode(event);
        });
        const std::string context = QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(events, 1) << context;
        EXPECT_EQ(decoded.toHex(' ').toStdString(), bytes.toHex(' ').toStdString()) << context;

        // Starts null for each row, so a message the parser fails to deliver cannot pass as the
        // one before it.
        std::shared_ptr<ZEPMIDIMessage> parsed;
        parser.parse(reinterpret_cast<const quint8 *>(decoded.constData()), std::size_t(decoded.size()), 0.0,
                     [&](const std::shared_ptr<ZEPMIDIMessage> &message) { parsed = message; });
        ASSERT_TRUE(parsed) << context;
        EXPECT_EQ(parsed->bytes(), bytes) << context;
    }
}

TEST(ZEPMIDIEventCoder, EventsHaveTheSequencerTypes)
{
    const struct
    {
        QByteArray bytes;
        snd_seq_event_type_t type;
    } rows[] = {
        {QByteArray::fromHex("903c00"), SND_SEQ_EVENT_NOTEON}, // velocity 0 stays a note-on on the wire
        {QByteArray::fromHex("8a3c40"), SND_SEQ_EVENT_NOTEOFF},
        {QByteArray::fromHex("b00740"), SND_SEQ_EVENT_CONTROLLER},
        {QByteArray::fromHex("e00040"), SND_SEQ_EVENT_PITCHBEND},
        {QByteArray::fromHex("f12a"), SND_SEQ_EVENT_QFRAME},
        {QByteArray::fromHex("f20102"), SND_SEQ_EVENT_SONGPOS},
        {QByteArray::fromHex("f8"), SND_SEQ_EVENT_CLOCK},
        {QByteArray::fromHex("f07f7f0101000000 00f7").replace(' ', ""), SND_SEQ_EVENT_SYSEX},
    };
    ZEPMIDIEventCoder coder;
    for (const auto &row : rows) {
        // No expected type is -1, so a message that yields no event fails the comparison.
        int type = -1;
        coder.encode(row.bytes, [&](const snd_seq_event_t &event) { type = event.type; });
        EXPECT_EQ(type, int(row.type)) << row.bytes.toHex().toStdString();
    }
    snd_seq_event_t announcement;
    snd_seq_ev_clear(&announcement);
    announcement.type = SND_SEQ_EVENT_PORT_START;
    EXPECT_TRUE(coder.decode(announcement).isEmpty());
}
