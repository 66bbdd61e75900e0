/*
 * Feeds raw byte packets to the parser and compares the messages that come out with expected
 * classes, bytes, times and field values. A small stream helper owns one parser and gathers its
 * messages in delivery order, so parser state carries from packet to packet within a stream. The
 * inputs range from hand-written rows, through a flood of system exclusive data, to a byte stream
 * written by mido and cut without regard to message boundaries. The last test passes seed files
 * and a fixed set of run parameters to the fuzz entry point.
 */
#include "midi/ZEPMIDIByteParser.h"
#include "midi/ZEPMIDIChannelMessages.h"
#include "midi/ZEPMIDISysexMessages.h"
#include "midi/ZEPMIDISystemMessages.h"
#include "support/FuzzInputs.h"
#include "support/TestTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

// Declared by hand because the last test passes this function by address to FuzzInputs::run; the
// signature must stay the same as that of the definition.
int ZEPMIDIByteParserFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// Keep one instance for one byte stream: an unfinished message stays in the parser between feed
// calls, and messages keeps growing until the object is gone.
struct ZEPMIDIParsedStream
{
    std::vector<std::shared_ptr<ZEPMIDIMessage>> messages;

    // Feeds each packet in turn, the n-th at time n.
    void feed(const QList<QByteArray> &packets)
    {
        // Time starts at 0 again on each call, so packets fed in separate calls all carry time
        // 0.0. A test about timestamps must pass its packets in a single call.
        double time = 0.0;
        for (const QByteArray &packet : packets) {
            // The callback can run several times for one packet, or not at all while a message is
            // incomplete. Tests read messages as soon as feed returns, so delivery has to happen
            // inside parse.
            parser.parse(reinterpret_cast<const quint8 *>(packet.constData()), std::size_t(packet.size()), time,
                         [this](const std::shared_ptr<ZEPMIDIMessage> &message) { messages.push_back(message); });
            time += 1.0;
        }
    }
    QStringList classes() const
    {
        QStringList names;
        for (const auto &message : messages)
            names.append(message->className());
        return names;
    }

    ZEPMIDIByteParser parser;
};

// Takes int so that values such as 0x90 can stand in braces without a narrowing error where char
// is signed. Appending byte by byte also keeps zero bytes, which a C string would end at.
QByteArray parserBytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

} // namespace

// Expected classes are in order of completion, not of first byte. In F0 01 02 F8 03 F7 the clock
// byte F8 is complete at once, while the system exclusive waits for F7, so the clock is listed
// first.
TEST(ZEPMIDIByteParser, StreamsBecomeTheirMessages)
{
    const struct
    {
        QList<QByteArray> packets;
        QStringList classes;
        const char *why;
    } rows[] = {
        {{parserBytes({0x90, 0x3C, 0x64})}, {"ZEPMIDINoteOnMessage"}, "a note-on"},
        {{parserBytes({0x90, 0x3C, 0x00})}, {"ZEPMIDINoteOffMessage"}, "velocity 0 ends the note"},
        {{parserBytes({0x90, 0x3C, 0x64, 0x3E, 0x64})}, {"ZEPMIDINoteOnMessage"}, "no running status"},
        {{parserBytes({0x90, 0xF8, 0x3C, 0x64})}, {"ZEPMIDIClockMessage"}, "real-time drops the interrupted note"},
        {{parserBytes({0xF0, 0x01, 0x02, 0xF8, 0x03, 0xF7})},
         {"ZEPMIDIClockMessage", "ZEPMIDISysexMessage"},
         "real-time inside system exclusive"},
        {{parserBytes({0xF5, 0x01, 0x02, 0xC1, 0x05})}, {"ZEPMIDIProgramChangeMessage"}, "undefined status resyncs"},
        {{parserBytes({0xB0, 0x07}), parserBytes({0x64})}, {"ZEPMIDIControllerMessage"}, "a message across packets"},
        {{parserBytes({0xF7, 0x90, 0x3C}), parserBytes({0xF7, 0x3C, 0x10})}, {}, "a stray F7 drops the note"},
        {{parserBytes({0xF0, 0x7E, 0x00}), parserBytes({0x7F, 0x01, 0xF7})},
         {"ZEPMIDISDSSuccessMessage"},
         "system exclusive across packets"},
        {{parserBytes({0xF0, 0x41, 0xF0, 0x43, 0x01, 0xF7})}, {"ZEPMIDISysexMessage"}, "a new F0 drops the open one"},
    };
    for (const auto &row : rows) {
        // A fresh parser for each row, since some rows end with data bytes or a dropped message
        // whose state must not reach the next row.
        ZEPMIDIParsedStream stream;
        stream.feed(row.packets);
        EXPECT_EQ(stream.classes(), row.classes) << row.why;
    }
}

TEST(ZEPMIDIByteParser, SystemExclusiveKeepsTheTimeOfItsStart)
{
    ZEPMIDIParsedStream stream;
    // The three packets get times 0, 1 and 2. The system exclusive starts in the first and ends in
    // the third, yet must report 0.0; the clock byte after F7 belongs to the third and reports
    // 2.0.
    stream.feed({parserBytes({0xF0, 0x43, 0x01}), parserBytes({0x02, 0x03}), parserBytes({0x04, 0xF7, 0xF8})});
    ASSERT_EQ(stream.messages.size(), 2u);
    // The stored bytes include the framing F0 and F7, and the three fragments are joined without
    // gaps.
    EXPECT_EQ(stream.messages[0]->bytes(), parserBytes({0xF0, 0x43, 0x01, 0x02, 0x03, 0x04, 0xF7}));
    EXPECT_DOUBLE_EQ(stream.messages[0]->timestamp(), 0.0);
    EXPECT_DOUBLE_EQ(stream.messages[1]->timestamp(), 2.0);
}

TEST(ZEPMIDIByteParser, AnEndlessSystemExclusiveIsBoundedAndTheStreamRecovers)
{
    ZEPMIDIParsedStream stream;
    QByteArray flood(1000, char(0x11));
    stream.feed({parserBytes({0xF0, 0x43})});
    // 70 packets of 1000 bytes after the two opening bytes make 70002 bytes, more than the 65535
    // that must still be accepted below, and no F7 ever ends them.
    for (int packet = 0; packet < 70; ++packet)
        stream.feed({flood});
    EXPECT_FALSE(stream.parser.isAssemblingSysex()) << "dropped at the packet limit";
    // The late F7 belongs to a message already dropped, so it must yield nothing, and the note-on
    // behind it must parse normally. The class list also proves that no part of the flood was
    // delivered.
    stream.feed({parserBytes({0xF7, 0x90, 0x3C, 0x64})});
    EXPECT_EQ(stream.classes(), QStringList{"ZEPMIDINoteOnMessage"});

    // The longest message a packet holds still arrives whole.
    ZEPMIDIParsedStream longest;
    // 65535 is the total length with both framing bytes: F0 at index 0, F7 at index 65534.
    // Counting only the payload against the limit would move this boundary.
    QByteArray whole(65535, char(0x22));
    whole[0] = char(0xF0);
    whole[1] = char(0x43);
    whole[65534] = char(0xF7);
    longest.feed({whole});
    ASSERT_EQ(longest.messages.size(), 1u);
    EXPECT_EQ(longest.messages[0]->length(), 65535u);
}

// mido, an outside implementation of the MIDI wire format, writes the
// bytes; every message must come back as its class with mido's fields.
TEST(ZEPMIDIByteParser, ReadsWhatMidoWrites)
{
    const QJsonArray rows = QJsonDocument::fromJson(TestTool::script("midi_reference.py", {})).array();
    // Output that is not valid JSON gives an empty array, with which the loops below would pass
    // without checking a thing; the minimum row count turns that into a failure.
    ASSERT_GT(rows.size(), 400);
    const std::map<QString, QString> classes{
        {"note_on", "ZEPMIDINoteOnMessage"},
        {"note_off", "ZEPMIDINoteOffMessage"},
        {"polytouch", "ZEPMIDIAftertouchMessage"},
        {"control_change", "ZEPMIDIControllerMessage"},
        {"program_change", "ZEPMIDIProgramChangeMessage"},
        {"aftertouch", "ZEPMIDIChannelPressureMessage"},
        {"pitchwheel", "ZEPMIDIPitchWheelMessage"},
        {"sysex", "ZEPMIDISysexMessage"},
        {"quarter_frame", "ZEPMIDIMTCQuarterFrameMessage"},
        {"songpos", "ZEPMIDISongPositionMessage"},
        {"song_select", "ZEPMIDISongSelectMessage"},
        {"tune_request", "ZEPMIDITuneRequestMessage"},
        {"clock", "ZEPMIDIClockMessage"},
        {"start", "ZEPMIDIStartMessage"},
        {"continue", "ZEPMIDIContinueMessage"},
        {"stop", "ZEPMIDIStopMessage"},
        {"active_sensing", "ZEPMIDIActiveSenseMessage"},
        {"reset", "ZEPMIDIResetMessage"},
    };

    // One stream of everything, cut into odd-sized packets.
    QByteArray all;
    for (const auto &row : rows)
        for (const auto &byte : row.toObject()["bytes"].toArray())
            all.append(char(byte.toInt()));
    QList<QByteArray> packets;
    // Seven is no multiple of two or three, so packet edges drift through the two- and three-byte
    // messages and split them at different places. mid() stops at the end of the data, so the last
    // packet may be shorter.
    for (qsizetype at = 0; at < all.size(); at += 7)
        packets.append(all.mid(at, 7));
    ZEPMIDIParsedStream stream;
    stream.feed(packets);
    // Rows and messages are paired by index below, so each row must have produced exactly one
    // message; a lost or extra one would shift all later pairs.
    ASSERT_EQ(stream.messages.size(), std::size_t(rows.size()));

    for (qsizetype index = 0; index < rows.size(); ++index) {
        const QJsonObject row = rows[index].toObject();
        const QJsonObject fields = row["fields"].toObject();
        const QString type = row["type"].toString();
        const ZEPMIDIMessage &message = *stream.messages[std::size_t(index)];
        // The whole row is printed on failure, which shows the bytes and fields that went in.
        const std::string context = QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString();
        // at() throws for a type missing from the table, so a new kind of row fails the test
        // instead of being skipped.
        QString expected = classes.at(type);
        if (type == "note_on" && fields["velocity"].toInt() == 0)
            expected = "ZEPMIDINoteOffMessage";
        // Rows without data give an empty array, and the size checks keep the indexing below
        // within bounds. mido leaves out F0 and F7, so data[0] is the second byte on the wire.
        const QJsonArray data = fields["data"].toArray();
        if (type == "sysex" && data.size() >= 3 && data[0].toInt() == 0x7F && data[2].toInt() == 0x01)
            expected = "ZEPMIDIMTCFullFrameMessage";
        if (type == "sysex" && data.size() >= 3 && data[0].toInt() == 0x7E && data[2].toInt() == 0x7F)
            expected = "ZEPMIDISDSSuccessMessage";
        // Checked before the casts because a message of the wrong class would fail them quietly
        // and skip its field checks. The casts are separate ifs, so a message takes every check
        // whose type it has.
        ASSERT_EQ(message.className(), expected) << context;

        if (const auto *voice = dynamic_cast<const ZEPMIDIVoiceMessage *>(&message)) {
            // mido counts channels from 0 and these messages from 1, so wire channel 0 reads as 1
            // and 15 as 16.
            EXPECT_EQ(voice->channel(), fields["channel"].toInt() + 1) << context;
        }
        if (const auto *note = dynamic_cast<const ZEPMIDINoteMessage *>(&message)) {
            EXPECT_EQ(note->note(), fields["note"].toInt()) << context;
            // mido's polytouch has its pressure in "value" and has no "velocity", so the field is
            // chosen by presence.
            EXPECT_EQ(note->velocity(),
                      fields.contains("velocity") ? fields["velocity"].toInt() : fields["value"].toInt())
                << context;
        }
        if (const auto *controller = dynamic_cast<const ZEPMIDIControllerMessage *>(&message)) {
            EXPECT_EQ(controller->number(), fields["control"].toInt()) << context;
            EXPECT_EQ(controller->value(), fields["value"].toInt()) << context;
        }
        if (const auto *program = dynamic_cast<const ZEPMIDIProgramChangeMessage *>(&message)) {
            EXPECT_EQ(program->number(), fields["program"].toInt()) << context;
        }
        if (const auto *pressure = dynamic_cast<const ZEPMIDIChannelPressureMessage *>(&message)) {
            EXPECT_EQ(pressure->pressure(), fields["value"].toInt()) << context;
        }
        if (const auto *pitch = dynamic_cast<const ZEPMIDIPitchWheelMessage *>(&message)) {
            // mido centres the wheel at 0, with a range of -8192 to 8191; here the raw 14-bit
            // value is expected, so centre is 8192 and the range is 0 to 16383.
            EXPECT_EQ(pitch->value(), fields["pitch"].toInt() + 8192) << context;
        }
        if (const auto *quarter = dynamic_cast<const ZEPMIDIMTCQuarterFrameMessage *>(&message)) {
            // The frame type fills the high nibble and the value the low one: type 3 with value 5
            // gives 3 * 16 + 5 = 53, or 0x35.
            EXPECT_EQ(quarter->timecode(), fields["frame_type"].toInt() * 16 + fields["frame_value"].toInt())
                << context;
        }
        if (const auto *position = dynamic_cast<const ZEPMIDISongPositionMessage *>(&message)) {
            EXPECT_EQ(position->beat(), fields["pos"].toInt()) << context;
        }
        if (const auto *song = dynamic_cast<const ZEPMIDISongSelectMessage *>(&message)) {
            EXPECT_EQ(song->songNumber(), fields["song"].toInt()) << context;
        }
        if (const auto *sysex = dynamic_cast<const ZEPMIDISysexMessage *>(&message)) {
            QByteArray payload;
            for (const auto &byte : data)
                payload.append(char(byte.toInt()));
            // A leading zero byte introduces a three-byte manufacturer ID in MIDI, so the split
            // into one ID byte and the rest is checked only for a nonzero first byte.
            if (!payload.isEmpty() && payload[0] != 0) {
                EXPECT_EQ(sysex->manufacturerID(), quint8(payload[0])) << context;
                EXPECT_EQ(sysex->sysexData(), payload.mid(1)) << context;
            }
        }
        if (const auto *frame = dynamic_cast<const ZEPMIDIMTCFullFrameMessage *>(&message)) {
            // The hour byte holds the frame rate type above the lower five bits, which are the
            // hours: 0x61 gives type 3 and hour 1.
            EXPECT_EQ(frame->type(), data[4].toInt() >> 5) << context;
            EXPECT_EQ(frame->hours(), data[4].toInt() & 0x1F) << context;
            EXPECT_EQ(frame->frames(), data[7].toInt()) << context;
        }
    }
}

TEST(ZEPMIDIByteParser, FuzzTargetSurvivesDeterministicRandomInput)
{
    // The process ID in the name keeps test processes running at the same time from sharing, or
    // deleting, each other's seeds.
    const QString folder = QDir::temp().filePath(QStringLiteral("zep-midi-fuzz-seeds-%1").arg(getpid()));
    QDir().mkpath(folder);
    TestTool::run(QStringLiteral("/usr/bin/python3"),
                  {TestTool::scriptPath("fuzz_seeds/ZEPMIDIByteParserFuzz.py"), folder});
    QList<QByteArray> seeds;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files)) {
        QFile input(file.filePath());
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        seeds.append(input.readAll());
    }
    // The seeds are in memory by now, so the folder can go before the fuzz run starts.
    QDir(folder).removeRecursively();
    // The exact count catches a seed script that failed or wrote only some of its files; change it
    // together with the script.
    ASSERT_EQ(seeds.size(), 5);
    FuzzInputs::run(seeds, 20000, 45, ZEPMIDIByteParserFuzzOneInput);
}
