/*
 * Checks the MIDI message classes from raw bytes through to archives and log lines. Bytes are
 * matched to a class, and factories build messages from class defaults, from bytes or from an
 * archived map; setters and getters then work on the bytes the message holds. Many tests therefore
 * write through a setter and compare bytes(), or hand in bytes and read the fields. Messages cut
 * short recur throughout: fields they lack have to read 0, and writing to them must not make them
 * longer.
 */
#include "foundation/archives/ZEPKeyedArchive.h"
#include "midi/ZEPMIDIChannelMessages.h"
#include "midi/ZEPMIDISampleDumpMessages.h"
#include "midi/ZEPMIDISysexMessages.h"
#include "midi/ZEPMIDISystemMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Takes ints so that status bytes above 0x7F can be written without a cast; each is narrowed to a
// char with the same bit pattern.
QByteArray midiBytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

// Gives the name of the class chosen for the bytes, or "none" when the lookup returns null, so
// that refused input fits in the same table as accepted input.
QString classOf(const QByteArray &bytes)
{
    const ZEPMIDIMessageClass *messageClass = ZEPMIDIMessage::classForMIDIBytes(
        reinterpret_cast<const quint8 *>(bytes.constData()), std::size_t(bytes.size()));
    return messageClass ? messageClass->name() : QStringLiteral("none");
}

} // namespace

TEST(ZEPMIDIMessage, ClassIsChosenFromTheFirstBytes)
{
    // Several rows are cut short because the choice can depend on later bytes: the velocity at
    // index 2 for a note-on, and the sub-ID at index 3 for a sysex that starts F0 7E or F0 7F.
    const struct
    {
        QByteArray bytes;
        const char *expected;
        const char *why;
    } rows[] = {
        {midiBytes({0x90, 0x3C, 0x00}), "ZEPMIDINoteOffMessage", "a note-on of velocity 0 ends the note"},
        {midiBytes({0x90, 0x3C, 0x01}), "ZEPMIDINoteOnMessage", "velocity 1 is a note-on"},
        {midiBytes({0x9F}), "ZEPMIDINoteOnMessage", "a missing velocity is absent, not 0"},
        {midiBytes({0xA3, 1, 2}), "ZEPMIDIAftertouchMessage", "An"},
        {midiBytes({0xE0, 0, 0x40}), "ZEPMIDIPitchWheelMessage", "En"},
        {midiBytes({0xF0, 0x7F, 0x7F, 0x01, 0x02}), "ZEPMIDIMTCFullFrameMessage", "only byte 3 is examined"},
        {midiBytes({0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}), "ZEPMIDISysexMessage", "other real-time universals"},
        {midiBytes({0xF0, 0x7E, 0x00, 0x7F, 0x05, 0xF7}), "ZEPMIDISDSSuccessMessage", "handshake 7F"},
        {midiBytes({0xF0, 0x7E, 0x00, 0x7C, 0x05, 0xF7}), "ZEPMIDISDSWaitMessage", "handshake 7C"},
        {midiBytes({0xF0, 0x7E, 0x00, 0x01}), "ZEPMIDISDSHeaderMessage", "dump header"},
        {midiBytes({0xF0, 0x7E, 0x00, 0x02}), "ZEPMIDISDSDataMessage", "data packet"},
        {midiBytes({0xF0, 0x43, 0x10}), "ZEPMIDISysexMessage", "a manufacturer's message"},
        {midiBytes({0xF0, 0xF7}), "ZEPMIDISysexMessage", "a short message reads no sub-ID past its end"},
        {midiBytes({0xF0, 0x7E}), "ZEPMIDISysexMessage", "a universal cut before its sub-ID"},
        {midiBytes({0xF8}), "ZEPMIDIClockMessage", "real-time"},
        {midiBytes({0xF4}), "none", "undefined"},
        {midiBytes({0xF5}), "none", "undefined"},
        {midiBytes({0xF7}), "none", "an end without a start"},
        {midiBytes({0xFD}), "none", "undefined"},
        {midiBytes({0x7F, 0x01}), "none", "a data byte"},
        {QByteArray(), "none", "nothing"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(classOf(row.bytes), QLatin1String(row.expected)) << row.why;
}

TEST(ZEPMIDIMessage, FactoriesFillTheClassLayout)
{
    EXPECT_EQ(ZEPMIDIMessage::message<ZEPMIDIClockMessage>()->bytes(), midiBytes({0xF8}));
    EXPECT_EQ(ZEPMIDIMessage::message<ZEPMIDINoteOnMessage>()->bytes(), midiBytes({0x90, 0, 0}));
    EXPECT_EQ(ZEPMIDIMessage::message<ZEPMIDIMTCFullFrameMessage>()->bytes(),
              midiBytes({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0, 0, 0, 0, 0xF7}));
    auto header = ZEPMIDIMessage::message<ZEPMIDISDSHeaderMessage>();
    // The 21 bytes are F0 7E, the device ID and 01, then sample number (2), depth (1), period,
    // frame count, loop start and loop end (3 each), loop type (1) and F7: 4 + 2 + 1 + 12 + 1 + 1.
    ASSERT_EQ(header->length(), 21u);
    EXPECT_EQ(header->bytes().first(4), midiBytes({0xF0, 0x7E, 0x00, 0x01}));
    EXPECT_EQ(quint8(header->bytes()[19]), 0x7F);
    EXPECT_EQ(quint8(header->bytes()[20]), 0xF7);
    auto data = ZEPMIDIMessage::message<ZEPMIDISDSDataMessage>();
    // Five bytes of prefix, 120 of data, the checksum and F7 make 127. A new packet already has to
    // carry a matching checksum, before any setter has run.
    ASSERT_EQ(data->length(), 127u);
    EXPECT_TRUE(data->confirmChecksum());
    // A class without a fixed length gets no bytes.
    EXPECT_EQ(ZEPMIDIMessage::message<ZEPMIDISysexMessage>()->length(), 0u);

    // Two data bytes follow each status, so a refusal here comes from the status and not from a
    // message that is too short.
    for (int status : {0xF4, 0xF5, 0xF7, 0xFD, 0x40})
        EXPECT_EQ(ZEPMIDIMessage::messageWithData(midiBytes({status, 1, 2}), 0.0), nullptr) << status;
    // In a 16-bit length 70000 would wrap to 4464, so the size has to be tested before it is
    // narrowed.
    EXPECT_EQ(ZEPMIDIMessage::messageWithData(QByteArray(70000, char(0xF0)), 0.0), nullptr) << "beyond 65535 bytes";

    // messageWithBytes is stricter than messageWithData: it refuses a count below the class's
    // fixed length, and it refuses a sysex outright, even a complete one, because that class has
    // no fixed length.
    const QByteArray twoBytes = midiBytes({0x90, 0x3C});
    EXPECT_EQ(ZEPMIDIMessage::messageWithBytes(reinterpret_cast<const quint8 *>(twoBytes.constData()), 2, 0.0), nullptr)
        << "a note-on needs three bytes";
    const QByteArray sysex = midiBytes({0xF0, 0x41, 0xF7});
    EXPECT_EQ(ZEPMIDIMessage::messageWithBytes(reinterpret_cast<const quint8 *>(sysex.constData()), 3, 0.0), nullptr)
        << "variable length";
}

TEST(ZEPMIDIMessage, EqualityCopyTimeAndArchive)
{
    auto first = ZEPMIDIMessage::messageWithData(midiBytes({0x91, 60, 100}), 1.0);
    auto second = ZEPMIDIMessage::messageWithData(midiBytes({0x91, 60, 100}), 2.0);
    EXPECT_TRUE(first->isEqualToMessage(*second)) << "times are not compared";
    // Naming the class skips the choice by bytes, which would have made this a note-on. Equality
    // depends on the class of the message it is called on, so swapping the two sides can change
    // the answer.
    auto base = ZEPMIDIMessage::messageWithClass(ZEPMIDIMessage::staticClass(),
                                                 reinterpret_cast<const quint8 *>("\x91\x3C\x64"), 3, 0.0);
    EXPECT_TRUE(base->isEqualToMessage(*first)) << "a derived class equals its base";
    EXPECT_FALSE(first->isEqualToMessage(*base)) << "the base is no note-on";

    // The copy is made through a base class pointer and still has to keep the concrete class, the
    // bytes and the time.
    auto copy = first->copy();
    EXPECT_EQ(copy->className(), QStringLiteral("ZEPMIDINoteOnMessage"));
    EXPECT_TRUE(copy->isEqualToMessage(*first));
    EXPECT_DOUBLE_EQ(copy->timestamp(), first->timestamp());

    first->setTimestamp(1.5);
    EXPECT_NEAR(first->timestamp(), 1.5, 1e-9);
    // A negative time is held at 0; it must not wrap round to a very late one.
    first->setTimestamp(-3.0);
    EXPECT_EQ(first->packet().timeStamp, 0u) << "no time before the clock started";

    // Through a real keyed archive, as a document would hold it.
    auto frame = ZEPMIDIMessage::message<ZEPMIDIMTCFullFrameMessage>();
    // Changes a byte from the class default, so an archive that kept the class but lost the data
    // would fail the equality check below.
    frame->setHours(10);
    frame->setTimestamp(2.25);
    ZEPErrorRef error;
    const QByteArray archive = ZEPKeyedArchive::archive(frame->archivedValue(), &error);
    ASSERT_FALSE(archive.isEmpty()) << (error ? error->description().toStdString() : "");
    auto restored = ZEPMIDIMessage::messageWithArchivedValue(ZEPKeyedArchive::unarchive(archive).toMap(), &error);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->className(), QStringLiteral("ZEPMIDIMTCFullFrameMessage"));
    EXPECT_TRUE(restored->isEqualToMessage(*frame));
    EXPECT_NEAR(restored->timestamp(), 2.25, 1e-9);
}

TEST(ZEPMIDIMessage, ArchivesOfOtherClassesOrLengthsAreRefused)
{
    // The values differ in what is wrong with them, but all are refused with the same error code.
    // The 65536-byte row is one past the limit, a length that would wrap to 0 in 16 bits.
    const struct
    {
        QVariantMap value;
        const char *why;
    } rows[] = {
        {{{"$class", "QObject"}, {"timestamp", 0.0}, {"data", midiBytes({0xF8})}}, "not a MIDI class"},
        {{{"$class", "ZEPMIDINoteOnMessage"}, {"timestamp", 0.0}, {"data", midiBytes({0x90})}},
         "shorter than its class"},
        {{{"$class", "ZEPMIDISysexMessage"}, {"timestamp", 0.0}, {"data", QByteArray(65536, 'x')}}, "too long"},
        {{{"$class", "ZEPMIDIClockMessage"}, {"timestamp", 0.0}, {"data", QStringLiteral("F8")}}, "data no data"},
        {{{"$class", "ZEPMIDIClockMessage"}, {"data", midiBytes({0xF8})}}, "no time"},
    };
    for (const auto &row : rows) {
        // Declared inside the loop, so an error left by one row cannot satisfy the check for the
        // next.
        ZEPErrorRef error;
        EXPECT_EQ(ZEPMIDIMessage::messageWithArchivedValue(row.value, &error), nullptr) << row.why;
        ASSERT_TRUE(error) << row.why;
        EXPECT_EQ(error->code(), ZEPMIDIError::MalformedArchive) << row.why;
    }
}

TEST(ZEPMIDIChannelMessages, FieldsClampAndKeepTheirBytes)
{
    auto note = ZEPMIDIMessage::message<ZEPMIDINoteOnMessage>();
    // Values too large are clamped, not masked: 200 & 0x7F would give 72.
    note->setNote(200);
    EXPECT_EQ(note->note(), 127);
    // Channels count from 1 while the status nibble counts from 0, so channel 16 is stored as F in
    // 0x9F. Unlike the note, a channel out of range is ignored and not clamped.
    note->setChannel(16);
    EXPECT_EQ(note->status(), 0x9F);
    EXPECT_EQ(note->channel(), 16);
    note->setChannel(0);
    note->setChannel(17);
    EXPECT_EQ(note->status(), 0x9F) << "channels outside 1 to 16 leave the status alone";

    auto program = ZEPMIDIMessage::message<ZEPMIDIProgramChangeMessage>();
    // messageWithClass accepts two bytes for a note-on, where messageWithBytes refuses them, which
    // makes it the way to build a truncated message. The static cast is not checked at run time
    // and relies on the class passed here.
    auto shortNote = std::static_pointer_cast<ZEPMIDINoteMessage>(ZEPMIDIMessage::messageWithClass(
        ZEPMIDINoteOnMessage::staticClass(), reinterpret_cast<const quint8 *>("\x90\x3C"), 2, 0.0));
    shortNote->setVelocity(50);
    EXPECT_EQ(shortNote->velocity(), 0) << "a two-byte message holds no velocity";
    EXPECT_EQ(shortNote->bytes(), midiBytes({0x90, 0x3C}));
    program->setNumber(5);
    EXPECT_EQ(program->bytes(), midiBytes({0xC0, 5}));

    // The data-byte fields land in their byte, held to 7 bits.
    auto keyPressure = ZEPMIDIMessage::message<ZEPMIDIAftertouchMessage>();
    auto channelPressure = ZEPMIDIMessage::message<ZEPMIDIChannelPressureMessage>();
    auto quarterFrame = ZEPMIDIMessage::message<ZEPMIDIMTCQuarterFrameMessage>();
    // Each row ties a setter and getter to the index of the byte they share, so a field that reads
    // back correctly from the wrong place still fails. The lambdas capture the message pointers by
    // reference, so those have to outlive the loop.
    const struct
    {
        std::function<void(quint8)> set;
        std::function<quint8()> get;
        std::shared_ptr<ZEPMIDIMessage> message;
        qsizetype byte;
    } dataFields[] = {
        {[&](quint8 v) { keyPressure->setPressure(v); }, [&] { return keyPressure->pressure(); }, keyPressure, 2},
        {[&](quint8 v) { channelPressure->setPressure(v); }, [&] { return channelPressure->pressure(); },
         channelPressure, 1},
        {[&](quint8 v) { quarterFrame->setTimecode(v); }, [&] { return quarterFrame->timecode(); }, quarterFrame, 1},
    };
    for (const auto &field : dataFields) {
        for (const auto &[given, stored] : {std::pair<quint8, quint8>{0x35, 0x35}, {200, 127}}) {
            field.set(given);
            EXPECT_EQ(field.get(), stored) << field.message->logName().toStdString();
            EXPECT_EQ(quint8(field.message->bytes().at(field.byte)), stored);
        }
    }

    // The beat is split into two 7-bit halves: 16383 is 127 * 128 + 127, hence 7F 7F. One more
    // wraps to 0, where the data-byte fields above would clamp.
    auto position = ZEPMIDIMessage::message<ZEPMIDISongPositionMessage>();
    position->setBeat(16383);
    EXPECT_EQ(position->bytes().sliced(1), midiBytes({0x7F, 0x7F}));
    position->setBeat(16384);
    EXPECT_EQ(position->bytes().sliced(1), midiBytes({0x00, 0x00}));

    auto pitch = ZEPMIDIMessage::message<ZEPMIDIPitchWheelMessage>();
    // The float is scaled around the centre, 8192 + value * 8192, and then held to 14 bits. So 0.5
    // gives 12288, while 1.0 would give 16384 and is held at 16383.
    const struct
    {
        float value;
        quint16 stored;
    } pitches[] = {{1.0f, 16383}, {-1.0f, 0}, {0.0f, 8192}, {-7.0f, 0}, {0.5f, 12288}};
    for (const auto &row : pitches) {
        pitch->setFloatValue(row.value);
        EXPECT_EQ(pitch->value(), row.stored) << row.value;
    }
    pitch->setValue(16383);
    // Full upward bend does not read back as 1.0, since (16383 - 8192) / 8192 falls one step short
    // of it.
    EXPECT_FLOAT_EQ(pitch->floatValue(), 8191.0f / 8192.0f);

    auto controller = ZEPMIDIMessage::message<ZEPMIDIControllerMessage>();
    // Values outside 0 to 1 are held at the ends. For 0.5 the result has to be 64, which
    // truncating 0.5 * 127 = 63.5 would miss.
    const struct
    {
        float value;
        quint8 stored;
    } controls[] = {{0.5f, 64}, {2.0f, 127}, {-1.0f, 0}, {1.0f, 127}};
    for (const auto &row : controls) {
        controller->setFloatValue(row.value);
        EXPECT_EQ(controller->value(), row.stored) << row.value;
    }
    // One name for each 7-bit controller number, so a controller number can index the list
    // directly. The assert also guards the lookup that follows.
    ASSERT_EQ(ZEPMIDIControllerMessage::controllerNames().size(), 128);
    EXPECT_EQ(ZEPMIDIControllerMessage::controllerNames()[7], QStringLiteral("Channel Volume"));
}

TEST(ZEPMIDIChannelMessages, LogAndDescriptionLines)
{
    // The lines are compared to the last space, so column widths and trailing padding are part of
    // what is fixed: "Stop" is filled up to eight characters even with nothing after it.
    auto note = ZEPMIDIMessage::message<ZEPMIDINoteOnMessage>();
    note->setChannel(10);
    note->setNote(60);
    note->setVelocity(100);
    EXPECT_EQ(note->logDescription(), QStringLiteral("Ch 10  Note On   60   100"));
    EXPECT_EQ(note->description(), QStringLiteral("ZEPMIDINoteOnMessage: note 60, velocity 100"));
    EXPECT_EQ(note->name(), QStringLiteral("Note On"));

    auto pitch = ZEPMIDIMessage::message<ZEPMIDIPitchWheelMessage>();
    pitch->setValue(8192);
    EXPECT_EQ(pitch->description(), QStringLiteral("ZEPMIDIPitchWheelMessage: floatValue 0.000"));
    EXPECT_EQ(ZEPMIDIMessage::message<ZEPMIDIStopMessage>()->logDescription(), QStringLiteral("Stop    "));
    auto select = ZEPMIDIMessage::message<ZEPMIDISongSelectMessage>();
    select->setSongNumber(3);
    EXPECT_EQ(select->logDescription(), QStringLiteral("SongSel   3  "));
}

TEST(ZEPMIDISysexMessages, ManufacturerAndData)
{
    auto roland = std::static_pointer_cast<ZEPMIDISysexMessage>(
        ZEPMIDIMessage::messageWithData(midiBytes({0xF0, 0x41, 0x10, 0x42, 0xF7}), 0.0));
    // The data starts after the one-byte ID and leaves out the closing F7, so two of the five
    // bytes remain.
    EXPECT_EQ(roland->manufacturerID(), 0x41);
    EXPECT_EQ(roland->sysexDataLength(), 2u);
    EXPECT_EQ(roland->sysexData(), midiBytes({0x10, 0x42}));
    EXPECT_EQ(roland->logDescription(), QStringLiteral("Sysex     (2 bytes)"));

    auto extended = std::static_pointer_cast<ZEPMIDISysexMessage>(
        ZEPMIDIMessage::messageWithData(midiBytes({0xF0, 0x00, 0x20, 0x33, 0x01, 0x02, 0xF7}), 0.0));
    // A first ID byte of 0 means that two more follow, joined as 7-bit digits: 0x20 * 128 + 0x33 =
    // 4147. Of the seven bytes, F0, the three ID bytes and F7 are not data.
    EXPECT_EQ(extended->manufacturerID(), 0x20 * 128 + 0x33);
    EXPECT_EQ(extended->sysexDataLength(), 2u);

    // Taking the framing and ID off such short messages would go below zero: F0 F7 has 2 bytes,
    // less 3. The length has to stop at 0.
    for (const QByteArray &cut : {midiBytes({0xF0, 0x00, 0x20}), midiBytes({0xF0}), midiBytes({0xF0, 0xF7})}) {
        auto message = std::static_pointer_cast<ZEPMIDISysexMessage>(ZEPMIDIMessage::messageWithData(cut, 0.0));
        EXPECT_EQ(message->sysexDataLength(), 0u);
        EXPECT_TRUE(message->sysexData().isEmpty());
    }
}

TEST(ZEPMIDISysexMessages, FullFrameTimeCode)
{
    auto frame = ZEPMIDIMessage::message<ZEPMIDIMTCFullFrameMessage>();
    frame->setType(1);
    frame->setHours(10);
    frame->setMinutes(20);
    frame->setSeconds(30);
    frame->setFrames(24);
    // Hours fill the low five bits and the type the two above them: 1 << 5 | 10 = 0x2A. Setting
    // the hours must therefore leave the upper bits alone.
    EXPECT_EQ(quint8(frame->bytes()[5]), 0x2A);
    EXPECT_EQ(frame->logDescription(), QStringLiteral("MTCFulFr  10:20:30:24"));
    frame->setHours(30);
    EXPECT_EQ(frame->hours(), 23);
    EXPECT_EQ(frame->type(), 1) << "hours keep the rate bits";
    frame->setFrames(40);
    EXPECT_EQ(frame->frames(), 29);
    // An out-of-range rate is not clamped like hours and frames: the rate still reads the 1 that
    // setType stored, where keeping the low two bits of 7 would give 3.
    frame->setRate(7);
    EXPECT_EQ(frame->rate(), 1u);

    // The device ID arrives as 05 and is overwritten with 7F on creation, while the time bytes are
    // kept: 0x61 splits into rate 3 and hour 1.
    auto received = std::static_pointer_cast<ZEPMIDIMTCFullFrameMessage>(
        ZEPMIDIMessage::messageWithData(midiBytes({0xF0, 0x7F, 0x05, 0x01, 0x01, 0x61, 0x02, 0x03, 0x04, 0xF7}), 0.0));
    EXPECT_EQ(received->sysexID(), 0x7F) << "the device ID is always 7F";
    EXPECT_EQ(received->rate(), 3u);
    EXPECT_EQ(received->hours(), 1);

    // A short frame gets its fixed bytes only where it has room for them.
    auto cut = std::static_pointer_cast<ZEPMIDIMTCFullFrameMessage>(
        ZEPMIDIMessage::messageWithData(midiBytes({0xF0, 0x7F, 0x05, 0x01, 0xF7}), 0.0));
    // The fixed bytes are written by position, so the fifth one replaces the F7 that ended the
    // input. The length stays at 5, which leaves no room for the time fields.
    EXPECT_EQ(cut->bytes(), midiBytes({0xF0, 0x7F, 0x7F, 0x01, 0x01}));
    EXPECT_EQ(cut->frames(), 0);
    cut->setFrames(5);
    EXPECT_EQ(cut->length(), 5u);
}

TEST(ZEPMIDISampleDumpMessages, HeaderFieldsAndLoop)
{
    auto header = ZEPMIDIMessage::message<ZEPMIDISDSHeaderMessage>();
    header->setRate(44100);
    // The rate is stored as a period in nanoseconds: 1000000000 / 44100 truncates to 22675, which
    // is 0x13 + 0x31 * 128 + 0x01 * 16384, lowest group first. Dividing back, 1000000000 / 22675
    // truncates to 44101.
    EXPECT_EQ(header->bytes().sliced(7, 3), midiBytes({0x13, 0x31, 0x01}));
    EXPECT_EQ(header->rate(), 44101u) << "both divisions truncate";

    // The rate has to be set before the loop, because the loop is given in seconds and stored in
    // frames: 1.0 s at 48000 is frame 48000 and 2.0 s is frame 96000. Unlike 44100, 48000 reads
    // back unchanged.
    header->setRate(48000);
    header->setDepth(16);
    header->setFrames(200000);
    header->setSampleNumber(300);
    EXPECT_EQ(header->sampleNumber(), 300u);
    EXPECT_EQ(header->frames(), 200000u);
    header->setLoop(ZEPMIDISDSLoop{1.0, 2.0, QStringLiteral("backward")});
    EXPECT_EQ(
        ZEPMIDISDSHeaderMessage::unpackBytes(reinterpret_cast<const quint8 *>(header->bytes().sliced(13, 3).data()), 3),
        48000u);
    EXPECT_EQ(
        ZEPMIDISDSHeaderMessage::unpackBytes(reinterpret_cast<const quint8 *>(header->bytes().sliced(16, 3).data()), 3),
        96000u);
    const auto loop = header->loop();
    ASSERT_TRUE(loop);
    EXPECT_DOUBLE_EQ(loop->start, 1.0);
    EXPECT_DOUBLE_EQ(loop->end, 2.0);
    EXPECT_EQ(loop->loopType, QStringLiteral("backward"));

    // Clearing the loop moves both loop points to the frame count held at bytes 10 to 12.
    header->setLoop(std::nullopt);
    EXPECT_FALSE(header->loop());
    EXPECT_EQ(header->bytes().sliced(13, 3), header->bytes().sliced(10, 3));
    EXPECT_EQ(header->bytes().sliced(16, 3), header->bytes().sliced(10, 3));

    // A header whose period is 0 (damaged or hostile) has no rate and no loop.
    QByteArray zeroPeriod = ZEPMIDIMessage::message<ZEPMIDISDSHeaderMessage>()->bytes().toByteArray();
    // Replaces the default 7F loop type, so that the missing loop comes from the zero period and
    // not from the type byte. Both rate() and setRate() divide by the value they are given or
    // hold, so 0 needs its own answer in each direction.
    zeroPeriod[19] = 0x00;
    auto hostile = std::static_pointer_cast<ZEPMIDISDSHeaderMessage>(ZEPMIDIMessage::messageWithData(zeroPeriod, 0.0));
    EXPECT_EQ(hostile->rate(), 0u);
    EXPECT_FALSE(hostile->loop());
    hostile->setRate(0);
    EXPECT_EQ(hostile->rate(), 0u);

    // Cut short, a header reads 0 for what it lacks.
    auto cut = std::static_pointer_cast<ZEPMIDISDSHeaderMessage>(
        ZEPMIDIMessage::messageWithData(midiBytes({0xF0, 0x7E, 0x00, 0x01, 0x05, 0x00, 0x10, 0xF7}), 0.0));
    EXPECT_EQ(cut->sampleNumber(), 5u);
    EXPECT_EQ(cut->depth(), 16);
    EXPECT_EQ(cut->rate(), 0u);
    EXPECT_EQ(cut->frames(), 0u);
    // The loop fields lie past the end of this message, so the call must neither write there nor
    // extend it.
    cut->setLoop(std::nullopt);
    EXPECT_EQ(cut->length(), 8u);
}

TEST(ZEPMIDISampleDumpMessages, DataPacketChecksum)
{
    auto packet = ZEPMIDIMessage::message<ZEPMIDISDSDataMessage>();
    QByteArray data(120, 0);
    for (int i = 0; i < 120; ++i)
        data[i] = char(i);
    packet->setData(data);
    // Packet number and device ID lie inside the range the checksum covers and are set after the
    // data, so these setters have to refresh the checksum themselves.
    packet->setPacketNumber(9);
    packet->setSysexID(3);
    EXPECT_TRUE(packet->confirmChecksum());
    EXPECT_EQ(packet->data(), data);
    EXPECT_EQ(packet->description(), QStringLiteral("SDS packet number 9"));

    // The checksum an outside computation gives.
    quint8 expected = 0;
    // An XOR over bytes 1 to 124, which leaves out the F0, the checksum itself at 125 and the
    // closing F7.
    for (qsizetype i = 1; i < 125; ++i)
        expected ^= quint8(packet->bytes()[i]);
    EXPECT_EQ(quint8(packet->bytes()[125]), expected);

    // Writing through mutableData() goes past the setters, so the checksum turns stale until the
    // caller runs updateChecksum(). The first data byte was 0, so the XOR is now off by 0x55.
    packet->mutableData()[0] = 0x55;
    EXPECT_FALSE(packet->confirmChecksum());
    packet->updateChecksum();
    EXPECT_TRUE(packet->confirmChecksum());

    auto cut = std::static_pointer_cast<ZEPMIDISDSDataMessage>(
        ZEPMIDIMessage::messageWithData(midiBytes({0xF0, 0x7E, 0x00, 0x02, 0x01, 0x10, 0xF7}), 0.0));
    // Data begins at byte 5 and here runs to the end of the message, so the F7 is counted along
    // with 0x10.
    EXPECT_EQ(cut->data().size(), 2);
    EXPECT_FALSE(cut->confirmChecksum()) << "no room for a checksum";
    cut->setData(data);
    EXPECT_EQ(cut->length(), 7u);
}
